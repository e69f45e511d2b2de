// The statement calls: descriptor bytes, begin-call checks and statuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/statement.h"
#include "runtime.h"
#include "support/child_run.h"

namespace {

using rt::testing::ChildResult;
using rt::testing::run_in_child;

// Copies the current statement's descriptor bytes, up to its recorded length, so a test can
// compare the whole descriptor with one expected vector.
std::vector<uint8_t> descriptor_bytes() {
  const rt::DescriptorBuffer& d = rt::g_statement.descriptor;
  return std::vector<uint8_t>(d.data(), d.data() + d.length());
}

// Gives a pointer's own bytes in machine order, as many as a pointer holds, so an expected
// descriptor can embed an address that is only known at run time.
std::vector<uint8_t> address_bytes(const void* address) {
  std::vector<uint8_t> bytes(sizeof address);
  std::memcpy(bytes.data(), &address, sizeof address);
  return bytes;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(StatementDescriptor, ListDirectedWriteOfCharacterAndReal) {
  // The calls change the process-wide statement, so the check runs in a forked child. std::_Exit
  // ends it at once without exit handlers, and each failing check uses its own status (3 or 4), so
  // the parent's status shows which check failed.
  ChildResult r = run_in_child([] {
    io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0);
    io_write_char("Zbir je", 7);
    io_write_real4(2.5f);
    std::vector<uint8_t> bytes = descriptor_bytes();
    // The copy's address is the 8 bytes after the tag; it must hold the value.
    const char* copy;
    std::memcpy(&copy, bytes.data() + 3, sizeof copy);
    // The expected bytes embed the address just read, so the comparison checks every other byte
    // and where the address sits, while the memcmp checks that the copy holds the text.
    std::vector<uint8_t> expected = concat(
        {{0x01, 0x08, 0x28}, address_bytes(copy), {0x60, 0x07, 0x00, 0x00, 0x00}, {0x6C, 0x00, 0x00, 0x20, 0x40}});
    if (bytes != expected || std::memcmp(copy, "Zbir je", 7) != 0) std::_Exit(3);
    io_end_write();
    if (descriptor_bytes().back() != 0x00) std::_Exit(4);
    std::_Exit(0);
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
}

TEST(StatementDescriptor, ItemTagsAndInlineWidths) {
  ChildResult r = run_in_child([] {
    io_begin_write(6, nullptr, 0, nullptr, 0, 0);
    io_write_int1(0x1FF);
    io_write_int2(-2);
    io_write_int4(7);
    io_write_log1(-1);
    io_write_log2(1);
    io_write_real8(1.0);
    ComplexSingle c{1.0f, -1.0f};
    io_write_complex8(c);
    std::vector<uint8_t> bytes = descriptor_bytes();
    std::vector<uint8_t> expected = {0x04, 0x06, 0x00,              // unit 6, 16 bits
                                     0x44, 0xFF,                    // Int1: low byte
                                     0x48, 0xFE, 0xFF,              // Int2
                                     0x4C, 0x07, 0x00, 0x00, 0x00,  // Int4
                                     0x60, 0xFF, 0xFF, 0xFF, 0xFF,  // Log1 sign-extended, as Log4
                                     0x60, 0x01, 0x00, 0x00, 0x00,  // Log2 as Log4
                                     0x70, 0,    0,    0,    0,    0,    0,    0xF0, 0x3F,
                                     0x78, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0xBF};
    std::_Exit(bytes == expected ? 0 : 3);
  });
  EXPECT_EQ(r.exit_status, 0);
}

struct UnitCase {
  int32_t unit;
  bool accepted;
};

class UnitNumbers : public ::testing::TestWithParam<UnitCase> {};

// With flags 0, a refused unit is not returned: the begin ends the child with status 1 and the
// F6314 report. Status 3 would mean the begin returned a non-zero status instead. Accepted units
// must return 0 and write nothing to standard error.
TEST_P(UnitNumbers, BeginWriteChecksTheRange) {
  UnitCase c = GetParam();
  ChildResult r = run_in_child([&] {
    int32_t status = io_begin_write(c.unit, nullptr, 0, nullptr, 0, 0);
    std::_Exit(status == 0 ? 0 : 3);
  });
  if (c.accepted) {
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "\r\nrun-time error F6314\r\n- illegal unit number\r\n");
  }
}

// The cases bracket the accepted range from both sides: 32767 and -32767 pass, while 32768, -32768
// and -33000 are refused.
INSTANTIATE_TEST_SUITE_P(Range, UnitNumbers,
                         ::testing::Values(UnitCase{32767, true}, UnitCase{-32767, true}, UnitCase{32768, false},
                                           UnitCase{-32768, false}, UnitCase{-33000, false}),
                         [](const ::testing::TestParamInfo<UnitCase>& info) {
                           int32_t u = info.param.unit;
                           // GoogleTest names allow only letters, digits and underscores, so a
                           // minus sign is spelled out: -32767 names the case Minus32767.
                           return (u < 0 ? "Minus" + std::to_string(-u) : std::to_string(u));
                         });

TEST(BeginCalls, IllegalUnitIsReturnedOnlyWithFlagsMinusOne) {
  ChildResult r = run_in_child([] {
    // Flags -1 make the begin return the code 6314 instead of ending the process, and the read
    // begin with -34000 must do the same without writing any report.
    int32_t write_status = io_begin_write(40000, nullptr, 0, nullptr, 0, -1);
    io_end_write();
    int32_t read_status = io_begin_read(-34000, nullptr, 0, nullptr, 0, nullptr, -1);
    io_end_read();
    std::_Exit(write_status == 6314 && read_status == 6314 ? 0 : 3);
  });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
}

TEST(BeginCalls, FailedInnerBeginLeavesTheOuterWriteIntact) {
  ChildResult r = run_in_child([] {
    // Gives standard output a console entry of its own, so the written record reaches the captured
    // pipe.
    rt::testing::configure_console(false);
    io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0);
    io_write_char("outer", 5);
    // The inner begin fails under flags -1. "lost" goes to that failed statement, and its end
    // returns 6314 again. The outer write then takes "!" and ends with 0, so the output holds only
    // the outer record.
    int32_t inner = io_begin_write(99999, nullptr, 0, nullptr, 0, -1);
    io_write_char("lost", 4);
    int32_t inner_end = io_end_write();
    io_write_char("!", 1);
    int32_t outer_end = io_end_write();
    // std::exit, unlike the std::_Exit used elsewhere, lets the process's exit handlers run before
    // the parent checks the captured output.
    std::exit(inner == 6314 && inner_end == 6314 && outer_end == 0 ? 0 : 3);
  });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "outer!\r\n");
}

struct AdvanceCase {
  const char* text;
  bool non_advancing;
};

class AdvanceSpecifier : public ::testing::TestWithParam<AdvanceCase> {};

TEST_P(AdvanceSpecifier, AcceptedTextsSetTheExtensionBit) {
  AdvanceCase c = GetParam();
  ChildResult r = run_in_child([&] {
    io_begin_write(6, nullptr, 0, c.text, static_cast<int32_t>(std::strlen(c.text)), 0);
    std::vector<uint8_t> bytes = descriptor_bytes();
    // The first descriptor bytes tell the cases apart: 0x01 0x01 for a non-advancing write, 0x04
    // for an advancing one, as in the unit-6 header above.
    bool non_advancing = bytes[0] == 0x01 && bytes[1] == 0x01;
    bool advancing = bytes[0] == 0x04;
    // Status 3 means a non-advancing text gave no non-advancing descriptor; status 4 means the
    // reverse.
    std::_Exit(c.non_advancing ? (non_advancing ? 0 : 3) : (advancing ? 0 : 4));
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
}

// The accepted texts show that letter case does not matter and that trailing blanks are allowed.
INSTANTIATE_TEST_SUITE_P(Texts, AdvanceSpecifier,
                         ::testing::Values(AdvanceCase{"no", true}, AdvanceCase{"NO  ", true}, AdvanceCase{"No", true},
                                           AdvanceCase{"YES", false}, AdvanceCase{"yes ", false}),
                         [](const ::testing::TestParamInfo<AdvanceCase>& info) {
                           std::string name;
                           // Blanks become underscores and the index is appended, so names stay
                           // legal and distinct: "NO  " at index 1 is named NO___1.
                           for (const char* c = info.param.text; *c != '\0'; ++c) name += *c == ' ' ? '_' : *c;
                           return name + "_" + std::to_string(info.index);
                         });

TEST(BeginCalls, AdvanceTextWithALeadingBlankIsRefused) {
  // Each text gets its own child, because every refusal ends the process; unlike flags -1, flags 1
  // do not turn the error into a returned status.
  for (const char* text : {" NO", "N", "NOPE", "MAYBE"}) {
    ChildResult r =
        run_in_child([&] { io_begin_write(6, nullptr, 0, text, static_cast<int32_t>(std::strlen(text)), 1); });
    EXPECT_EQ(r.exit_status, 1) << text;
    EXPECT_EQ(r.err, "\r\nrun-time error F6999\r\n- illegal 'advance' value\r\n") << text;
  }
}

TEST(BeginCalls, SizeVariableWithAdvanceYesIsRefused) {
  ChildResult r = run_in_child([] {
    int32_t size = 5;
    // Passing a size variable together with "YES" is refused at the begin, ending the child with
    // F6800.
    io_begin_read(5, nullptr, 0, "YES", 3, &size, 0);
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "\r\nrun-time error F6800\r\n- SIZE specifier only allowed with ADVANCE = NO\r\n");
}

TEST(BeginCalls, NonAdvancingReadDescriptorCarriesSizeVariableAndUnit) {
  ChildResult r = run_in_child([] {
    int32_t size = 5;
    // The size variable starts at 5 and must read 0 after the begin. The descriptor must carry its
    // address between the two leading bytes and the unit number 5.
    io_begin_read(5, nullptr, 0, "NO", 2, &size, IO_READ_HANDLES_EOR);
    std::vector<uint8_t> expected = concat({{0x01, 0x07}, address_bytes(&size), {0x05, 0x00}});
    std::_Exit(descriptor_bytes() == expected && size == 0 ? 0 : 3);
  });
  EXPECT_EQ(r.exit_status, 0);
}

}  // namespace
