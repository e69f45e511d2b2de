// Turning the floating-point traps off and on for the calling thread: off
// gives the program's own arithmetic its infinities without a report and
// puts back the control registers of before start-up; on reports again as
// start-up arranged; a new thread starts with its creator's setting.
#include <fpu_control.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "runtime.h"
#include "support/child_run.h"

namespace {

using rt::testing::ChildResult;
using rt::testing::run_in_child;

constexpr const char* kDivideByZeroReport =
    "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by zero\r\n";

volatile double g_zero = 0.0;
volatile double g_one = 1.0;

// Divides 1 by 0 and prints the quotient: reached only when nothing trapped.
void divide_and_print() {
  volatile double q = g_one / g_zero;
  std::printf("quotient %g\n", static_cast<double>(q));
  std::fflush(stdout);
}

constexpr unsigned kMxcsrFlags = 0x3f;

TEST(FloatingPointTraps, OffGivesInfinityWithoutAReport) {
  ChildResult r = run_in_child([] {
    std::printf("previous %d\n", runtime_set_floating_point_traps(0));
    divide_and_print();
    std::printf("previous %d\n", runtime_set_floating_point_traps(0));
  });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "previous 1\nquotient inf\nprevious 0\n");
  EXPECT_EQ(r.err, "");
}

TEST(FloatingPointTraps, OnAgainReportsTheDivision) {
  ChildResult r = run_in_child([] {
    runtime_set_floating_point_traps(0);
    std::printf("previous %d\n", runtime_set_floating_point_traps(1));
    std::fflush(stdout);
    divide_and_print();
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "previous 0\n");
  EXPECT_EQ(r.err, kDivideByZeroReport);
}

// A process starts with every exception masked, round to nearest and the
// x87 unit at extended precision; off puts that back, even after the
// program changed the rounding, and on restores what start-up set.
TEST(FloatingPointTraps, OffRestoresTheRegistersOfBeforeStartUp) {
  ChildResult r = run_in_child([] {
    fpu_control_t x87_at_startup;
    _FPU_GETCW(x87_at_startup);
    const unsigned mxcsr_at_startup = _mm_getcsr() & ~kMxcsrFlags;
    std::fesetround(FE_UPWARD);
    runtime_set_floating_point_traps(0);
    fpu_control_t x87_off;
    _FPU_GETCW(x87_off);
    std::printf("off: mxcsr %#x x87 %#x rounding %s\n", _mm_getcsr() & ~kMxcsrFlags, x87_off,
                std::fegetround() == FE_TONEAREST ? "nearest" : "other");
    runtime_set_floating_point_traps(1);
    fpu_control_t x87_on;
    _FPU_GETCW(x87_on);
    std::printf("on as at start-up: %d %d\n", (_mm_getcsr() & ~kMxcsrFlags) == mxcsr_at_startup,
                x87_on == x87_at_startup);
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "off: mxcsr 0x1f80 x87 0x37f rounding nearest\non as at start-up: 1 1\n");
}

struct InheritCase {
  const char* name;
  int32_t traps_when_created;
  int expected_status;
  const char* expected_out;
  const char* expected_err;
};

class ThreadInheritsTraps : public ::testing::TestWithParam<InheritCase> {};

// The main thread sets the traps, creates a thread that divides by zero,
// and only then turns its own traps the other way: the thread keeps what it
// was created with.
TEST_P(ThreadInheritsTraps, FromItsCreatorAtCreation) {
  const InheritCase c = GetParam();
  ChildResult r = run_in_child([&] {
    runtime_set_floating_point_traps(c.traps_when_created);
    std::thread worker([] { divide_and_print(); });
    runtime_set_floating_point_traps(!c.traps_when_created);
    worker.join();
  });
  EXPECT_EQ(r.exit_status, c.expected_status);
  EXPECT_EQ(r.out, c.expected_out);
  EXPECT_EQ(r.err, c.expected_err);
}

INSTANTIATE_TEST_SUITE_P(Created, ThreadInheritsTraps,
                         ::testing::Values(InheritCase{"WhileOff", 0, 0, "quotient inf\n", ""},
                                           InheritCase{"WhileOn", 1, 1, "", kDivideByZeroReport}),
                         [](const ::testing::TestParamInfo<InheritCase>& info) { return info.param.name; });

}  // namespace
