// Character operations: collation and the relations, the searches,
// assignment and concatenation with their truncation, padding and overlap
// rules, the heap blocks, and the range checks of the checked forms.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "runtime.h"

namespace {

using ::testing::ExitedWithCode;

// Copies exactly n bytes, blanks included, so results that are not NUL-terminated can be compared
// as strings.
std::string bytes(const char* p, int32_t n) { return std::string(p, static_cast<size_t>(n)); }

// ---- Comparison and relations ------------------------------------------

struct CompareCase {
  const char* a;
  int32_t a_length;
  const char* b;
  int32_t b_length;
  // The sign of a compared with b: -1, 0 or 1. The same row also checks b against a, which must
  // give the negation.
  int32_t expected;
};

// Bytes past the shorter operand are compared against a blank. A tab therefore makes the longer
// operand smaller, while a letter makes it greater.
constexpr CompareCase kCompareCases[] = {
    {"a", 1, "a ", 2, 0},   // trailing blanks do not count
    {"ab", 2, "a", 1, 1},   // extra non-blank: longer is greater
    {"a", 1, "a\t", 2, 1},  // the tab is less than a blank
    {"a\t", 2, "a", 1, -1},
    {"a", 1, "A", 1, 1},
    {"A", 1, "B", 1, -1},
    {"a", 1, "B", 1, 1},
    {"a", 1, "b", 1, -1},
    {"abc", 3, "abd", 3, -1},
    {"a", 1, "a\xE9", 2, 1},     // 0xE9 beyond the common part: below a blank
    {"a  \xE9", 4, "a", 1, -1},  // blanks skipped before the deciding byte
    {"a  x", 4, "a", 1, 1},
    {"\xE9", 1, "a", 1, 1},  // within the common part bytes are
                             // unsigned
    {"a\x7F", 2, "a", 1, 1},
    {"", 0, "", 0, 0},
    {"", 0, "   ", 3, 0},
    {"", 0, "a", 1, -1},
    {"abc", -1, "", 0, 0},  // a negative length is empty
    {"abc", -5, "a", 1, -1},
    {"   ", 3, "", -2, 0},
};

// From one expected sign per row, the test derives both orders of char_compare and all six
// relations. The relations return 1 or 0.
TEST(CharCompare, CollationAndTheSixRelations) {
  for (const CompareCase& c : kCompareCases) {
    // Negative lengths are clamped to 0 only for the trace text; the calls below receive them
    // unchanged.
    SCOPED_TRACE(::testing::Message() << '"' << std::string_view(c.a, c.a_length > 0 ? c.a_length : 0) << "\" vs \""
                                      << std::string_view(c.b, c.b_length > 0 ? c.b_length : 0) << '"');
    const int32_t e = c.expected;
    EXPECT_EQ(char_compare(c.a, c.a_length, c.b, c.b_length), e);
    // Swapping the operands must negate the result for every row, including the padding and
    // high-byte rows.
    EXPECT_EQ(char_compare(c.b, c.b_length, c.a, c.a_length), -e);
    EXPECT_EQ(char_eq(c.a, c.a_length, c.b, c.b_length), e == 0 ? 1 : 0);
    EXPECT_EQ(char_ne(c.a, c.a_length, c.b, c.b_length), e != 0 ? 1 : 0);
    EXPECT_EQ(char_gt(c.a, c.a_length, c.b, c.b_length), e > 0 ? 1 : 0);
    EXPECT_EQ(char_ge(c.a, c.a_length, c.b, c.b_length), e >= 0 ? 1 : 0);
    EXPECT_EQ(char_lt(c.a, c.a_length, c.b, c.b_length), e < 0 ? 1 : 0);
    EXPECT_EQ(char_le(c.a, c.a_length, c.b, c.b_length), e <= 0 ? 1 : 0);
  }
}

// ---- Searches ----------------------------------------------------------

struct IndexCase {
  const char* string;
  int32_t string_length;
  const char* substring;
  int32_t substring_length;
  // The 1-based position of the first occurrence, or 0 when there is none.
  int32_t forward;
  // The 1-based position of the last occurrence, asked for by passing 1 as char_index's last
  // argument.
  int32_t backward;
};

// Positions are the 1-based first bytes of an occurrence. In "banana", "an" starts at 2 and at 4,
// so forward gives 2 and backward gives 4. An empty substring matches at 1 going forward and at
// length+1 going backward.
constexpr IndexCase kIndexCases[] = {
    {"banana", 6, "an", 2, 2, 4},
    {"banana", 6, "na", 2, 3, 5},
    {"banana", 6, "a", 1, 2, 6},
    {"banana", 6, "x", 1, 0, 0},
    {"abc", 3, "", 0, 1, 4},  // empty substring: 1, backward one past
                              // the end
    {"", 0, "", 0, 1, 1},
    {"abc", 3, "x", -3, 1, 4},  // a negative length is empty
    {"ab", 2, "abc", 3, 0, 0},  // longer substring
    {"abc", 3, "abc", 3, 1, 1},
    {"aaa", 3, "aa", 2, 1, 2},   // overlapping occurrences
    {"xyab", 4, "ab", 2, 3, 3},  // occurrence at the last start position
    {"abca", 4, "ab", 2, 1, 1},  // a partial occurrence at the end is none
    {"abac", 4, "ac", 2, 3, 3},  // first byte matches earlier, rest does not
    {"", 0, "a", 1, 0, 0},
};

TEST(CharIndex, ForwardAndBackward) {
  for (const IndexCase& c : kIndexCases) {
    SCOPED_TRACE(::testing::Message() << c.string << " / " << c.substring);
    EXPECT_EQ(char_index(c.string, c.string_length, c.substring, c.substring_length, 0), c.forward);
    EXPECT_EQ(char_index(c.string, c.string_length, c.substring, c.substring_length, 1), c.backward);
  }
}

// char_scan finds a character that is in the set, and char_verify one that is not. Each searches
// from the front (last argument 0) or from the back (1), and gives 0 when none is found.
struct SetCase {
  const char* string;
  int32_t string_length;
  const char* set;
  int32_t set_length;
  int32_t scan_forward;
  int32_t scan_backward;
  int32_t verify_forward;
  int32_t verify_backward;
};

// E.g. "aba" with the set "a": scan gives 1, and 3 from the back; verify finds the only other
// byte, 'b', at 2 both ways.
constexpr SetCase kSetCases[] = {
    {"ab", 2, "ax", 2, 1, 1, 2, 2},
    {"aab", 3, "a", 1, 1, 2, 3, 3},
    {"aba", 3, "a", 1, 1, 3, 2, 2},
    {"hello", 5, "lo", 2, 3, 5, 1, 2},
    {"aaa", 3, "a", 1, 1, 3, 0, 0},  // every character in the set
    {"abc", 3, "", 0, 0, 0, 1, 3},   // empty set
    {"", 0, "abc", 3, 0, 0, 0, 0},   // empty string
    {"", 0, "", 0, 0, 0, 0, 0},
    {"abc", -2, "a", 1, 0, 0, 0, 0},  // negative lengths are empty
    {"a\xE9"
     "b",
     3, "\xE9", 1, 2, 2, 1, 3},  // bytes above 127 in the set
    {"\xFF\x01", 2, "\x01\xFF", 2, 1, 2, 0, 0},
};

TEST(CharScanVerify, ForwardAndBackward) {
  for (const SetCase& c : kSetCases) {
    SCOPED_TRACE(::testing::Message() << c.string << " / " << c.set);
    EXPECT_EQ(char_scan(c.string, c.string_length, c.set, c.set_length, 0), c.scan_forward);
    EXPECT_EQ(char_scan(c.string, c.string_length, c.set, c.set_length, 1), c.scan_backward);
    EXPECT_EQ(char_verify(c.string, c.string_length, c.set, c.set_length, 0), c.verify_forward);
    EXPECT_EQ(char_verify(c.string, c.string_length, c.set, c.set_length, 1), c.verify_backward);
  }
}

// Only blanks are trimmed. A trailing tab stays and is counted, leading blanks are counted, and a
// negative length gives 0.
TEST(CharLenTrim, TrailingBlanksOnly) {
  struct Case {
    const char* string;
    int32_t length;
    int32_t expected;
  };
  constexpr Case kCases[] = {
      {"     ", 5, 0}, {"ab  ", 4, 2}, {" a", 2, 2}, {"a\t", 2, 2}, {"a b ", 4, 3}, {"", 0, 0}, {"ab", -1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.string);
    EXPECT_EQ(char_len_trim(c.string, c.length), c.expected);
  }
}

// ---- Assignment and substrings ----------------------------------------

struct AssignCase {
  const char* name;
  const char* dest;  // initial contents of the whole variable
  // Positions are 1-based and inclusive; a last position below the first means an empty part.
  int32_t dest_first;
  int32_t dest_last;
  const char* src;
  int32_t src_first;
  int32_t src_last;
  const char* expected;  // whole variable afterwards
};

// E.g. "inner substrings": positions 2..4 take "ab" from 2..3 of "-ab-". Position 4 is
// blank-filled, and positions 1 and 5..7 keep their x.
constexpr AssignCase kAssignCases[] = {
    {"blank fill", "xxxxx", 1, 5, "ab", 1, 2, "ab   "},
    {"truncation", "xxxxx", 1, 5, "abcdef", 1, 6, "abcde"},
    {"inner substrings", "xxxxxxx", 2, 4, "-ab-", 2, 3, "xab xxx"},
    {"equal lengths", "xxx", 1, 3, "abc", 1, 3, "abc"},
    {"empty source", "xxxx", 2, 3, "ab", 2, 1, "x  x"},
    {"negative source length", "xxxx", 1, 4, "ab", 5, 1, "    "},
    {"empty destination", "xxxx", 3, 2, "ab", 1, 2, "xxxx"},
    {"negative destination length", "xxxx", 4, 1, "ab", 1, 2, "xxxx"},
};

TEST(CharAssign, TruncationBlankFillAndEmptyOperands) {
  for (const AssignCase& c : kAssignCases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each row, since char_assign writes into it.
    std::string dest = c.dest;
    char_assign(dest.data(), c.dest_first, c.dest_last, c.src, c.src_first, c.src_last);
    EXPECT_EQ(dest, c.expected);
  }
}

TEST(CharAssign, EmptySourceIsNeverAddressed) {
  char dest[3] = {'x', 'x', 'x'};
  // A source of length 0 given with a null address. The destination is still blank-filled, so the
  // source address is not read.
  char_assign(dest, 1, 3, nullptr, 0, -1);
  EXPECT_EQ(bytes(dest, 3), "   ");
}

// Both operands are parts of one buffer, and each result equals a copy of the source taken before
// any byte is written.
TEST(CharAssign, OverlappingParts) {
  struct Case {
    int32_t dest_first, dest_last, src_first, src_last;
    const char* expected;
  };
  constexpr Case kCases[] = {
      {3, 8, 1, 6, "ababcdef"},  // source before destination
      {1, 6, 3, 8, "cdefghgh"},  // source after destination
      {1, 8, 2, 4, "bcd     "},  // shorter overlapping source, then blanks
      {1, 8, 1, 8, "abcdefgh"},  // onto itself
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    char buffer[8];
    std::memcpy(buffer, "abcdefgh", 8);
    char_assign(buffer, c.dest_first, c.dest_last, buffer, c.src_first, c.src_last);
    EXPECT_EQ(bytes(buffer, 8), c.expected);
  }
}

TEST(CharSubstring, AddressAndLength) {
  char word[] = "abcdef";
  int32_t length = -99;
  // Returns the address of byte first and stores last-first+1 as the length.
  EXPECT_EQ(char_substring(word, 2, 4, &length), word + 1);
  EXPECT_EQ(length, 3);
  // With last below first the length is 0, but the address is still that of byte first.
  EXPECT_EQ(char_substring(word, 3, 2, &length), word + 2);
  EXPECT_EQ(length, 0);
  // The checked form also takes the declared length, 6 here; the range 1..6 lies within it.
  EXPECT_EQ(char_substring_checked(word, 1, 6, 6, &length), word);
  EXPECT_EQ(length, 6);
}

TEST(CharAssignChecked, InRangeOperandsAssign) {
  char dest[5] = {'x', 'x', 'x', 'x', 'x'};
  // Positions 2..5 of a 5-byte variable take "ef" (5..6 of a 6-byte one) and then two blanks.
  char_assign_checked(dest, 2, 5, 5, "abcdef", 5, 6, 6);
  EXPECT_EQ(bytes(dest, 5), "xef  ");
}

// ---- Concatenation -----------------------------------------------------

TEST(CharConcatTo, TruncatesAndPadsToTheDestination) {
  char dest[4];
  // The first argument counts the sources, each given as address, first and last. "ab" and "cde"
  // make 5 bytes for 4, so the e is cut.
  char_concat_to(2, dest, 1, 4, "ab", 1, 2, "cde", 1, 3);
  EXPECT_EQ(bytes(dest, 4), "abcd");

  char_concat_to(1, dest, 1, 4, "a", 1, 1);
  EXPECT_EQ(bytes(dest, 4), "a   ");

  // With no sources, the whole destination becomes blanks.
  char_concat_to(0, dest, 1, 4);
  EXPECT_EQ(bytes(dest, 4), "    ");

  // An exact fit stops the sources; the empty source contributes nothing.
  char_concat_to(3, dest, 1, 4, "ab", 2, 1, "abcd", 1, 4, "x", 1, 1);
  EXPECT_EQ(bytes(dest, 4), "abcd");

  // Sources taken from within their variables.
  char_concat_to(2, dest, 1, 4, "-xy-", 2, 3, "-z", 2, 2);
  EXPECT_EQ(bytes(dest, 4), "xyz ");
}

TEST(CharConcatTo, DestinationSubstringAndEmptyDestination) {
  char buffer[6];
  std::memcpy(buffer, "......", 6);
  // Only positions 2..4 change, to 'a', 'b' and a blank; the dots outside stay.
  char_concat_to(2, buffer, 2, 4, "a", 1, 1, "b", 1, 1);
  EXPECT_EQ(bytes(buffer, 6), ".ab ..");

  std::memcpy(buffer, "......", 6);
  char_concat_to(1, buffer, 4, 2, "ab", 1, 2);  // negative length: untouched
  EXPECT_EQ(bytes(buffer, 6), "......");
}

TEST(CharConcatTo, DestinationIsAlsoASource) {
  char buffer[6];
  std::memcpy(buffer, "abcdef", 6);
  // The second source is the destination itself. "xabcde" shows that it is read as it was before
  // the x was written.
  char_concat_to(2, buffer, 1, 6, "x", 1, 1, buffer, 1, 6);
  EXPECT_EQ(bytes(buffer, 6), "xabcde");

  std::memcpy(buffer, "abcd  ", 6);
  // Swaps the two halves of "abcd"; both sources are read from the original contents.
  char_concat_to(2, buffer, 1, 6, buffer, 3, 4, buffer, 1, 2);
  EXPECT_EQ(bytes(buffer, 6), "cdab  ");
}

// Destinations longer than the stack temporary take the heap path.
TEST(CharConcatTo, LongDestination) {
  const std::string xs(200, 'x'), ys(200, 'y');
  std::string dest(300, '.');
  // 200 x's and then the first 100 y's fill 300 bytes, and the rest of ys is cut.
  char_concat_to(2, dest.data(), 1, 300, xs.data(), 1, 200, ys.data(), 1, 200);
  EXPECT_EQ(dest, xs + std::string(100, 'y'));

  std::string self = std::string(250, 'a') + std::string(250, 'b');
  // Rotates a 500-byte buffer onto itself: the overlap case on the long path.
  char_concat_to(2, self.data(), 1, 500, self.data(), 251, 500, self.data(), 1, 250);
  EXPECT_EQ(self, std::string(250, 'b') + std::string(250, 'a'));

  dest.assign(600, '.');
  // One 200-byte source padded with 400 blanks.
  char_concat_to(1, dest.data(), 1, 600, xs.data(), 1, 200);
  EXPECT_EQ(dest, xs + std::string(400, ' '));
}

TEST(CharConcatToChecked, InRangeOperandsConcatenate) {
  char dest[5];
  // Each operand carries its declared length. "-cdef" 2..5 gives "cdef", and the 6 bytes "abcdef"
  // are cut to 5.
  char_concat_to_checked(2, dest, 1, 5, 5, "ab", 1, 2, 2, "-cdef", 2, 5, 5);
  EXPECT_EQ(bytes(dest, 5), "abcde");
  char_concat_to_checked(1, dest, 1, 5, 5, "xyz", 2, 3, 3);
  EXPECT_EQ(bytes(dest, 5), "yz   ");
}

TEST(CharConcatNew, BlockHoldsTheWholeConcatenation) {
  int32_t length = -1;
  // Allocates a block that holds every source in full and stores its length in the last argument.
  // The empty middle source (2..1) adds nothing, so the result is "abcde" of length 5.
  char* block = char_concat_new(3, "ab", 1, 2, "zz", 2, 1, "-cde", 2, 4, &length);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(bytes(block, length), "abcde");
  // Every block from char_concat_new is given back through char_release.
  char_release(block);

  length = -1;
  // With no sources the result is still a block, not null, with length 0.
  block = char_concat_new(0, &length);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, 0);
  char_release(block);

  // Growth past the first block size.
  const std::string xs(300, 'x'), ys(300, 'y');
  block = char_concat_new(2, xs.data(), 1, 300, ys.data(), 1, 300, &length);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(bytes(block, length), xs + ys);
  char_release(block);

  // The checked form with declared lengths: 2..3 of "abc" and 1..256 of the 300-byte ys.
  block = char_concat_new_checked(2, "abc", 2, 3, 3, ys.data(), 1, 256, 300, &length);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(bytes(block, length), "bc" + std::string(256, 'y'));
  char_release(block);
}

// ---- Heap blocks ---------------------------------------------------------

TEST(CharTemp, ReleaseFreesOnlyBlocksWithALength) {
  // A TempBlock pairs an address with its length; here a 16-byte block from alloc_checked.
  TempBlock block{static_cast<char*>(alloc_checked(16)), 16};
  ASSERT_NE(block.address, nullptr);
  std::memset(block.address, 'q', 16);  // the whole block is usable
  char_release_temp(&block);            // freed: the leak checker sees no leak
  EXPECT_EQ(block.address, nullptr);
  EXPECT_EQ(block.length, 0);

  // Length 0: the address is not freed (it is not even a heap block here).
  static char not_heap[4];
  // Length 0 marks the address as one that release must not free; release only clears the pair.
  block = TempBlock{not_heap, 0};
  char_release_temp(&block);
  EXPECT_EQ(block.address, nullptr);
  EXPECT_EQ(block.length, 0);

  // A released pair can be released again.
  char_release_temp(&block);
  EXPECT_EQ(block.address, nullptr);
}

// A zero count allocates nothing and returns null, not a zero-size block.
TEST(CharTemp, ZeroCountGivesNoBlock) { EXPECT_EQ(alloc_checked(0), nullptr); }

// ---- Failures that end the program --------------------------------------

constexpr char kSubstringReport[] =
    "\r\nrun-time error F6097: $DEBUG\r\n- CHARACTER substring expression out of range\r\n";

// Each call runs in a child process, which must exit with status 1 after writing exactly the F6097
// report to standard error.
TEST(CharCheckedDeathTest, OutOfRangeOperandsEndTheProgram) {
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  // Static, so that the lambdas below, which capture nothing, can still use them.
  static char word[] = "abcdef";
  static int32_t length = 0;
  // The checked forms reject a first position of 0, a last position past the declared length, and
  // an empty range. The plain char_substring accepts the empty range 3..2 with length 0.
  const Case kCases[] = {
      {"substring first 0", [] { char_substring_checked(word, 0, 3, 6, &length); }},
      {"substring last past declared", [] { char_substring_checked(word, 2, 7, 6, &length); }},
      {"substring of length 0", [] { char_substring_checked(word, 3, 2, 6, &length); }},
      {"assign destination", [] { char_assign_checked(word, 1, 7, 6, "ab", 1, 2, 2); }},
      {"assign source", [] { char_assign_checked(word, 1, 6, 6, "ab", 2, 3, 2); }},
      {"concat_to destination", [] { char_concat_to_checked(1, word, 0, 2, 6, "ab", 1, 2, 2); }},
      {"concat_to second source", [] { char_concat_to_checked(2, word, 1, 6, 6, "ab", 1, 2, 2, "cd", 1, 3, 2); }},
      {"concat_new source", [] { char_concat_new_checked(2, "ab", 1, 2, 2, "cd", 2, 1, 2, &length); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The child's whole standard error must equal the report, carriage returns and blank lines
    // included.
    EXPECT_EXIT(c.call(), ExitedWithCode(1), ::testing::Eq(std::string(kSubstringReport)));
  }
}

TEST(CharTempDeathTest, NegativeCountIsOutOfMemory) {
  // A negative count is reported as 6717, out of memory, and without the $DEBUG part of the
  // checked character report.
  EXPECT_EXIT(alloc_checked(-1), ExitedWithCode(1),
              ::testing::Eq(std::string("\r\nrun-time error F6717\r\n- out of memory\r\n")));
}

// A result whose length would not fit 32 bits is refused before the long
// source is ever read.
void concat_past_32_bits() {
  // One real byte, while the second source claims INT32_MAX bytes; the total of 1 + INT32_MAX does
  // not fit int32_t.
  static const char one = 'a';
  int32_t length = 0;
  char_concat_new(2, &one, 1, 1, &one, 1, INT32_MAX, &length);
}

TEST(CharConcatNewDeathTest, ResultTooLongIsHeapExhaustion) {
  // Reported as 6700, heap space limit exceeded, not as 6717.
  EXPECT_EXIT(concat_past_32_bits(), ExitedWithCode(1),
              ::testing::Eq(std::string("\r\nrun-time error F6700\r\n- heap space limit exceeded\r\n")));
}

}  // namespace
