#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <fenv.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/statement.h"
#include "errors/error_state.h"
#include "errors/raise.h"
#include "output/edit_descriptor.h"
#include "output/format_bytes.h"
#include "output/format_program.h"
#include "units/file_table.h"
#include "units/platform.h"
#include "units/unit_table.h"

namespace fuzz {
namespace {

std::string g_scratch;

[[noreturn]] void escape_report(int32_t code) { throw ReportEscape{code}; }

void write_stderr(const char* text) { (void)!::write(2, text, std::strlen(text)); }

// The library's own trap handler turns a trap into a math report that ends
// the program; inside an I/O routine that is a fault, so it becomes a crash
// the fuzzer records, with the stack of the faulting instruction.
void trap_handler(int, siginfo_t*, void*) {
  write_stderr("\n*** floating-point trap inside a library call ***\n");
  std::abort();
}

void remove_scratch_directory() {
  if (g_scratch.empty()) return;
  empty_scratch_directory();
  ::rmdir(g_scratch.c_str());
}

void redirect(int descriptor, int flags) {
  int fd = ::open("/dev/null", flags);
  if (fd < 0) return;
  if (fd != descriptor) {
    ::dup2(fd, descriptor);
    ::close(fd);
  }
}

// Two console entries, standard input and standard output, whatever the
// streams were at start-up, each at the start of an empty record.
void configure_console() {
  rt::UnitSlot& input = rt::g_unit_slots[rt::kConsoleInputSlot];
  rt::UnitSlot& output = rt::g_unit_slots[rt::kConsoleOutputSlot];
  if (output.entry == nullptr) {
    output.entry = rt::create_unit_entry("CON", rt::ConnectionKind::Terminal, rt::kConsoleBufferSize);
    output.unit_number = 0;
  }
  output.entry->buffer.handle = 1;
  input.entry->buffer.handle = 0;
}

void reset_console() {
  for (int32_t slot : {rt::kConsoleInputSlot, rt::kConsoleOutputSlot}) {
    rt::UnitEntry* unit = rt::g_unit_slots[slot].entry;
    if (unit == nullptr) continue;
    unit->flags = 0;
    unit->line_ended = false;
    unit->buffer.position = 0;
    unit->buffer.last_index = -1;
    unit->buffer.file_offset = 0;
  }
}

}  // namespace

void initialize(const char* target_name) {
  rt::set_report_exit_hook(escape_report);

  // The library unmasked the traps at start-up; the fuzzer's own arithmetic
  // must not run under them.
  fedisableexcept(FE_ALL_EXCEPT);
  feclearexcept(FE_ALL_EXCEPT);
  struct sigaction action = {};
  action.sa_sigaction = trap_handler;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGFPE, &action, nullptr);

  // A prompt for a file name meets the end of input at once; console output
  // goes nowhere.
  redirect(0, O_RDONLY);
  redirect(1, O_WRONLY);
  static char program[] = "fuzz";
  static char* arguments[] = {program, nullptr};
  rt::set_command_line(1, arguments);
  configure_console();
  reset_console();

  // A memory file system when there is one: every input writes and removes
  // files, and a disk file system would flush them.
  const char* tmp = std::getenv("TMPDIR");
  std::string parent = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
  if (::access("/dev/shm", W_OK | X_OK) == 0) parent = "/dev/shm";
  std::string pattern = parent + "/fuzz-" + target_name + ".XXXXXX";
  std::string buffer = pattern;
  if (::mkdtemp(buffer.data()) == nullptr) fail("cannot create the scratch directory");
  g_scratch = buffer;
  std::atexit(remove_scratch_directory);
}

const std::string& scratch_directory() { return g_scratch; }

void empty_scratch_directory() {
  DIR* dir = ::opendir(g_scratch.c_str());
  if (dir == nullptr) return;
  int dir_fd = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    ::unlinkat(dir_fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

InScratch::InScratch() : saved_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (saved_ < 0 || ::chdir(g_scratch.c_str()) != 0) fail("cannot enter the scratch directory");
}

InScratch::~InScratch() {
  if (::fchdir(saved_) != 0) fail("cannot leave the scratch directory");
  ::close(saved_);
}

void write_scratch_file(const char* name, const uint8_t* data, size_t size) {
  std::string path = g_scratch + "/" + name;
  // A new file rather than a truncated one: truncating a file with data in
  // it makes some file systems write it out at close.
  ::unlink(path.c_str());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot write a scratch file");
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) fail("cannot write a scratch file");
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void reset_library_state() {
  // A non-zero status makes the end calls only tidy up: they run nothing.
  // A statement left in its begin or end call by an escaped report is ended
  // by the end call of either direction.
  while (rt::g_statement.depth > 0) {
    rt::g_statement.status = 1;
    if (rt::g_statement.phase == rt::Phase::Read) {
      io_end_read();
    } else {
      io_end_write();
    }
  }
  rt::g_statement.status = 0;
  rt::clear_statement_flags();
  rt::g_errors.raise_depth = 0;
  rt::g_errors.frames = nullptr;
  rt::g_errors.statement_kind = rt::StatementKind::None;
  reset_console();
  if (rt::g_recovery_depth != 0) fail("a recovery point outlived its statement");
}

void close_unit_number(int32_t unit, int32_t disposition) {
  // Looked up among the user slots only: routing the number would reach the
  // console entries for 0, 5 and 6, which are never closed.
  rt::UnitEntry* entry = nullptr;
  for (int32_t slot = 1; slot < rt::kUserSlotLimit; ++slot) {
    if (rt::g_unit_slots[slot].entry != nullptr && rt::g_unit_slots[slot].unit_number == unit) {
      entry = rt::g_unit_slots[slot].entry;
    }
  }
  if (entry == nullptr) return;
  rt::clear_statement_flags();
  rt::g_errors.statement_kind = rt::StatementKind::Close;
  rt::g_errors.error_handling_requested = true;
  {
    rt::RecoveryPoint recovery;
    try {
      rt::set_current_unit(entry);
      rt::close_unit(unit, static_cast<rt::Disposition>(disposition), false);
    } catch (const rt::StatementAbandoned&) {
    } catch (const ReportEscape&) {
    }
  }
  reset_library_state();
}

void close_all_units() {
  for (int32_t slot = 1; slot < rt::kUserSlotLimit; ++slot) {
    if (rt::g_unit_slots[slot].entry != nullptr) close_unit_number(rt::g_unit_slots[slot].unit_number, 0);
  }
  for (int32_t slot = 1; slot < rt::kUserSlotLimit; ++slot) {
    if (rt::g_unit_slots[slot].entry != nullptr) fail("a closed unit kept its slot");
  }
}

TrapWindow::TrapWindow(bool enabled) : enabled_(enabled) {
  if (!enabled_) return;
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
}

TrapWindow::~TrapWindow() {
  if (!enabled_) return;
  fedisableexcept(FE_ALL_EXCEPT);
  feclearexcept(FE_ALL_EXCEPT);
}

QuietReports::QuietReports() : saved_(::dup(2)) { redirect(2, O_WRONLY); }

QuietReports::~QuietReports() {
  if (saved_ < 0) return;
  ::dup2(saved_, 2);
  ::close(saved_);
}

void ByteReader::bytes(void* out, size_t count) {
  auto* p = static_cast<uint8_t*>(out);
  for (size_t i = 0; i < count; ++i) p[i] = u8();
}

std::string ByteReader::until(uint8_t separator) {
  std::string text;
  while (pos_ < size_) {
    uint8_t c = data_[pos_++];
    if (c == separator) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

std::string ByteReader::rest() {
  std::string text;
  if (pos_ < size_) text.assign(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
  pos_ = size_;
  return text;
}

bool format_repeats_bounded(const std::string& format, int64_t limit) {
  const rt::FormatProgram program = rt::compile_format(format.data(), static_cast<int32_t>(format.size()));
  rt::ProgramReader in(program.data(), program.size(), 0);
  // The product of the counts of the open groups, innermost last.
  int64_t products[64] = {1};
  int depth = 0;
  while (!in.at_end()) {
    const uint8_t op = in.byte();
    const uint8_t opcode = op & rt::kOpcodeMask;
    if (opcode == rt::kFormExtended) in.byte();
    const bool has_count = (op & rt::kOpcodeHasCount) != 0;
    const int64_t written = has_count ? in.operand() : 1;
    // A literal's count is its length, 0 included; as a repeat count 0 acts once.
    const int64_t count = written < 1 ? 1 : written;
    for (int i = 0; i < (op >> rt::kOperandCountShift); ++i) in.operand();
    const int64_t work = products[depth] * count;
    switch (opcode) {
      case rt::kFormLiteral:
        in.skip(static_cast<int32_t>(written > 0 ? written : 0));
        break;
      case rt::kFormGroup:
        if (work > limit || depth + 1 >= 64) return false;
        products[++depth] = work;
        break;
      case rt::kFormGroupEnd:
        if (depth > 0) --depth;
        break;
      case rt::kFormSlash:
        if (work > limit) return false;
        break;
      case rt::kFormEnd:
        if (in.u16() == rt::kDistanceEscape) in.u32();
        break;
      case rt::kFormError:
        in.u16();
        break;
      default:
        break;
    }
  }
  return true;
}

void fail(const char* what) {
  write_stderr("\n*** fuzz harness: ");
  write_stderr(what);
  write_stderr(" ***\n");
  std::abort();
}

}  // namespace fuzz
