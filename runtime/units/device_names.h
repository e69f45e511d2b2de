// The device names a file name may stand for, and their recognition.
#pragma once
#include <cstdint>

namespace rt {

// Device codes: 1 the console (descriptor 1), 2 standard error; negative
// codes are opened through the file system.
constexpr int32_t kDeviceConsole = 1;
constexpr int32_t kDeviceError = 2;
constexpr int32_t kDeviceFileSystem = -2;  // opened under its own name
constexpr int32_t kDeviceNull = -3;        // may be on several units at once
constexpr int32_t kDeviceSerial = -4;      // opened as "COM1"
constexpr int32_t kDeviceUser = -6;        // a window in windowed programs; the console here
constexpr int32_t kNotADevice = -1;

struct DeviceName {
  char name[5];  // zero padded
  int8_t code;
};

// Searched in this order.
inline constexpr DeviceName kDeviceNames[] = {
    {"CON", kDeviceConsole},     {"USER", kDeviceUser},       {"PRN", kDeviceFileSystem},  {"COM1", kDeviceSerial},
    {"COM2", kDeviceFileSystem}, {"COM3", kDeviceFileSystem}, {"COM4", kDeviceFileSystem}, {"LPT1", kDeviceFileSystem},
    {"LPT2", kDeviceFileSystem}, {"LPT3", kDeviceFileSystem}, {"LPT4", kDeviceFileSystem}, {"NUL", kDeviceNull},
    {"AUX", kDeviceSerial},      {"ERR", kDeviceError},       {"LINE", kDeviceSerial},
};
static_assert(sizeof kDeviceNames / sizeof kDeviceNames[0] == 15);

// Recognises a device name, ignoring case: the text before the last "." must
// be a table name. A name with an extension that starts with E, L or U (ERR,
// LPTn, LINE, USER) is an ordinary file. For a device the name is cut at the
// "." and its code returned; otherwise kNotADevice. `name` holds at most
// `capacity` characters and need not be terminated when it fills them.
int32_t recognise_device(char* name, int32_t capacity);

}  // namespace rt
