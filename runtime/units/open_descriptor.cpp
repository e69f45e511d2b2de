/*
 * Turns the arguments of one OPEN into a compact byte descriptor and then turns that descriptor
 * into an OpenParameters block. encode_open_statement checks text lengths, matches each character
 * specifier against its keyword table, fills in defaults and writes one item per specifier, ending
 * with a 0 byte. interpret_open_descriptor reads the bytes back in the same order and widths,
 * first placing the file name in the shared name buffer, and then derives the append flag, the
 * form and the connection kind. The descriptor stores the addresses of the FILE and TITLE texts,
 * not copies, so those texts must outlive the interpretation.
 */
#include "units/open_descriptor.h"

#include <climits>
#include <cstring>
#include <initializer_list>

#include "core/byte_codec.h"
#include "errors/error_state.h"
#include "units/file_name.h"
#include "units/open_keywords.h"
#include "units/unit_table.h"

namespace rt {

namespace {

// RECL used when a sequential OPEN gives none: 1024 for formatted, and 65536 for unformatted and
// binary.
constexpr int32_t kFormattedSequentialRecl = 1024;
constexpr int32_t kUnformattedSequentialRecl = 65536;
constexpr int32_t kBufferGranule = 512;
// The largest multiple of 512 that fits in an int32_t (0x7FFFFFFF rounded down).
constexpr int64_t kLargestBuffer = 0x7FFFFE00;

// Never returns, so a caller's branch that ends here needs no value, as with the RECL check for
// direct access.
[[noreturn]] void specifier_error(int32_t code) { raise_runtime_error(code, StatementKind::None); }

// The specifier's code: its default when absent, its keyword's code when
// the text matches one, else its bad-value error.
int8_t read_keyword(const OpenSpecifier& specifier, const CharSpecifier& text, int8_t absent) {
  if (!text.given()) return absent;
  int32_t code = match_keyword(specifier, text.text, text.length);
  if (code < 0) specifier_error(specifier.bad_value_code);
  return static_cast<int8_t>(code);
}

// Key in bits 3-6 and code in bits 0-2, so each code must fit in 3 bits; bit 7 stays clear. For
// example, STATUS (7) with code 2 gives 0x3A.
uint8_t keyword_item(OpenKey key, int8_t code) { return static_cast<uint8_t>((key << 3) | code); }
// Bit 7 marks an item that a tag byte and a wider value follow; RECL (5) gives 0xA8.
uint8_t wide_item(OpenKey key) { return static_cast<uint8_t>(kOpenItemWide | (key << 3)); }

void put_integer_item(OpenDescriptor& d, OpenKey key, int32_t value) {
  d.put_u8(wide_item(key));
  d.put_u8(kOpenTagInteger);
  d.put_i32(value);
}

// Lengths travel in 16 bits; names are cut far shorter anyway.
uint16_t length16(int32_t length) { return static_cast<uint16_t>(length < 0 ? 0 : length > 0xFFFF ? 0xFFFF : length); }

// Writes 12 bytes with 8-byte addresses: a tag, the address, a tag and a clamped 16-bit length.
void put_text(OpenDescriptor& d, const CharSpecifier& text) {
  d.put_u8(kOpenTagAddress);
  d.put_address(text.text);
  d.put_u8(kOpenTagLength16);
  d.put_u16(length16(text.length));
}

// Trims blanks at both ends and needs exactly four characters, in any case: "  user " gives first
// 2 and last 6, so it matches.
bool names_user(const CharSpecifier& file) {
  if (!file.given()) return false;
  int32_t first = 0, last = file.length;
  while (first < last && file.text[first] == ' ') ++first;
  while (last > first && file.text[last - 1] == ' ') --last;
  return last - first == 4 && keyword_matches("USER", file.text + first, 4);
}

// Has no bounds of its own: it depends on the reads following the layout that
// encode_open_statement wrote.
class DescriptorReader {
 public:
  explicit DescriptorReader(const uint8_t* at) : at_(at) {}
  uint8_t u8() { return *at_++; }
  template <typename T>
  T get() {
    T v = load_le<T>(at_);
    at_ += sizeof(T);
    return v;
  }
  const char* address() { return reinterpret_cast<const char*>(get<uintptr_t>()); }

 private:
  const uint8_t* at_;
};

// The name of the file a unit without FILE= reopens: its connection's, or
// the console's for the units that route there unconnected.
const char* connected_name(int32_t unit) {
  // The first user slot whose entry is live and whose unit number matches supplies the name.
  for (int32_t slot = 1; slot < kUserSlotLimit; ++slot) {
    const UnitSlot& s = g_unit_slots[slot];
    if (s.entry != nullptr && s.unit_number == unit) return s.entry->file_name;
  }
  // Checked only after the slot scan, so a connected 0, 5 or 6 reopens its own file.
  if (unit == 0 || unit == 5 || unit == 6) return "CON";
  return nullptr;
}

// Any access other than direct counts as sequential, and any form other than binary or formatted
// counts as unformatted.
ConnectionKind connection_kind(int8_t access, int8_t form) {
  bool direct = access == kAccessDirect;
  switch (form) {
    case kFormBinary:
      return direct ? ConnectionKind::DirectBinary : ConnectionKind::SequentialBinary;
    case kFormFormatted:
      return direct ? ConnectionKind::DirectFormatted : ConnectionKind::SequentialFormatted;
    default:
      return direct ? ConnectionKind::DirectUnformatted : ConnectionKind::SequentialUnformatted;
  }
}

}  // namespace

int32_t rounded_buffer_size(int32_t requested) {
  // Computed in 64 bits so the rounding cannot overflow: 1000 gives (1000+511)/512*512 = 1024, and
  // INT32_MAX rounds to 2^31, which the cap turns into 0x7FFFFE00.
  int64_t size = (static_cast<int64_t>(requested) + kBufferGranule - 1) / kBufferGranule * kBufferGranule;
  return static_cast<int32_t>(size > kLargestBuffer ? kLargestBuffer : size);
}

void OpenDescriptor::put_u16(uint16_t v) {
  store_le(bytes_ + length_, v);
  length_ += 2;
}

void OpenDescriptor::put_i32(int32_t v) {
  store_le(bytes_ + length_, v);
  length_ += 4;
}

void OpenDescriptor::put_address(const void* address) {
  store_le(bytes_ + length_, reinterpret_cast<uintptr_t>(address));
  length_ += kAddressSize;
}

Disposition encode_open_statement(const OpenArguments& a, OpenDescriptor& d) {
  // A text given with a negative length is no text at all: refused rather
  // than taken as empty (an empty FILE would ask for a name).
  for (const CharSpecifier* text : {&a.file, &a.status, &a.access, &a.form, &a.blank, &a.position, &a.action, &a.delim,
                                    &a.pad, &a.carriage_control, &a.mode, &a.share, &a.title}) {
    if (text->given() && text->length < 0) specifier_error(6424);
  }
  bool has_file = a.file.given();
  d.put_u8(static_cast<uint8_t>(kOpenHeader | (has_file ? kOpenHeaderFile : 0) |
                                (a.error_handling != 0 ? kOpenHeaderHandlesErrors : 0)));
  // Read back as a signed 16-bit value.
  d.put_u16(static_cast<uint16_t>(a.unit));
  if (has_file) put_text(d, a.file);

  // STATUS defaults to UNKNOWN with FILE and to SCRATCH without it.
  int8_t status = read_keyword(kStatusSpecifier, a.status, has_file ? kStatusUnknown : kStatusScratch);
  d.put_u8(keyword_item(kKeyStatus, status));
  int8_t position = read_keyword(kPositionSpecifier, a.position, kPositionAsis);
  d.put_u8(keyword_item(kKeyPosition, position));
  int8_t access = read_keyword(kAccessSpecifier, a.access, kAccessSequential);
  // POSITION APPEND overrides any ACCESS, DIRECT included, so the unit then counts as sequential
  // below.
  if (position == kPositionAppend) access = kAccessAppend;
  d.put_u8(keyword_item(kKeyAccess, access));
  bool sequential = access != kAccessDirect;
  // Default form: formatted for sequential or append access, unformatted for direct access.
  int8_t form = read_keyword(kFormSpecifier, a.form, sequential ? kFormFormatted : kFormUnformatted);
  d.put_u8(keyword_item(kKeyForm, form));

  // A RECL given as 0 is written too, so that it is refused like any other
  // value below 1 instead of passing as "absent".
  int32_t recl;
  if (a.recl != nullptr) {
    recl = *a.recl;
  } else if (sequential) {
    recl = form == kFormFormatted ? kFormattedSequentialRecl : kUnformattedSequentialRecl;
  } else {
    specifier_error(6311);
  }
  put_integer_item(d, kKeyRecl, recl);

  // BLANK is always written, with NULL as the default.
  d.put_u8(keyword_item(kKeyBlank, read_keyword(kBlankSpecifier, a.blank, kBlankCodeNull)));
  // Written only when given, so that interpretation sets action_given only for an explicit ACTION.
  if (a.action.given()) d.put_u8(keyword_item(kKeyAction, read_keyword(kActionSpecifier, a.action, 0)));
  int8_t delim = read_keyword(kDelimSpecifier, a.delim, kDelimNone);
  // The keyword is matched first, so a bad DELIM text raises 6796 before the unformatted check
  // raises 6795.
  if (a.delim.given() && form == kFormUnformatted) specifier_error(6795);
  d.put_u8(keyword_item(kKeyDelim, delim));
  int8_t pad = read_keyword(kPadSpecifier, a.pad, kPadYes);
  if (a.pad.given() && form == kFormUnformatted) specifier_error(6797);
  d.put_u8(keyword_item(kKeyPad, pad));

  if (a.buffer_size != nullptr) put_integer_item(d, kKeyBufferSize, *a.buffer_size);
  if (a.carriage_control.given()) {
    d.put_u8(keyword_item(kKeyCarriageControl, read_keyword(kCarriageControlSpecifier, a.carriage_control, 0)));
  }
  if (a.iofocus != nullptr) put_integer_item(d, kKeyIofocus, *a.iofocus);
  // MODE shares ACTION's key and is written later, so when both are given the MODE code is the one
  // that ends up in p.action.
  if (a.mode.given()) d.put_u8(keyword_item(kKeyAction, read_keyword(kModeSpecifier, a.mode, 0)));
  if (a.share.given()) d.put_u8(keyword_item(kKeyShare, read_keyword(kShareSpecifier, a.share, 0)));
  if (a.title.given()) {
    d.put_u8(wide_item(kKeyTitle));
    put_text(d, a.title);
  }
  // No key is 0, so no item byte can be mistaken for this terminator.
  d.put_u8(0);

  // Only an absent STATUS lets FILE "USER" choose deletion; STATUS given as UNKNOWN keeps the
  // file.
  bool deleted = status == kStatusScratch || (!a.status.given() && names_user(a.file));
  return deleted ? Disposition::Delete : Disposition::Keep;
}

void interpret_open_descriptor(const uint8_t* descriptor, OpenParameters& p) {
  DescriptorReader in(descriptor);
  uint8_t header = in.u8();
  int32_t unit = in.get<int16_t>();
  bool has_file = (header & kOpenHeaderFile) != 0;

  // The file name first: it is what a later error report shows.
  if (has_file) {
    // Skips the address tag, reads the address, then skips the length tag before reading the
    // length.
    in.u8();
    const char* text = in.address();
    in.u8();
    set_name_buffer(text, in.get<uint16_t>());
    // A FILE that is empty or all blanks asks for a name from the command line or the console.
    if (name_buffer_length() == 0) obtain_file_name(unit);
  } else if (const char* name = connected_name(unit)) {
    set_name_buffer(name, static_cast<int32_t>(strnlen(name, kUnitNameSize)));
  } else {
    make_scratch_name();
  }

  // ACCESS and FORM are held back until all items are read, because append and the default form
  // depend on both.
  int8_t access = kAccessSequential;
  int8_t form = 0;
  for (uint8_t item = in.u8(); item != 0; item = in.u8()) {
    OpenKey key = static_cast<OpenKey>((item >> 3) & 0x0F);
    if ((item & kOpenItemWide) != 0) {
      int32_t value = 0;
      // An address tag marks TITLE text, which is stored before the key is checked; any other tag
      // carries a 32-bit integer.
      if (in.u8() == kOpenTagAddress) {
        p.title = in.address();
        in.u8();
        p.title_length = in.get<uint16_t>();
      } else {
        value = in.get<int32_t>();
      }
      switch (key) {
        case kKeyRecl:
          // The upper limit keeps the two bytes of a direct record's line end
          // representable.
          if (value < 1 || value > INT32_MAX - 2) specifier_error(6315);
          p.recl = value;
          break;
        case kKeyBufferSize:
          // A buffer size of zero or less is ignored.
          if (value > 0) p.buffer_size = rounded_buffer_size(value);
          break;
        case kKeyIofocus:
          // IOFOCUS is refused whatever its value, and TITLE likewise on the next case.
          specifier_error(6211);
        case kKeyTitle:
          specifier_error(6213);
        default:
          break;
      }
      continue;
    }
    int8_t code = static_cast<int8_t>(item & 0x07);
    switch (key) {
      case kKeyAccess:
        access = code;
        break;
      case kKeyBlank:
        p.blank = code;
        break;
      case kKeyForm:
        form = code;
        break;
      case kKeyAction:
        p.action = code;
        p.action_given = true;
        break;
      case kKeyShare:
        p.share = code;
        break;
      case kKeyStatus:
        p.status = code;
        break;
      case kKeyPosition:
        p.position = code;
        break;
      case kKeyDelim:
        p.delim = code;
        break;
      case kKeyPad:
        p.pad = code;
        break;
      case kKeyCarriageControl:
        p.carriage_control = code;
        break;
      default:
        break;
    }
  }

  // APPEND is turned into sequential access with the append flag set.
  if (access == kAccessAppend) {
    access = kAccessSequential;
    p.append = 1;
  }
  if (form == 0) form = access == kAccessSequential ? kFormFormatted : kFormUnformatted;
  // Without FILE the status is forced to SCRATCH even when STATUS names another value; with FILE,
  // SCRATCH is refused.
  if (!has_file) {
    p.status = kStatusScratch;
  } else if (p.status == kStatusScratch) {
    specifier_error(6301);
  }
  p.kind = connection_kind(access, form);
  // A direct formatted record carries its line end.
  if (p.kind == ConnectionKind::DirectFormatted) p.recl += 2;
}

}  // namespace rt
