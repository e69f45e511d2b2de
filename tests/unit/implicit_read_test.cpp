// A READ from a unit that no OPEN connected takes its file name from the
// command line, or asks for it on the console.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime.h"
#include "support/child_run.h"
#include "units/platform.h"

namespace {

using rt::testing::ChildResult;
using rt::testing::run_in_child;

// Runs body in a fresh directory holding ulaz.dat; the child exits 3 when
// the READ does not store 42.
ChildResult read_unit_seven(bool with_argument, const std::string* typed) {
  return run_in_child(
      [&] {
        char directory[] = "/tmp/implicit_readXXXXXX";
        if (mkdtemp(directory) == nullptr || chdir(directory) != 0) std::_Exit(4);
        FILE* f = std::fopen("ulaz.dat", "wb");
        std::fputs("42\r\n", f);
        std::fclose(f);
        static char program[] = "prog", name[] = "ulaz.dat";
        static char* arguments[] = {program, name, nullptr};
        rt::set_command_line(with_argument ? 2 : 1, arguments);
        rt::testing::configure_console(false);
        int32_t value = 0;
        io_begin_read(7, nullptr, 0, nullptr, 0, nullptr, 0);
        io_read_int4(&value);
        io_end_read();
        unlink("ulaz.dat");
        rmdir(directory);
        if (value != 42) std::_Exit(3);
      },
      typed);
}

TEST(ImplicitRead, FileNameFromTheFirstCommandLineArgument) {
  ChildResult r = read_unit_seven(true, nullptr);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(ImplicitRead, WithoutArgumentsTheConsoleAsksForTheName) {
  std::string typed = "\n  \nulaz.dat\n";
  ChildResult r = read_unit_seven(false, &typed);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // An empty or blank answer repeats the prompt.
  std::string prompt = "File name missing or blank - please enter file name\r\nUNIT 7? ";
  EXPECT_EQ(r.out, prompt + prompt + prompt);
}

}  // namespace
