// File names for units connected without one: command-line arguments, the
// console prompt (through pipes and on a pseudo-terminal) and scratch names.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "errors/error_state.h"
#include "support/child_run.h"
#include "support/pty_run.h"
#include "units/file_name.h"
#include "units/platform.h"
#include "units/unit_table.h"

namespace {

using rt::testing::ChildResult;
using rt::testing::run_in_child;
using rt::testing::run_on_pty;

// Written to standard output before each read of an answer. It is repeated once for every empty or
// blank answer.
std::string prompt(int unit) {
  return "File name missing or blank - please enter file name\r\nUNIT " + std::to_string(unit) + "? ";
}

// Builds the expected output for several prompts in a row.
std::string repeated(const std::string& s, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += s;
  return all;
}

// Replaces the process's arguments (the test runner's own would otherwise
// be taken as file names). Called in the child only.
void set_arguments(std::vector<std::string> arguments) {
  // Static, so the pointers handed to set_command_line stay valid after this function returns.
  // storage owns the strings and pointers points into them.
  static std::vector<std::string> storage;
  static std::vector<char*> pointers;
  storage = std::move(arguments);
  pointers.clear();
  for (auto& a : storage) pointers.push_back(a.data());
  // A null pointer ends the list, as in argv. The count passed below leaves it out.
  pointers.push_back(nullptr);
  rt::set_command_line(static_cast<int>(storage.size()), pointers.data());
}

// Reads exactly name_buffer_length() bytes of the shared name buffer, so trailing spaces are kept.
std::string name_buffer() { return std::string(rt::g_errors.unit_name_buffer, rt::name_buffer_length()); }

// Writes the obtained name to standard error, ended by "|".
void obtain_and_show(int32_t unit) {
  rt::obtain_file_name(unit);
  // The "|" marks where each name ends, so trimming and the boundaries between successive names
  // show on standard error.
  std::string shown = name_buffer() + "|";
  (void)!write(2, shown.data(), shown.size());
}

// Arguments are reduced to the program name first, so the test runner's own arguments are never
// taken as file names. The statement kind Open is what puts "OPEN()" into the error reports below.
void start_child(bool shared_console) {
  set_arguments({"prog"});
  rt::testing::configure_console(shared_console);
  rt::g_errors.statement_kind = rt::StatementKind::Open;
}

// Each call uses the next unused argument and trims spaces on both sides. Only once the arguments
// run out is the console prompted, so the output holds a prompt for unit 9 alone.
TEST(ObtainFileName, ArgumentsTakenInOrderAndTrimmed) {
  std::string input = "third.dat\n";
  ChildResult r = run_in_child(
      [] {
        start_child(false);
        set_arguments({"prog", "  first.dat  ", "second.dat"});
        obtain_and_show(7);
        obtain_and_show(8);
        obtain_and_show(9);  // arguments used up: the console is asked
      },
      &input);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "first.dat|second.dat|third.dat|");
  EXPECT_EQ(r.out, prompt(9));
}

// An argument of spaces only is used up and gives no name, so the prompt is shown instead.
TEST(ObtainFileName, BlankArgumentFallsBackToThePrompt) {
  std::string input = "typed.dat\n";
  ChildResult r = run_in_child(
      [] {
        start_child(false);
        set_arguments({"prog", "   "});
        obtain_and_show(3);
      },
      &input);
  EXPECT_EQ(r.err, "typed.dat|");
  EXPECT_EQ(r.out, prompt(3));
}

// The cases cover a negative unit and 32767, a CR LF line end with surrounding spaces trimmed,
// empty and blank answers (one prompt each), and a last answer without a line end.
TEST(ObtainFileName, PromptAndAnswerThroughPipes) {
  struct Case {
    int32_t unit;
    std::string input;
    std::string name;
    int prompts;
  } cases[] = {
      {7, "typed.dat\n", "typed.dat", 1},
      {-3, "  x y.dat  \r\n", "x y.dat", 1},
      {12, "\n   \r\nlast.dat\n", "last.dat", 3},  // empty answers repeat the prompt
      {32767, "no-line-end.dat", "no-line-end.dat", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    int32_t unit = c.unit;
    ChildResult r = run_in_child(
        [unit] {
          start_child(false);
          obtain_and_show(unit);
        },
        &c.input);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, c.name + "|");
    EXPECT_EQ(r.out, repeated(prompt(c.unit), c.prompts));
  }
}

// An output line left open on the console is ended before the prompt.
TEST(ObtainFileName, OpenConsoleLineEndedFirst) {
  // Unshared, the open line is marked on the output slot. Shared, it is marked on the input slot's
  // entry, which then serves output too.
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared);
    std::string input = "x.dat\n";
    ChildResult r = run_in_child(
        [shared] {
          start_child(shared);
          rt::UnitEntry* output =
              shared ? rt::g_unit_slots[rt::kConsoleInputSlot].entry : rt::g_unit_slots[rt::kConsoleOutputSlot].entry;
          output->flags |= rt::kLineOpen;
          obtain_and_show(4);
          // Exit status 3 reports that the open-line flag was not cleared by the prompt.
          if ((output->flags & rt::kLineOpen) != 0) std::_Exit(3);
        },
        &input);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "\r\n" + prompt(4));
  }
}

// Lines already read ahead into the console input buffer are answers too,
// and what follows the answer stays there for later statements.
TEST(ObtainFileName, ReadAheadLinesAreNotLost) {
  std::string input = "piped.dat\nnext line\n";
  ChildResult r = run_in_child(
      [] {
        start_child(false);
        rt::RecordBuffer& b = rt::console_input_unit()->buffer;
        const char ahead[] = "ahead.dat\nrest.dat\n";
        // Fills the unit's record buffer directly. position 0 and last_index 18 (the inclusive
        // index of the last of the 19 bytes) make two lines pending before any pipe input is read.
        std::memcpy(b.data, ahead, sizeof ahead - 1);
        b.position = 0;
        b.last_index = sizeof ahead - 2;
        obtain_and_show(7);
        obtain_and_show(8);
        obtain_and_show(9);
        // Whatever lies from position to last_index inclusive is left for later statements. Here
        // that is "next line\n", read from the pipe together with "piped.dat".
        std::string left(b.data + b.position, static_cast<size_t>(b.last_index + 1 - b.position));
        (void)!write(2, left.data(), left.size());
      },
      &input);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "ahead.dat|rest.dat|piped.dat|next line\n");
  // A prompt is written even when the answer comes from lines already read ahead.
  EXPECT_EQ(r.out, prompt(7) + prompt(8) + prompt(9));
}

TEST(ObtainFileName, LongNamesAreCut) {
  std::string input = std::string(300, 'b') + "\nshort\n";
  ChildResult r = run_in_child(
      [] {
        start_child(false);
        set_arguments({"prog", std::string(300, 'a')});
        obtain_and_show(1);  // an argument keeps 259 characters
        obtain_and_show(2);  // a typed line 260, the rest of the line dropped
        obtain_and_show(3);
      },
      &input);
  EXPECT_EQ(r.exit_status, 0);
  // 259 'a' characters from the argument, then 260 'b' characters from the typed line. The other
  // 40 'b' characters are dropped, so the next call reads "short".
  EXPECT_EQ(r.err, std::string(259, 'a') + "|" + std::string(260, 'b') + "|short|");
}

TEST(ObtainFileName, EndOfInputWhilePromptingIsEndOfFile) {
  struct Case {
    std::string input;
    int prompts;
  } cases[] = {{"", 1}, {"\n  \n", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ChildResult r = run_in_child(
        [] {
          start_child(false);
          rt::obtain_file_name(7);
        },
        &c.input);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "\r\nrun-time error F6501: OPEN()\r\n- end of file encountered\r\n");
    EXPECT_EQ(r.out, repeated(prompt(7), c.prompts));
  }
  // A statement that handles errors gets the end-of-file status.
  std::string empty;
  // With a RecoveryPoint in place and error handling requested, there is no report.
  // StatementAbandoned is thrown with status -1, and the exit code tells apart the right status
  // (0), a wrong one (3) and no throw at all (4).
  ChildResult handled = run_in_child(
      [] {
        start_child(false);
        rt::RecoveryPoint recovery;
        rt::g_errors.error_handling_requested = true;
        try {
          rt::obtain_file_name(7);
        } catch (const rt::StatementAbandoned& abandoned) {
          std::_Exit(abandoned.status == -1 ? 0 : 3);
        }
        std::_Exit(4);
      },
      &empty);
  EXPECT_EQ(handled.exit_status, 0);
  EXPECT_EQ(handled.err, "");
}

// The same dialogue on a terminal: the answer is read straight from it.
TEST(ObtainFileName, PromptOnPseudoTerminal) {
  ChildResult r = run_on_pty(
      [] {
        start_child(true);
        obtain_and_show(5);
        // Only the answer's line was taken from the terminal.
        char rest[32] = {};
        // Reading the terminal afterwards gives "left over\n": only the empty line and the
        // answer's line were consumed.
        ssize_t n = read(0, rest, sizeof rest);
        (void)!write(2, rest, n > 0 ? static_cast<size_t>(n) : 0);
      },
      "\n  pty.dat \nleft over\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "pty.dat|left over\n");
  EXPECT_EQ(r.out, prompt(5) + prompt(5));
}

// Each test gets a fresh directory from mkdtemp, and TearDown removes it with everything created
// inside it.
class ScratchNames : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/file_name_test.XXXXXX";
    ASSERT_NE(mkdtemp(path), nullptr);
    dir_ = path;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ScratchNames, FirstFreeLetterThenLimit) {
  std::string dir = dir_;
  ChildResult r = run_in_child([dir] {
    // The names are relative, so the child works inside the test directory. Exit 5 means the
    // change of directory failed.
    if (chdir(dir.c_str()) != 0) std::_Exit(5);
    char digits[8];
    // The process id modulo 100000, zero-padded to five digits: pid 1234567 gives "34567".
    snprintf(digits, sizeof digits, "%05d", static_cast<int>(getpid() % 100000));
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      // Each call gives "ZZ", then the first letter whose name does not exist yet, then the
      // digits. Creating that file makes the next letter the first free one.
      rt::make_scratch_name();
      std::string expected = std::string("ZZ") + letter + digits;
      if (name_buffer() != expected) std::_Exit(3);
      close(open(expected.c_str(), O_CREAT | O_WRONLY, 0666));
    }
    // With all 26 names present, this call fails with F6701 and ends the child with status 1.
    rt::make_scratch_name();  // every letter taken
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "\r\nrun-time error F6701\r\n- scratch file name limit exceeded\r\n");
}

}  // namespace
