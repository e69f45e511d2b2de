/*
 * Runs a sequence of READ or WRITE statements through a LibraryCopy and records each call in a
 * Transcript, so that two copies, labelled the fast and the general routes, can be compared step
 * by step. A Transcript step holds the call's name, its statement number, its status and an offset
 * and size into one shared byte buffer where the call's output bytes are appended. run_reads
 * writes the input to the copy's scratch directory, opens it on unit 10 and issues READs, with
 * position probes between them. run_writes opens a new output file, issues each WRITE statement
 * and finally records the whole file. Both reset the library state and close the unit afterwards,
 * and compare reports the first step that differs, or differing step counts, through fail.
 */
#include "differential.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {
namespace {

// A byte string as printable text: printable ASCII as itself, the rest as
// \xHH; at most `limit` bytes from `from`, with "..." where it is cut.
std::string escaped(const std::string& bytes, size_t from, size_t limit) {
  std::string out;
  if (from > 0) out += "...";
  const size_t end = from + limit < bytes.size() ? from + limit : bytes.size();
  for (size_t i = from; i < end; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // A backslash is escaped too, as \x5C, so data that happens to contain the text "\x41" cannot
    // be mistaken for an escape.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      // "\xHH" needs five bytes with its terminator, so eight leave room.
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  // For example, with 100 bytes, from 76 and limit 96, end clamps to 100: the text gets a leading
  // "..." but no trailing one.
  if (end < bytes.size()) out += "...";
  return out;
}

}  // namespace

void Transcript::note(const char* what, int32_t status, const void* bytes, size_t size) {
  // The offset is the buffer's size before the append, so bytes_of can later cut this step's bytes
  // back out; a size of 0 records only the status.
  steps_.push_back(Step{what, statement_, status, bytes_.size(), size});
  if (size > 0) bytes_.append(static_cast<const char*>(bytes), size);
}

void compare(const Transcript& fast, const Transcript& general) {
  // FUZZ_DIFF_TRACE set: every step of both copies goes to standard error,
  // to follow a finding from its reproducer.
  if (std::getenv("FUZZ_DIFF_TRACE") != nullptr) {
    for (const auto* side : {&fast, &general}) {
      std::fprintf(stderr, "%s\n", side == &fast ? "fast routes:" : "general routes:");
      for (const Transcript::Step& s : side->steps_) {
        std::fprintf(stderr, "  statement %d, %s, status %d, \"%s\"\n", s.statement, s.what, s.status,
                     escaped(side->bytes_of(s), 0, 96).c_str());
      }
    }
  }
  // The common prefix is checked first, so a differing step is reported ahead of a mere difference
  // in length.
  const size_t common = fast.steps_.size() < general.steps_.size() ? fast.steps_.size() : general.steps_.size();
  for (size_t i = 0; i < common; ++i) {
    const Transcript::Step& a = fast.steps_[i];
    const Transcript::Step& b = general.steps_[i];
    const std::string a_bytes = fast.bytes_of(a);
    const std::string b_bytes = general.bytes_of(b);
    // A step matches only if its name, statement number, status and bytes are all equal; the names
    // are compared as text with strcmp.
    if (std::strcmp(a.what, b.what) == 0 && a.statement == b.statement && a.status == b.status && a_bytes == b_bytes)
      continue;
    // The bytes are shown from a little before their first difference.
    size_t first = 0;
    while (first < a_bytes.size() && first < b_bytes.size() && a_bytes[first] == b_bytes[first]) ++first;
    // For a first difference at byte 30, the shown text starts at byte 6 after "..."; for one at
    // byte 10, it starts at byte 0.
    const size_t from = first > 24 ? first - 24 : 0;
    std::string message = "the fast and the general routes differ at step " + std::to_string(i + 1);
    for (const auto* side : {&fast, &general}) {
      const Transcript::Step& s = side == &fast ? a : b;
      const std::string bytes = side == &fast ? a_bytes : b_bytes;
      message += side == &fast ? "\n  fast routes:    " : "\n  general routes: ";
      message += "statement " + std::to_string(s.statement) + ", " + s.what + ", status " + std::to_string(s.status) +
                 ", " + std::to_string(bytes.size()) + " bytes \"" + escaped(bytes, from, 96) + "\"";
    }
    fail(message.c_str());
  }
  // This is reached only when every common step matched, so one side took extra steps.
  if (fast.steps_.size() != general.steps_.size()) {
    const std::string message = "the fast routes took " + std::to_string(fast.steps_.size()) +
                                " steps and the general routes " + std::to_string(general.steps_.size());
    fail(message.c_str());
  }
}

std::string with_final_line_end(std::string text, unsigned mode) {
  // Only the low two bits count: 0 leaves the text alone, 1 strips every trailing CR and LF, 2
  // adds CRLF and 3 adds LF unless the text already ends in LF. For example, "ab\r" with mode 2
  // becomes "ab\r\r\n", and empty text becomes "\r\n".
  switch (mode & 3) {
    case 1:
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      break;
    case 2:
      if (text.empty() || text.back() != '\n') text += "\r\n";
      break;
    case 3:
      if (text.empty() || text.back() != '\n') text += "\n";
      break;
    default:
      break;
  }
  return text;
}

std::vector<ReadKind> read_kinds(ByteReader& in, std::vector<ReadKind> default_list) {
  // The count runs from 0 to 16; a byte of 0 or 17 selects the default list.
  const size_t count = in.u8() % 17;
  if (count == 0) return default_list;
  std::vector<ReadKind> kinds;
  for (size_t i = 0; i < count; ++i) kinds.push_back(static_cast<ReadKind>(in.u8() % kReadKindCount));
  return kinds;
}

int32_t read_item(const LibraryCopy& copy, ReadKind kind, Transcript& transcript) {
  alignas(16) unsigned char v[300];
  // The fill means that bytes a read leaves unstored come out as the same pattern in both copies,
  // since note records the full size whatever the status.
  std::memset(v, 0xA5, sizeof v);
  const auto noted = [&](const char* what, int32_t status, size_t size) {
    transcript.note(what, status, v, size);
    return status;
  };
  char* const text = reinterpret_cast<char*>(v);
  switch (kind) {
    case ReadKind::Int1:
      return noted("read_int1", copy.read_int1(reinterpret_cast<int8_t*>(v)), 1);
    case ReadKind::Int2:
      return noted("read_int2", copy.read_int2(reinterpret_cast<int16_t*>(v)), 2);
    case ReadKind::Int4:
      return noted("read_int4", copy.read_int4(reinterpret_cast<int32_t*>(v)), 4);
    case ReadKind::Log1:
      return noted("read_log1", copy.read_log1(reinterpret_cast<int8_t*>(v)), 1);
    case ReadKind::Log2:
      return noted("read_log2", copy.read_log2(reinterpret_cast<int16_t*>(v)), 2);
    case ReadKind::Log4:
      return noted("read_log4", copy.read_log4(reinterpret_cast<int32_t*>(v)), 4);
    case ReadKind::Real4:
      return noted("read_real4", copy.read_real4(reinterpret_cast<float*>(v)), 4);
    case ReadKind::Real8:
      return noted("read_real8", copy.read_real8(reinterpret_cast<double*>(v)), 8);
    case ReadKind::Complex8:
      return noted("read_complex8", copy.read_complex8(reinterpret_cast<ComplexSingle*>(v)), 8);
    case ReadKind::Complex16:
      return noted("read_complex16", copy.read_complex16(reinterpret_cast<ComplexDouble*>(v)), 16);
    case ReadKind::Char1:
      return noted("read_char 1", copy.read_char(text, 1), 1);
    case ReadKind::Char7:
      return noted("read_char 7", copy.read_char(text, 7), 7);
    case ReadKind::Char300:
      return noted("read_char 300", copy.read_char(text, 300), 300);
  }
  // This is reached only for a kind outside the enumeration.
  return 0;
}

void probe_position(const LibraryCopy& copy, int32_t unit, Transcript& transcript) {
  // A non-advancing (A) read of 40 characters with SIZE= shows where the unit stands; with all
  // three handle flags, end of file and end of record come back as statuses.
  constexpr int32_t kFlags = IO_READ_HANDLES_ERRORS | IO_READ_HANDLES_END | IO_READ_HANDLES_EOR;
  char text[40];
  std::memset(text, 0xA5, sizeof text);
  // Starting at -1 makes a size the library never stores visible in the transcript.
  int32_t size = -1;
  transcript.begin_statement();
  transcript.note("probe begin_read", copy.begin_read(unit, "(A)", 3, "NO", 2, &size, kFlags));
  transcript.note("probe read_char 40", copy.read_char(text, sizeof text), text, sizeof text);
  transcript.note("probe end_read", copy.end_read(), &size, sizeof size);
}

std::vector<WriteStatement> write_statements(ByteReader& in, bool first_non_advancing, bool any_real,
                                             size_t max_items) {
  // There is always at least one statement, and the first byte-driven break starts the second.
  std::vector<WriteStatement> statements(1);
  statements.back().non_advancing = first_non_advancing;
  size_t count = 0;
  // With the traps on, as a program runs, a WRITE never sees an infinity or
  // a NaN: the arithmetic that would make one traps first.
  const auto finite_or = [any_real](auto v, auto replacement) {
    return any_real || std::isfinite(v) ? v : replacement;
  };
  using Kind = WriteItem::Kind;
  // Only items count toward max_items; breaks do not, so a run of breaks can make several empty
  // statements.
  while (!in.empty() && count < max_items) {
    WriteItem item;
    item.kind = static_cast<Kind>(in.u8() % kWriteKindCount);
    switch (item.kind) {
      case Kind::Int1:
      case Kind::Log1:
        // The byte is sign-extended, so 0xFF becomes -1.
        item.integer = static_cast<int8_t>(in.u8());
        break;
      case Kind::Int2:
      case Kind::Log2:
        item.integer = static_cast<int16_t>(in.u16());
        break;
      case Kind::Int4:
      case Kind::Log4:
        item.integer = in.i32();
        break;
      case Kind::Real4:
      case Kind::Complex8:
        // A real takes one value, a complex two.
        for (int i = 0; i < (item.kind == Kind::Real4 ? 1 : 2); ++i) {
          const uint32_t bits = in.u32();
          std::memcpy(&item.r4[i], &bits, sizeof(float));
          item.r4[i] = finite_or(item.r4[i], 1.5f);
        }
        break;
      case Kind::Real8:
      case Kind::Complex16:
        for (int i = 0; i < (item.kind == Kind::Real8 ? 1 : 2); ++i) {
          const uint64_t bits = in.u64();
          std::memcpy(&item.r8[i], &bits, sizeof(double));
          item.r8[i] = finite_or(item.r8[i], -2.5);
        }
        break;
      case Kind::Char:
      case Kind::CharFixed: {
        const size_t length = in.u8();
        // The length byte allows up to 255 characters, but the text stops early when the input
        // runs out.
        for (size_t i = 0; i < length && !in.empty(); ++i) item.text.push_back(static_cast<char>(in.u8()));
        break;
      }
      case Kind::StatementBreak:
        statements.emplace_back();
        // A break takes one more byte, whose low bit sets the new statement's advance mode.
        statements.back().non_advancing = (in.u8() & 1) != 0;
        continue;
    }
    statements.back().items.push_back(item);
    ++count;
  }
  return statements;
}

int32_t write_item(const LibraryCopy& copy, const WriteItem& item) {
  using Kind = WriteItem::Kind;
  switch (item.kind) {
    case Kind::Int1:
      return copy.write_int1(item.integer);
    case Kind::Int2:
      return copy.write_int2(item.integer);
    case Kind::Int4:
      return copy.write_int4(item.integer);
    case Kind::Log1:
      return copy.write_log1(static_cast<int8_t>(item.integer));
    case Kind::Log2:
      return copy.write_log2(static_cast<int16_t>(item.integer));
    case Kind::Log4:
      return copy.write_log4(item.integer);
    case Kind::Real4:
      return copy.write_real4(item.r4[0]);
    case Kind::Real8:
      return copy.write_real8(item.r8[0]);
    case Kind::Complex8:
      return copy.write_complex8(ComplexSingle{item.r4[0], item.r4[1]});
    case Kind::Complex16:
      return copy.write_complex16(ComplexDouble{item.r8[0], item.r8[1]});
    case Kind::Char:
      return copy.write_char(item.text.data(), static_cast<int32_t>(item.text.size()));
    case Kind::CharFixed:
      return copy.write_char_fixed(item.text.data(), static_cast<int32_t>(item.text.size()));
    // write_statements never stores a break as an item, so this case returns 0 unused.
    case Kind::StatementBreak:
      break;
  }
  return 0;
}

namespace {

constexpr int32_t kUnit = 10;

// The whole contents of a file of the copy's scratch directory ("" when it
// does not exist).
std::string scratch_file_contents(const LibraryCopy& copy, const char* name) {
  // A missing file gives "", which cannot be told from an empty one.
  const std::string path = copy.scratch_directory() + "/" + name;
  std::string contents;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return contents;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) fail("cannot read a scratch file back");
    if (n == 0) break;
    contents.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return contents;
}

// The table is indexed by the Kind value, so its order must follow the WriteItem::Kind
// enumerators.
constexpr const char* kWriteCallNames[kWriteKindCount] = {
    "write_int1", "write_int2",       "write_int4",     "write_log1",     "write_log2",
    "write_log4", "write_real4",      "write_real8",    "write_complex8", "write_complex16",
    "write_char", "write_char_fixed", "statement break"};

// A null specifier gets length 0, so an absent ADVANCE, BLANK, DELIM or PAD is passed as null and
// 0.
int32_t length_of(const char* text) { return text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0; }

// One READ of the items; returns the first non-zero status of its calls.
int32_t read_statement(const LibraryCopy& copy, const ReadInput& input, Transcript& t) {
  constexpr int32_t kFlags = IO_READ_HANDLES_ERRORS | IO_READ_HANDLES_END | IO_READ_HANDLES_EOR;
  int32_t size = -1;
  t.begin_statement();
  // The format is passed only for formatted input, and the SIZE variable only when an ADVANCE
  // value is given.
  int32_t first = copy.begin_read(kUnit, input.formatted ? input.format.data() : nullptr,
                                  static_cast<int32_t>(input.formatted ? input.format.size() : 0), input.advance,
                                  length_of(input.advance),
                                  input.size_variable && input.advance != nullptr ? &size : nullptr, kFlags);
  t.note("begin_read", first);
  for (ReadKind kind : input.items) {
    const int32_t s = read_item(copy, kind, t);
    // Every item is still read after a failure, so the calls that follow an error are compared as
    // well; only the first non-zero status is kept.
    if (first == 0) first = s;
  }
  const int32_t end = copy.end_read();
  // The size variable's bytes go with end_read, so the SIZE value the library stored is compared
  // too.
  t.note("end_read", end, &size, sizeof size);
  // A -1, end of file, from any call ends run_reads's loop.
  return first != 0 ? first : end;
}

}  // namespace

Transcript run_reads(const LibraryCopy& copy, const ReadInput& input) {
  Transcript t;
  copy.write_scratch_file("input.txt", reinterpret_cast<const uint8_t*>(input.file.data()), input.file.size());
  const std::string path = copy.scratch_directory() + "/input.txt";
  {
    TrapWindow traps;
    try {
      // The file is opened OLD for READ with the input's BLANK, DELIM and PAD values.
      const int32_t opened = copy.open(kUnit, path.data(), static_cast<int32_t>(path.size()), "OLD", 3, nullptr, 0,
                                       nullptr, 0, nullptr, input.blank, length_of(input.blank), nullptr, 0, "READ", 4,
                                       input.delim, length_of(input.delim), input.pad, length_of(input.pad), nullptr,
                                       nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 1);
      // A failed OPEN stops the run here instead of being compared, since the file was just
      // written.
      if (opened != 0) fail("the input file could not be opened");
      copy.use_stream_buffer_size(kUnit);
      // Every advancing READ takes a record, but a non-advancing one that
      // reads nothing may stand still, which is the program's loop, not the
      // library's; past 64 statements a long input adds little but time.
      const size_t limit = input.file.size() + 8 < 64 ? input.file.size() + 8 : 64;
      for (size_t n = 0; n < limit; ++n) {
        const bool at_end = read_statement(copy, input, t) == -1;
        // A probe follows every statement when probe_each is set, and otherwise only the last one.
        if (input.probe_each || at_end || n + 1 == limit) probe_position(copy, kUnit, t);
        if (at_end) break;
      }
    } catch (const ReportEscape& escape) {
      t.note("report", escape.code);
    }
  }
  // This runs after the trap window has closed, and leaves unit 10 free for the next run on this
  // copy.
  copy.reset_library_state();
  copy.close_unit_number(kUnit, 2);
  return t;
}

Transcript run_writes(const LibraryCopy& copy, const WriteInput& input) {
  Transcript t;
  // Emptying the directory lets the NEW open succeed and keeps an earlier run's output from being
  // read back.
  copy.empty_scratch_directory();
  const std::string path = copy.scratch_directory() + "/output.txt";
  {
    // The traps are on only when any_real is false, matching write_statements, which then never
    // makes non-finite values.
    TrapWindow traps(!input.any_real);
    try {
      // RECL is passed only when it is positive.
      const int32_t opened = copy.open(kUnit, path.data(), static_cast<int32_t>(path.size()), "NEW", 3, nullptr, 0,
                                       nullptr, 0, input.recl > 0 ? &input.recl : nullptr, nullptr, 0, nullptr, 0,
                                       "WRITE", 5, input.delim, length_of(input.delim), nullptr, 0, nullptr, nullptr, 0,
                                       nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 1);
      // Unlike the reads, a failed OPEN here is an outcome that is compared between the copies.
      t.note("open", opened);
      if (opened == 0) {
        copy.use_stream_buffer_size(kUnit);
        for (const WriteStatement& statement : input.statements) {
          t.begin_statement();
          const char* advance = statement.non_advancing ? "NO" : nullptr;
          t.note("begin_write", copy.begin_write(kUnit, input.formatted ? input.format.data() : nullptr,
                                                 static_cast<int32_t>(input.formatted ? input.format.size() : 0),
                                                 advance, length_of(advance), IO_WRITE_HANDLES_ERRORS));
          for (const WriteItem& item : statement.items) {
            t.note(kWriteCallNames[static_cast<int>(item.kind)], write_item(copy, item));
          }
          t.note("end_write", copy.end_write());
        }
      }
    } catch (const ReportEscape& escape) {
      t.note("report", escape.code);
    }
  }
  copy.reset_library_state();
  copy.close_unit_number(kUnit, 2);
  // The contents are taken after the unit is closed, so bytes written out at close are compared as
  // their own statement.
  t.begin_statement();
  t.note_text("file contents", 0, scratch_file_contents(copy, "output.txt"));
  return t;
}

}  // namespace fuzz
