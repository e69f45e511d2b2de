/*
 * Decides whether a file name names a device: the text before its last "." is upper-cased and
 * matched, in table order, against the device names; on a match the name is cut at the "." and the
 * device code returned.
 */
#include "units/device_names.h"

#include <cstring>

namespace rt {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Table names are stored in capitals, so only the given text is folded, after the lengths agree.
bool base_matches(const char* base, size_t length, const DeviceName& device) {
  if (std::strlen(device.name) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (upper(base[i]) != device.name[i]) return false;
  }
  return true;
}

}  // namespace

int32_t recognise_device(char* name, int32_t capacity) {
  size_t length = strnlen(name, static_cast<size_t>(capacity));
  size_t base_length = length;
  for (size_t i = length; i > 0; --i) {
    if (name[i - 1] == '.') {
      base_length = i - 1;
      break;
    }
  }
  if (base_length != 3 && base_length != 4) return kNotADevice;
  const DeviceName* found = nullptr;
  for (const DeviceName& device : kDeviceNames) {
    if (base_matches(name, base_length, device)) {
      found = &device;
      break;
    }
  }
  if (found == nullptr) return kNotADevice;
  // A bare trailing dot is no extension: "CON." gives base length 3 and length 4, so it stays the
  // console, cut to "CON".
  bool has_extension = base_length + 1 < length;
  char first = upper(name[0]);
  if (has_extension && (first == 'E' || first == 'L' || first == 'U')) return kNotADevice;
  if (base_length < length) name[base_length] = '\0';
  return found->code;
}

}  // namespace rt
