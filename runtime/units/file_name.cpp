#include "units/file_name.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

#include "units/platform.h"
#include "units/unit_table.h"

namespace rt {

namespace {

constexpr int32_t kCopiedNameLimit = kUnitNameSize - 1;  // names from FILE= and arguments
constexpr char kPromptText[] = "File name missing or blank - please enter file name\r\nUNIT ";

// The next command-line argument to use as a file name; it only moves forward.
int g_next_argument = 1;

char* name_buffer() { return g_errors.unit_name_buffer; }

void trim_name_buffer() {
  char* name = name_buffer();
  int32_t length = name_buffer_length();
  int32_t first = 0;
  while (first < length && name[first] == ' ') ++first;
  int32_t last = length;
  while (last > first && name[last - 1] == ' ') --last;
  int32_t kept = last - first;
  if (first > 0) std::memmove(name, name + first, static_cast<size_t>(kept));
  if (kept < kUnitNameSize) name[kept] = '\0';
}

// Standard input as the prompt reads it. With two console entries the input
// entry's buffer may already hold lines read ahead by an earlier READ: they
// are taken first, and when standard input is redirected the buffer is
// refilled a block at a time, exactly as a READ would, so nothing read is
// lost to later statements. A terminal (and the shared console entry, whose
// buffer also serves output) is read one byte at a time, so nothing after
// the answer's line is consumed.
class AnswerReader {
 public:
  AnswerReader() : buffered_(console_is_shared() ? nullptr : console_input_unit()) {}

  // The next byte, or -1 at end of input.
  int next() {
    if (buffered_ != nullptr && buffered_->buffer.data != nullptr) {
      RecordBuffer& b = buffered_->buffer;
      if (b.position > b.last_index && !is_terminal(0)) {
        int32_t n = read_bytes(0, b.data, b.capacity);
        b.position = 0;
        b.last_index = n > 0 ? n - 1 : -1;
        if (n <= 0) return -1;
        b.file_offset += n;
      }
      if (b.position <= b.last_index) return static_cast<unsigned char>(b.data[b.position++]);
    }
    char c;
    return read_bytes(0, &c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
  }

 private:
  UnitEntry* buffered_;
};

// Reads one line into the name buffer, keeping at most 260 characters and
// dropping the line end. False at end of input before any character.
bool read_answer_line() {
  AnswerReader reader;
  char* name = name_buffer();
  int32_t kept = 0;
  bool any = false;
  for (;;) {
    int c = reader.next();
    if (c < 0) break;
    any = true;
    if (c == '\n') break;
    if (kept < kUnitNameSize) name[kept++] = static_cast<char>(c);
  }
  if (kept > 0 && name[kept - 1] == '\r') --kept;
  if (kept < kUnitNameSize) name[kept] = '\0';
  return any;
}

void write_prompt(int32_t unit) {
  UnitEntry* output = g_unit_slots[kConsoleOutputSlot].entry;
  if (output == nullptr) output = g_unit_slots[kConsoleInputSlot].entry;
  if (output != nullptr && (output->flags & kLineOpen) != 0) {
    write_bytes(1, "\r\n", 2);
    output->flags &= ~kLineOpen;
  }
  char text[sizeof kPromptText + 16];
  int32_t length = static_cast<int32_t>(sizeof kPromptText - 1);
  std::memcpy(text, kPromptText, static_cast<size_t>(length));
  auto converted = std::to_chars(text + length, text + sizeof text, unit);
  length = static_cast<int32_t>(converted.ptr - text);
  text[length++] = '?';
  text[length++] = ' ';
  write_bytes(1, text, length);
}

}  // namespace

int32_t name_buffer_length() { return static_cast<int32_t>(strnlen(name_buffer(), kUnitNameSize)); }

void copy_name_buffer(FileNameText& out) {
  int32_t length = name_buffer_length();
  std::memcpy(out.text, name_buffer(), static_cast<size_t>(length));
  out.text[length] = '\0';
}

void set_name_buffer(const char* text, int32_t length) {
  if (length > kCopiedNameLimit) length = kCopiedNameLimit;
  if (length < 0) length = 0;
  std::memcpy(name_buffer(), text, static_cast<size_t>(length));
  name_buffer()[length] = '\0';
  trim_name_buffer();
}

void obtain_file_name(int32_t unit) {
  name_buffer()[0] = '\0';
  if (g_next_argument < command_line_count()) {
    const char* argument = command_line_argument(g_next_argument++);
    if (argument != nullptr) set_name_buffer(argument, static_cast<int32_t>(strnlen(argument, kUnitNameSize)));
  }
  while (name_buffer_length() == 0) {
    write_prompt(unit);
    if (!read_answer_line()) {
      name_buffer()[0] = '\0';
      g_errors.end_of_file_pending = true;
      raise_statement_error(6501);
    }
    trim_name_buffer();
  }
}

void make_scratch_name() {
  int32_t digits = static_cast<int32_t>(::getpid() % 100000);
  char* name = name_buffer();
  std::memcpy(name, "ZZa00000", 9);
  for (int32_t i = 7; i >= 3; --i, digits /= 10) name[i] = static_cast<char>('0' + digits % 10);
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    name[2] = letter;
    struct stat info;
    if (::lstat(name, &info) != 0 && errno == ENOENT) return;
  }
  raise_runtime_error(6701, StatementKind::None);
}

}  // namespace rt
