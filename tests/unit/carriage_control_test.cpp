// Carriage control on the console: the first character of each record
// decides what is written before its data, and the line end of a record is
// written before the next one or at exit.
#include <gtest/gtest.h>

#include <string>

#include "runtime.h"
#include "support/child_run.h"

namespace {

using rt::testing::ChildResult;
using rt::testing::run_in_child;

void write_formatted(const char* format, const std::string& text) {
  io_begin_write(IO_DEFAULT_WRITE_UNIT, format, -1, nullptr, 0, 0);
  io_write_char(text.data(), static_cast<int32_t>(text.size()));
  io_end_write();
}

struct ControlCase {
  const char* name;
  const char* first_format;   // the program's first record
  const char* second_format;  // a record after an open line
  std::string expected;
};

class CarriageControl : public ::testing::TestWithParam<ControlCase> {};

TEST_P(CarriageControl, SequenceDependsOnWhetherALineIsOpen) {
  const ControlCase& c = GetParam();
  ChildResult r = run_in_child([&] {
    rt::testing::configure_console(false);
    write_formatted(c.first_format, "x");
    write_formatted(c.second_format, "y");
  });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(FirstCharacters, CarriageControl,
                         ::testing::Values(
                             // As the first record "0" leaves one empty line; after an open line it
                             // ends that line and leaves one more.
                             ControlCase{"Zero", "('0',A)", "('0',A)", "\r\nx\r\n\r\ny\r\n"},
                             ControlCase{"Plus", "('+',A)", "('+',A)", "\rx\ry\r\n"},
                             ControlCase{"One", "('1',A)", "('1',A)", "\r\n\f\r \rx\r\n\f\r \ry\r\n"},
                             ControlCase{"Blank", "(' ',A)", "(' ',A)", "x\r\ny\r\n"},
                             ControlCase{"OtherCharacter", "('a',A)", "('b',A)", "x\r\ny\r\n"}),
                         [](const ::testing::TestParamInfo<ControlCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(CarriageControl, RecordLongerThanTheConsoleBufferIsWrittenInPiecesWithoutALineEnd) {
  std::string record = " ";
  for (int i = 0; i < 199; ++i) record += static_cast<char>('a' + i % 26);
  ChildResult r = run_in_child([&] {
    rt::testing::configure_console(false);
    write_formatted("(A)", record);
  });
  // 132 bytes less the control character, then the other 68, then the line
  // end at exit.
  EXPECT_EQ(r.out, record.substr(1) + "\r\n");
}

}  // namespace
