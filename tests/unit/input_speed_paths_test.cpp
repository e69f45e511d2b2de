// Where a buffer ends. Input takes values, fields and record ends straight
// from a unit's buffer and goes a character at a time only where the buffer
// is used up; sequential files move their data in stretches far larger than
// a record. These tests put every split point of a record at the end of a
// buffer load (a file's and the redirected console's) and expect the same
// values, errors and next records wherever it falls; they read files whose
// last line has no line end at exact multiples of the buffer, switch such
// files to writing, and check that the length limit of a record on output
// does not follow the buffer.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/record_input.h"
#include "runtime.h"
#include "support/child_run.h"
#include "support/pty_run.h"

namespace {

using namespace rt::testing;
using rt::ItemType;

constexpr int32_t kUnit = 10;
constexpr int32_t kFileBuffer = rt::kStreamBufferSize;
constexpr int32_t kConsoleBuffer = 132;
constexpr int32_t kHandles = IO_READ_HANDLES_ERRORS | IO_READ_HANDLES_END | IO_READ_HANDLES_EOR;

// A directory of its own, removed with its files.
class TempDir {
 public:
  TempDir() {
    char dir[] = "/tmp/input_speed_paths_XXXXXX";
    if (mkdtemp(dir) != nullptr) dir_ = dir;
  }
  ~TempDir() {
    for (const std::string& name : made_) std::remove((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }
  std::string path(const std::string& name) {
    made_.push_back(name);
    return dir_ + "/" + name;
  }

 private:
  std::string dir_;
  std::vector<std::string> made_;
};

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void say(const std::string& text) { (void)!::write(1, text.data(), text.size()); }

int32_t open_file(const std::string& path, const char* status, const char* position = nullptr,
                  const int32_t* recl = nullptr) {
  return open_statement(kUnit, path.data(), static_cast<int32_t>(path.size()), status,
                        status != nullptr ? static_cast<int32_t>(std::strlen(status)) : 0, nullptr, 0, nullptr, 0, recl,
                        nullptr, 0, position, position != nullptr ? static_cast<int32_t>(std::strlen(position)) : 0,
                        nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0,
                        nullptr, 0, 0);
}

std::string real_text(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// One READ statement (list-directed when format is null) with errors, end of
// file and end of record handled: the values stored, separated by blanks,
// then " =status" when the status is not 0. Elements start as -1 (integers
// and reals) or "?" (characters), so one that keeps its value shows.
std::string read_statement(int32_t unit, const char* format, const std::vector<ReadItem>& items) {
  io_begin_read(unit, format, format != nullptr ? static_cast<int32_t>(std::strlen(format)) : 0, nullptr, 0, nullptr,
                kHandles);
  std::string shown;
  for (const ReadItem& item : items) {
    if (!shown.empty()) shown += ' ';
    switch (item.type) {
      case ItemType::Int4: {
        int32_t v = -1;
        io_read_int4(&v);
        shown += std::to_string(v);
        break;
      }
      case ItemType::Real4: {
        float v = -1;
        io_read_real4(&v);
        shown += real_text(v, 9);
        break;
      }
      case ItemType::Real8: {
        double v = -1;
        io_read_real8(&v);
        shown += real_text(v, 17);
        break;
      }
      case ItemType::Complex8: {
        ComplexSingle v{-1, -1};
        io_read_complex8(&v);
        shown += "(" + real_text(v.re, 9) + "," + real_text(v.im, 9) + ")";
        break;
      }
      default: {
        std::string v(static_cast<size_t>(item.length), '?');
        io_read_char(v.data(), item.length);
        shown += "[" + v + "]";
        break;
      }
    }
  }
  int32_t status = io_end_read();
  if (status != 0) shown += " =" + std::to_string(status);
  return shown;
}

// ---- Every split point at the end of a buffer load --------------------------

struct SplitCase {
  const char* name;
  std::string record;  // read from the start of a record; "\r\n" and a record holding 7 follow
  const char* format;  // null: list-directed
  std::vector<ReadItem> items;
  std::string values;  // what the READ shows, then " ; " and what a list-directed READ of one integer shows next
};

// List-directed reads, the same from a file and from the console.
const std::vector<SplitCase>& list_cases() {
  static const std::vector<SplitCase> cases = {
      {"Real", "1234567.5", nullptr, {R4}, "1234567.5 ; 7"},
      {"RealWithExponent", "-2.0864282E-29", nullptr, {R8}, real_text(-2.0864282E-29, 17) + " ; 7"},
      {"Integer", "-123456789", nullptr, {I4}, "-123456789 ; 7"},
      {"CommasAndNull", "1 ,, 2", nullptr, {I4, I4, I4}, "1 -1 2 ; 7"},
      {"Repeat", "3*2.5", nullptr, {R4, R4, R4}, "2.5 2.5 2.5 ; 7"},
      {"RepeatedNull", "2* 5", nullptr, {I4, I4, I4}, "-1 -1 5 ; 7"},
      {"SlashStops", "4 / 5", nullptr, {I4, I4}, "4 -1 ; 7"},
      {"Undelimited", "hello world", nullptr, {chars(8)}, "[hello   ] ; 7"},
      {"Delimited", "'it''s x'", nullptr, {chars(8)}, "[it's x  ] ; 7"},
      {"Complex", "( 1.5 , -2 )", nullptr, {X8}, "(1.5,-2) ; 7"},
      {"ValuesOnTheNextLine", "\t\r\n  8", nullptr, {I4}, "8 ; 7"},
      {"BadReal", "1.5x", nullptr, {R4}, "-1 =6103 ; 7"},
      {"SecondRepeat", "2*3*4", nullptr, {I4}, "-1 =6503 ; 4"},
      {"ParenthesisedReal", "(1,2)", nullptr, {R4}, "-1 =6504 ; 7"},
      // A real the buffer holds whole, with its separator, is converted in
      // place; each separator must act as it does on the character scan.
      {"RealThenTab", "-2.5\t9", nullptr, {R4, I4}, "-2.5 9 ; 7"},
      {"RealThenCommas", "2.5,,9", nullptr, {R8, I4, I4}, "2.5 -1 9 ; 7"},
      {"RealThenBlankAndComma", "2.5 , 9", nullptr, {R4, I4}, "2.5 9 ; 7"},
      {"RealThenSlash", "+2.5E+3/9", nullptr, {R4, I4}, "2500 -1 ; 7"},
      {"RealsThenRecordEnd", "1.5 2.5", nullptr, {R4, R4, I4}, "1.5 2.5 7 ; -1 =-1"},
      {"RealBeforeRepeat", "2*1.5", nullptr, {R4, R4}, "1.5 1.5 ; 7"},
      {"RealThenParenthesis", "1.5(", nullptr, {R4}, "-1 =6103 ; 7"},
      {"RealThenStar", "1.5*2", nullptr, {R4}, "-1 =6101 ; 2"},
      {"RealFourDigitExponent", "1.5e0001", nullptr, {R4}, "15 ; 7"},
      {"RealTwentyDigits", "1.0000000000000000001", nullptr, {R8}, "1 ; 7"},
  };
  return cases;
}

// Formatted reads, from a file.
const std::vector<SplitCase>& formatted_cases() {
  static const std::vector<SplitCase> cases = {
      {"F15", "  2.0864282E-29", "(F15.0)", {R8}, real_text(2.0864282E-29, 17) + " ; 7"},
      {"BlankNull", "  1 2", "(I5)", {I4}, "12 ; 7"},
      {"BlankZero", "  1 2", "(BZ,I5)", {I4}, "102 ; 7"},
      {"ImpliedPoint", "  1234", "(F6.2)", {R8}, "12.34 ; 7"},
      {"BlankAfterExponentLetter", "1.0E 2 ", "(BZ,E7.1)", {R8}, "1e+20 ; 7"},
      {"SignOnly", "    -", "(F5.2)", {R8}, "-0 ; 7"},
      {"CommaEndsField", "1,2", "(I3,I3)", {I4, I4}, "1 2 ; 7"},
      {"FieldPastRecordEnd", "1.5", "(F20.0)", {R8}, "1.5 ; 7"},
      {"TwoRecords", "12\r\n34", "(I2/I2)", {I4, I4}, "12 34 ; 7"},
      {"SkipThenField", "abc  42", "(5X,I2)", {I4}, "42 ; 7"},
      {"RightmostCharacters", "1234567", "(A7)", {chars(3)}, "[567] ; 7"},
      {"ShortRecordPadded", "ab", "(A5)", {chars(5)}, "[ab   ] ; 7"},
      {"BadInteger", "12x45", "(I5)", {I4}, "-1 =6101 ; 7"},
      {"CommaAfterLeftMove", "12,45", "(I2,TL2,I5)", {I4, I4}, "12 -1 =6408 ; 45"},
      {"CtrlZInField", "1\032345", "(I5)", {I4}, "-1 =-1 ; -1 =-1"},
      // Fields a whole buffer holds are read where they stand; these must
      // read as they do when collected character by character.
      {"SignedFields", " -05+1.5D+02", "(I4,F8.0)", {I4, R8}, "-5 150 ; 7"},
      {"LeadingZeros", "  0042 0#1F", "(I6,I5)", {I4, I4}, "42 31 ; 7"},
      // Dropped leading zeros make what follows them the first character.
      {"SignAfterLeadingZeros", "00+7 0-5", "(I4,I4)", {I4, I4}, "7 -5 ; 7"},
      {"ZerosThenEndOfText", "00\0x", "(I4)", {I4}, "0 ; 7"},
      {"TrailingBlanksAsZeros", "12  1.5 ", "(BZ,I4,F4.0)", {I4, R8}, "1200 1.5 ; 7"},
      {"PointFirst", "  .25-.5", "(F5.0,F3.0)", {R8, R8}, "0.25 -0.5 ; 7"},
  };
  return cases;
}

// Split 0 puts the record at the start of a buffer load; the last split
// puts the record and its line end wholly in the load before.
std::vector<int32_t> splits(const SplitCase& c) {
  std::vector<int32_t> all;
  for (int32_t split = 0; split <= static_cast<int32_t>(c.record.size()) + 3; ++split) all.push_back(split);
  return all;
}

// A file whose second record starts `split` bytes before the end of the
// first load: a record of "x" fills the buffer up to it.
std::string file_with_record_at(const SplitCase& c, int32_t split) {
  return std::string(static_cast<size_t>(kFileBuffer - split - 2), 'x') + "\r\n" + c.record + "\r\n7\r\n";
}

// One line per split: what the READ of the case and the READ after it show.
// Each split has a file of its own: an OPEN of the unit on the file it is
// connected to would keep the connection and its position.
std::string read_file_at_every_split(const SplitCase& c, TempDir& dir) {
  std::vector<std::string> paths;
  for (int32_t split : splits(c)) paths.push_back(dir.path("split" + std::to_string(split) + ".txt"));
  ChildResult r = run_in_child([&] {
    for (int32_t split : splits(c)) {
      const std::string& path = paths[static_cast<size_t>(split)];
      write_file(path, file_with_record_at(c, split));
      open_file(path, "OLD");
      read_statement(kUnit, nullptr, {});  // passes the record of "x"
      std::string shown = read_statement(kUnit, c.format, c.items);
      shown += " ; " + read_statement(kUnit, nullptr, {I4});
      say(std::to_string(split) + ": " + shown + "\n");
    }
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return r.out;
}

// The same on the redirected console, whose buffer ends after 132 bytes of
// a line: blanks before the value bring it to each split point. A run of its
// own for each split, as the console is one stream.
std::string read_console_at_every_split(const SplitCase& c) {
  std::string lines;
  for (int32_t split : splits(c)) {
    const std::string typed = std::string(static_cast<size_t>(kConsoleBuffer - split), ' ') + c.record + "\n7\n";
    ChildResult r = run_in_child(
        [&] {
          configure_console(false);
          std::string shown = read_statement(IO_DEFAULT_READ_UNIT, c.format, c.items);
          shown += " ; " + read_statement(IO_DEFAULT_READ_UNIT, nullptr, {I4});
          say(shown);
        },
        &typed);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    lines += std::to_string(split) + ": " + r.out + "\n";
  }
  return lines;
}

std::string expected_at_every_split(const SplitCase& c) {
  std::string lines;
  for (int32_t split : splits(c)) lines += std::to_string(split) + ": " + c.values + "\n";
  return lines;
}

class ListSplit : public ::testing::TestWithParam<SplitCase> {};
class FormattedSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ListSplit, SameWhereverTheFileBufferEnds) {
  TempDir dir;
  EXPECT_EQ(read_file_at_every_split(GetParam(), dir), expected_at_every_split(GetParam()));
}

TEST_P(ListSplit, SameWhereverTheConsoleBufferEnds) {
  EXPECT_EQ(read_console_at_every_split(GetParam()), expected_at_every_split(GetParam()));
}

TEST_P(FormattedSplit, SameWhereverTheFileBufferEnds) {
  TempDir dir;
  EXPECT_EQ(read_file_at_every_split(GetParam(), dir), expected_at_every_split(GetParam()));
}

std::string case_name(const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, ListSplit, ::testing::ValuesIn(list_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Cases, FormattedSplit, ::testing::ValuesIn(formatted_cases()), case_name);

// ---- Reals read in place against the character scan -------------------------

// Texts around the edges of what the in-place read of a list-directed real
// takes: its longest mantissa and exponent, the texts just beyond them, and
// characters that continue a value or leave it to the character scan.
std::vector<std::string> edge_texts() {
  // Ctrl-Z (\032) stands inside a value: at the end of a line it makes the
  // line the end of the input, which the split run would see a piece late.
  const char* const texts[] = {"5",
                               "-7",
                               "+3.25",
                               "1.",
                               ".5",
                               "0.5",
                               "007",
                               "1234567890123456789",
                               "12345678901234567890",
                               "9007199254740993",
                               "9.99999999999999999",
                               "1e5",
                               "1.5E-45",
                               "3.4028235e38",
                               "3.4028236e38",
                               "1.5e999",
                               "1.5e-999",
                               "2.5e+07",
                               "1.5e",
                               "1.5e+",
                               "1.5e1234",
                               "1.5d3",
                               "1.5D+3",
                               "1.5+3",
                               "1.5-3",
                               "1.5.2",
                               "--1",
                               "-",
                               ".",
                               "1.5x",
                               "1.5\0325",
                               "1.5#",
                               "\t \t2.5",
                               "  -0.0",
                               "1.5\"",
                               "1.5'",
                               "2*1.5",
                               "2*",
                               "1.5*"};
  return {std::begin(texts), std::end(texts)};
}

// Generated texts in the forms list-directed output writes and others: fixed
// and exponent forms of random values with random digit counts, signs and
// leading blanks.
std::vector<std::string> generated_texts(int count) {
  std::vector<std::string> texts;
  uint64_t state = 0x9E3779B97F4A7C15;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < count; ++i) {
    const uint64_t bits = next();
    const double mantissa = static_cast<double>(bits >> 11) / static_cast<double>(uint64_t{1} << 53);
    const double value = std::ldexp(mantissa, static_cast<int>(next() % 240) - 120);
    const int digits = static_cast<int>(next() % 22);
    char text[80];
    const char* const forms[] = {"%.*f", "%.*E", "%.*e", "%+.*G"};
    std::snprintf(text, sizeof text, forms[next() % 4], digits, (bits & 1) ? -value : value);
    texts.push_back(std::string(next() % 3, ' ') + text);
  }
  return texts;
}

// Each text, after 1 and a blank, ended by each separator and followed by 9,
// is read by one READ of an integer, a real and an integer, then the next
// line by a READ of an integer. One run has each line whole in the console's
// buffer (the integer's refill brings it, and the real is read in place
// when it can be), the other has the buffer end just before the text's last
// character (the character scan reads it). Both runs must store the same
// values, return the same statuses and go on at the same records. (After a
// handled error the rest of a line is read by the next READ, in both runs
// alike.)
TEST(ListRealInPlace, ReadsAsTheCharacterScanDoes) {
  std::vector<std::string> texts = edge_texts();
  for (const std::string& text : generated_texts(300)) texts.push_back(text);
  const std::string separators[] = {" ", "\t", "\t,", ",", " ,", "/", "\n", "\r\n", "(", "*"};
  struct Line {
    std::string shown;  // the case, for the failure message
    std::string text;
    std::string rest;
    std::vector<ReadItem> items;
  };
  std::vector<Line> lines;
  for (const std::string& text : texts) {
    for (const std::string& separator : separators) {
      for (const ReadItem real : {R4, R8}) {
        lines.push_back({"[" + text + "] [" + separator + "] " + (real.type == ItemType::Real4 ? "R4" : "R8"),
                         "1 " + text,
                         separator + "9\n7\n",
                         {I4, real, I4}});
      }
    }
  }
  const auto run = [&lines](bool split) {
    std::string typed;
    for (const Line& line : lines) {
      const size_t pad = split ? static_cast<size_t>(kConsoleBuffer) + 1 - line.text.size() : 0;
      typed += std::string(pad, ' ') + line.text + line.rest;
    }
    ChildResult r = run_in_child(
        [&] {
          configure_console(false);
          for (const Line& line : lines) {
            std::string shown = read_statement(IO_DEFAULT_READ_UNIT, nullptr, line.items);
            shown += " ; " + read_statement(IO_DEFAULT_READ_UNIT, nullptr, {I4});
            say(shown + "\n");
          }
        },
        &typed);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.out;
  };
  std::istringstream whole(run(false)), split(run(true));
  for (const Line& line : lines) {
    std::string from_whole, from_split;
    std::getline(whole, from_whole);
    std::getline(split, from_split);
    EXPECT_EQ(from_whole, from_split) << line.shown;
  }
}

// ---- The last line without a line end ---------------------------------------

// "1", then a last line of blanks and "5" without a line end, `size` bytes
// in all.
std::string last_line_file(int32_t size) { return "1\r\n" + std::string(static_cast<size_t>(size - 4), ' ') + "5"; }

// At exact multiples of the buffer the read fills the buffer and the end of
// the file only shows at the next one; the last line is a record either way.
// Output that follows starts on a line of its own: the line end the record
// layer supplied joins the file when output follows the whole last line, and
// the file is cut right after the first record when output follows that.
// The in-place scanners test eight bytes at once and finish a run with one
// word that overlaps the bytes already passed. Each must find what a byte
// loop finds, for every run length, start and place of the byte sought,
// among decoys: bytes just above the bound, bytes below it that do not stop
// the scan, and bytes with the top bit set.
TEST(InPlaceScanners, FindWhatAByteLoopFinds) {
  constexpr uint8_t kBound = ',' + 1;
  const auto stops = [](char c) { return c == ',' || c == ' '; };
  const char decoys[] = {'-', '.', '#', '\x7f', '\x80', '\xff', '0', '\x01'};
  for (int length = 0; length <= 40; ++length) {
    for (int target = 0; target <= length; ++target) {
      for (const char decoy : decoys) {
        std::string run(static_cast<size_t>(length), '5');
        for (int i = 0; i < length; i += 3) run[static_cast<size_t>(i)] = decoy;
        if (target < length) run[static_cast<size_t>(target)] = target % 2 ? ',' : ' ';
        const char* const first = run.data();
        const char* const end = first + run.size();
        const char* expected = first;
        while (expected < end && !(static_cast<uint8_t>(*expected) < kBound && stops(*expected))) ++expected;
        ASSERT_EQ(rt::find_stop(first, end, kBound, stops) - first, expected - first)
            << "length " << length << ", target " << target << ", decoy " << int(decoy);

        std::string blanks = run;
        for (int i = 0; i < target; ++i) blanks[static_cast<size_t>(i)] = i % 5 == 4 ? '\t' : ' ';
        const char* const b = blanks.data();
        const char* skipped = b;
        while (skipped < b + length && (*skipped == ' ' || *skipped == '\t')) ++skipped;
        ASSERT_EQ(rt::skip_blanks(b, b + length) - b, skipped - b) << "length " << length << ", blanks " << target;
      }
    }
  }
}

TEST(LastLineWithoutLineEnd, IsARecordAtEveryBufferMultiple) {
  TempDir dir;
  for (int32_t size : {8, kFileBuffer - 1, kFileBuffer, kFileBuffer + 1, 2 * kFileBuffer}) {
    SCOPED_TRACE(size);
    const std::string whole = dir.path("whole.txt"), first = dir.path("first.txt");
    write_file(whole, last_line_file(size));
    write_file(first, last_line_file(size));
    ChildResult r = run_in_child([&] {
      open_file(whole, "OLD");
      std::string shown = read_statement(kUnit, nullptr, {I4});
      shown += " ; " + read_statement(kUnit, nullptr, {I4});
      shown += " ; " + read_statement(kUnit, nullptr, {I4});
      rewind_statement(kUnit, 0);
      shown += " ; " + read_statement(kUnit, nullptr, {I4});
      shown += " ; " + read_statement(kUnit, nullptr, {I4});
      io_begin_write(kUnit, "(A)", 3, nullptr, 0, 0);
      io_write_char("x", 1);
      shown += " ; " + std::to_string(io_end_write());
      open_file(first, "OLD");
      shown += " ; " + read_statement(kUnit, nullptr, {I4});
      io_begin_write(kUnit, "(A)", 3, nullptr, 0, 0);
      io_write_char("y", 1);
      shown += " ; " + std::to_string(io_end_write());
      say(shown);
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "1 ; 5 ; -1 =-1 ; 1 ; 5 ; 0 ; 1 ; 0");
    EXPECT_EQ(read_file(whole), last_line_file(size) + "\nx\r\n");
    EXPECT_EQ(read_file(first), "1\r\ny\r\n");
  }
}

// ---- Output records and the buffer -------------------------------------------

struct LongRecordCase {
  const char* name;
  const int32_t* recl;              // null: none given (1024)
  std::vector<std::string> before;  // records written first, under "(A)"
  const char* format;
  std::vector<std::string> parts;  // the record's character items
  int32_t status;                  // of the WRITE of the record
  std::string record_bytes;        // what of it reaches the file
};

const int32_t kRecl80 = 80;

// A record longer than its limit (1024 without RECL) is the end-of-record
// condition wherever it starts in the buffer: it is filled up to the limit
// and "next" follows it. A record as long as the limit is whole.
TEST(OutputRecordLength, LimitDoesNotFollowTheBuffer) {
  const std::string a1024(1024, 'a');
  const LongRecordCase cases[] = {
      {"ExactlyTheLimit", nullptr, {}, "(A)", {a1024}, 0, a1024 + "\r\n"},
      {"OneMore", nullptr, {}, "(A)", {a1024 + "a"}, -2, a1024},
      {"AfterARecordThatLeftTheBufferPartlyFull", nullptr, {std::string(498, 'p')}, "(A)", {a1024 + "a"}, -2, a1024},
      {"InTwoItems",
       nullptr,
       {std::string(300, 'p')},
       "(A,A)",
       {std::string(1000, 'a'), std::string(25, 'b')},
       -2,
       std::string(1000, 'a') + std::string(24, 'b')},
      {"PendingBlanks",
       nullptr,
       {std::string(700, 'p')},
       "(1000X,A)",
       {std::string(30, 'b')},
       -2,
       std::string(1000, ' ') + std::string(24, 'b')},
      {"BeyondTheRecordLength",
       &kRecl80,
       {std::string(50, 'p')},
       "(A)",
       {std::string(100, 'a')},
       -2,
       std::string(80, 'a')},
  };
  TempDir dir;
  for (const LongRecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path("long.txt");
    std::remove(path.c_str());
    ChildResult r = run_in_child([&] {
      open_file(path, nullptr, nullptr, c.recl);
      for (const std::string& record : c.before) {
        io_begin_write(kUnit, "(A)", 3, nullptr, 0, 0);
        io_write_char(record.data(), static_cast<int32_t>(record.size()));
        io_end_write();
      }
      io_begin_write(kUnit, c.format, static_cast<int32_t>(std::strlen(c.format)), nullptr, 0, IO_WRITE_HANDLES_ERRORS);
      for (const std::string& part : c.parts) io_write_char(part.data(), static_cast<int32_t>(part.size()));
      int32_t status = io_end_write();
      io_begin_write(kUnit, "(A)", 3, nullptr, 0, 0);
      io_write_char("next", 4);
      io_end_write();
      say(std::to_string(status));
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(c.status));
    std::string expected;
    for (const std::string& record : c.before) expected += record + "\r\n";
    EXPECT_EQ(read_file(path), expected + c.record_bytes + "next\r\n");
  }
}

// A record that starts shortly before the buffer is full is moved to the
// front when the buffer is written out, so a move to its first column still
// reaches it.
TEST(OutputRecordLength, MoveLeftReachesARecordAcrossTheBufferEnd) {
  const std::string line(1000, 'x');
  const int32_t lines = kFileBuffer / 1002;
  TempDir dir;
  const std::string path = dir.path("moved.txt");
  ChildResult r = run_in_child([&] {
    open_file(path, nullptr);
    for (int32_t i = 0; i < lines; ++i) {
      io_begin_write(kUnit, "(A)", 3, nullptr, 0, 0);
      io_write_char(line.data(), static_cast<int32_t>(line.size()));
      io_end_write();
    }
    const std::string record(900, 'r');
    io_begin_write(kUnit, "(A,T1,A3)", 9, nullptr, 0, 0);
    io_write_char(record.data(), static_cast<int32_t>(record.size()));
    io_write_char("XYZ", 3);
    io_end_write();
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
  std::string expected;
  for (int32_t i = 0; i < lines; ++i) expected += line + "\r\n";
  expected += "XYZ" + std::string(897, 'r') + "\r\n";
  EXPECT_EQ(read_file(path), expected);
}

// Appending continues the file's last block, read back when the unit was
// connected, whatever its size.
TEST(OutputRecordLength, AppendContinuesTheFile) {
  TempDir dir;
  for (int32_t size : {10, 3000, kFileBuffer + 100}) {
    SCOPED_TRACE(size);
    const std::string path = dir.path("log.txt");
    const std::string old = std::string(static_cast<size_t>(size - 2), 'o') + "\r\n";
    write_file(path, old);
    ChildResult r = run_in_child([&] {
      open_file(path, nullptr, "APPEND");
      io_begin_write(kUnit, "(A)", 3, nullptr, 0, 0);
      io_write_char("new", 3);
      io_end_write();
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(read_file(path), old + "new\r\n");
  }
}

}  // namespace
