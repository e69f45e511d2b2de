// Floating-point traps and math-library errors: the state that decides
// whether a numeric failure ends the program, and the report it then gets.
//
// A trap (invalid operation, division by zero, overflow) in the program's own
// arithmetic ends the program with an "M" report. Inside a complex intrinsic
// the intrinsic's name code is set as the math context; from then on traps
// are ignored, and the first math-library error is tolerated while a second
// one is reported under the intrinsic's name.
#pragma once
#include <cstdint>

namespace rt {

// Name codes of the intrinsics that set a math context (0: none).
enum class MathName : int32_t {
  None = 0,
  Nint = 2,
  Sign = 3,
  Dim = 4,
  Cotan = 6,
  Cabs = 10,
  Ccos = 12,
  Csin = 13,
  Cexp = 14,
  Clog = 15,
  Csqrt = 16,
  Cpow = 17,
};

// Math-library error types; the report code is 6200 + type.
enum class MathErrorType : int32_t {
  Domain = 1,
  Sing = 2,
  Overflow = 3,
  Underflow = 4,
  Tloss = 5,
  Ploss = 6,
};

// Values of math_error_type besides the library types and trap subcodes.
constexpr int32_t kMathIntrinsicStarted = -111;
constexpr int32_t kMathFirstErrorTolerated = -112;

// Floating-point trap subcodes; the report code is 5972 + subcode.
constexpr int32_t kTrapInvalid = 129;
constexpr int32_t kTrapDenormal = 130;
constexpr int32_t kTrapDivideByZero = 131;
constexpr int32_t kTrapOverflow = 132;
constexpr int32_t kTrapUnderflow = 133;
constexpr int32_t kTrapInexact = 134;
constexpr int32_t kTrapSquareRoot = 136;
constexpr int32_t kTrapStackOverflow = 138;
constexpr int32_t kTrapStackUnderflow = 139;

constexpr int32_t kMathNameCapacity = 8;

struct MathErrorState {
  int32_t math_context = 0;     // a MathName code; set by intrinsics, never cleared
  int32_t math_error_type = 0;  // see the constants above
  char math_error_name[kMathNameCapacity] = {};
  int32_t math_error_name_length = 0;
  double proposed_result = 0.0;
};

// Read by the trap handler, which runs synchronously on the faulting thread.
extern constinit MathErrorState g_math_errors;

// What a real math function reports about one failure.
struct MathLibraryError {
  MathErrorType type;
  const char* name;  // the library function's own name: "log", "pow", ...
  double arg1;
  double arg2;
  double result;  // the proposed result; may be replaced when settled
};

// Unmasks invalid operation, division by zero and overflow (the others stay
// masked), clears pending flags and installs the floating-point trap handler.
// Called at start-up; calling it again restores that environment.
void install_math_error_handling();
// Clears every pending exception flag of the x87 and SSE units.
void clear_floating_point_flags();

// The calling thread's traps. Unmasking sets the masks that start-up sets;
// restoring puts back the control registers (masks, rounding, precision)
// as they were before start-up, pending flags untouched. The handler stays
// installed for the whole process either way.
void unmask_floating_point_traps();
void restore_floating_point_controls_before_startup();
// True when the calling thread's invalid-operation, division-by-zero and
// overflow exceptions are all unmasked.
bool floating_point_traps_unmasked();

// Entry of a complex intrinsic: records its name code as the math context and
// marks the intrinsic as just started.
void begin_math_intrinsic(MathName name);

// Decides about one math-library error. Returns nonzero when the error is
// settled (the caller returns error.result), zero when it is tolerated (the
// caller returns its default result). An error that is neither ends the
// program with a report.
int math_library_error(MathLibraryError& error);

// Builds the message from math_error_type and the recorded name and reports
// it with statement kind Math. Ends the process except while terminating.
void report_math_error();

// A floating-point trap with no math context: records the subcode and reports.
void report_floating_point_trap(int32_t subcode);

// Clears the math context and error state (a process that has not yet run a
// complex intrinsic). For test fixtures.
void reset_math_error_state();

// Report text of a trap subcode or library error type ("divide by zero",
// "DOMAIN"); nullptr when unknown. Exposed for the table test.
const char* math_error_word(int32_t type);
// The report code of a trap subcode or library error type; 0 when unknown.
int32_t math_error_code(int32_t type);
// The intrinsic name of a context code; nullptr when the code names none.
const char* math_context_name(int32_t context);

}  // namespace rt
