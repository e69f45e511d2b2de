// The report writer: one numbered report on standard error, then the end of
// the process through exit(), so the termination routine still runs.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/statement_lock.h"
#include "errors/error_state.h"
#include "units/platform.h"

namespace rt {

namespace {

ReportExitHook g_exit_hook = nullptr;

// Text written after the code, indexed by StatementKind.
constexpr const char* kKindTexts[] = {
    ": (",          ": CLOSE(",       ": WRITE(",         ": ENDFILE(",         ": INQUIRE(",
    ": LOCKING(",   ": OPEN(",        ": READ(",          ": REWIND(",          ": BACKSPACE(",
    ": EOF(",       ": $DEBUG\r\n- ", ": ALLOCATE\r\n- ", ": DEALLOCATE\r\n- ", ": BEGINTHREAD\r\n- ",
    ": MATH\r\n- ", "\r\n- ",         ": KALVO\r\n- ",
};
static_assert(sizeof(kKindTexts) / sizeof(kKindTexts[0]) == 18);

// A small bounded text builder for the report; what does not fit is cut.
class ReportText {
 public:
  void add(const char* text) { add(text, static_cast<int32_t>(std::strlen(text))); }
  void add(const char* text, int32_t count) {
    int32_t room = kCapacity - length_;
    if (count > room) count = room;
    std::memcpy(buffer_ + length_, text, static_cast<size_t>(count));
    length_ += count;
  }
  void add_number(int32_t value) {
    char digits[12];
    int32_t n = 0;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) add("-", 1);
    while (n > 0) add(&digits[--n], 1);
  }
  void flush() {
    write_report_bytes(buffer_, length_);
    length_ = 0;
  }

 private:
  static constexpr int32_t kCapacity = 4096;
  char buffer_[kCapacity];
  int32_t length_ = 0;
};

bool is_io_kind(StatementKind kind) { return static_cast<int32_t>(kind) >= 0 && static_cast<int32_t>(kind) <= 10; }

// "_f@8" is shown as "f"; "_main" as the main program.
void add_routine_name(ReportText& out, const char* name) {
  if (name == nullptr || name[0] == '\0') return;
  const char* start = name + 1;
  const char* at = std::strchr(start, '@');
  out.add(start, static_cast<int32_t>(at != nullptr ? at - start : std::strlen(start)));
}

}  // namespace

void set_report_exit_hook(ReportExitHook hook) { g_exit_hook = hook; }

void print_runtime_error(int32_t code, const char* message, StatementKind kind) {
  // The report ends the process: one thread ends it, and no statement of
  // another thread writes meanwhile.
  if (g_exit_hook == nullptr) begin_process_end();
  flush_console_output();  // everything the program wrote comes before the report
  ReportText out;
  out.add("\r\n");
  SourceFrame* frame = g_errors.frames;
  if (frame != nullptr) {
    out.add(frame->file_name != nullptr ? frame->file_name : "");
    out.add("(");
    out.add_number(frame->line);
    out.add(") : ");
  }
  out.add("run-time error ");
  out.add(kind == StatementKind::Math ? "M" : "F");
  out.add_number(code);
  int32_t kind_index = static_cast<int32_t>(kind);
  if (kind_index >= 0 && kind_index < 18) out.add(kKindTexts[kind_index]);
  bool has_message = message != nullptr && message[0] != '\0';
  if (is_io_kind(kind)) {
    out.add(g_errors.unit_name_buffer, static_cast<int32_t>(strnlen(g_errors.unit_name_buffer, kUnitNameSize)));
    out.add(has_message ? ")\r\n- " : ")\r\n");
  }
  if (has_message) out.add(message);
  out.add("\r\n");
  if (frame != nullptr) {
    out.add("\r\nExecution traceback:\r\n");
    for (; frame != nullptr; frame = frame->next) {
      if (frame->routine_name != nullptr && std::strcmp(frame->routine_name, "_main") == 0) {
        out.add("\t\tfrom main program");
      } else {
        out.add("\t\tfrom ");
        add_routine_name(out, frame->routine_name);
      }
      out.add(" in ");
      out.add(frame->file_name != nullptr ? frame->file_name : "");
      out.add("(");
      out.add_number(frame->line);
      out.add(")\r\n");
    }
    g_errors.frames = nullptr;  // the traceback consumes the frame stack
  }
  out.flush();
  if (g_errors.terminating) {
    g_errors.reported_while_terminating = true;
    return;
  }
  if (g_exit_hook != nullptr) g_exit_hook(code);
  std::exit(1);
}

}  // namespace rt
