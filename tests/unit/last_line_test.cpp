// The last line of redirected input without a line end: it still ends a
// record, and the value on it is stored as typed, whatever came before it,
// wherever the buffer refills split it, and whether the READ that takes it
// is list-directed or formatted. Each case runs with the input on a pipe and
// in a regular file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pty_run.h"

namespace {

using namespace rt::testing;

// The console's record buffer and the read-ahead of redirected input.
constexpr size_t kConsoleBuffer = 132;
constexpr size_t kReadAhead = 65536;

std::string blanks(size_t n) { return std::string(n, ' '); }

// A word, then one value on the last line, which has no line end.
struct LastLineCase {
  std::string name;
  std::string first_line;  // with its line end
  std::string last_line;   // without one
  ReadItem item;
  std::string format;  // of the second READ; empty: list-directed
  std::string values;
};

std::vector<LastLineCase> cases() {
  std::vector<LastLineCase> all;
  // The values a word of two letters and a short last line gave back when
  // the read-ahead moved its bytes under the copy: every READ form.
  struct Base {
    const char* name;
    const char* first;
    const char* last;
    ReadItem item;
    const char* format;
    const char* stored;  // by the second READ; the first stores the word
    const char* word;
  };
  const Base bases[] = {
      {"Blanks", "ab\n", "  1206", I4, "(I10)", "1206", "[ab  ]"},
      {"Zeros", "ab\n", "0001206", I4, "(I10)", "1206", "[ab  ]"},
      {"OneLetterWord", "a\n", "00012", I4, "(I10)", "12", "[a   ]"},
      {"QuotedWordNegative", "\"ab\"\n", "-0001206", I4, "(I10)", "-1206", "[ab  ]"},
      {"Real", "ab\n", "  1.5", R4, "(F10.0)", "1.5", "[ab  ]"},
  };
  for (const Base& b : bases) {
    const std::string word = b.word;
    all.push_back({std::string(b.name) + "List", b.first, b.last, b.item, "", word + " ; " + b.stored});
    all.push_back({std::string(b.name) + "Formatted", b.first, b.last, b.item, b.format, word + " ; " + b.stored});
  }
  // The last line split by refills of the console buffer, and ending right
  // where a refill ends: the refill after it reads nothing.
  for (size_t length : {kConsoleBuffer - 1, kConsoleBuffer, kConsoleBuffer + 1, 2 * kConsoleBuffer, size_t{200}}) {
    const std::string last = blanks(length - 4) + "1206";
    const std::string n = std::to_string(length);
    all.push_back({"LastLineOf" + n + "List", "ab\n", last, I4, "", "[ab  ] ; 1206"});
    all.push_back({"LastLineOf" + n + "Formatted", "ab\n", last, I4, "(" + std::to_string(length - 4) + "X,I4)",
                   "[ab  ] ; 1206"});
  }
  // The last line split by the read-ahead's refill, and ending exactly at it.
  const std::string long_first = std::string(kReadAhead - 6 - 1, 'x') + "\n";
  all.push_back({"AcrossReadAhead", long_first, "000001206", I4, "", "[xxxx] ; 1206"});
  all.push_back({"EndsAtReadAhead", long_first, "  1206", I4, "", "[xxxx] ; 1206"});
  all.push_back({"EndsAtReadAheadFormatted", long_first, "  1206", I4, "(I6)", "[xxxx] ; 1206"});
  return all;
}

struct Param {
  LastLineCase c;
  Console console;
};

class LastLineWithoutLineEnd : public ::testing::TestWithParam<Param> {};

TEST_P(LastLineWithoutLineEnd, StoresTheTypedValue) {
  const LastLineCase& c = GetParam().c;
  ReadStatement second{{c.item}};
  second.format = c.format;
  // A third READ meets the end of the input: the last line was one record.
  const std::vector<ReadStatement> reads = {read_of(chars(4)), second, read_handling(IO_READ_HANDLES_END, I4)};
  const ScriptResult r = run_reads(GetParam().console, c.first_line + c.last_line, reads);
  EXPECT_EQ(r.values, c.values + " ; - =-1");
  EXPECT_EQ(r.child.exit_status, 0);
  EXPECT_EQ(r.child.err, "");
  EXPECT_EQ(r.child.out, "");
}

std::vector<Param> params() {
  std::vector<Param> all;
  for (const LastLineCase& c : cases()) {
    all.push_back({c, Console::Pipes});
    all.push_back({c, Console::File});
  }
  return all;
}

void PrintTo(const Param& p, std::ostream* os) { *os << p.c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, LastLineWithoutLineEnd, ::testing::ValuesIn(params()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                           return info.param.c.name + (info.param.console == Console::Pipes ? "_Pipe" : "_File");
                         });

}  // namespace
