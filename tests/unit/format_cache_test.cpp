// The compiled formats kept by their text: a kept program must be exactly
// what a fresh compilation gives, texts that differ anywhere or in length
// must never share one, a held program must survive any number of other
// formats (nested statements included), and a planted format error must
// still be raised only when a statement reaches it. Built without the fast
// routes (RUNTIME_FAST_PATHS=0) there is no cache: every text gets a program
// of its own, which must pass the same checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/fast_paths.h"
#include "core/statement_format.h"
#include "output/format_program.h"
#include "runtime.h"
#include "support/child_run.h"

namespace rt {
namespace {

using testing::ChildResult;
using testing::run_in_child;

std::vector<uint8_t> bytes_of(const FormatProgram& program) {
  return std::vector<uint8_t>(program.data(), program.data() + program.size());
}

std::vector<uint8_t> fresh(const char* text, int32_t length) { return bytes_of(compile_format(text, length)); }

// Texts of every shape: plain, literal, planted errors, a program too long
// for the inline buffer, an empty text, text after the closing parenthesis.
const std::vector<std::string>& sample_texts() {
  static const std::vector<std::string> texts = {
      "(ES15.7)",
      "(F12.4)",
      "(' ',A5)",
      "(' uneli ste ',I5,' brojeva cija je suma ',F12.3,2X,'i to je sve sto znamo ovde')",
      "(I5.6)",
      "I5",
      "(3(1X,F6.2),:,'kraj'",
      "",
      "(A3) tail that is ignored",
  };
  return texts;
}

TEST(FormatCache, KeptProgramsEqualFreshCompiles) {
  for (const std::string& text : sample_texts()) {
    const int32_t length = static_cast<int32_t>(text.size());
    const std::vector<uint8_t> expected = fresh(text.data(), length);
    const FormatProgram* first = acquire_format(text.data(), length);
    // The same bytes from another buffer: served from the cache, unchanged.
    const std::string copy = text;
    const FormatProgram* second = acquire_format(copy.data(), length);
    EXPECT_EQ(bytes_of(*first), expected) << text;
    EXPECT_EQ(bytes_of(*second), expected) << text;
    release_format(second);
    release_format(first);
  }
}

// The cache itself: the same text, from another buffer or measured by its
// terminating zero, is served the program it already holds. Without the
// fast routes every begin call compiles its own, so there is nothing to see.
TEST(FormatCache, SameTextSharesOneProgram) {
  if (!kFastPaths) GTEST_SKIP() << "built without the fast routes: no format cache";
  for (const std::string& text : sample_texts()) {
    const int32_t length = static_cast<int32_t>(text.size());
    const FormatProgram* first = acquire_format(text.data(), length);
    const std::string copy = text;
    const FormatProgram* second = acquire_format(copy.data(), length);
    EXPECT_EQ(first, second) << text;
    release_format(second);
    release_format(first);
  }
  const FormatProgram* terminated = acquire_format("(A5)", -1);
  const FormatProgram* measured = acquire_format("(A5)", 4);
  EXPECT_EQ(terminated, measured);
  release_format(measured);
  release_format(terminated);
}

// Without the fast routes each begin call compiles its format anew.
TEST(FormatCache, WithoutFastRoutesEveryStatementHasItsOwnProgram) {
  if (kFastPaths) GTEST_SKIP() << "built with the fast routes: formats are kept";
  const FormatProgram* first = acquire_format("(A5)", 4);
  const FormatProgram* second = acquire_format("(A5)", 4);
  EXPECT_NE(first, second);
  release_format(second);
  release_format(first);
}

struct TextPair {
  const char* a;
  int32_t a_length;
  const char* b;
  int32_t b_length;
};

// Pairs that share a prefix, a length or a buffer, but not their text.
constexpr TextPair kDifferentTexts[] = {
    {"(I5)", 4, "(I6)", 4},          // same length, differ inside
    {"(I5)", 4, "(J5)", 4},          // differ right after the first byte
    {"(F12.4)", 7, "(F12.40)", 8},   // one is a prefix of the other
    {"(F12.4)", 7, "(F12.4) ", 8},   // differ only in length
    {"(A5)(I7)", 4, "(A5)(I7)", 8},  // one buffer, two lengths
    {"(I3)", -1, "(I3)\0(I9)", 9},   // -1 stops at the zero byte
    {"", 0, "(", 1},                 // empty against one byte
};

TEST(FormatCache, DifferentTextsAreNotConfused) {
  for (const TextPair& pair : kDifferentTexts) {
    // Both orders, and each one held while the other is looked up.
    for (int order = 0; order < 2; ++order) {
      const char* x = order == 0 ? pair.a : pair.b;
      const int32_t x_length = order == 0 ? pair.a_length : pair.b_length;
      const char* y = order == 0 ? pair.b : pair.a;
      const int32_t y_length = order == 0 ? pair.b_length : pair.a_length;
      const FormatProgram* px = acquire_format(x, x_length);
      const FormatProgram* py = acquire_format(y, y_length);
      EXPECT_NE(px, py) << x << " / " << y;
      EXPECT_EQ(bytes_of(*px), fresh(x, x_length)) << x;
      EXPECT_EQ(bytes_of(*py), fresh(y, y_length)) << y;
      release_format(py);
      release_format(px);
    }
  }
}

TEST(FormatCache, ABufferRewrittenBetweenStatementsGetsItsNewProgram) {
  char text[] = "(I5)";
  const FormatProgram* before = acquire_format(text, 4);
  release_format(before);
  text[2] = '7';
  const FormatProgram* after = acquire_format(text, 4);
  EXPECT_EQ(bytes_of(*after), fresh("(I7)", 4));
  release_format(after);
}

TEST(FormatCache, MinusOneLengthReadsTheMeasuredText) {
  const FormatProgram* terminated = acquire_format("(A5)", -1);
  const FormatProgram* measured = acquire_format("(A5)", 4);
  EXPECT_EQ(bytes_of(*terminated), fresh("(A5)", 4));
  EXPECT_EQ(bytes_of(*measured), fresh("(A5)", 4));
  release_format(measured);
  release_format(terminated);
}

// More programs held at once than the cache keeps, and many more texts
// passing through while one is held: every held program stays intact (a
// freed or reused one would show here, or under AddressSanitizer).
TEST(FormatCache, HeldProgramsSurviveManyOtherFormats) {
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) texts.push_back("(I" + std::to_string(i + 1) + ",F9." + std::to_string(i % 9) + ")");
  const FormatProgram* held = acquire_format("(' ',A5)", 8);
  std::vector<const FormatProgram*> many;
  for (int i = 0; i < 24; ++i) many.push_back(acquire_format(texts[i].data(), static_cast<int32_t>(texts[i].size())));
  for (int round = 0; round < 3; ++round) {
    for (const std::string& t : texts) release_format(acquire_format(t.data(), static_cast<int32_t>(t.size())));
  }
  EXPECT_EQ(bytes_of(*held), fresh("(' ',A5)", 8));
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(bytes_of(*many[i]), fresh(texts[i].data(), static_cast<int32_t>(texts[i].size()))) << texts[i];
    release_format(many[i]);
  }
  release_format(held);
}

// An outer WRITE keeps its program while nested WRITE statements, inside
// its item list, run twenty other formats and its own.
TEST(FormatCache, NestedStatementsKeepTheirPrograms) {
  ChildResult r = run_in_child([] {
    testing::configure_console(false);
    static const char kOuter[] = "(' ',A5,I4)";
    io_begin_write(IO_DEFAULT_WRITE_UNIT, kOuter, -1, nullptr, 0, 0);
    io_write_char("vanj.", 5);
    for (int i = 1; i <= 21; ++i) {
      // Twenty different programs: the literal after the colon is never
      // reached with a single item.
      const std::string inner =
          i == 21 ? kOuter : "(' ',I" + std::to_string(i % 5 + 2) + ",:,'" + std::to_string(i) + "')";
      io_begin_write(IO_DEFAULT_WRITE_UNIT, inner.data(), static_cast<int32_t>(inner.size()), nullptr, 0, 0);
      if (i == 21) io_write_char("unut.", 5);
      io_write_int4(i);
      io_end_write();
    }
    io_write_int4(99);
    io_end_write();
  });
  std::string expected;
  for (int i = 1; i <= 20; ++i) {
    const std::string digits = std::to_string(i);
    expected += std::string(static_cast<size_t>(i % 5 + 2) - digits.size(), ' ') + digits + "\r\n";
  }
  expected += "unut.  21\r\nvanj.  99\r\n";
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
}

// Begin calls on an explicit unit number take the program of the statement
// before without a lookup: only for the same text, never for a rewritten
// buffer or a longer text; a text the lookup refuses is refused as before.
TEST(FormatCache, PlainBeginCallsReuseOnlyTheSameText) {
  ChildResult r = run_in_child([] {
    testing::configure_console(false);
    const auto write = [](const char* format, int32_t length, int32_t value) {
      const int32_t begun = io_begin_write(6, format, length, nullptr, 0, IO_WRITE_HANDLES_ERRORS);
      io_write_int4(value);
      const int32_t ended = io_end_write();
      return begun != 0 ? begun : ended;
    };
    char text[] = "(' ',I5)";
    const int32_t statuses[] = {
        write(text, 8, 1),        write(text, 8, 2),  (text[6] = '3', write(text, 8, 3)),
        write("(' ',I52)", 9, 4), write(text, -2, 5), write(text, 8, 6),
    };
    const int32_t expected[] = {0, 0, 0, 0, 6424, 0};
    std::exit(std::memcmp(statuses, expected, sizeof expected) == 0 ? 0 : 3);
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "    1\r\n    2\r\n  3\r\n" + std::string(51, ' ') + "4\r\n  6\r\n");
}

// The error planted after the colon is reached only by a statement with a
// second item, however often the program was taken from the cache before
// and after.
TEST(FormatCache, PlantedErrorIsRaisedOnlyWhenReached) {
  ChildResult r = run_in_child([] {
    testing::configure_console(false);
    static const char kFormat[] = "(' ',I3,:,' ',I5.6)";
    int32_t statuses[4];
    for (int i = 0; i < 4; ++i) {
      io_begin_write(IO_DEFAULT_WRITE_UNIT, kFormat, -1, nullptr, 0, IO_WRITE_HANDLES_ERRORS);
      io_write_int4(i);
      if (i == 2) io_write_int4(7);
      statuses[i] = io_end_write();
    }
    std::exit(statuses[0] == 0 && statuses[1] == 0 && statuses[2] == 6990 && statuses[3] == 0 ? 0 : 3);
  });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace rt
