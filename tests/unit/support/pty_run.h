// Drives console input in a forked child, either typed on a pseudo-terminal
// (one shared console entry, as when a user sits at the program) or fed
// through pipes (two console entries, as when the streams are redirected),
// and runs scripts of list-directed READs whose stored bytes the test reads
// back from memory shared with the child.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/item.h"
#include "runtime.h"
#include "support/child_run.h"

namespace rt::testing {

// Runs body in a forked child whose standard input and output are the slave
// side of a pseudo-terminal in canonical mode, with echo, output
// post-processing, signal characters and CR translation off, so the master
// sees exactly the program's bytes and the program reads exactly the typed
// ones. `typed` is written into the master (each line ends with "\n"; "\x04"
// at the start of a line is end of file), followed by one end-of-file
// character. `out` holds the master's bytes, `err` standard error (a pipe).
// A child still running after a few seconds is killed (status 128 + 9).
ChildResult run_on_pty(const std::function<void()>& body, const std::string& typed);

enum class Console { Pipes, Terminal, File };

// Runs body with `typed` as its standard input: on a pseudo-terminal with the
// console shared, or through pipes (or, for File, from a regular file) with
// separate input and output entries.
ChildResult run_console(Console console, const std::function<void()>& body, const std::string& typed);

// One READ statement of a script: list-directed from the default unit.
struct ReadItem {
  ItemType type;
  int32_t length = 0;  // character length, for Char only
};
struct ReadStatement {
  std::vector<ReadItem> items;
  int32_t flags = 0;           // IO_READ_HANDLES_* of the begin call
  bool non_advancing = false;  // advance "NO"
  std::string format = {};     // empty: list-directed
};

struct ScriptResult {
  ChildResult child;
  // The stored values: a statement's items separated by a blank, statements
  // by " ; ". An element the READs left unchanged is "-"; Char values are
  // [text]; reals print with enough digits to give back the stored bits;
  // complex values are (re,im); logicals the stored integer. A statement
  // whose end call returned a non-zero status adds " =status".
  std::string values;
};

ScriptResult run_reads(Console console, const std::string& typed, const std::vector<ReadStatement>& reads);

// The report of an unhandled error of a READ on the console.
std::string console_read_report(int32_t code, const std::string& message);

// Shorthands for the items and statements of a script.
inline constexpr ReadItem I1{ItemType::Int1}, I2{ItemType::Int2}, I4{ItemType::Int4};
inline constexpr ReadItem L1{ItemType::Log1}, L2{ItemType::Log2}, L4{ItemType::Log4};
inline constexpr ReadItem R4{ItemType::Real4}, R8{ItemType::Real8};
inline constexpr ReadItem X8{ItemType::Complex8}, X16{ItemType::Complex16};
inline constexpr ReadItem C1{ItemType::Char, 1};
inline ReadItem chars(int32_t length) { return {ItemType::Char, length}; }

template <typename... Items>
ReadStatement read_of(Items... items) {
  return ReadStatement{{items...}};
}
template <typename... Items>
ReadStatement read_handling(int32_t flags, Items... items) {
  return ReadStatement{{items...}, flags};
}
template <typename... Items>
ReadStatement read_non_advancing(Items... items) {
  return ReadStatement{{items...}, 0, true};
}
template <typename... Items>
ReadStatement read_formatted(std::string format, Items... items) {
  return ReadStatement{{items...}, 0, false, std::move(format)};
}

// One row of a script table: what is typed, the READs, the values they
// store, and the report the program ends with (none when error is 0).
enum class Consoles { Both, PipesOnly, TerminalOnly };
struct ScriptCase {
  std::string name;
  std::string typed;
  std::vector<ReadStatement> reads;
  std::string values;
  int32_t error = 0;
  std::string message = {};
  Consoles consoles = Consoles::Both;
};

struct ScriptParam {
  ScriptCase script;
  Console console;
};

// Each case once per console it applies to.
std::vector<ScriptParam> on_consoles(const std::vector<ScriptCase>& cases);
std::string script_param_name(const ::testing::TestParamInfo<ScriptParam>& info);
// Shows a failing case by its name and typed text instead of its bytes.
void PrintTo(const ScriptParam& param, std::ostream* os);

// Runs the case and checks the values, the exit status, and the exact bytes
// of standard error; standard output must stay empty.
void expect_script(const ScriptParam& param);

}  // namespace rt::testing
