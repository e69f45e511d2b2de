// The statement calls in any order. Each input is a program of up to 200
// calls of the C interface: begin, item and end calls of READ and WRITE,
// OPEN and REWIND, one after the other as the input lists them, whether or
// not a program could make them in that order (an item call with no
// statement begun, io_end_read ending a WRITE, a READ begun between the
// items of another READ, WRITEs nested past the limit of saved statements).
// The first byte chooses the options; then each call is an operation byte
// and its arguments.
//
// Arguments are random but never point at memory the target does not own:
// every text and every variable is a heap block of its exact size, freed
// right after the call that receives it, so a read or a store beyond it, or
// after the call, is a sanitizer finding. A null address with a positive
// length is a legal input that the library must refuse cleanly. The SIZE=
// variable alone lives for the whole input, as the library fills it in
// during the later calls of its statement.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/interpreter.h"
#include "core/statement.h"
#include "harness.h"
#include "runtime.h"

namespace {

constexpr int kMaxCalls = 200;
// Items written by the repeating operation, over the whole input: enough to
// make the descriptor grow past its first 20000 bytes.
constexpr int kMaxRepeatedItems = 8192;
// A long text is longer than the format cache keeps.
constexpr size_t kLongText = 5000;
constexpr int64_t kRepeatLimit = 100000;

// Ordinary units, the console's numbers, the default-unit markers of both
// directions (each an illegal unit in the other) and illegal numbers.
constexpr int32_t kUnits[] = {1,      2,     7,      0,      5,      6,           -1,        32767,
                              -32767, 32768, -32768, -33000, -34000, -2147483647, 2147483647};

// Valid formats of every descriptor family, and broken ones.
constexpr const char* kFormats[] = {
    "(I5)",         "(A)",          "(A5,I3)",      "(F8.3)",  "(E12.4E2)",  "(G10.3)",
    "(L2)",         "(2(I3,1X),A)", "(' x=',F6.2)", "('ab')",  "(/)",        "(I3/)",
    "(T5,A,TL2,A)", "(3X,A,$)",     "()",           "(I)",     "(A,:,I3)",   "(BN,I5)",
    "(SP,F6.1)",    "(2P,E10.3)",   "(Z8)",         "(3(I1))", "(D12.4)",    "(4Habcd,I2)",
    "(A,\\)",       "(BZ,2I4.3)",   "(TR3,A1)",     "(",       ")",          "(I5",
    "(Q)",          "(I-3)",        "(F5.)",        "(3(A)",   "(12Hshort)", "('open)",
    "(0I3)",        "(2(3(I1/)))",  "(X,T0,A)",     "(E0.0)",  "I5",         "",
};

constexpr const char* kAdvance[] = {"YES", "NO", "no", "yes", "NO  ", " NO", "N", "YE", "NOPE", "MAYBE", ""};

constexpr const char* kFileNames[] = {"d.dat", "e.dat", "f.dat", "CON", "USER", ""};
constexpr const char* kStatus[] = {"OLD", "NEW", "SCRATCH", "UNKNOWN", "REPLACE", "old ", "ODL"};
constexpr const char* kAccess[] = {"SEQUENTIAL", "DIRECT", "APPEND", "sequential", "RANDOM"};
constexpr const char* kForm[] = {"FORMATTED", "UNFORMATTED", "BINARY", "FORM"};
constexpr const char* kBlank[] = {"NULL", "ZERO", "ONE"};
constexpr const char* kPosition[] = {"ASIS", "REWIND", "APPEND", "END"};
constexpr const char* kAction[] = {"READ", "WRITE", "READWRITE", "RW"};
constexpr const char* kDelim[] = {"APOSTROPHE", "QUOTE", "NONE", "BOTH"};
constexpr const char* kPad[] = {"YES", "NO", "MAYBE"};
constexpr const char* kCarriage[] = {"KORVEN", "LIST", "PRINTER"};
constexpr const char* kShare[] = {"COMPAT", "DENYNONE", "DENYRD", "DENYRW", "DENYWR", "ALL"};
constexpr const char* kTitle[] = {"Prozor", ""};

// RECL and BUFFERSIZE values; a raw one is cut below 64 KiB, as a larger
// buffer would only exhaust the fuzzer's memory.
constexpr int32_t kSizes[] = {1, 5, 10, 80, 132, 0, -1, 1024};

template <size_t N>
const char* pick(const char* const (&table)[N], uint8_t byte) {
  return table[byte % N];
}

// A text argument: address and length as the call receives them, in a heap
// block that holds exactly the bytes the library may read.
struct Text {
  std::unique_ptr<char[]> block;
  const char* data = nullptr;
  int32_t length = 0;
  // The bytes the library takes as the text: up to the length, or up to the
  // terminating zero byte for a negative length.
  std::string seen() const {
    if (data == nullptr) return {};
    if (length < 0) return std::string(data);
    return std::string(data, static_cast<size_t>(length));
  }
};

// A selector byte, then what it asks for. Its low two bits choose the
// source: absent (null, 0); a null address with a length; a dictionary
// entry; raw bytes (a length byte, then the bytes; for the length 255, a
// second length byte and a piece that is repeated, between "(" and "I1)",
// to a text of 5000 bytes). The next two bits
// choose how a present text's length is passed: exact, -1 (the text ends
// with a zero byte), a shorter prefix, or another negative length (the
// library treats every negative length as -1, so the block ends with a
// zero byte there too).
template <size_t N>
Text read_text(fuzz::ByteReader& in, const char* const (&dictionary)[N]) {
  Text t;
  const uint8_t selector = in.u8();
  std::string text;
  switch (selector & 3) {
    case 0:
      return t;
    case 1:
      t.length = (selector >> 2) == 63 ? -1 : (selector >> 2) + 1;
      return t;
    case 2:
      text = pick(dictionary, in.u8());
      break;
    default: {
      const size_t n = in.u8();
      if (n == 0xFF) {
        const size_t m = in.u8();
        std::string piece;
        for (size_t i = 0; i < m && !in.empty(); ++i) piece.push_back(static_cast<char>(in.u8()));
        text = "(";
        while (text.size() < kLongText) text += piece.empty() ? "I1," : piece;
        text += "I1)";
        break;
      }
      for (size_t i = 0; i < n && !in.empty(); ++i) text.push_back(static_cast<char>(in.u8()));
      break;
    }
  }
  const int mode = (selector >> 2) & 3;
  const bool terminated = mode == 1 || mode == 3;
  const size_t block_size = text.size() + (terminated ? 1 : 0);
  // new char[0] is still a distinct address of a zero-byte block.
  t.block.reset(new char[block_size]);
  if (!text.empty()) std::memcpy(t.block.get(), text.data(), text.size());
  if (terminated) t.block[text.size()] = '\0';
  t.data = t.block.get();
  switch (mode) {
    case 0:
      t.length = static_cast<int32_t>(text.size());
      break;
    case 1:
      t.length = -1;
      break;
    case 2:
      t.length = static_cast<int32_t>(in.u8() % (text.size() + 1));
      break;
    default:
      t.length = (selector & 0x40) != 0 ? INT32_MIN : -2;
      break;
  }
  return t;
}

int32_t unit_argument(fuzz::ByteReader& in) {
  const uint8_t byte = in.u8();
  if (byte == 0xFF) return in.i32();
  return kUnits[byte % (sizeof kUnits / sizeof kUnits[0])];
}

// Flags of the begin calls and REWIND: the meaningful bits, -1 (which also
// returns an illegal unit as a status), or any value.
int32_t flags_argument(fuzz::ByteReader& in) {
  const uint8_t byte = in.u8();
  if (byte < 8) return byte;
  if (byte < 0x80) return -1;
  if (byte < 0xF0) return byte & 7;
  return in.i32();
}

int32_t size_argument(fuzz::ByteReader& in) {
  const uint8_t byte = in.u8();
  if (byte != 0xFF) return kSizes[byte % (sizeof kSizes / sizeof kSizes[0])];
  const int32_t v = in.i32();
  return v > 65536 ? v % 65536 : v;
}

// A character item: a length (occasionally one past 16 bits, or negative),
// and either a heap block of exactly that many bytes or a null address.
struct CharArg {
  std::unique_ptr<char[]> block;
  char* data = nullptr;
  int32_t length = 0;
};

CharArg read_char_arg(fuzz::ByteReader& in, bool fill) {
  CharArg c;
  const uint8_t selector = in.u8();
  const uint8_t size = in.u8();
  c.length = size == 0xFF ? 40000 : size;
  if ((selector & 3) == 3) c.length = -c.length - 1;
  if ((selector & 0x1C) == 0x1C) return c;  // a null address, of any length
  const size_t block_size = c.length > 0 ? static_cast<size_t>(c.length) : 0;
  c.block.reset(new char[block_size]);
  c.data = c.block.get();
  if (fill) {
    in.bytes(c.data, block_size < 64 ? block_size : 64);
    for (size_t i = 64; i < block_size; ++i) c.data[i] = static_cast<char>('a' + i % 26);
  }
  return c;
}

// With the traps on, as a program runs, a WRITE never gets an infinity or a
// NaN: the arithmetic that would make one traps first. The test looks at the
// exponent bits only: the values are read while the traps are on, and a
// floating-point comparison of a signalling NaN would trap here.
float real4_value(fuzz::ByteReader& in, bool any) {
  uint32_t bits = in.u32();
  if (!any && (bits & 0x7F800000u) == 0x7F800000u) bits = 0x3FC00000u;  // 1.5
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double real8_value(fuzz::ByteReader& in, bool any) {
  uint64_t bits = in.u64();
  if (!any && (bits & 0x7FF0000000000000u) == 0x7FF0000000000000u) bits = 0xC004000000000000u;  // -2.5
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// A READ item's variable: a heap object of its type, or a null address.
template <typename T, typename Call>
void read_into(fuzz::ByteReader& in, Call call) {
  if (in.u8() % 8 == 7) {
    call(static_cast<T*>(nullptr));
    return;
  }
  std::unique_ptr<T> variable(new T{});
  call(variable.get());
}

enum Op : uint8_t {
  kBeginRead,
  kBeginWrite,
  kNestWrites,
  kWriteInt1,
  kWriteInt2,
  kWriteInt4,
  kWriteLog1,
  kWriteLog2,
  kWriteLog4,
  kWriteReal4,
  kWriteReal8,
  kWriteComplex8,
  kWriteComplex16,
  kWriteChar,
  kWriteCharFixed,
  kReadInt1,
  kReadInt2,
  kReadInt4,
  kReadLog1,
  kReadLog2,
  kReadLog4,
  kReadReal4,
  kReadReal8,
  kReadComplex8,
  kReadComplex16,
  kReadChar,
  kEndRead,
  kEndWrite,
  kOpen,
  kRewind,
  kDataFile,
  kRepeatItems,
  kOpCount
};

class Program {
 public:
  Program(fuzz::ByteReader& in, bool any_real) : in_(in), any_real_(any_real) {}

  void run() {
    while (!in_.empty() && calls_ < kMaxCalls) step(static_cast<Op>(in_.u8() % kOpCount));
  }

  // The SIZE= variable, released only after the input's statements end.
  std::unique_ptr<int32_t> size_variable{new int32_t{0}};

 private:
  // One library call. A report that would have ended the program comes back
  // as ReportEscape; the statement state is then reset and the program goes
  // on with its next call.
  template <typename Call>
  void call(Call body) {
    ++calls_;
    try {
      body();
    } catch (const fuzz::ReportEscape&) {
      fuzz::reset_library_state();
    }
  }

  void begin_read() {
    const int32_t unit = unit_argument(in_);
    const Text format = read_text(in_, kFormats);
    const Text advance = read_text(in_, kAdvance);
    int32_t* const size = in_.u8() % 2 != 0 ? size_variable.get() : nullptr;
    const int32_t flags = flags_argument(in_);
    if (!fuzz::format_repeats_bounded(format.seen(), kRepeatLimit)) return;
    call([&] { io_begin_read(unit, format.data, format.length, advance.data, advance.length, size, flags); });
  }

  void begin_write() {
    const int32_t unit = unit_argument(in_);
    const Text format = read_text(in_, kFormats);
    const Text advance = read_text(in_, kAdvance);
    const int32_t flags = flags_argument(in_);
    if (!fuzz::format_repeats_bounded(format.seen(), kRepeatLimit)) return;
    call([&] { io_begin_write(unit, format.data, format.length, advance.data, advance.length, flags); });
  }

  // Several WRITEs begun one inside the other, to reach the limit of saved
  // statements in a few bytes.
  void nest_writes() {
    const int count = 1 + in_.u8() % 14;
    for (int i = 0; i < count && calls_ < kMaxCalls; ++i) {
      const int32_t unit = unit_argument(in_);
      const int32_t flags = flags_argument(in_);
      call([&] { io_begin_write(unit, nullptr, 0, nullptr, 0, flags); });
    }
  }

  void open() {
    const int32_t unit = unit_argument(in_);
    const uint16_t given = in_.u16();
    auto bit = [given](int i) { return (given >> i & 1) != 0; };
    Text file = bit(0) ? read_text(in_, kFileNames) : Text{};
    // File names stay inside the scratch directory: no path separators.
    if (file.block != nullptr) {
      const size_t n = file.length < 0 ? std::strlen(file.data) : static_cast<size_t>(file.length);
      for (size_t i = 0; i < n; ++i) {
        if (file.block[i] == '/') file.block[i] = '_';
      }
    }
    const Text status = bit(1) ? read_text(in_, kStatus) : Text{};
    const Text access = bit(2) ? read_text(in_, kAccess) : Text{};
    const Text form = bit(3) ? read_text(in_, kForm) : Text{};
    const int32_t recl = size_argument(in_);
    const Text blank = bit(5) ? read_text(in_, kBlank) : Text{};
    const Text position = bit(6) ? read_text(in_, kPosition) : Text{};
    const Text action = bit(7) ? read_text(in_, kAction) : Text{};
    const Text delim = bit(8) ? read_text(in_, kDelim) : Text{};
    const Text pad = bit(9) ? read_text(in_, kPad) : Text{};
    const int32_t buffer_size = size_argument(in_);
    const Text control = bit(11) ? read_text(in_, kCarriage) : Text{};
    const int32_t iofocus = in_.u8() % 3 - 1;
    const Text mode = bit(13) ? read_text(in_, kAction) : Text{};
    const Text share = bit(14) ? read_text(in_, kShare) : Text{};
    const Text title = bit(15) ? read_text(in_, kTitle) : Text{};
    const int32_t error_handling = flags_argument(in_);
    call([&] {
      open_statement(unit, file.data, file.length, status.data, status.length, access.data, access.length, form.data,
                     form.length, bit(4) ? &recl : nullptr, blank.data, blank.length, position.data, position.length,
                     action.data, action.length, delim.data, delim.length, pad.data, pad.length,
                     bit(10) ? &buffer_size : nullptr, control.data, control.length, bit(12) ? &iofocus : nullptr,
                     mode.data, mode.length, share.data, share.length, title.data, title.length, error_handling);
    });
  }

  // A file for READs to find: one of the dictionary's names, holding the
  // next bytes of the input (a length byte, then the bytes).
  void data_file() {
    const char* name = pick(kFileNames, in_.u8() % 3);
    std::string contents;
    const size_t n = in_.u8();
    for (size_t i = 0; i < n && !in_.empty(); ++i) contents.push_back(static_cast<char>(in_.u8()));
    fuzz::write_scratch_file(name, reinterpret_cast<const uint8_t*>(contents.data()), contents.size());
  }

  void write_char(bool fixed) {
    const CharArg c = read_char_arg(in_, true);
    call([&] { fixed ? io_write_char_fixed(c.data, c.length) : io_write_char(c.data, c.length); });
  }

  void read_char() {
    const CharArg c = read_char_arg(in_, false);
    call([&] { io_read_char(c.data, c.length); });
  }

  // One WRITE item call made many times over, counted as one call.
  void repeat_items() {
    const uint8_t kind = in_.u8() % 4;
    int count = 1 + in_.u16() % 2048;
    if (count > kMaxRepeatedItems - repeated_) count = kMaxRepeatedItems - repeated_;
    repeated_ += count;
    const int32_t integer = in_.i32();
    const ComplexDouble complex{real8_value(in_, any_real_), real8_value(in_, any_real_)};
    const CharArg c = read_char_arg(in_, true);
    call([&] {
      for (int i = 0; i < count; ++i) {
        switch (kind) {
          case 0:
            io_write_int4(integer);
            break;
          case 1:
            io_write_real8(complex.re);
            break;
          case 2:
            io_write_complex16(complex);
            break;
          default:
            io_write_char(c.data, c.length);
            break;
        }
      }
    });
  }

  template <typename T>
  void read_item(int32_t (*item)(T*)) {
    read_into<T>(in_, [&](T* address) { call([&] { item(address); }); });
  }

  void step(Op op) {
    switch (op) {
      case kBeginRead:
        return begin_read();
      case kBeginWrite:
        return begin_write();
      case kNestWrites:
        return nest_writes();
      case kWriteInt1: {
        const int32_t v = in_.i32();
        return call([&] { io_write_int1(v); });
      }
      case kWriteInt2: {
        const int32_t v = in_.i32();
        return call([&] { io_write_int2(v); });
      }
      case kWriteInt4: {
        const int32_t v = in_.i32();
        return call([&] { io_write_int4(v); });
      }
      case kWriteLog1: {
        const auto v = static_cast<int8_t>(in_.u8());
        return call([&] { io_write_log1(v); });
      }
      case kWriteLog2: {
        const auto v = static_cast<int16_t>(in_.u16());
        return call([&] { io_write_log2(v); });
      }
      case kWriteLog4: {
        const int32_t v = in_.i32();
        return call([&] { io_write_log4(v); });
      }
      case kWriteReal4: {
        const float v = real4_value(in_, any_real_);
        return call([&] { io_write_real4(v); });
      }
      case kWriteReal8: {
        const double v = real8_value(in_, any_real_);
        return call([&] { io_write_real8(v); });
      }
      case kWriteComplex8: {
        const ComplexSingle v{real4_value(in_, any_real_), real4_value(in_, any_real_)};
        return call([&] { io_write_complex8(v); });
      }
      case kWriteComplex16: {
        const ComplexDouble v{real8_value(in_, any_real_), real8_value(in_, any_real_)};
        return call([&] { io_write_complex16(v); });
      }
      case kWriteChar:
        return write_char(false);
      case kWriteCharFixed:
        return write_char(true);
      case kReadInt1:
        return read_item(io_read_int1);
      case kReadInt2:
        return read_item(io_read_int2);
      case kReadInt4:
        return read_item(io_read_int4);
      case kReadLog1:
        return read_item(io_read_log1);
      case kReadLog2:
        return read_item(io_read_log2);
      case kReadLog4:
        return read_item(io_read_log4);
      case kReadReal4:
        return read_item(io_read_real4);
      case kReadReal8:
        return read_item(io_read_real8);
      case kReadComplex8:
        return read_item(io_read_complex8);
      case kReadComplex16:
        return read_item(io_read_complex16);
      case kReadChar:
        return read_char();
      case kEndRead:
        return call([] { io_end_read(); });
      case kEndWrite:
        return call([] { io_end_write(); });
      case kOpen:
        return open();
      case kRewind: {
        const int32_t unit = unit_argument(in_);
        const int32_t flags = flags_argument(in_);
        return call([&] { rewind_statement(unit, flags); });
      }
      case kDataFile:
        return data_file();
      case kRepeatItems:
        return repeat_items();
      case kOpCount:
        break;
    }
  }

  fuzz::ByteReader& in_;
  const bool any_real_;
  int calls_ = 0;
  int repeated_ = 0;
};

// Each input starts where a program starts: no statement under way, an
// empty descriptor, and no unit or engine left over from an earlier input
// (its units are closed), so an input does the same alone as in a run. The
// descriptor's first bytes are those of a new block under the address
// sanitizer, not what the last input left there: a call that runs a
// descriptor it never completed then reads the same bytes every time.
void start_idle() {
  rt::g_statement.descriptor.reset(0);
  std::memset(rt::g_statement.descriptor.data(), 0xBE, rt::DescriptorBuffer::kEntryMargin);
  rt::g_interp = rt::InterpreterState{};
}

// Most inputs make calls out of order, and every one is reported: a short
// run writes millions of reports. So the library's standard error goes to
// /dev/null (libFuzzer's -close_fd_mask=2: its own messages and the
// sanitizers' reports still reach the original standard error). The flag is
// put first, so that -close_fd_mask=0 on the command line brings the reports
// back.
void quiet_library_reports(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp((*argv)[i], "-close_fd_mask=", 15) == 0) return;
  }
  static char flag[] = "-close_fd_mask=2";
  static std::unique_ptr<char*[]> arguments;
  arguments.reset(new char*[static_cast<size_t>(*argc) + 2]);
  arguments[0] = (*argv)[0];
  arguments[1] = flag;
  for (int i = 1; i < *argc; ++i) arguments[i + 1] = (*argv)[i];
  arguments[*argc + 1] = nullptr;
  *argv = arguments.get();
  ++*argc;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quiet_library_reports(argc, argv);
  fuzz::initialize("interface");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ByteReader in(data, size);
  const uint8_t options = in.u8();
  // Bit 0: the traps are masked, and WRITEs may get infinities and NaNs.
  const bool traps_masked = (options & 1) != 0;
  {
    fuzz::InScratch scratch;
    start_idle();
    Program program(in, traps_masked);
    {
      fuzz::TrapWindow traps(!traps_masked);
      program.run();
    }
    fuzz::reset_library_state();
    fuzz::close_all_units();
  }
  fuzz::empty_scratch_directory();
  return 0;
}
