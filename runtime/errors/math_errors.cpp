// The math-error decision and report: which math-library errors are
// tolerated inside a complex intrinsic, and the text of every "M" report.
#include "errors/math_errors.h"

#include <cstring>

#include "errors/raise.h"

namespace rt {

constinit MathErrorState g_math_errors;

namespace {

struct MathWord {
  int32_t type;
  int32_t code;
  const char* word;
};

// Library error types 1..6 and the trap subcodes, with their report codes.
constexpr MathWord kMathWords[] = {
    {1, 6201, "DOMAIN"},
    {2, 6202, "SING"},
    {3, 6203, "OVERFLOW"},
    {4, 6204, "UNDERFLOW"},
    {5, 6205, "TLOSS"},
    {6, 6206, "PLOSS"},
    {kTrapInvalid, 6101, "invalid"},
    {kTrapDenormal, 6102, "denormal"},
    {kTrapDivideByZero, 6103, "divide by zero"},
    {kTrapOverflow, 6104, "overflow"},
    {kTrapUnderflow, 6105, "underflow"},
    {kTrapInexact, 6106, "inexact"},
    {kTrapSquareRoot, 6108, "square root"},
    {kTrapStackOverflow, 6110, "stack overflow"},
    {kTrapStackUnderflow, 6111, "stack underflow"},
};

struct ContextName {
  int32_t context;
  const char* name;
};

constexpr ContextName kContextNames[] = {
    {2, "nint"},  {3, "sign"},  {4, "dim"},   {6, "cotan"},  {10, "cabs"}, {12, "ccos"},
    {13, "csin"}, {14, "cexp"}, {15, "clog"}, {16, "csqrt"}, {17, "cpow"},
};

// Library functions shown under another name in reports.
struct LibraryAlias {
  const char* library;
  const char* shown;
};
constexpr LibraryAlias kLibraryAliases[] = {{"pow", "**"}, {"fmod", "mod"}};

const MathWord* find_word(int32_t type) {
  for (const MathWord& w : kMathWords) {
    if (w.type == type) return &w;
  }
  return nullptr;
}

void record_name(const char* name) {
  size_t length = std::strlen(name);
  if (length > static_cast<size_t>(kMathNameCapacity)) length = kMathNameCapacity;
  std::memcpy(g_math_errors.math_error_name, name, length);
  g_math_errors.math_error_name_length = static_cast<int32_t>(length);
}

const char* report_name_of_library_function(const char* name) {
  for (const LibraryAlias& a : kLibraryAliases) {
    if (std::strcmp(name, a.library) == 0) return a.shown;
  }
  return name;
}

// Appends text to a bounded message buffer.
struct MessageText {
  char text[64];
  size_t length = 0;
  void add(const char* s, size_t n) {
    if (n > sizeof(text) - 1 - length) n = sizeof(text) - 1 - length;
    std::memcpy(text + length, s, n);
    length += n;
    text[length] = '\0';
  }
  void add(const char* s) { add(s, std::strlen(s)); }
};

}  // namespace

const char* math_error_word(int32_t type) {
  const MathWord* w = find_word(type);
  return w != nullptr ? w->word : nullptr;
}

int32_t math_error_code(int32_t type) {
  const MathWord* w = find_word(type);
  return w != nullptr ? w->code : 0;
}

const char* math_context_name(int32_t context) {
  for (const ContextName& c : kContextNames) {
    if (c.context == context) return c.name;
  }
  return nullptr;
}

void begin_math_intrinsic(MathName name) {
  g_math_errors.math_context = static_cast<int32_t>(name);
  g_math_errors.math_error_type = kMathIntrinsicStarted;
}

void reset_math_error_state() { g_math_errors = MathErrorState{}; }

int math_library_error(MathLibraryError& error) {
  int32_t type = static_cast<int32_t>(error.type);
  // Loss of range at the small end and partial loss of precision are never
  // worth stopping a program for: the library's result stands.
  if (error.type == MathErrorType::Underflow || error.type == MathErrorType::Ploss) return 1;

  if (g_math_errors.math_error_type == kMathFirstErrorTolerated) {
    // A second error inside the same intrinsic: report it under the
    // intrinsic's name recorded with the first.
    g_math_errors.math_error_type = type;
    report_math_error();
    return 0;  // reached only while terminating
  }
  if (g_math_errors.math_error_type == kMathIntrinsicStarted) {
    g_math_errors.math_error_type = kMathFirstErrorTolerated;
  } else {
    g_math_errors.math_error_type = type;
  }
  g_math_errors.proposed_result = error.result;

  if (const char* intrinsic = math_context_name(g_math_errors.math_context)) {
    record_name(intrinsic);
    return 0;
  }
  // No intrinsic under way: report under the library function's own name.
  g_math_errors.math_error_type = type;
  record_name(report_name_of_library_function(error.name));
  report_math_error();
  return 0;
}

void report_math_error() {
  int32_t type = g_math_errors.math_error_type;
  MessageText message;
  if (type > 9) {
    message.add("floating-point error: ");
  } else if (g_math_errors.math_context == static_cast<int32_t>(MathName::Cotan)) {
    message.add("COTAN: ");
  } else {
    message.add(g_math_errors.math_error_name, static_cast<size_t>(g_math_errors.math_error_name_length));
    message.add(": ");
  }
  const MathWord* w = find_word(type);
  message.add(w != nullptr ? w->word : "");
  if (type >= 1 && type <= 6) message.add(" error");
  print_runtime_error(w != nullptr ? w->code : 0, message.text, StatementKind::Math);
}

void report_floating_point_trap(int32_t subcode) {
  g_math_errors.math_error_type = subcode;
  report_math_error();
}

}  // namespace rt
