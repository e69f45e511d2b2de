// Shared pieces of the differential targets: the transcript of what one copy
// of the library did with an input, the comparison of the two copies'
// transcripts, and the items of READ and WRITE statements taken from the
// fuzzer's bytes. Each target runs the same input through the copy with the
// fast routes and the copy with the general routes (library_copy.h); any
// difference in a status, a stored byte or a written byte is a finding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "library_copy.h"

namespace fuzz {

// What one copy did with an input, step by step: per call its name, its
// status and the bytes it left behind (a READ item's variable, a SIZE=
// variable, a file's contents).
class Transcript {
 public:
  // Starts the next statement; the steps after it are numbered from it.
  void begin_statement() { ++statement_; }
  void note(const char* what, int32_t status, const void* bytes = nullptr, size_t size = 0);
  void note_text(const char* what, int32_t status, const std::string& bytes) {
    note(what, status, bytes.data(), bytes.size());
  }

  // Fails with a message naming the first step where the transcripts part,
  // and what each copy saw there. Returns when they are the same.
  friend void compare(const Transcript& fast, const Transcript& general);

 private:
  struct Step {
    const char* what;
    int32_t statement;
    int32_t status;
    size_t offset;  // of the step's bytes in bytes_
    size_t size;
  };
  std::string bytes_of(const Step& step) const { return bytes_.substr(step.offset, step.size); }

  std::vector<Step> steps_;
  std::string bytes_;
  int32_t statement_ = 0;
};

void compare(const Transcript& fast, const Transcript& general);

// How the text given to a READ ends, from two bits of an input's options:
// as the fuzzer wrote it, without a final line end, or with a CR LF or an LF
// one (added only when the text does not end in a line feed).
std::string with_final_line_end(std::string text, unsigned mode);

// ---- READ items -----------------------------------------------------------------

enum class ReadKind : uint8_t {
  Int1,
  Int2,
  Int4,
  Log1,
  Log2,
  Log4,
  Real4,
  Real8,
  Complex8,
  Complex16,
  Char1,
  Char7,
  Char300,
};
constexpr uint8_t kReadKindCount = 13;

// The item list of a READ: a count byte (0 keeps the default list), then one
// byte per item choosing its kind.
std::vector<ReadKind> read_kinds(ByteReader& in, std::vector<ReadKind> default_list);

// One READ item call of the kind into a variable filled with a pattern first,
// so a variable the call leaves alone shows as such; notes the status and
// the variable's bytes. Returns the status.
int32_t read_item(const LibraryCopy& copy, ReadKind kind, Transcript& transcript);

// A non-advancing formatted READ of the next characters of the current
// record, "(A)" into a variable of 40 with SIZE=: shows where the statement
// before left the record. Notes the statuses, the count and the characters.
void probe_position(const LibraryCopy& copy, int32_t unit, Transcript& transcript);

// ---- WRITE items ----------------------------------------------------------------

struct WriteItem {
  enum class Kind : uint8_t {
    Int1,
    Int2,
    Int4,
    Log1,
    Log2,
    Log4,
    Real4,
    Real8,
    Complex8,
    Complex16,
    Char,
    CharFixed,
    // Not an item: ends the statement; the next one is non-advancing when
    // the byte after the kind is odd.
    StatementBreak,
  };
  Kind kind = Kind::Int4;
  int32_t integer = 0;
  float r4[2] = {};
  double r8[2] = {};
  std::string text;
};
constexpr uint8_t kWriteKindCount = 13;

// WRITE statements from the fuzzer's bytes: per item a kind byte and its
// value bytes (reals as raw bits; a character item a length byte and its
// characters), up to `max_items` items. Non-finite reals are replaced unless
// `any_real` (a program running with the traps unmasked never makes one).
struct WriteStatement {
  bool non_advancing = false;
  std::vector<WriteItem> items;
};
std::vector<WriteStatement> write_statements(ByteReader& in, bool first_non_advancing, bool any_real, size_t max_items);

// One WRITE item call; returns its status.
int32_t write_item(const LibraryCopy& copy, const WriteItem& item);

// ---- Runs ---------------------------------------------------------------------

// READ statements of a file, all alike, until one says end of file.
struct ReadInput {
  bool formatted = false;
  std::string format;
  const char* advance = nullptr;  // "NO" in some spelling, or null
  bool size_variable = false;     // only with a non-advancing READ
  const char* blank = "NULL";
  const char* pad = "YES";
  const char* delim = nullptr;
  bool probe_each = false;  // probe the position after every statement
  std::vector<ReadKind> items;
  std::string file;
};

// The copy reads the input: OPEN of the file in its scratch directory with
// the stream buffer size of the build, the statements, a position probe
// after the last (or after each), CLOSE.
Transcript run_reads(const LibraryCopy& copy, const ReadInput& input);

// WRITE statements to a file, then the file's contents.
struct WriteInput {
  bool formatted = false;
  std::string format;
  const char* delim = nullptr;
  int32_t recl = 0;  // none when 0
  bool any_real = false;
  std::vector<WriteStatement> statements;
};

// The copy writes the input: OPEN of a new file in its scratch directory
// with the stream buffer size of the build, the statements, CLOSE, and the
// file's bytes read back.
Transcript run_writes(const LibraryCopy& copy, const WriteInput& input);

}  // namespace fuzz
