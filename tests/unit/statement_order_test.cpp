// The order of the statement calls: calls out of order and bad arguments
// are refused with a report or a status, never a crash, and statements
// begun inside other statements run only where they cannot disturb them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "runtime.h"
#include "support/child_run.h"
#include "support/pty_run.h"

namespace {

using rt::testing::ChildResult;
using rt::testing::Console;
using rt::testing::run_console;
using rt::testing::run_in_child;

std::string report(int code, const std::string& statement, const std::string& message) {
  return "\r\nrun-time error F" + std::to_string(code) + statement + "\r\n- " + message + "\r\n";
}

const std::string kNoStatement = report(6786, "", "recursive i/o reference");
const std::string kWriteOutOfOrder = report(6786, ": WRITE(CON)", "recursive i/o reference");
const std::string kReadOutOfOrder = report(6786, ": READ(CON)", "recursive i/o reference");
const std::string kWriteArgument = report(6424, ": WRITE(CON)", "invalid argument");
const std::string kReadArgument = report(6424, ": READ(CON)", "invalid argument");
const std::string kBeginArgument = report(6424, "", "invalid argument");

void begin_write() { io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0); }
void begin_read() { io_begin_read(IO_DEFAULT_READ_UNIT, nullptr, 0, nullptr, 0, nullptr, 0); }

// Writes the values as one list-directed record on the console.
void show(std::initializer_list<int32_t> values) {
  begin_write();
  for (int32_t v : values) io_write_int4(v);
  io_end_write();
}

// ---- Calls that a statement does not handle: a report and status 1 -------

struct UnhandledCase {
  const char* name;
  std::function<void()> body;
  std::string err;
  std::string out = "";
};

void PrintTo(const UnhandledCase& c, std::ostream* os) { *os << c.name; }

class Unhandled : public ::testing::TestWithParam<UnhandledCase> {};

TEST_P(Unhandled, ReportAndEndTheProgram) {
  const UnhandledCase& c = GetParam();
  const std::string input = "a\n";
  ChildResult r = run_in_child(
      [&] {
        rt::testing::configure_console(false);
        c.body();
        std::exit(0);
      },
      &input);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, c.err);
  // A statement abandoned by the refusal is not written at exit either.
  EXPECT_EQ(r.out, c.out);
}

int32_t g_target = 0;
char g_text[8];

const UnhandledCase kUnhandled[] = {
    {"ReadItemWithoutStatement", [] { io_read_int4(&g_target); }, kNoStatement},
    {"WriteItemWithoutStatement", [] { io_write_int4(1); }, kNoStatement},
    {"WriteCharWithoutStatement", [] { io_write_char("x", 1); }, kNoStatement},
    {"EndReadAsFirstCall", [] { io_end_read(); }, kNoStatement},
    {"EndWriteAsFirstCall", [] { io_end_write(); }, kNoStatement},
    {"SecondEndWrite",
     [] {
       io_begin_write(6, nullptr, 0, nullptr, 0, IO_WRITE_HANDLES_ERRORS);
       io_end_write();
       io_end_write();
     },
     kNoStatement, "\r\n"},
    {"EndReadOfAWrite",
     [] {
       begin_write();
       io_write_int4(5);
       io_end_read();
     },
     kWriteOutOfOrder},
    {"EndWriteOfARead",
     [] {
       begin_read();
       io_end_write();
     },
     kReadOutOfOrder},
    {"ReadItemInAWrite",
     [] {
       begin_write();
       io_read_int4(&g_target);
     },
     kWriteOutOfOrder},
    {"WriteItemInARead",
     [] {
       begin_read();
       io_write_real8(1.0);
     },
     kReadOutOfOrder},
    {"NullCharValue",
     [] {
       begin_write();
       io_write_char(nullptr, 5);
     },
     kWriteArgument},
    {"NullIntegerTarget",
     [] {
       begin_read();
       io_read_int4(nullptr);
     },
     kReadArgument},
    {"NullCharTarget",
     [] {
       begin_read();
       io_read_char(nullptr, 5);
     },
     kReadArgument},
    {"NullComplexTargetAfterAnItem",
     [] {
       begin_read();
       io_read_char(g_text, 1);
       io_read_complex16(nullptr);
     },
     kReadArgument},
    {"FormatLengthBelowMinusOne", [] { io_begin_write(6, "(I5)", -2, nullptr, 0, 0); }, kBeginArgument},
    {"FormatLengthBelowMinusOneInARead", [] { io_begin_read(5, "(I5)", -7, nullptr, 0, nullptr, 0); }, kBeginArgument},
    {"ThirteenthStatementBegun",
     [] {
       for (int i = 0; i < 13; ++i) io_begin_write(6, nullptr, 0, nullptr, 0, IO_WRITE_HANDLES_ERRORS);
     },
     // The twelve statements under way are WRITEs collecting their items:
     // written at exit, each an empty record.
     kNoStatement,
     [] {
       std::string records;
       for (int i = 0; i < 12; ++i) records += "\r\n";
       return records;
     }()},
    {"NegativeAdvanceLength", [] { io_begin_write(6, nullptr, 0, "NO", -1, 0); }, kBeginArgument},
};

INSTANTIATE_TEST_SUITE_P(Calls, Unhandled, ::testing::ValuesIn(kUnhandled),
                         [](const ::testing::TestParamInfo<UnhandledCase>& info) { return info.param.name; });

// ---- The same conditions in statements that handle errors ---------------

struct HandledCase {
  const char* name;
  // Runs the calls and returns their statuses, in order, then the next
  // statement (a WRITE of 1) shows that nothing is left under way.
  std::function<std::vector<int32_t>()> body;
  std::vector<int32_t> statuses;
};

void PrintTo(const HandledCase& c, std::ostream* os) { *os << c.name; }

class Handled : public ::testing::TestWithParam<HandledCase> {};

TEST_P(Handled, ReturnTheStatusAndEndTheStatement) {
  const HandledCase& c = GetParam();
  ChildResult r = run_in_child([&] {
    rt::testing::configure_console(false);
    std::vector<int32_t> got = c.body();
    show({1});
    std::exit(got == c.statuses ? 0 : 3);
  });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "          1\r\n");
}

constexpr int32_t kWriteHandles = IO_WRITE_HANDLES_ERRORS;
constexpr int32_t kReadHandles = IO_READ_HANDLES_ERRORS;

const HandledCase kHandled[] = {
    {"EndReadOfAWrite",
     [] {
       io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, kWriteHandles);
       const int32_t item = io_write_int4(5);
       return std::vector<int32_t>{item, io_end_read()};
     },
     {0, 6786}},
    {"EndWriteOfARead",
     [] {
       io_begin_read(IO_DEFAULT_READ_UNIT, nullptr, 0, nullptr, 0, nullptr, kReadHandles);
       return std::vector<int32_t>{io_end_write()};
     },
     {6786}},
    {"WriteItemInAReadAbandonsIt",
     [] {
       io_begin_read(IO_DEFAULT_READ_UNIT, nullptr, 0, nullptr, 0, nullptr, kReadHandles);
       const int32_t wrong = io_write_int4(3);
       const int32_t later = io_read_int4(&g_target);
       return std::vector<int32_t>{wrong, later, io_end_read()};
     },
     {6786, 6786, 6786}},
    {"ReadItemInAWriteAbandonsIt",
     [] {
       io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, kWriteHandles);
       const int32_t wrong = io_read_real4(reinterpret_cast<float*>(&g_target));
       const int32_t later = io_write_int4(4);
       return std::vector<int32_t>{wrong, later, io_end_write()};
     },
     {6786, 0, 6786}},
    {"NullCharValue",
     [] {
       io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, kWriteHandles);
       const int32_t item = io_write_char(nullptr, 5);
       return std::vector<int32_t>{item, io_end_write()};
     },
     {6424, 6424}},
    {"NullTarget",
     [] {
       io_begin_read(IO_DEFAULT_READ_UNIT, nullptr, 0, nullptr, 0, nullptr, kReadHandles);
       const int32_t item = io_read_real8(nullptr);
       return std::vector<int32_t>{item, io_end_read()};
     },
     {6424, 6424}},
    {"FormatLength",
     [] {
       const int32_t begin = io_begin_write(6, "(I5)", -3, nullptr, 0, kWriteHandles);
       const int32_t item = io_write_int4(4);
       return std::vector<int32_t>{begin, item, io_end_write()};
     },
     {6424, 0, 6424}},
    {"AdvanceLength",
     [] {
       const int32_t begin = io_begin_read(5, nullptr, 0, "NO", -2, nullptr, kReadHandles);
       const int32_t item = io_read_int4(&g_target);
       return std::vector<int32_t>{begin, item, io_end_read()};
     },
     {6424, 6424, 6424}},
};

INSTANTIATE_TEST_SUITE_P(Calls, Handled, ::testing::ValuesIn(kHandled),
                         [](const ::testing::TestParamInfo<HandledCase>& info) { return info.param.name; });

// A null address with no length is an empty value or target, not an error;
// a null format or advance text is absent whatever its length (the
// statements are list-directed and advancing).
TEST(EmptyValues, NullAddressWithZeroOrNegativeLength) {
  const std::string input = "skipped 7\n";
  ChildResult r = run_in_child(
      [] {
        rt::testing::configure_console(false);
        int32_t n = 0;
        io_begin_read(IO_DEFAULT_READ_UNIT, nullptr, 9, nullptr, -2, nullptr, 0);
        const int32_t first = io_read_char(nullptr, 0);
        const int32_t second = io_read_int4(&n);
        const int32_t end = io_end_read();
        io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, -5, nullptr, 3, 0);
        io_write_char(nullptr, 0);
        io_write_char(nullptr, -3);
        io_write_int4(first + second + end);
        io_write_int4(n);
        io_end_write();
      },
      &input);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "          0           7\r\n");
}

// A WRITE keeps a copy of each character value; with the address space
// limited, a copy of 2 GiB cannot be had: 6700 under the statement's flags,
// and the statement writes nothing. (The address sanitizer reserves far
// more address space than the limit, so the case runs only without it.)
TEST(CopiedValues, NoStorageForACopyIs6700) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address space cannot be limited under the address sanitizer";
#endif
  static const char text[] = "abc";
  const auto limited = [](int32_t flags) {
    return run_in_child([flags] {
      rt::testing::configure_console(false);
      const rlimit limit{512L << 20, 512L << 20};
      if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(71);
      io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, flags);
      io_write_char(text, 3);
      // The length is the caller's to get right; no byte is read when no
      // storage can be had for the copy.
      const int32_t item = io_write_char(text, INT32_MAX);
      const int32_t end = io_end_write();
      show({item, end});
    });
  };
  const ChildResult handled = limited(kWriteHandles);
  EXPECT_EQ(handled.exit_status, 0);
  EXPECT_EQ(handled.err, "");
  EXPECT_EQ(handled.out, "       6700        6700\r\n");
  const ChildResult unhandled = limited(0);
  EXPECT_EQ(unhandled.exit_status, 1);
  EXPECT_EQ(unhandled.err, report(6700, "", "heap space limit exceeded"));
  EXPECT_EQ(unhandled.out, "");
}

// ---- Statements begun inside other statements -----------------------------

// Reads two integers list-directed from the default unit with a WRITE of
// 99 to the default unit between the two item calls, then shows the values
// and the statuses.
void read_around_a_write(int32_t write_flags) {
  int32_t a = 0, b = 0;
  begin_read();
  const int32_t first = io_read_int4(&a);
  const int32_t begin = io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, write_flags);
  const int32_t item = io_write_int4(99);
  const int32_t end = io_end_write();
  const int32_t second = io_read_int4(&b);
  const int32_t read_end = io_end_read();
  show({a, b, first, second, read_end, begin, item, end});
}

TEST(WriteBetweenReadItems, RunsWhenTheConsoleIsSplit) {
  ChildResult r = run_console(
      Console::Pipes, [] { read_around_a_write(0); }, "10 20\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "         99\r\n"
            "         10          20           0           0           0           0\r\n"
            "          0           0\r\n");
}

TEST(WriteBetweenReadItems, IsRefusedOnASharedConsole) {
  ChildResult r = run_console(
      Console::Terminal, [] { read_around_a_write(0); }, "10 20\n");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, kWriteOutOfOrder);
}

// Refused under its own flags, the WRITE leaves the READ's typed line alone.
TEST(WriteBetweenReadItems, RefusedWithHandlingTheReadGoesOn) {
  ChildResult r = run_console(
      Console::Terminal, [] { read_around_a_write(kWriteHandles); }, "10 20\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  // Nothing of the refused WRITE reaches the console; its item call
  // returns 0, as every WRITE item does.
  EXPECT_EQ(r.out,
            "         10          20           0           0           0        6786\r\n"
            "          0        6786\r\n");
}

// Statements on files in a scratch directory.
class NestedOnFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/statement_order.XXXXXX";
    ASSERT_NE(mkdtemp(path), nullptr);
    dir_ = path;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ChildResult in_dir(const std::function<void()>& body) const {
    const std::string dir = dir_;
    return run_in_child([&body, dir] {
      if (chdir(dir.c_str()) != 0) std::_Exit(71);
      rt::testing::configure_console(false);
      body();
    });
  }

  std::string dir_;
};

int32_t open_file(int32_t unit, const char* name) {
  return open_statement(unit, name, static_cast<int32_t>(std::strlen(name)), nullptr, 0, nullptr, 0, nullptr, 0,
                        nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0,
                        nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0);
}

// A formatted READ keeps its format position, its field position in the
// record and its records, and a list-directed READ its repeat count, across
// complete statements on other units between their items: a formatted READ
// and a list-directed READ of another file, and a WRITE to a third.
TEST_F(NestedOnFiles, ReadsResumeExactlyWhereTheyWere) {
  put("outer.txt", "  1  2  3\r\n  4  5\r\n3*7 8\r\n");
  put("inner.txt", "41 42\r\n5*9\r\n");
  ChildResult r = in_dir([] {
    open_file(10, "outer.txt");
    open_file(11, "inner.txt");
    open_file(12, "log.txt");
    int32_t v[9] = {};
    int32_t inner[3] = {};
    // The format's field position, its group repetition and its record
    // ("/" after three items) all lie between the first and second item.
    io_begin_read(10, "(3I3)", -1, nullptr, 0, nullptr, 0);
    io_read_int4(&v[0]);
    io_begin_read(11, "(I2,1X,I2)", -1, nullptr, 0, nullptr, 0);
    io_read_int4(&inner[0]);
    io_read_int4(&inner[1]);
    io_end_read();
    io_read_int4(&v[1]);
    io_read_int4(&v[2]);
    io_begin_write(12, nullptr, 0, nullptr, 0, 0);
    io_write_char("between", 7);
    io_end_write();
    io_read_int4(&v[3]);
    io_read_int4(&v[4]);
    io_end_read();
    // A repeat count under way in the outer READ; the inner one scans a
    // repeat count of its own.
    io_begin_read(10, nullptr, 0, nullptr, 0, nullptr, 0);
    io_read_int4(&v[5]);
    io_begin_read(11, nullptr, 0, nullptr, 0, nullptr, 0);
    io_read_int4(&inner[2]);
    io_end_read();
    io_read_int4(&v[6]);
    io_read_int4(&v[7]);
    io_read_int4(&v[8]);
    io_end_read();
    show({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]});
    show({inner[0], inner[1], inner[2]});
  });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "          1           2           3           4           5           7\r\n"
            "          7           7           8\r\n"
            "         41          42           9\r\n");
  EXPECT_EQ(get("log.txt"), " between\r\n");
}

// A READ in a function called while a WRITE collects its items: on another
// unit it runs and the WRITE goes on; on the WRITE's own unit it is refused.
TEST_F(NestedOnFiles, ReadInsideAWriteRunsOnAnotherUnitOnly) {
  put("numbers.txt", "5 6\r\n");
  ChildResult r = in_dir([] {
    open_file(10, "numbers.txt");
    open_file(12, "out.txt");
    int32_t n = 0;
    io_begin_write(12, nullptr, 0, nullptr, 0, 0);
    io_write_char("read", 4);
    io_begin_read(10, nullptr, 0, nullptr, 0, nullptr, 0);
    io_read_int4(&n);
    io_end_read();
    io_write_int4(n);
    const int32_t begin = io_begin_read(12, nullptr, 0, nullptr, 0, nullptr, kReadHandles);
    const int32_t item = io_read_int4(&n);
    const int32_t end = io_end_read();
    io_write_int4(begin);
    io_write_int4(item + end);
    io_end_write();
    // Unhandled, the refusal names the file.
    io_begin_write(12, nullptr, 0, nullptr, 0, 0);
    io_begin_read(12, nullptr, 0, nullptr, 0, nullptr, 0);
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, report(6786, ": READ(out.txt)", "recursive i/o reference"));
  // The WRITE still collecting when the refusal ended the program is
  // written at exit: an empty record.
  EXPECT_EQ(get("out.txt"), " read          5        6786       13572\r\n \r\n");
}

// A WRITE between the items of a READ on the same file is refused, and the
// READ's record is left as it was.
TEST_F(NestedOnFiles, WriteBetweenReadItemsOnTheSameFileIsRefused) {
  put("data.txt", "1 2\r\n");
  ChildResult r = in_dir([] {
    open_file(10, "data.txt");
    int32_t a = 0, b = 0;
    io_begin_read(10, nullptr, 0, nullptr, 0, nullptr, 0);
    io_read_int4(&a);
    const int32_t begin = io_begin_write(10, nullptr, 0, nullptr, 0, kWriteHandles);
    io_write_int4(77);
    const int32_t end = io_end_write();
    int32_t c = 0;
    const int32_t read_begin = io_begin_read(10, nullptr, 0, nullptr, 0, nullptr, kReadHandles);
    const int32_t read_item = io_read_int4(&c);
    const int32_t read_end = io_end_read();
    io_read_int4(&b);
    io_end_read();
    show({a, b, c, begin, end});
    show({read_begin, read_item, read_end});
  });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "          1           2           0        6786        6786\r\n"
            "       6786        6786        6786\r\n");
  EXPECT_EQ(get("data.txt"), "1 2\r\n");
}

// OPEN and REWIND between the items of a READ: of another unit they run and
// the READ goes on from where it was; of the READ's own unit they are
// refused, since they would move or free its record.
TEST_F(NestedOnFiles, OpenAndRewindBetweenReadItems) {
  put("data.txt", "1 2 3\r\n");
  put("other.txt", "9\r\n");
  ChildResult r = in_dir([] {
    open_file(10, "data.txt");
    open_file(11, "other.txt");
    int32_t a = 0, b = 0, c = 0;
    io_begin_read(10, nullptr, 0, nullptr, 0, nullptr, 0);
    io_read_int4(&a);
    const int32_t rewind_other = rewind_statement(11, -1);
    const int32_t open_new = open_file(12, "new.txt");
    const int32_t rewind_own = rewind_statement(10, -1);
    io_read_int4(&b);
    const int32_t reopen_own =
        open_statement(10, "other.txt", 9, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr,
                       0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 1);
    io_read_int4(&c);
    io_end_read();
    show({a, b, c, rewind_other, open_new, rewind_own, reopen_own});
    // Unhandled, the refusal names the file.
    io_begin_read(10, nullptr, 0, nullptr, 0, nullptr, 0);
    rewind_statement(10, 0);
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, report(6786, ": REWIND(data.txt)", "recursive i/o reference"));
  EXPECT_EQ(r.out,
            "          1           2           3           0           0        6786\r\n"
            "       6786\r\n");
}

// OPEN's text specifiers: a null address is absent whatever length comes
// with it; a given text with a negative length is refused.
TEST_F(NestedOnFiles, OpenTextArguments) {
  ChildResult r = in_dir([] {
    const int32_t null_status = open_statement(10, "named.txt", 9, nullptr, 5, nullptr, -1, nullptr, 7, nullptr,
                                               nullptr, 3, nullptr, -4, nullptr, 9, nullptr, 2, nullptr, 1, nullptr,
                                               nullptr, 8, nullptr, nullptr, 6, nullptr, 5, nullptr, 4, 1);
    const int32_t negative_file =
        open_statement(11, "x", -1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0,
                       nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 1);
    const int32_t negative_status =
        open_statement(12, "y.txt", 5, "OLD", -3, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0,
                       nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 1);
    show({null_status, negative_file, negative_status});
    open_statement(13, "z.txt", 5, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0,
                   nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, "T", -1, 0);
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, report(6424, "", "invalid argument"));
  EXPECT_EQ(r.out, "          0        6424        6424\r\n");
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/named.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/x"));
}

// A program that ends inside its statements: the WRITEs collecting their
// items are written (the inner one first, as it would have ended first), the
// READ is abandoned, and the file written before is complete.
TEST_F(NestedOnFiles, StatementsLeftBegunAtExit) {
  put("data.txt", "1 2\r\n");
  ChildResult r = in_dir([] {
    open_file(10, "data.txt");
    open_file(12, "out.txt");
    io_begin_write(12, nullptr, 0, nullptr, 0, 0);
    io_write_char("whole", 5);
    io_end_write();
    int32_t a = 0;
    io_begin_read(10, nullptr, 0, nullptr, 0, nullptr, 0);
    io_read_int4(&a);
    begin_write();
    io_write_char("outer", 5);
    io_begin_write(12, nullptr, 0, nullptr, 0, 0);
    io_write_char("inner", 5);
    io_write_int4(a);
    std::exit(0);
  });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "outer\r\n");
  EXPECT_EQ(get("out.txt"), " whole\r\n inner          1\r\n");
}

}  // namespace
