// The report layout on standard error and the decision between reporting and
// returning a status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "errors/raise.h"
#include "runtime.h"
#include "support/child_run.h"

namespace {

using rt::testing::ChildResult;
using rt::testing::run_in_child;

// With no source frame pushed, the report has no file prefix and no traceback, and nothing reaches
// standard output.
TEST(Report, CompiledCheckHasTheDebugKindText) {
  ChildResult r = run_in_child([] { check_substring_out_of_range(); });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "\r\nrun-time error F6097: $DEBUG\r\n- CHARACTER substring expression out of range\r\n");
  EXPECT_EQ(r.out, "");
}

TEST(Report, SourceFramesGivePrefixAndTraceback) {
  ChildResult r = run_in_child([] {
    static SourceFrame main_frame{nullptr, "glavni.src", "_main", 12};
    static SourceFrame inner_frame{nullptr, "racun.src", "_compute@8", 40};
    push_source_frame(&main_frame);
    push_source_frame(&inner_frame);
    // The frame pushed last gives the prefix and heads the traceback; routine names lose the
    // leading underscore and any "@8" suffix, and "_main" is shown as "main program".
    check_integer_overflow();
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err,
            "\r\nracun.src(40) : run-time error F6099: $DEBUG\r\n- INTEGER arithmetic overflow\r\n"
            "\r\nExecution traceback:\r\n"
            "\t\tfrom compute in racun.src(40)\r\n"
            "\t\tfrom main program in glavni.src(12)\r\n");
}

TEST(Report, PoppedFrameIsNotShown) {
  ChildResult r = run_in_child([] {
    static SourceFrame frame{nullptr, "a.src", "_main", 3};
    push_source_frame(&frame);
    // Once popped, the only frame is gone, so the report carries neither a prefix nor a traceback.
    pop_source_frame();
    check_no_matching_case();
  });
  EXPECT_EQ(r.err, "\r\nrun-time error F6105: $DEBUG\r\n- no matching CASE found for SELECT CASE\r\n");
}

TEST(Report, KindNoneHasNoStatementName) {
  // This unit number is refused at the begin call, and the header then has no ": $DEBUG" or
  // statement part after the code.
  ChildResult r = run_in_child([] { io_begin_write(32768, nullptr, 0, nullptr, 0, 0); });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "\r\nrun-time error F6314\r\n- illegal unit number\r\n");
}

// Standard output on a full device: the write statement reports 6422 with the
// console's name, and the program ends with status 1.
TEST(Report, WriteToFullDeviceNamesTheUnit) {
  ChildResult r = run_in_child([] {
    rt::testing::configure_console(false);
    int full = open("/dev/full", O_WRONLY);
    // Standard output now goes to /dev/full, so every write to it fails with no space left on
    // device.
    dup2(full, 1);
    io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0);
    io_write_char("first", 5);
    io_end_write();
    io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0);
    io_write_char("second", 6);
    io_end_write();
  });
  EXPECT_EQ(r.exit_status, 1);
  // Two statements write, yet only one report is expected before the program ends with status 1.
  EXPECT_EQ(r.err, "\r\nrun-time error F6422: WRITE(CON)\r\n- no space left on device\r\n");
}

TEST(Report, HandledErrorReturnsTheCodeWithoutAReport) {
  ChildResult r = run_in_child([] {
    rt::testing::configure_console(false);
    int full = open("/dev/full", O_WRONLY);
    dup2(full, 1);
    int32_t statuses[2];
    for (int32_t& status : statuses) {
      // With IO_WRITE_HANDLES_ERRORS the failure is returned rather than reported, and the second
      // pass shows the same unit fails the same way again.
      io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, IO_WRITE_HANDLES_ERRORS);
      io_write_char("text", 4);
      status = io_end_write();
    }
    // Status 3 marks either statement returning a code other than 6422.
    std::_Exit(statuses[0] == 6422 && statuses[1] == 6422 ? 0 : 3);
  });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
