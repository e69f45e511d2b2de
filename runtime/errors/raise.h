// The one raise operation and the report writer.
//
// Every failure the library detects goes through raise_runtime_error. When
// the statement under way asked to handle the condition, the statement is
// abandoned and its running entry call returns the status; otherwise a report
// goes to standard error and the process ends with status 1 through exit(),
// so the termination routine still closes the units.
#pragma once
#include <cstdint>
#include <initializer_list>

namespace rt {

// The kind of statement or service under way; it names the statement in a
// report.
enum class StatementKind : int32_t {
  Unnamed = 0,
  Close = 1,
  Write = 2,
  Endfile = 3,
  Inquire = 4,
  Locking = 5,
  Open = 6,
  Read = 7,
  Rewind = 8,
  Backspace = 9,
  Eof = 10,
  CompiledCheck = 11,
  Allocate = 12,
  Deallocate = 13,
  BeginThread = 14,
  Math = 15,
  None = 16,
  Windowed = 17,
};

// Special statuses; real codes are 6096..6999.
constexpr int32_t kStatusEndOfFile = -1;
constexpr int32_t kStatusEndOfRecord = -2;
constexpr int32_t kStatusNamelistAbandon = -3;

// One argument for a %d, %s or %c placeholder of a catalogue template.
struct MessageArg {
  enum class Kind : uint8_t { Int, Str, Chr } kind;
  int32_t number = 0;
  const char* text = nullptr;
  constexpr MessageArg(int32_t n) : kind(Kind::Int), number(n) {}
  constexpr MessageArg(const char* s) : kind(Kind::Str), text(s) {}
  constexpr MessageArg(char c) : kind(Kind::Chr), number(static_cast<unsigned char>(c)) {}
};

// Thrown by the raise to abandon a statement; caught only by the entry-call
// guards. Deliberately not derived from std::exception.
struct StatementAbandoned {
  int32_t status;
};

// Number of statement recovery points active; a handled condition can only
// be returned as a status while one is.
extern constinit int32_t g_recovery_depth;

// Marks a recovery point for the lifetime of the object: while one exists a
// handled condition is thrown as StatementAbandoned to be caught there.
// Every statement call sets one, so it is inline.
class RecoveryPoint {
 public:
  RecoveryPoint() { ++g_recovery_depth; }
  ~RecoveryPoint() { --g_recovery_depth; }
  RecoveryPoint(const RecoveryPoint&) = delete;
  RecoveryPoint& operator=(const RecoveryPoint&) = delete;
};

// code: a catalogue code, or kStatusEndOfRecord / kStatusNamelistAbandon.
[[noreturn]] void raise_runtime_error(int32_t code, StatementKind kind, std::initializer_list<MessageArg> args = {});

struct UnitEntry;

// Raise for a statement call that is refused before it touches a unit (a
// call out of order, a bad argument, a statement that would disturb one
// already under way): the report names `unit` (none when null), and no
// unit's record or status changes, since the unit may belong to another
// statement that is still under way.
[[noreturn]] void raise_refused_call(int32_t code, StatementKind kind, const UnitEntry* unit);

// The kind of the statement under way (set by the statement machinery).
StatementKind current_statement_kind();

// Raise with the kind of the statement under way: what the engines and
// conversions use.
[[noreturn]] void raise_statement_error(int32_t code, std::initializer_list<MessageArg> args = {});

// A compiled-in check (kind 11): reports and normally ends the process; it
// returns only where the report does not end it (while terminating).
void report_check_failure(int32_t code, std::initializer_list<MessageArg> args = {});

// Writes one report to descriptor 2 and ends the process with status 1,
// except while terminating, when it returns.
void print_runtime_error(int32_t code, const char* message, StatementKind kind);

}  // namespace rt
