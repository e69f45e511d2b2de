// List-directed input from the console: what each typed line stores into the
// items of one or more READs, and the exact report of each input error. Every
// case runs typed on a terminal (one shared console entry) and fed through a
// pipe (separate console entries), whose record-end paths differ.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pty_run.h"

namespace {

using namespace rt::testing;

std::string blanks(size_t n) { return std::string(n, ' '); }

// 300 letters in a pattern that shows which ones were kept.
std::string long_value() {
  std::string v;
  for (int i = 0; i < 300; ++i) v += static_cast<char>('a' + i % 26);
  return v;
}

// A terminal line holds at most 130 characters: the long values are piped.
std::vector<ScriptCase> cases() {
  return {
      // One Char of length 1 per READ; the second READ shows that nothing of
      // the first line is left over.
      {"CharLetter", "S\nN\n", {read_of(C1), read_of(C1)}, "[S] ; [N]"},
      {"CharNoCaseFolding", "s\n", {read_of(C1)}, "[s]"},
      {"CharApostrophes", "'S'\nN\n", {read_of(C1), read_of(C1)}, "[S] ; [N]"},
      {"CharQuotes", "\"S\"\n", {read_of(C1)}, "[S]"},
      {"CharCutToLength", "Sum\nN\n", {read_of(C1), read_of(C1)}, "[S] ; [N]"},
      {"CharLeadingBlanks", "  S\n", {read_of(C1)}, "[S]"},
      {"CharFirstOfBlankSeparated", "12 3\nN\n", {read_of(C1), read_of(C1)}, "[1] ; [N]"},
      {"CharFirstOfCommaSeparated", "1,2,,3\nN\n", {read_of(C1), read_of(C1)}, "[1] ; [N]"},
      {"CharRepeatedValue", "4*7\nN\n", {read_of(C1), read_of(C1)}, "[7] ; [N]"},
      {"CharEmptyLineSkipped", "\nS\n", {read_of(C1)}, "[S]"},
      {"CharBlankLineSkipped", "   \nS\n", {read_of(C1)}, "[S]"},
      {"CharSlashLeavesUnchanged", "/\nN\n", {read_of(C1), read_of(C1)}, "- ; [N]"},
      {"CharNullLeavesUnchanged", ",\nN\n", {read_of(C1), read_of(C1)}, "- ; [N]"},

      // One Real4 per READ.
      {"RealRestOfLineSkipped", "12 3\n7\n", {read_of(R4), read_of(R4)}, "12 ; 7"},
      {"RealCommaSeparated", "1,2,,3\n7\n", {read_of(R4), read_of(R4)}, "1 ; 7"},
      {"RealRepeatsDroppedAtEnd", "4*7\n5\n", {read_of(R4), read_of(R4)}, "7 ; 5"},
      {"RealLetters", "abc\n", {read_of(R4)}, "-", 6103, "invalid REAL"},
      {"RealParenthesised", "(1,2)\n", {read_of(R4)}, "-", 6504, "invalid number in input"},
      {"RealDelimited", "'5'\n", {read_of(R4)}, "-", 6504, "invalid number in input"},

      // Several items.
      {"IntsWithNull", "1,2,,3\n", {read_of(I4, I4, I4, I4)}, "1 2 - 3"},
      {"RealsRepeated", "4*7\n", {read_of(R4, R4, R4, R4)}, "7 7 7 7"},
      {"NullRepeatAtLineEndKeepsNextLine", "3*\n5\n", {read_of(I4, I4, I4), read_of(I4)}, "- - - ; 5"},
      {"NullRepeatThenValue", "2*,5\n", {read_of(I4, I4, I4)}, "- - 5"},
      {"LeadingComma", ",5\n", {read_of(I4, I4)}, "- 5"},
      {"CommaBetweenBlanks", "1 , 2\n", {read_of(I4, I4)}, "1 2"},
      {"DoubleComma", "1,,2\n", {read_of(I4, I4, I4)}, "1 - 2"},
      {"SlashEndsTheList", "1 2 / 3\n", {read_of(I4, I4, I4, I4)}, "1 2 - -"},
      {"ValuesOnTwoLines", "12\n3\n", {read_of(I4, I4)}, "12 3"},
      {"IntRestOfLineSkipped", "3 4\n", {read_of(I4)}, "3"},
      {"IntsBlankSeparated", "3 4\n", {read_of(I4, I4)}, "3 4"},
      {"WidthsOfTheItems", "-128 32767 0.1\n", {read_of(I1, I2, R8)}, "-128 32767 0.10000000000000001"},
      {"IntFromRealText", "3.0\n", {read_of(I4)}, "-", 6101, "invalid INTEGER"},

      // Complex values.
      {"Complex", "(1.5, -2)\n", {read_of(X8)}, "(1.5,-2)"},
      {"ComplexBlanksInside", "( 1.5 , -2 )\n", {read_of(X8)}, "(1.5,-2)"},
      {"ComplexDouble", "(1.5, -2)\n", {read_of(X16)}, "(1.5,-2)"},
      {"ComplexIntegers", "(1,2)\n", {read_of(X8)}, "(1,2)"},
      {"ComplexRepeated", "2*(1,2)\n", {read_of(X8, X8)}, "(1,2) (1,2)"},
      {"ComplexContinuedThenNextRead", "(1.5,\n-2)\n7\n", {read_of(X8), read_of(I4)}, "(1.5,-2) ; 7"},
      {"ComplexWithoutComma", "(1.5 -2)\n", {read_of(X8)}, "-", 6506, "comma missing in COMPLEX input"},
      {"ComplexNotParenthesised", "1.5,-2\n", {read_of(X8)}, "-", 6504, "invalid number in input"},
      {"ComplexTwoNumbers", "1 2\n", {read_of(X8)}, "-", 6504, "invalid number in input"},

      // Character values.
      {"DoubledApostrophe", "'it''s'\n", {read_of(chars(6))}, "[it's  ]"},
      {"UndelimitedEndsAtBlank", "hello world\n", {read_of(chars(100))}, "[hello" + blanks(95) + "]"},
      {"DelimitedKeepsBlank", "'hello world'\n", {read_of(chars(100))}, "[hello world" + blanks(89) + "]"},
      {"DelimitedContinuedDropsFirstCharacter", "'ab\n cd'\nN\n", {read_of(chars(6)), read_of(C1)}, "[abcd  ] ; [N]"},
      {"LongValueKeeps260",
       long_value() + "\nN\n",
       {read_of(chars(300)), read_of(C1)},
       "[" + long_value().substr(0, 260) + blanks(40) + "] ; [N]",
       0,
       "",
       Consoles::PipesOnly},
      {"LongDelimitedValueWhole",
       "'" + long_value() + "'\n",
       {read_of(chars(300))},
       "[" + long_value() + "]",
       0,
       "",
       Consoles::PipesOnly},

      // Logical values, in each width.
      {"Logicals",
       "T\n.TRUE.\ntrue\nF\n.f.\n",
       {read_of(L4), read_of(L1), read_of(L2), read_of(L4), read_of(L4)},
       "1 ; 1 ; 1 ; 0 ; 0"},
      {"LogicalOtherLetter", "x\n", {read_of(L4)}, "-", 6507, "T or F expected in LOGICAL read"},
      {"LogicalDelimited", "'T'\n", {read_of(L4)}, "-", 6507, "T or F expected in LOGICAL read"},

      // Repeat counts.
      {"RepeatNegative", "-2*5\n", {read_of(I4)}, "-", 6502, "positive integer expected in repeat field"},
      {"RepeatZero", "0*5\n", {read_of(I4)}, "-", 6502, "positive integer expected in repeat field"},
      {"RepeatMissing", "*5\n", {read_of(I4)}, "-", 6502, "positive integer expected in repeat field"},
      {"RepeatTwice", "2*3*4\n", {read_of(I4)}, "-", 6503, "multiple repeat field"},

      // Non-advancing READs read over line ends and go on where they stopped.
      {"NonAdvancingAcrossLineEnds", "1\n\n2 3\n", {read_non_advancing(I4, I4), read_non_advancing(I4)}, "1 2 ; 3"},
  };
}

class ListInput : public ::testing::TestWithParam<ScriptParam> {};

TEST_P(ListInput, StoresExactlyTheTypedValues) { expect_script(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, ListInput, ::testing::ValuesIn(on_consoles(cases())), script_param_name);

}  // namespace
