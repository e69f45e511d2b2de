// OPEN, CLOSE and REWIND: connecting units to files and devices, the
// specifier checks, re-OPEN, scratch files and the final closing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "errors/error_state.h"
#include "runtime.h"
#include "support/child_check.h"
#include "support/child_run.h"
#include "units/connection.h"
#include "units/file_table.h"
#include "units/open_descriptor.h"
#include "units/open_keywords.h"
#include "units/platform.h"
#include "units/unit_table.h"

namespace {

using rt::testing::ChildResult;
using rt::testing::run_in_child;

// The specifiers of one OPEN; absent ones stay null.
struct Specifiers {
  // A null text means the specifier is absent. open_unit then passes a length of 0 for it.
  const char* file = nullptr;
  const char* status = nullptr;
  const char* access = nullptr;
  const char* form = nullptr;
  // The numeric specifiers are pointers, so an absent RECL differs from a given RECL of 0, which
  // is refused with 6315.
  const int32_t* recl = nullptr;
  const char* blank = nullptr;
  const char* position = nullptr;
  const char* action = nullptr;
  const char* delim = nullptr;
  const char* pad = nullptr;
  const int32_t* buffer_size = nullptr;
  const char* carriage_control = nullptr;
  const int32_t* iofocus = nullptr;
  const char* mode = nullptr;
  const char* share = nullptr;
  const char* title = nullptr;
  // When nonzero, a failing OPEN returns its code. When zero, the child prints the run-time error
  // report and exits with status 1.
  int32_t error_handling = 0;
};

// A null text gets length 0, so only the pointer tells an absent specifier from an empty one.
int32_t length_of(const char* text) { return text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0; }

int32_t open_unit(int32_t unit, const Specifiers& s) {
  // Each text is passed with its length, in open_statement's argument order. The result is the
  // status, 0 on success.
  return open_statement(unit, s.file, length_of(s.file), s.status, length_of(s.status), s.access, length_of(s.access),
                        s.form, length_of(s.form), s.recl, s.blank, length_of(s.blank), s.position,
                        length_of(s.position), s.action, length_of(s.action), s.delim, length_of(s.delim), s.pad,
                        length_of(s.pad), s.buffer_size, s.carriage_control, length_of(s.carriage_control), s.iofocus,
                        s.mode, length_of(s.mode), s.share, length_of(s.share), s.title, length_of(s.title),
                        s.error_handling);
}

// One list-directed WRITE of a character value.
int32_t write_text(int32_t unit, const char* text) {
  // With the null and zero arguments, the write is list-directed, as the leading blank in the
  // expected records shows. A failing start skips the item and the end.
  int32_t status = io_begin_write(unit, nullptr, 0, nullptr, 0, 0);
  if (status != 0) return status;
  io_write_char(text, static_cast<int32_t>(std::strlen(text)));
  // The status returned comes from io_end_write; io_write_char's result is not checked.
  return io_end_write();
}

// Only slots 1 up to kUserSlotLimit are searched, matching by unit number. The result is null when
// the unit has no entry.
rt::UnitEntry* entry_of(int32_t unit) {
  for (int32_t slot = 1; slot < rt::kUserSlotLimit; ++slot) {
    if (rt::g_unit_slots[slot].entry != nullptr && rt::g_unit_slots[slot].unit_number == unit) {
      return rt::g_unit_slots[slot].entry;
    }
  }
  return nullptr;
}

std::string read_file(const std::string& path) {
  // Reading in binary keeps the "\r\n" record ends exactly as written.
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

bool exists(const std::string& path) {
  struct stat info;
  // lstat does not follow a symbolic link, so a dangling link still counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

std::string report(int code, const std::string& statement, const std::string& message) {
  // This is the exact standard error text of a run-time error. For example, report(6314, "",
  // "illegal unit number") gives "\r\nrun-time error F6314\r\n- illegal unit number\r\n".
  // Specifier errors pass an empty statement part.
  return "\r\nrun-time error F" + std::to_string(code) + statement + "\r\n- " + message + "\r\n";
}

std::string open_report(int code, const std::string& name, const std::string& message) {
  // The name appears as the report shows it, trimmed of surrounding blanks: "  missing.dat  "
  // reports as missing.dat.
  return report(code, ": OPEN(" + name + ")", message);
}

class OpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/open_test.XXXXXX";
    // mkdtemp replaces the X's in place, so path then holds a fresh directory name for this test.
    ASSERT_NE(mkdtemp(path), nullptr);
    dir_ = path;
  }
  // remove_all clears whatever the children left, including files the tests do not expect.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs body in a child working in the scratch directory, with no
  // command-line arguments and the console as two entries (pipes).
  ChildResult in_dir(const std::function<void()>& body, const std::string* input = nullptr) {
    // The directory string is copied into the child lambda, so the child holds its own copy.
    std::string dir = dir_;
    return run_in_child(
        [&body, dir] {
          // Exit status 71 marks a failed chdir, distinct from the 0 and 1 that the tests expect.
          if (chdir(dir.c_str()) != 0) std::_Exit(71);
          // Static storage keeps the argument array alive for the rest of the child.
          static char program[] = "prog";
          static char* arguments[] = {program, nullptr};
          rt::set_command_line(1, arguments);
          rt::testing::configure_console(false);
          body();
        },
        input);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Names are sorted so comparisons with expected lists do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

// ---- Connecting files ---------------------------------------------------

TEST_F(OpenTest, NewFileIsCreatedReadWriteSequentialListAndWriting) {
  ChildResult r = in_dir([] {
    CHILD_CHECK(open_unit(1, {.file = "neformatirano.dat"}) == 0);
    rt::UnitEntry* u = entry_of(1);
    CHILD_CHECK(u != nullptr);
    CHILD_CHECK(std::strcmp(u->file_name, "neformatirano.dat") == 0);
    CHILD_CHECK(u->kind == rt::ConnectionKind::SequentialFormatted);
    // An OPEN with no ACTION gives action 2 and a descriptor opened read-write, which fcntl
    // confirms.
    CHILD_CHECK(u->action == 2);
    // A handle above 2 shows a newly opened descriptor, not one of the standard streams.
    CHILD_CHECK(u->buffer.handle > 2);
    CHILD_CHECK((fcntl(u->buffer.handle, F_GETFL) & O_ACCMODE) == O_RDWR);
    // Without BUFFERSIZE, both the capacity and the record length default to 1024.
    CHILD_CHECK(u->buffer.capacity == 1024);
    CHILD_CHECK(u->buffer.record_length == 1024);
    CHILD_CHECK((u->modes & (rt::kModeList | rt::kModeControlCharacter)) == rt::kModeList);
    CHILD_CHECK((u->modes & rt::kModePadYes) != 0);
    CHILD_CHECK((u->modes & (rt::kModeDelimQuote | rt::kModeDelimApostrophe)) == 0);
    // A newly created file starts with kLineOpen set, while an existing file starts with it clear,
    // as the next test shows.
    CHILD_CHECK((u->flags & rt::kLineOpen) != 0);
    CHILD_CHECK((u->flags & rt::kScratch) == 0);
    CHILD_CHECK(write_text(1, "prvi") == 0);
    CHILD_CHECK(write_text(1, "drugi") == 0);
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Each list-directed record starts with a blank and ends with "\r\n".
  EXPECT_EQ(read_file(path("neformatirano.dat")), " prvi\r\n drugi\r\n");
}

// An existing file opens at byte 0 in reading mode; only the first WRITE
// cuts it.
TEST_F(OpenTest, ExistingFileIsNotTruncatedUntilTheFirstWrite) {
  const std::string old = "stari red jedan\r\nstari red dva\r\n";
  struct Case {
    bool write;
    std::string expected;
  } cases[] = {{false, old}, {true, " novo\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    write_file(path("neformatirano.dat"), old);
    bool do_write = c.write;
    // The old size is captured by value so the child can check that OPEN did not change the file's
    // length.
    ChildResult r = in_dir([do_write, size = old.size()] {
      CHILD_CHECK(open_unit(1, {.file = "neformatirano.dat"}) == 0);
      rt::UnitEntry* u = entry_of(1);
      CHILD_CHECK((u->flags & rt::kLineOpen) == 0);
      CHILD_CHECK(u->buffer.file_offset == 0);
      CHILD_CHECK(lseek(u->buffer.handle, 0, SEEK_CUR) == 0);
      struct stat info;
      CHILD_CHECK(stat("neformatirano.dat", &info) == 0 && static_cast<size_t>(info.st_size) == size);
      if (do_write) CHILD_CHECK(write_text(1, "novo") == 0);
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Without a WRITE the old bytes survive intact. With one, the new record replaces all of them.
    EXPECT_EQ(read_file(path("neformatirano.dat")), c.expected);
  }
}

TEST_F(OpenTest, StatusRules) {
  struct Case {
    const char* status;
    bool file_exists;
    int32_t code;
    const char* contents_after;  // null: the file must not exist
  } cases[] = {
      {"NEW", false, 0, ""},         {"NEW", true, 6415, "old\r\n"},  {"OLD", true, 0, "old\r\n"},
      {"OLD", false, 6416, nullptr}, {"UNKNOWN", true, 0, "old\r\n"}, {"UNKNOWN", false, 0, ""},
      {"REPLACE", true, 0, ""},      {"REPLACE", false, 0, ""},       {"new  ", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + (c.file_exists ? " exists" : " missing"));
    // The file is removed first so that file_exists alone decides each case.
    std::filesystem::remove(path("s.dat"));
    if (c.file_exists) write_file(path("s.dat"), "old\r\n");
    const char* status = c.status;
    int32_t code = c.code;
    ChildResult r = in_dir([status, code] {
      CHILD_CHECK(open_unit(1, {.file = "s.dat", .status = status, .error_handling = 1}) == code);
      // A unit entry exists exactly when OPEN returned 0, so a failing OPEN leaves no connection
      // behind.
      CHILD_CHECK((entry_of(1) != nullptr) == (code == 0));
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    if (c.contents_after == nullptr) {
      EXPECT_FALSE(exists(path("s.dat")));
    } else {
      EXPECT_EQ(read_file(path("s.dat")), c.contents_after);
    }
  }
}

TEST_F(OpenTest, ConnectionErrorsShowTheNameBeingOpened) {
  std::filesystem::create_directory(path("sub"));
  write_file(path("here.dat"), "x");
  // Static storage keeps the pointer stored in the case valid inside the child's copy of spec.
  static const int32_t recl = 10;
  struct Case {
    Specifiers spec;
    std::string expected;
  } cases[] = {
      {{.file = "missing.dat", .status = "OLD"}, open_report(6416, "missing.dat", "file not found")},
      {{.file = "  missing.dat  ", .status = "OLD"}, open_report(6416, "missing.dat", "file not found")},
      {{.file = "nodir/x.dat"}, open_report(6416, "nodir/x.dat", "file not found")},
      {{.file = "here.dat", .status = "NEW"}, open_report(6415, "here.dat", "file already exists")},
      // A directory is not a file: "invalid argument", with or without an
      // access that the directory would allow.
      {{.file = "sub"}, open_report(6424, "sub", "invalid argument")},
      {{.file = "sub", .action = "READ"}, open_report(6424, "sub", "invalid argument")},
      {{.file = "PRN"}, open_report(6416, "PRN", "file not found")},
      {{.file = "CON", .access = "DIRECT", .recl = &recl},
       open_report(6202, "CON", "terminal I/O not consistent with OPEN options")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Specifiers spec = c.spec;
    // No case sets error handling, so each OPEN ends the child with status 1 and its report, and
    // prints nothing on standard output.
    ChildResult r = in_dir([spec] { open_unit(1, spec); });
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.expected);
    EXPECT_EQ(r.out, "");
  }
  // Only the two entries made before the loop remain, so no failing OPEN created or removed a
  // file.
  EXPECT_EQ(files(), (std::vector<std::string>{"here.dat", "sub"}));
}

// ---- Specifiers ---------------------------------------------------------

TEST(OpenKeywords, EveryKeywordOfEveryTable) {
  // Every keyword of every specifier table must match in upper case, in lower case, and in mixed
  // case with trailing blanks. In the mixed spelling every second letter is lowered.
  for (const rt::OpenSpecifier* specifier : rt::kOpenSpecifiers) {
    for (int32_t k = 0; k < specifier->keyword_count; ++k) {
      const rt::OpenKeyword& keyword = specifier->keywords[k];
      std::string word = keyword.text;
      SCOPED_TRACE(std::string(specifier->name) + "=" + word);
      std::string lower = word, mixed = word;
      for (size_t i = 0; i < word.size(); ++i) {
        lower[i] = static_cast<char>(std::tolower(word[i]));
        if (i % 2 == 1) mixed[i] = lower[i];
      }
      auto code = [&](const std::string& text) {
        return rt::match_keyword(*specifier, text.data(), static_cast<int32_t>(text.size()));
      };
      EXPECT_EQ(code(word), keyword.code);
      EXPECT_EQ(code(lower), keyword.code);
      EXPECT_EQ(code(mixed + "   "), keyword.code);
      // An extra letter, a missing last letter, a leading blank, or a blank followed by another
      // letter each give -1: blanks are accepted only at the end.
      EXPECT_EQ(code(word + "X"), -1);
      EXPECT_EQ(code(word.substr(0, word.size() - 1)), -1);
      EXPECT_EQ(code(" " + word), -1);
      EXPECT_EQ(code(word + " X"), -1);
    }
    // Empty text never matches any table.
    EXPECT_EQ(rt::match_keyword(*specifier, "", 0), -1);
  }
  // An upper-case text letter never matches a lower-case one elsewhere.
  EXPECT_FALSE(rt::keyword_matches("OLD", "0LD", 3));
}

TEST_F(OpenTest, BadSpecifierValuesRaiseTheirCodesWithoutAStatementName) {
  // Static storage keeps the pointers stored in the cases valid inside the child's copies.
  static const int32_t zero = 0, negative = -5, focus = 1;
  struct Case {
    Specifiers spec;
    int32_t code;
    const char* message;
  } cases[] = {
      {{.status = "OLDER"}, 6304, "illegal STATUS value"},
      {{.status = "OL"}, 6304, "illegal STATUS value"},
      {{.position = "END"}, 6793, "illegal POSITION value"},
      {{.access = "RANDOM"}, 6306, "illegal ACCESS value"},
      {{.form = "PRINT"}, 6308, "illegal FORM value"},
      {{.blank = "ONE"}, 6307, "illegal BLANK value"},
      {{.action = "RW"}, 6794, "illegal ACTION value"},
      {{.mode = "READ WRITE"}, 6305, "illegal MODE value"},
      {{.delim = "DOUBLE"}, 6796, "illegal DELIM value"},
      {{.pad = "MAYBE"}, 6798, "illegal PAD value"},
      {{.carriage_control = "PRINTER"}, 6799, "illegal CARRIAGECONTROL value"},
      {{.share = "DENYALL"}, 6309, "illegal SHARE value"},
      {{.status = "SCRATCH"}, 6301, "SCRATCH illegal for named file"},
      {{.access = "DIRECT"}, 6311, "illegal record number"},
      {{.recl = &zero}, 6315, "illegal RECL value"},
      {{.recl = &negative}, 6315, "illegal RECL value"},
      {{.form = "UNFORMATTED", .delim = "QUOTE"}, 6795, "DELIM = specifier not allowed for an UNFORMATTED file"},
      {{.form = "UNFORMATTED", .pad = "YES"}, 6797, "PAD = specifier not allowed for an UNFORMATTED file"},
      {{.iofocus = &focus}, 6211, "IOFOCUS illegal with non-window unit"},
      {{.title = "Prozor"}, 6213, "TITLE illegal with non-window unit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Specifiers spec = c.spec;
    // Every case names the file f.dat. This is why SCRATCH is refused as illegal for a named file.
    spec.file = "f.dat";
    int32_t code = c.code;
    // Each bad value runs first with error handling, returning its code and leaving unit 1
    // unconnected. The same OPEN then runs without it and ends the child with the report, which
    // has no statement part.
    ChildResult r = in_dir([spec, code] {
      Specifiers handled = spec;
      handled.error_handling = 1;
      CHILD_CHECK(open_unit(1, handled) == code);
      CHILD_CHECK(entry_of(1) == nullptr);
      open_unit(1, spec);
    });
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, report(c.code, "", c.message));
    // The directory stays empty, so each refusal comes before any file is created.
    EXPECT_TRUE(files().empty());
  }
}

TEST_F(OpenTest, IllegalUnitIsRefusedSilently) {
  for (int32_t unit : {-32768, 32768, 40000, -33000, -34000}) {
    SCOPED_TRACE(unit);
    // Without error handling, these units still get 6314 with no report and the child keeps
    // running. The unit check also comes before the bad STATUS value.
    ChildResult r = in_dir([unit] {
      CHILD_CHECK(open_unit(unit, {.file = "f.dat"}) == 6314);
      CHILD_CHECK(open_unit(unit, {.file = "f.dat", .status = "BAD"}) == 6314);
    });
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(files().empty());
  }
}

TEST(OpenDescriptor, BytesOfAnOpenWithEverySpecifier) {
  const char file[] = "data.dat";
  const char title[] = "T";
  int32_t recl = 80, buffer_size = 700, focus = 1;
  // Every specifier is set, including negative unit -2 and error handling, so the encoded
  // descriptor holds an entry for each.
  rt::OpenArguments a;
  a.unit = -2;
  a.file = {file, 8};
  a.status = {"old", 3};
  a.access = {"DIRECT", 6};
  a.form = {"FORMATTED", 9};
  a.recl = &recl;
  a.blank = {"ZERO", 4};
  a.action = {"READ", 4};
  a.delim = {"QUOTE", 5};
  a.pad = {"NO", 2};
  a.buffer_size = &buffer_size;
  a.carriage_control = {"LIST", 4};
  a.iofocus = &focus;
  a.mode = {"WRITE", 5};
  a.share = {"DENYWR", 6};
  a.title = {title, 1};
  a.error_handling = 1;
  rt::OpenDescriptor d;
  // A named file with STATUS old records the Keep disposition.
  EXPECT_EQ(rt::encode_open_statement(a, d), rt::Disposition::Keep);

  // The pointer's own bytes are copied with memcpy, so the expected bytes follow the platform's
  // pointer size and byte order.
  auto address = [](const void* p) {
    std::vector<uint8_t> bytes(sizeof p);
    std::memcpy(bytes.data(), &p, sizeof p);
    return bytes;
  };
  std::vector<uint8_t> expected = {0xA4, 0xFE, 0xFF, 0x28};
  for (uint8_t b : address(file)) expected.push_back(b);
  for (uint8_t b : std::vector<uint8_t>{0x40,
                                        8,
                                        0,
                                        (7 << 3) | 2,
                                        (11 << 3) | 1,
                                        (1 << 3) | 1,
                                        (3 << 3) | 2,
                                        0xA8,
                                        0x0C,
                                        80,
                                        0,
                                        0,
                                        0,
                                        (2 << 3) | 2,
                                        (4 << 3) | 1,
                                        (13 << 3) | 2,
                                        (14 << 3) | 0,
                                        0xC0,
                                        0x0C,
                                        0xBC,
                                        0x02,
                                        0,
                                        0,
                                        (15 << 3) | 2,
                                        0xC8,
                                        0x0C,
                                        1,
                                        0,
                                        0,
                                        0,
                                        (4 << 3) | 3,
                                        (6 << 3) | 5,
                                        0xD0,
                                        0x28}) {
    expected.push_back(b);
  }
  for (uint8_t b : address(title)) expected.push_back(b);
  for (uint8_t b : std::vector<uint8_t>{0x40, 1, 0, 0}) expected.push_back(b);
  // The whole encoded length is compared, so an extra or a missing byte fails too.
  EXPECT_EQ(std::vector<uint8_t>(d.data(), d.data() + d.length()), expected);
}

TEST(OpenDescriptor, RecordedCloseDisposition) {
  struct Case {
    const char* file;
    const char* status;
    rt::Disposition disposition;
  } cases[] = {
      {nullptr, nullptr, rt::Disposition::Delete},  // scratch by default
      {"a.dat", "SCRATCH", rt::Disposition::Delete}, {"a.dat", nullptr, rt::Disposition::Keep},
      {" user ", nullptr, rt::Disposition::Delete},  {"USER", "OLD", rt::Disposition::Keep},
  };
  for (const Case& c : cases) {
    rt::OpenArguments a;
    a.unit = 1;
    a.file = {c.file, length_of(c.file)};
    a.status = {c.status, length_of(c.status)};
    rt::OpenDescriptor d;
    EXPECT_EQ(rt::encode_open_statement(a, d), c.disposition) << (c.file ? c.file : "no file");
  }
}

TEST(OpenDescriptor, BufferSizeRounding) {
  struct Case {
    int32_t given, size;
  } cases[] = {{1, 512}, {512, 512}, {513, 1024}, {1000, 1024}, {0x7FFFFE00, 0x7FFFFE00}, {INT32_MAX, 0x7FFFFE00}};
  // Sizes round up to a multiple of 512, with 512 as the smallest, so 513 becomes 1024. They are
  // capped at 0x7FFFFE00, the largest multiple of 512 an int32 holds, so INT32_MAX gives that cap.
  for (const Case& c : cases) EXPECT_EQ(rt::rounded_buffer_size(c.given), c.size) << c.given;
}

TEST_F(OpenTest, BufferSizeAndDefaults) {
  struct Case {
    int32_t given;
    int32_t capacity;
  } cases[] = {{1000, 1024}, {1, 512}, {0, 1024}, {-7, 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // The lambda captures its own copy of the case, so &k.given points into that copy for the
    // whole child.
    Case k = c;
    ChildResult r = in_dir([k] {
      CHILD_CHECK(open_unit(1, {.file = "b.dat", .buffer_size = &k.given}) == 0);
      CHILD_CHECK(entry_of(1)->buffer.capacity == k.capacity);
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
  }
}

// ---- Re-OPEN and other units on the same file ----------------------------

TEST_F(OpenTest, ReopenOfTheSameFileOnlyUpdatesEditingModes) {
  ChildResult r = in_dir([] {
    CHILD_CHECK(open_unit(1, {.file = "x.dat"}) == 0);
    rt::UnitEntry* before = entry_of(1);
    int handle = before->buffer.handle;
    CHILD_CHECK(write_text(1, "jedan") == 0);
    CHILD_CHECK(
        open_unit(
            1, {.file = "./x.dat", .blank = "ZERO", .delim = "QUOTE", .pad = "NO", .carriage_control = "KORVEN"}) == 0);
    rt::UnitEntry* after = entry_of(1);
    // The same entry and descriptor show the file was not opened again, even though it is spelled
    // "./x.dat".
    CHILD_CHECK(after == before && after->buffer.handle == handle);
    CHILD_CHECK((after->flags & rt::kBlankZero) != 0);
    CHILD_CHECK((after->modes & rt::kModeDelimQuote) != 0);
    CHILD_CHECK((after->modes & rt::kModePadYes) == 0);
    CHILD_CHECK((after->modes & (rt::kModeList | rt::kModeControlCharacter)) == rt::kModeControlCharacter);
    // Without FILE the unit's own file is meant.
    CHILD_CHECK(open_unit(1, {.delim = "APOSTROPHE", .carriage_control = "LIST"}) == 0);
    CHILD_CHECK(entry_of(1) == before);
    CHILD_CHECK((after->modes & (rt::kModeDelimQuote | rt::kModeDelimApostrophe)) == rt::kModeDelimApostrophe);
    // BLANK is absent from this re-OPEN, so kBlankZero is cleared again. Each re-OPEN sets the
    // editing modes afresh instead of keeping earlier ones.
    CHILD_CHECK((after->flags & rt::kBlankZero) == 0);
    // Another form is a mismatch; the unit stays as it was.
    CHILD_CHECK(open_unit(1, {.file = "x.dat", .form = "UNFORMATTED", .error_handling = 1}) == 6209);
    CHILD_CHECK(entry_of(1) == before && before->kind == rt::ConnectionKind::SequentialFormatted);
    CHILD_CHECK(write_text(1, "dva") == 0);
    static const int32_t recl = 10;
    // DIRECT with RECL on the connected file is the same 6209 mismatch. Without error handling, it
    // ends the child with status 1.
    open_unit(1, {.file = "x.dat", .access = "DIRECT", .recl = &recl});
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, open_report(6209, "x.dat", "file already open : parameter mismatch"));
  // The records written before the report are in the file: the final
  // closing still ran.
  EXPECT_EQ(read_file(path("x.dat")), " jedan\r\n 'dva'\r\n");  // DELIM='APOSTROPHE' in force
}

TEST_F(OpenTest, ReopenOnAnotherFileClosesTheFirst) {
  ChildResult r = in_dir([] {
    CHILD_CHECK(open_unit(1, {.file = "a.dat"}) == 0);
    CHILD_CHECK(write_text(1, "u a") == 0);
    CHILD_CHECK(open_unit(1, {.file = "b.dat"}) == 0);
    // Reading inside the still-running child shows that a.dat already holds its record once unit 1
    // moved to b.dat.
    std::ifstream a("a.dat", std::ios::binary);
    std::string line;
    std::getline(a, line);
    // getline stops at '\n', so the '\r' stays at the line's end.
    CHILD_CHECK(line == " u a\r");
    CHILD_CHECK(std::strcmp(entry_of(1)->file_name, "b.dat") == 0);
    CHILD_CHECK(write_text(1, "u b") == 0);
    // A failed re-OPEN leaves the unit on its file.
    rt::UnitEntry* before = entry_of(1);
    CHILD_CHECK(open_unit(1, {.file = "missing.dat", .status = "OLD", .error_handling = 1}) == 6416);
    CHILD_CHECK(entry_of(1) == before);
    CHILD_CHECK(write_text(1, "opet b") == 0);
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(read_file(path("a.dat")), " u a\r\n");
  // The failed OLD OPEN left the unit writing to b.dat, so both records are there.
  EXPECT_EQ(read_file(path("b.dat")), " u b\r\n opet b\r\n");
}

TEST_F(OpenTest, SecondUnitOnTheSameFileUnderAnySpelling) {
  std::filesystem::create_directory(path("dir"));
  // The spelling "dir/../x.dat" needs the directory dir, which is created above.
  for (const char* spelling : {"x.dat", "./x.dat", "dir/../x.dat"}) {
    SCOPED_TRACE(spelling);
    std::string name = spelling;
    ChildResult r = in_dir([name] {
      CHILD_CHECK(open_unit(1, {.file = "x.dat"}) == 0);
      CHILD_CHECK(open_unit(2, {.file = name.c_str(), .error_handling = 1}) == 6413);
      CHILD_CHECK(entry_of(2) == nullptr);
      open_unit(2, {.file = name.c_str()});
    });
    EXPECT_EQ(r.exit_status, 1);
    // The report shows the name exactly as given in the refused OPEN, not the first unit's
    // spelling.
    EXPECT_EQ(r.err, open_report(6413, spelling, "file already connected to a different unit"));
  }
}

TEST_F(OpenTest, NulMayBeOnSeveralUnits) {
  ChildResult r = in_dir([] {
    CHILD_CHECK(open_unit(1, {.file = "NUL"}) == 0);
    CHILD_CHECK(open_unit(2, {.file = "nul.txt"}) == 0);
    // NUL in any case, and with an extension, connects several units at once. Under BINARY it is
    // SequentialBinary; otherwise unit 1 is a Terminal.
    CHILD_CHECK(open_unit(3, {.file = "nul", .form = "BINARY"}) == 0);
    CHILD_CHECK(entry_of(1)->kind == rt::ConnectionKind::Terminal);
    CHILD_CHECK(entry_of(3)->kind == rt::ConnectionKind::SequentialBinary);
    CHILD_CHECK(write_text(1, "nowhere") == 0);
    CHILD_CHECK(write_text(2, "nowhere") == 0);
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // Writes to these units go nowhere: nothing on standard output and no file in the directory.
  EXPECT_TRUE(files().empty());
}

TEST_F(OpenTest, TooManyUnitsConnected) {
  ChildResult r = in_dir([] {
    // Units 1 to 61 all connect to NUL; the 62nd is refused with 6418.
    for (int32_t unit = 1; unit <= 61; ++unit) CHILD_CHECK(open_unit(unit, {.file = "NUL"}) == 0);
    CHILD_CHECK(open_unit(62, {.file = "NUL", .error_handling = 1}) == 6418);
    // Without error handling, the refusal ends the child, and the report names the file that was
    // asked for.
    open_unit(62, {.file = "f.dat"});
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, open_report(6418, "f.dat", "too many units connected"));
  EXPECT_TRUE(files().empty());  // refused before the file was made
}

// ---- Devices --------------------------------------------------------------

TEST_F(OpenTest, ConsoleNamesWriteToStandardOutput) {
  // CON in any case, with ".txt" or a trailing point, and USER all connect to descriptor 1 as a
  // Terminal marked kConsoleAlias.
  for (const char* name : {"CON", "con", "con.txt", "Con.", "USER"}) {
    SCOPED_TRACE(name);
    std::string file = name;
    ChildResult r = in_dir([file] {
      CHILD_CHECK(open_unit(3, {.file = file.c_str()}) == 0);
      rt::UnitEntry* u = entry_of(3);
      CHILD_CHECK(u->kind == rt::ConnectionKind::Terminal);
      CHILD_CHECK((u->flags & rt::kConsoleAlias) != 0);
      CHILD_CHECK(u->buffer.handle == 1);
      CHILD_CHECK(write_text(3, "na konzolu") == 0);
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Terminal output has no leading blank, unlike the records written to files.
    EXPECT_EQ(r.out, "na konzolu\r\n");
    EXPECT_TRUE(files().empty());
  }
}

TEST_F(OpenTest, ErrDeviceWritesToStandardErrorAndIsClosedWithItsLineEnd) {
  ChildResult r = in_dir([] {
    // ERR connects to standard error.
    CHILD_CHECK(open_unit(4, {.file = "ERR"}) == 0);
    CHILD_CHECK(write_text(4, "greska") == 0);
  });
  EXPECT_EQ(r.exit_status, 0);
  // The body never closes unit 4, yet the line end is present, so the closing at the end of the
  // process finishes the record.
  EXPECT_EQ(r.err, "greska\r\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(OpenTest, NamesWithExtensionsThatAreFiles) {
  // Names like these with extensions are plain files, unlike "con.txt". Each gets one ordinary
  // formatted record.
  for (const char* name : {"LPT1.txt", "err.log", "user.dat", "line.x"}) {
    SCOPED_TRACE(name);
    std::string file = name;
    ChildResult r = in_dir([file] {
      CHILD_CHECK(open_unit(1, {.file = file.c_str()}) == 0);
      CHILD_CHECK(entry_of(1)->kind == rt::ConnectionKind::SequentialFormatted);
      CHILD_CHECK(write_text(1, "u datoteku") == 0);
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(path(name)), " u datoteku\r\n");
    std::filesystem::remove(path(name));
  }
}

// "AUX" and "LINE" open the serial device under the name "COM1".
TEST_F(OpenTest, SerialDeviceNamesOpenCom1) {
  // While no file COM1 exists, "aux" fails with 6416, and the report names aux, not COM1.
  ChildResult missing = in_dir([] { open_unit(1, {.file = "aux"}); });
  EXPECT_EQ(missing.err, open_report(6416, "aux", "file not found"));
  // Once a file COM1 exists in the directory, AUX connects to it.
  write_file(path("COM1"), "");
  ChildResult r = in_dir([] {
    CHILD_CHECK(open_unit(1, {.file = "AUX"}) == 0);
    CHILD_CHECK(entry_of(1)->kind == rt::ConnectionKind::Terminal);
    // LINE and com1.txt name the same COM1 already on unit 1, so unit 2 is refused with 6413.
    CHILD_CHECK(open_unit(2, {.file = "LINE", .error_handling = 1}) == 6413);
    CHILD_CHECK(open_unit(2, {.file = "com1.txt", .error_handling = 1}) == 6413);
    CHILD_CHECK(write_text(1, "serijski") == 0);
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // A terminal-kind unit writes with carriage control.
  EXPECT_EQ(read_file(path("COM1")), "serijski\r\n");
}

// ---- Scratch files --------------------------------------------------------

TEST_F(OpenTest, UnnamedOpenMakesAScratchFileDeletedAtClose) {
  ChildResult r = in_dir([] {
    CHILD_CHECK(open_unit(1, {}) == 0);
    char expected[16];
    // The name is "ZZa" followed by the process id modulo 100000 in five digits. For example,
    // process id 123456 gives ZZa23456.
    snprintf(expected, sizeof expected, "ZZa%05d", static_cast<int>(getpid() % 100000));
    rt::UnitEntry* u = entry_of(1);
    CHILD_CHECK(std::strcmp(u->file_name, expected) == 0);
    CHILD_CHECK((u->flags & rt::kScratch) != 0);
    CHILD_CHECK(u->default_disposition == rt::Disposition::Delete);
    CHILD_CHECK(exists(expected));
    CHILD_CHECK(write_text(1, "privremeno") == 0);
    // A second unnamed unit takes the next letter.
    CHILD_CHECK(open_unit(2, {.status = "OLD"}) == 0);
    // Only the third character differs between the two scratch names.
    expected[2] = 'b';
    CHILD_CHECK(std::strcmp(entry_of(2)->file_name, expected) == 0 && exists(expected));
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Both scratch files are gone once the process ends.
  EXPECT_TRUE(files().empty());
}

TEST_F(OpenTest, KeepingAScratchFileIsRefused) {
  ChildResult r = in_dir([] {
    CHILD_CHECK(open_unit(1, {}) == 0);
    std::string name = entry_of(1)->file_name;
    // The current unit and statement kind are set first, as a CLOSE statement would set them. The
    // report then names CLOSE and the unit's file.
    rt::set_current_unit(entry_of(1));
    rt::g_errors.statement_kind = rt::StatementKind::Close;
    {
      // In this scope, with error handling requested, the refusal comes back as StatementAbandoned
      // carrying 6300 instead of ending the child.
      rt::RecoveryPoint recovery;
      rt::g_errors.error_handling_requested = true;
      try {
        rt::close_unit(1, rt::Disposition::Keep, false);
        CHILD_CHECK(false);
      } catch (const rt::StatementAbandoned& abandoned) {
        CHILD_CHECK(abandoned.status == 6300);
      }
    }
    // The refused KEEP still disconnects the unit and deletes the scratch file.
    CHILD_CHECK(entry_of(1) == nullptr && !exists(name));
    CHILD_CHECK(open_unit(1, {}) == 0);
    (void)!write(1, entry_of(1)->file_name, std::strlen(entry_of(1)->file_name));
    rt::set_current_unit(entry_of(1));
    // Without error handling, the same KEEP ends the child with status 1 and deletes the file as
    // well.
    rt::close_unit(1, rt::Disposition::Keep, false);
  });
  EXPECT_EQ(r.exit_status, 1);
  ASSERT_EQ(r.out.size(), 8u);
  EXPECT_EQ(r.err, report(6300, ": CLOSE(" + r.out + ")", "KEEP illegal for scratch file"));
  EXPECT_TRUE(files().empty());
}

// ---- Positioning ----------------------------------------------------------

TEST_F(OpenTest, AppendContinuesAfterTheLastRecord) {
  struct Case {
    Specifiers spec;
  } cases[] = {
      {{.file = "log.dat", .position = "APPEND"}},
      {{.file = "log.dat", .access = "APPEND"}},
      {{.file = "log.dat", .position = "append", .action = "WRITE"}},
  };
  for (const Case& c : cases) {
    write_file(path("log.dat"), " staro\r\n");
    Specifiers spec = c.spec;
    ChildResult r = in_dir([spec] {
      CHILD_CHECK(open_unit(1, spec) == 0);
      rt::UnitEntry* u = entry_of(1);
      CHILD_CHECK(u->kind == rt::ConnectionKind::SequentialFormatted);
      // ACCESS APPEND leaves only kModePositionAsis set, while POSITION APPEND sets both position
      // bits.
      CHILD_CHECK((u->modes & (rt::kModePositionAsis | rt::kModePositionRewind)) ==
                  (spec.position ? (rt::kModePositionAsis | rt::kModePositionRewind) : rt::kModePositionAsis));
      CHILD_CHECK(write_text(1, "novo") == 0);
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(read_file(path("log.dat")), " staro\r\n novo\r\n");
  }
}

TEST_F(OpenTest, RewindWritesPendingRecordsAndStartsAgain) {
  ChildResult r = in_dir([] {
    CHILD_CHECK(open_unit(1, {.file = "r.dat"}) == 0);
    CHILD_CHECK(write_text(1, "prvo") == 0);
    // REWIND writes the pending record to the file, clears kLineOpen, resets the buffer indexes
    // and moves the descriptor back to byte 0.
    CHILD_CHECK(rewind_statement(1, 0) == 0);
    CHILD_CHECK(read_file("r.dat") == " prvo\r\n");
    rt::UnitEntry* u = entry_of(1);
    CHILD_CHECK((u->flags & rt::kLineOpen) == 0 && u->buffer.file_offset == 0);
    CHILD_CHECK(u->buffer.position == 0 && u->buffer.last_index == -1);
    CHILD_CHECK(lseek(u->buffer.handle, 0, SEEK_CUR) == 0);
    CHILD_CHECK(write_text(1, "drugo") == 0);
    CHILD_CHECK(rewind_statement(9, 0) == 0);  // not connected: nothing to do
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // The second record was written from byte 0 over the first.
  EXPECT_EQ(read_file(path("r.dat")), " drugo\r\n");
}

TEST_F(OpenTest, PositionRewindOnOpen) {
  write_file(path("p.dat"), " a\r\n b\r\n");
  ChildResult r = in_dir([] {
    CHILD_CHECK(open_unit(1, {.file = "p.dat", .position = "REWIND"}) == 0);
    // POSITION REWIND sets only the rewind bit. As with any existing file, the first WRITE then
    // cuts the old records.
    CHILD_CHECK((entry_of(1)->modes & (rt::kModePositionAsis | rt::kModePositionRewind)) == rt::kModePositionRewind);
    CHILD_CHECK(write_text(1, "c") == 0);
    // The console cannot be rewound: the connection stays, the REWIND fails.
    CHILD_CHECK(open_unit(2, {.file = "CON", .position = "REWIND", .error_handling = 1}) == 6403);
    CHILD_CHECK(entry_of(2) != nullptr);
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(read_file(path("p.dat")), " c\r\n");
}

TEST_F(OpenTest, RewindErrors) {
  struct Case {
    int32_t unit;
    std::string expected;
  } cases[] = {
      {6, report(6403, ": REWIND(CON)", "REWIND illegal on terminal device")},
      {5, report(6403, ": REWIND(CON)", "REWIND illegal on terminal device")},
      {40000, report(6314, "", "illegal unit number")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    int32_t unit = c.unit;
    int32_t code = c.unit == 40000 ? 6314 : 6403;
    ChildResult r = in_dir([unit, code] {
      // A second argument of -1 makes REWIND return the code, while 0 ends the child with the
      // report. Units 5 and 6 report as CON, and unit 40000 reports with no statement part.
      CHILD_CHECK(rewind_statement(unit, -1) == code);
      rewind_statement(unit, 0);
    });
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.expected);
  }
}

// ---- Direct access ---------------------------------------------------------

TEST_F(OpenTest, DirectFormattedRecordsHaveTheirLength) {
  static const int32_t recl = 10, long_recl = 2000;
  ChildResult r = in_dir([] {
    CHILD_CHECK(open_unit(1, {.file = "d.dat", .access = "DIRECT", .form = "FORMATTED", .recl = &recl}) == 0);
    rt::UnitEntry* u = entry_of(1);
    // The record length is RECL plus the two line-end bytes: 10 gives 12.
    CHILD_CHECK(u->kind == rt::ConnectionKind::DirectFormatted && u->buffer.record_length == 12);
    CHILD_CHECK(write_text(1, "ab") == 0);
    CHILD_CHECK(write_text(1, "cd") == 0);
    // A record longer than the default buffer is built whole in the buffer.
    CHILD_CHECK(open_unit(2, {.file = "long.dat", .access = "DIRECT", .form = "FORMATTED", .recl = &long_recl}) == 0);
    // With RECL 2000, the capacity grows to at least the 2002-byte record instead of keeping the
    // 1024 default.
    CHILD_CHECK(entry_of(2)->buffer.capacity >= 2002);
    CHILD_CHECK(write_text(2, "dugo") == 0);
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Each record is blank-padded to RECL bytes and then followed by "\r\n".
  EXPECT_EQ(read_file(path("d.dat")), " ab       \r\n cd       \r\n");
  EXPECT_EQ(read_file(path("long.dat")), " dugo" + std::string(1995, ' ') + "\r\n");
}

TEST_F(OpenTest, DirectRecordPositioning) {
  static const int32_t recl = 4;
  ChildResult r = in_dir([] {
    CHILD_CHECK(open_unit(1, {.file = "d.dat", .access = "DIRECT", .form = "FORMATTED", .recl = &recl}) == 0);
    rt::UnitEntry* u = entry_of(1);
    rt::position_direct_record(*u, 3, false);
    // With RECL 4 each record takes 6 bytes, so record 3 starts at (3 - 1) × 6 = 12, and the
    // descriptor is moved there.
    CHILD_CHECK(u->buffer.record_number == 3 && u->buffer.file_offset == 12);
    CHILD_CHECK(u->buffer.position == 0 && u->buffer.last_index == 5);
    CHILD_CHECK(lseek(u->buffer.handle, 0, SEEK_CUR) == 12);
    rt::position_direct_record(*u, INT32_MIN, true);  // no record number: the unit's next one
    // INT32_MIN means no record number. Positioning with true keeps record 3, sets last_index to
    // -1 and leaves the full 6 bytes in record_remaining.
    CHILD_CHECK(u->buffer.record_number == 3 && u->buffer.last_index == -1 && u->record_remaining == 6);
    rt::set_current_unit(u);
    rt::g_errors.statement_kind = rt::StatementKind::Write;
    // Record number 0 is refused with 6311. The report uses the current WRITE statement and the
    // unit's file name.
    rt::position_direct_record(*u, 0, false);
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, report(6311, ": WRITE(d.dat)", "illegal record number"));
}

// ---- Implicit connection and final closing ---------------------------------

TEST_F(OpenTest, WriteToAnUnconnectedUnitConnectsItImplicitly) {
  std::string input = "upisano.dat\n";
  ChildResult r = in_dir(
      [] {
        // With no command-line argument, the WRITE prompts on standard output and reads the file
        // name from the child's input.
        CHILD_CHECK(write_text(7, "sedam") == 0);
        rt::UnitEntry* u = entry_of(7);
        CHILD_CHECK(u != nullptr && std::strcmp(u->file_name, "upisano.dat") == 0);
        CHILD_CHECK(u->kind == rt::ConnectionKind::SequentialFormatted);
        // An implicit connection leaves the PAD and DELIM bits clear, unlike an OPEN without those
        // specifiers, which sets kModePadYes.
        CHILD_CHECK((u->modes & (rt::kModePadYes | rt::kModeDelimQuote | rt::kModeDelimApostrophe)) == 0);
        CHILD_CHECK(rt::g_errors.statement_kind == rt::StatementKind::Write);
      },
      &input);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "File name missing or blank - please enter file name\r\nUNIT 7? ");
  EXPECT_EQ(read_file(path("upisano.dat")), " sedam\r\n");
}

TEST_F(OpenTest, ImplicitConnectionForReadNeedsAnExistingFile) {
  ChildResult r = in_dir([] {
    static char program[] = "prog", name[] = "nema.dat";
    static char* arguments[] = {program, name, nullptr};
    // The file name comes from the command-line argument with no prompt. For a READ the file must
    // already exist, so the child ends with 6416 and creates nothing.
    rt::set_command_line(2, arguments);
    rt::g_errors.statement_kind = rt::StatementKind::Read;
    rt::connect_implicitly(7, true);
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, open_report(6416, "nema.dat", "file not found"));
  EXPECT_TRUE(files().empty());
}

TEST_F(OpenTest, BlankFileNameComesFromTheCommandLine) {
  ChildResult r = in_dir([] {
    static char program[] = "prog", name[] = " arg.dat ";
    static char* arguments[] = {program, name, nullptr};
    rt::set_command_line(2, arguments);
    // An all-blank FILE takes its name from the command-line argument, trimmed of surrounding
    // blanks.
    CHILD_CHECK(open_unit(1, {.file = "   "}) == 0);
    CHILD_CHECK(std::strcmp(entry_of(1)->file_name, "arg.dat") == 0);
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(files(), std::vector<std::string>{"arg.dat"});
}

TEST_F(OpenTest, FinalClosingWritesEveryUnitsRecords) {
  ChildResult r = in_dir([] {
    CHILD_CHECK(open_unit(1, {.file = "neformatirano.dat"}) == 0);
    CHILD_CHECK(open_unit(2, {.file = "formatirano.dat"}) == 0);
    CHILD_CHECK(write_text(1, "jedan") == 0);
    CHILD_CHECK(write_text(2, "dva") == 0);
    CHILD_CHECK(write_text(1, "tri") == 0);
    // Still in the buffers until the process ends.
    CHILD_CHECK(read_file("neformatirano.dat").empty());
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(read_file(path("neformatirano.dat")), " jedan\r\n tri\r\n");
  EXPECT_EQ(read_file(path("formatirano.dat")), " dva\r\n");
}

}  // namespace
