// The OPEN statement descriptor: the specifiers of one OPEN read into codes
// and encoded as bytes, then interpreted into an OpenParameters block.
//
// Layout (ended by a 0 byte):
//   header  0x04 | 0x20 FILE given | 0x80 error handling requested
//   unit    16 bits
//   FILE    0x28, address (pointer-sized), 0x40, 16-bit length
//   items   keyword:  (key << 3) | code
//           integer:  0x80 | (key << 3), 0x0C, 32-bit value
//           TITLE:    0x80 | (key << 3), 0x28, address, 0x40, 16-bit length
// Items come in the order STATUS, POSITION, ACCESS, FORM, RECL, BLANK,
// ACTION (when given), DELIM, PAD, then, when given, buffer size,
// CARRIAGECONTROL, IOFOCUS, MODE, SHARE, TITLE.
#pragma once
#include <cstdint>

#include "units/open_parameters.h"

namespace rt {

enum OpenKey : uint8_t {
  kKeyAccess = 1,
  kKeyBlank = 2,
  kKeyForm = 3,
  kKeyAction = 4,  // ACTION and MODE
  kKeyRecl = 5,
  kKeyShare = 6,
  kKeyStatus = 7,
  kKeyBufferSize = 8,
  kKeyIofocus = 9,
  kKeyTitle = 10,
  kKeyPosition = 11,
  kKeyDelim = 13,
  kKeyPad = 14,
  kKeyCarriageControl = 15,
};

constexpr uint8_t kOpenHeader = 0x04;
constexpr uint8_t kOpenHeaderFile = 0x20;
constexpr uint8_t kOpenHeaderHandlesErrors = 0x80;
constexpr uint8_t kOpenItemWide = 0x80;  // an integer or TITLE item follows
constexpr uint8_t kOpenTagInteger = 0x0C;
constexpr uint8_t kOpenTagAddress = 0x28;
constexpr uint8_t kOpenTagLength16 = 0x40;

// A character specifier as passed: address 0 when absent.
struct CharSpecifier {
  const char* text = nullptr;
  int32_t length = 0;
  bool given() const { return text != nullptr; }
};

// The OPEN call's arguments, in call order.
struct OpenArguments {
  int32_t unit = 0;
  CharSpecifier file, status, access, form;
  const int32_t* recl = nullptr;
  CharSpecifier blank, position, action, delim, pad;
  const int32_t* buffer_size = nullptr;
  CharSpecifier carriage_control;
  const int32_t* iofocus = nullptr;
  CharSpecifier mode, share, title;
  int32_t error_handling = 0;
};

class OpenDescriptor {
 public:
  static constexpr int32_t kCapacity = 80;  // the longest OPEN takes 58 bytes with 8-byte addresses

  void put_u8(uint8_t v) { bytes_[length_++] = v; }
  void put_u16(uint16_t v);
  void put_i32(int32_t v);
  void put_address(const void* address);
  const uint8_t* data() const { return bytes_; }
  int32_t length() const { return length_; }

 private:
  uint8_t bytes_[kCapacity] = {};
  int32_t length_ = 0;
};

// Reads the specifiers into codes and writes the descriptor. A value that
// matches no keyword, RECL absent for direct access, DELIM or PAD for an
// unformatted file raise their codes with statement kind none. Returns the
// close disposition to record: delete for STATUS SCRATCH (or STATUS absent
// with FILE "USER"), keep otherwise.
Disposition encode_open_statement(const OpenArguments& arguments, OpenDescriptor& descriptor);

// Interprets a descriptor into `parameters`: puts the file name in the name
// buffer (FILE trimmed; the connected unit's name or a scratch name when FILE
// is absent; the command line or a prompt when it is blank), applies the
// codes and computes the connection kind. Raises 6315, 6211, 6213, 6301 and
// 6701 with statement kind none.
void interpret_open_descriptor(const uint8_t* descriptor, OpenParameters& parameters);

// A positive buffer size rounded up to a multiple of 512, at most 0x7FFFFE00.
int32_t rounded_buffer_size(int32_t requested);

}  // namespace rt
