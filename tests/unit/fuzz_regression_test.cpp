// Inputs the fuzz targets found to hang or crash the library, each reduced
// to the statements that showed it and run here without the fuzzer.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime.h"
#include "support/child_check.h"
#include "support/child_run.h"
#include "units/platform.h"

namespace {

using rt::testing::ChildResult;
using rt::testing::run_in_child;

class FuzzRegression : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/fuzz_regression.XXXXXX";
    ASSERT_NE(mkdtemp(path), nullptr);
    dir_ = path;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs body in a child working in the scratch directory; a child still
  // running after ten seconds is ended by SIGALRM (status 128 + 14).
  ChildResult in_dir(const std::function<void()>& body) {
    std::string dir = dir_;
    return run_in_child([&body, dir] {
      if (chdir(dir.c_str()) != 0) std::_Exit(71);
      static char program[] = "prog";
      static char* arguments[] = {program, nullptr};
      rt::set_command_line(1, arguments);
      alarm(10);
      body();
    });
  }

  void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out << bytes;
  }

  std::string dir_;
};

int32_t open_direct(int32_t recl) {
  return open_statement(1, "d.dat", 5, nullptr, 0, "DIRECT", 6, "FORMATTED", 9, &recl, nullptr, 0, nullptr, 0, nullptr,
                        0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 1);
}

constexpr int32_t kHandleAll = IO_READ_HANDLES_ERRORS | IO_READ_HANDLES_END | IO_READ_HANDLES_EOR;

// A direct-access record read past its last byte gives blanks: a
// list-directed READ that wanted one more value than the record holds
// searched those blanks for ever. The record is the one a list-directed
// WRITE of 9 characters leaves in an 8-character direct record.
TEST_F(FuzzRegression, ListDirectedReadPastTheEndOfADirectRecordStops) {
  ChildResult r = in_dir([] {
    CHILD_CHECK(open_direct(8) == 0);
    CHILD_CHECK(io_begin_write(1, nullptr, 0, nullptr, 0, IO_WRITE_HANDLES_ERRORS) == 0);
    io_write_char("zapis", 5);
    io_write_int4(42);
    CHILD_CHECK(io_end_write() == 6601);
    CHILD_CHECK(rewind_statement(1, -1) == 0);
    char text[8];
    int32_t value = 77;
    io_begin_read(1, nullptr, 0, nullptr, 0, nullptr, kHandleAll);
    CHILD_CHECK(io_read_char(text, sizeof text) == 0);
    CHILD_CHECK(std::memcmp(text, "zapis   ", 8) == 0);
    // No value is left in the record: the element keeps its value.
    CHILD_CHECK(io_read_int4(&value) == 0);
    CHILD_CHECK(value == 77);
    io_end_read();
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
}

// The same inside a delimited value, inside parentheses and after a repeat
// count, whose scans go on over blanks too: each ends with the record. Each
// record is again what a list-directed WRITE too long for it leaves.
TEST_F(FuzzRegression, UnfinishedValuesEndWithTheirDirectRecord) {
  for (const char* written : {"'abcdefghij", "(1.5,     xx", "2*        xx"}) {
    SCOPED_TRACE(written);
    std::filesystem::remove(dir_ + "/d.dat");
    ChildResult r = in_dir([written] {
      CHILD_CHECK(open_direct(8) == 0);
      CHILD_CHECK(io_begin_write(1, nullptr, 0, nullptr, 0, IO_WRITE_HANDLES_ERRORS) == 0);
      io_write_char(written, static_cast<int32_t>(std::strlen(written)));
      CHILD_CHECK(io_end_write() == 6601);
      CHILD_CHECK(rewind_statement(1, -1) == 0);
      char text[8];
      ComplexSingle z{};
      io_begin_read(1, nullptr, 0, nullptr, 0, nullptr, kHandleAll);
      io_read_char(text, sizeof text);
      io_read_complex8(&z);
      io_read_char(text, sizeof text);
      io_end_read();
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
  }
}

}  // namespace
