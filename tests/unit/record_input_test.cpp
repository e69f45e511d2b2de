// Record input from the console and from files: line ends, end of file, the
// 130-character typed line, records longer than the buffer, a line that
// arrives in pieces, the prompt's line end before a READ, and READs after an
// end of file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "input/record_input.h"
#include "support/pty_run.h"

namespace {

using namespace rt::testing;

std::string blanks(size_t n) { return std::string(n, ' '); }

// Digits in a pattern that shows which ones were kept.
std::string digits(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

const std::string kEndOfFile = "end of file encountered";
const std::string kOverflow = "terminal buffer overflow";

std::vector<ScriptCase> cases() {
  return {
      // Records and line ends.
      {"EmptyLineIsOneRecord", "\n5\n", {read_of(), read_of(I4)}, " ; 5"},
      {"EmptyListConsumesOneLine", "1 2\n5\n", {read_of(), read_of(I4)}, " ; 5"},
      {"CrLfAndLf", "1\r\n2\n3\r\n", {read_of(I4), read_of(I4), read_of(I4)}, "1 ; 2 ; 3"},
      {"CrIsNotPartOfTheValue", "ab\r\n", {read_of(chars(3))}, "[ab ]"},

      // The end-of-file line and the end of the input.
      {"CtrlZLine", "\x1a\n", {read_of(I4)}, "-", 6501, kEndOfFile},
      {"CtrlZLineWithCrLf", "\x1a\r\n", {read_of(I4)}, "-", 6501, kEndOfFile},
      {"CtrlZLineHandled", "\x1a\n", {read_handling(IO_READ_HANDLES_END, I4)}, "- =-1"},
      {"CtrlZLineLosesItsValue", "5\x1a\n", {read_of(I4)}, "-", 6501, kEndOfFile},
      // The console is not left at end of file: the next READ reads on.
      {"CtrlZLineHandledThenNextLine", "\x1a\n7\n", {read_handling(IO_READ_HANDLES_END, I4), read_of(I4)}, "- =-1 ; 7"},
      {"CtrlZLineHandledLosesItsValue",
       "5\x1a\n7\n",
       {read_handling(IO_READ_HANDLES_END, I4), read_of(I4)},
       "- =-1 ; 7"},
      {"EndOfInput", "", {read_of(I4)}, "-", 6501, kEndOfFile},
      {"EndOfInputHandledTwice",
       "",
       {read_handling(IO_READ_HANDLES_END, I4), read_handling(IO_READ_HANDLES_END, I4)},
       "- =-1 ; - =-1",
       0,
       "",
       Consoles::PipesOnly},
      {"EndOfInputHandledTwice",
       "\x04",
       {read_handling(IO_READ_HANDLES_END, I4), read_handling(IO_READ_HANDLES_END, I4)},
       "- =-1 ; - =-1",
       0,
       "",
       Consoles::TerminalOnly},
      {"ReadAfterHandledEndReportsEndOfFile",
       "",
       {read_handling(IO_READ_HANDLES_END, I4), read_of(I4)},
       "- =-1 ; -",
       6501,
       kEndOfFile,
       Consoles::PipesOnly},
      {"CtrlDHandledThenNextLine",
       "\x04"
       "7\n",
       {read_handling(IO_READ_HANDLES_END, I4), read_of(I4)},
       "- =-1 ; 7",
       0,
       "",
       Consoles::TerminalOnly},
      {"LastLineWithoutLineEnd",
       "1\n5",
       {read_of(I4), read_of(I4), read_handling(IO_READ_HANDLES_END, I4)},
       "1 ; 5 ; - =-1",
       0,
       "",
       Consoles::PipesOnly},
      // Ctrl-D after characters hands them over without a line end.
      {"LastLineWithoutLineEnd",
       "1\n5\x04",
       {read_of(I4), read_of(I4), read_handling(IO_READ_HANDLES_END, I4)},
       "1 ; 5 ; - =-1",
       0,
       "",
       Consoles::TerminalOnly},

      // Redirected lines longer than the 132-byte buffer are one record.
      {"ValueAcrossRefill",
       blanks(130) + "12345\n7\n",
       {read_of(I4), read_of(I4)},
       "12345 ; 7",
       0,
       "",
       Consoles::PipesOnly},
      {"RecordAcrossRefills",
       std::string(140, 'x') + " 42\n7\n",
       {read_of(C1, I4), read_of(I4)},
       "[x] 42 ; 7",
       0,
       "",
       Consoles::PipesOnly},
      {"LineEndAfterFullBuffer",
       blanks(131) + "9\n8\n",
       {read_of(I4), read_of(I4)},
       "9 ; 8",
       0,
       "",
       Consoles::PipesOnly},
      {"LastLineFillingTheBufferWithoutLineEnd",
       blanks(263) + "9",
       {read_of(I4), read_handling(IO_READ_HANDLES_END, I4)},
       "9 ; - =-1",
       0,
       "",
       Consoles::PipesOnly},
      {"CrLfSplitByRefill", blanks(131) + "\r\n8\n9\n", {read_of(), read_of(I4)}, " ; 8", 0, "", Consoles::PipesOnly},

      // A typed line holds at most 130 characters; the rest of a longer one
      // is dropped with it.
      {"Typed130", digits(130) + "\n", {read_of(chars(130))}, "[" + digits(130) + "]", 0, "", Consoles::TerminalOnly},
      {"Typed131", digits(131) + "\n", {read_of(chars(131))}, "-", 6407, kOverflow, Consoles::TerminalOnly},
      {"Typed131Handled",
       digits(131) + "\n5\n",
       {read_handling(IO_READ_HANDLES_ERRORS, C1), read_of(I4)},
       "- =6407 ; 5",
       0,
       "",
       Consoles::TerminalOnly},
      {"Typed140Handled",
       digits(140) + "\n5\n",
       {read_handling(IO_READ_HANDLES_ERRORS, C1), read_of(I4)},
       "- =6407 ; 5",
       0,
       "",
       Consoles::TerminalOnly},
  };
}

class RecordInput : public ::testing::TestWithParam<ScriptParam> {};

TEST_P(RecordInput, StoresTheRecordsValues) { expect_script(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, RecordInput, ::testing::ValuesIn(on_consoles(cases())), script_param_name);

void say(const std::string& text) { (void)!::write(1, text.data(), text.size()); }

int32_t read_int(int32_t unit, int32_t flags, int32_t& value) {
  io_begin_read(unit, nullptr, 0, nullptr, 0, nullptr, flags);
  io_read_int4(&value);
  return io_end_read();
}

// A pipe that delivers half a line, pauses, then the rest: the record is
// the whole line, not the first piece.
TEST(RecordInputPipe, LineArrivingInTwoPiecesIsOneRecord) {
  ChildResult r = run_in_child([] {
    configure_console(false);
    int feed[2];
    if (pipe(feed) != 0) std::_Exit(3);
    if (fork() == 0) {
      close(feed[0]);
      (void)!::write(feed[1], "12", 2);
      usleep(200000);
      (void)!::write(feed[1], "34\n5\n", 5);
      _exit(0);
    }
    close(feed[1]);
    dup2(feed[0], 0);
    close(feed[0]);
    int32_t first = 0, second = 0;
    read_int(IO_DEFAULT_READ_UNIT, 0, first);
    read_int(IO_DEFAULT_READ_UNIT, 0, second);
    say(std::to_string(first) + " " + std::to_string(second));
  });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "1234 5");
  EXPECT_EQ(r.err, "");
}

// A file in a directory of its own, removed with it.
class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    char dir[] = "/tmp/record_input_XXXXXX";
    if (mkdtemp(dir) != nullptr) dir_ = dir;
    path_ = dir_ + "/podaci.txt";
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (f != nullptr) {
      std::fwrite(content.data(), 1, content.size(), f);
      std::fclose(f);
    }
  }
  ~TempFile() {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

int32_t open_old(int32_t unit, const std::string& path) {
  return open_statement(unit, path.data(), static_cast<int32_t>(path.size()), "OLD", 3, nullptr, 0, nullptr, 0, nullptr,
                        nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr,
                        nullptr, 0, nullptr, 0, nullptr, 0, 0);
}

// A file stays at its end once it has been reached: a later READ is refused
// with 6405, which counts as end of file.
TEST(RecordInputFile, ReadAfterHandledEndOfFile) {
  TempFile file("7\r\n");
  ChildResult r = run_in_child([&] {
    int32_t opened = open_old(10, file.path());
    int32_t value = 0;
    int32_t s1 = read_int(10, 0, value);
    int32_t s2 = read_int(10, IO_READ_HANDLES_END, value);
    int32_t s3 = read_int(10, IO_READ_HANDLES_END, value);
    say(std::to_string(opened) + " " + std::to_string(value) + " " + std::to_string(s1) + " " + std::to_string(s2) +
        " " + std::to_string(s3));
    read_int(10, 0, value);
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "0 7 0 -1 -1");
  EXPECT_EQ(r.err,
            "\r\nrun-time error F6405: READ(" + file.path() + ")\r\n- external I/O illegal beyond end of file\r\n");
}

// The last line of a file is a record even without a line end, also when
// it ends exactly at the end of a buffer load (the file's own 1024 bytes
// before the first read widens it, the stream buffer after) or one byte on
// either side of it.
TEST(RecordInputFile, LastLineWithoutLineEnd) {
  std::vector<std::string> contents = {std::string("1\r\n2"), std::string("1\r\n") + blanks(1020) + "2"};
  for (size_t size :
       {size_t{rt::kStreamBufferSize} - 1, size_t{rt::kStreamBufferSize}, size_t{rt::kStreamBufferSize} + 1}) {
    contents.push_back(std::string("1\r\n") + blanks(size - 4) + "2");
  }
  for (const std::string& content : contents) {
    TempFile file(content);
    ChildResult r = run_in_child([&] {
      open_old(10, file.path());
      int32_t first = 0, second = 0, third = 0;
      read_int(10, 0, first);
      read_int(10, 0, second);
      int32_t status = read_int(10, IO_READ_HANDLES_END, third);
      say(std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(status));
    });
    EXPECT_EQ(r.exit_status, 0) << content.size();
    EXPECT_EQ(r.out, "1 2 -1") << content.size();
    EXPECT_EQ(r.err, "") << content.size();
  }
}

// Typed on a terminal while standard output is redirected (two console
// entries): an over-long line is refused whole, and the next READ reads the
// next line, not what was left of the refused one.
TEST(RecordInputTerminal, OverlongLineIsDroppedWithSeparateOutput) {
  for (size_t length : {131u, 140u}) {
    ChildResult r = run_on_pty(
        [] {
          configure_console(false);
          char c = '?';
          int32_t value = 0;
          io_begin_read(IO_DEFAULT_READ_UNIT, nullptr, 0, nullptr, 0, nullptr, IO_READ_HANDLES_ERRORS);
          io_read_char(&c, 1);
          int32_t status = io_end_read();
          read_int(IO_DEFAULT_READ_UNIT, 0, value);
          say(std::string(1, c) + " " + std::to_string(status) + " " + std::to_string(value));
        },
        digits(length) + "\n5\n");
    EXPECT_EQ(r.exit_status, 0) << length;
    EXPECT_EQ(r.out, "? 6407 5") << length;
    EXPECT_EQ(r.err, "") << length;
  }
}

// A prompt's line is ended just before the READ on the shared console, so
// the typed text starts below it; through pipes the READ writes nothing and
// the line end comes with the next record.
TEST(RecordInputPrompt, LineEndBeforeReadOnlyOnSharedConsole) {
  auto body = [] {
    io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0);
    io_write_char("prompt", 6);
    io_end_write();
    int32_t value = 0;
    read_int(IO_DEFAULT_READ_UNIT, 0, value);
    say("|");
    io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0);
    io_write_char(value == 5 ? "next" : "lost", 4);
    io_end_write();
  };
  ChildResult terminal = run_console(Console::Terminal, body, "5\n");
  EXPECT_EQ(terminal.exit_status, 0);
  EXPECT_EQ(terminal.out, "prompt\r\n|next\r\n");
  EXPECT_EQ(terminal.err, "");

  ChildResult pipes = run_console(Console::Pipes, body, "5\n");
  EXPECT_EQ(pipes.exit_status, 0);
  EXPECT_EQ(pipes.out, "prompt|\r\nnext\r\n");
  EXPECT_EQ(pipes.err, "");
}

}  // namespace
