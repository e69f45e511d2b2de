// A compiled format and its byte encoding.
//
// Each element is an opcode byte followed by its operands:
//   bits 0-4  the opcode (a FormCode of edit_descriptor.h)
//   bit 5     a repeat count was written; it is the first operand
//   bits 6-7  the number of further operands (w, d, e in that order)
// Opcode 15 is followed by a variant byte before its operands. An operand is
// one signed byte in -120..120, or the byte 127 and a 32-bit little-endian
// value. A literal is opcode 2 with bit 5, the character count, then the
// characters. The end element is opcode 30 and a 16-bit little-endian
// reversion distance; the error element is opcode 31 and a 16-bit format
// error number.
#pragma once
#include <cstdint>

namespace rt {

constexpr uint8_t kOpcodeMask = 0x1F;
constexpr uint8_t kOpcodeHasCount = 0x20;
constexpr int kOperandCountShift = 6;

constexpr int32_t kOperandSmallLimit = 120;  // |value| up to this fits one byte
constexpr uint8_t kOperandEscape = 127;      // then a 32-bit value follows

// A ^ in the text stands for a value supplied with the statement: the k-th ^
// (from 0) is compiled as the operand kFirstSuppliedValue - k. Only repeat
// counts and widths may be supplied this way.
constexpr int32_t kFirstSuppliedValue = -121;

// Reversion distances fit 16 bits for any format of ordinary size; a larger
// one is written as this value followed by the 32-bit distance.
constexpr uint16_t kDistanceEscape = 0xFFFF;

// Format error numbers planted by the compiler (the run-time error raised
// for each is the interpreter's business).
enum FormatError : uint16_t {
  kFormatErrorEsDigits = 971,          // EN/ES with d > w
  kFormatErrorZeroExponent = 972,      // EN/ES with Ee, e = 0
  kFormatErrorNumberMissing = 980,     // a required number is missing
  kFormatErrorNoLeftParen = 981,       // the text does not begin with "("
  kFormatErrorNotPositive = 982,       // T/TL/TR 0, or a sign not before kP
  kFormatErrorRepeatNotAllowed = 983,  // repeat count on a descriptor without one
  kFormatErrorCountMissing = 984,      // H or P without a count
  kFormatErrorNesting = 986,           // groups nested more than 16 deep
  kFormatErrorPeriodMissing = 987,     // the period of w.d missing
  kFormatErrorUnexpectedEnd = 988,     // the text ends inside a literal or the format
  kFormatErrorBadCharacter = 989,      // invalid character where a descriptor must stand
  kFormatErrorIDigits = 990,           // Iw.m with m > w
  kFormatErrorNumberRange = 991,       // a number beyond 32 bits
  kFormatErrorODigits = 996,           // Ow.m with m > w
  kFormatErrorBDigits = 997,           // Bw.m with m > w
  kFormatErrorZDigits = 998,           // Zw.m with m > w
};

// Groups nest at most this deep inside the outer parentheses.
constexpr int kMaxFormatGroupDepth = 16;

// A data element as the interpreter decoded it: what it leaves in the
// current descriptor, and where the element after it starts.
struct DecodedDataElement {
  int32_t position = -1;  // where the element starts; -1: nothing kept
  int32_t next = 0;
  int32_t repeat = 0;
  int32_t width = 0;
  int32_t digits = 0;
  int32_t exponent_digits = 0;
  uint8_t form = 0;
  uint8_t variant = 0;
};

// The bytes of one compiled format. Short programs (the usual "(ES15.7)" or
// "(' ',A5)") live in the inline buffer, so compiling them allocates
// nothing; longer ones move to the heap as they grow. (Declared struct:
// other layers forward-declare it so.)
struct FormatProgram {
 public:
  static constexpr int32_t kInlineCapacity = 64;

  FormatProgram() noexcept = default;
  FormatProgram(FormatProgram&& other) noexcept;
  FormatProgram& operator=(FormatProgram&& other) noexcept;
  FormatProgram(const FormatProgram&) = delete;
  FormatProgram& operator=(const FormatProgram&) = delete;
  ~FormatProgram();

  const uint8_t* data() const noexcept { return heap_ != nullptr ? heap_ : inline_; }
  int32_t size() const noexcept { return size_; }
  bool on_heap() const noexcept { return heap_ != nullptr; }

  // Writing side, used by the compiler: make room for `count` more bytes and
  // return where they go (raises 6700 when storage is exhausted), then
  // commit the bytes actually written.
  uint8_t* reserve(int64_t count);
  void commit(int32_t count) noexcept { size_ += count; }
  void clear() noexcept {
    size_ = 0;
    moves_left_ = false;
    forget_decoded();
  }

  // True when the program may move the position left in a record: it holds
  // a T or a TL. Input keeps a copy of the record's characters only for
  // such programs.
  bool moves_left() const noexcept { return moves_left_; }
  void mark_moves_left() noexcept { moves_left_ = true; }

  // The interpreter keeps the last data elements it decoded here (a few,
  // by position), so that statements repeating a format skip decoding their
  // operands again. Only a cache: what an element decodes to never changes.
  static constexpr int32_t kDecodedSlots = 4;
  const DecodedDataElement* decoded_at(int32_t position) const noexcept {
    const DecodedDataElement& e = decoded_[position & (kDecodedSlots - 1)];
    return e.position == position ? &e : nullptr;
  }
  void keep_decoded(const DecodedDataElement& element) const noexcept {
    decoded_[element.position & (kDecodedSlots - 1)] = element;
  }

 private:
  void forget_decoded() noexcept {
    for (DecodedDataElement& e : decoded_) e.position = -1;
  }

  mutable DecodedDataElement decoded_[kDecodedSlots];
  uint8_t* heap_ = nullptr;
  int32_t size_ = 0;
  int32_t capacity_ = kInlineCapacity;
  bool moves_left_ = false;
  uint8_t inline_[kInlineCapacity] = {};
};

// Compiles format text. `length` is the number of characters, or any
// negative value for "up to the terminating zero byte" (resolved here, so
// the begin calls may pass -1 through). Compilation stops at the ")" that
// closes the outer parentheses; text after it is ignored. Never fails: the
// first syntax error becomes an error element, and everything before it is
// kept.
FormatProgram compile_format(const char* text, int32_t length);

}  // namespace rt
