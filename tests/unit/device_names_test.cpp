// Recognition of device names in a file name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "units/device_names.h"

namespace {

using rt::kDeviceNames;
using rt::kNotADevice;
using rt::recognise_device;

// The status returned by recognise_device and the buffer's text after the call, so a test sees
// both the code and any cut made to the name.
struct Outcome {
  int32_t code;
  std::string name;  // the buffer afterwards
};

// Copies the name into a zeroed 260-byte buffer, so any name shorter than 260 bytes arrives
// zero-terminated. The returned text is read back up to the first zero, which shows where the
// recogniser cut the name.
Outcome recognise(const std::string& name) {
  char buffer[260] = {};
  std::memcpy(buffer, name.data(), name.size());
  int32_t code = recognise_device(buffer, sizeof buffer);
  // strnlen stops at the buffer's end, so even a buffer with no zero byte gives at most 260
  // characters.
  return {code, std::string(buffer, strnlen(buffer, sizeof buffer))};
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every row of the table: recognised in any case, with a trailing "." or an
// extension cut off, except that an extension makes E, L and U names files.
TEST(DeviceNames, EveryRowIsRecognised) {
  for (const auto& row : kDeviceNames) {
    std::string name = row.name;
    SCOPED_TRACE(name);
    // In the table these are ERR, LINE, LPT1 to LPT4 and USER. With an extension they name
    // ordinary files, as "LPT1.txt" and "user.x" in OrdinaryFileNames also show.
    bool extension_makes_file = name[0] == 'E' || name[0] == 'L' || name[0] == 'U';
    EXPECT_EQ(recognise(name).code, row.code);
    EXPECT_EQ(recognise(name).name, name);
    EXPECT_EQ(recognise(lower(name)).code, row.code);
    EXPECT_EQ(recognise(lower(name)).name, lower(name));
    // A trailing "." is removed from the buffer: "CON." gives code 1 and leaves "CON".
    Outcome dotted = recognise(name + ".");
    EXPECT_EQ(dotted.code, row.code);
    EXPECT_EQ(dotted.name, name);
    // For other rows the extension is cut off: "con.Txt" gives code 1 and leaves "con". For
    // "lpt1.Txt" the code is kNotADevice and the buffer is unchanged.
    Outcome extended = recognise(lower(name) + ".Txt");
    if (extension_makes_file) {
      EXPECT_EQ(extended.code, kNotADevice);
      EXPECT_EQ(extended.name, lower(name) + ".Txt");
    } else {
      EXPECT_EQ(extended.code, row.code);
      EXPECT_EQ(extended.name, lower(name));
    }
  }
}

// Pins the table's order, its codes and its zero padding.
TEST(DeviceNames, TableOrderAndCodes) {
  const char* names[] = {"CON",  "USER", "PRN",  "COM1", "COM2", "COM3", "COM4", "LPT1",
                         "LPT2", "LPT3", "LPT4", "NUL",  "AUX",  "ERR",  "LINE"};
  // Parallel to names: index i holds the code of names[i].
  const int codes[] = {1, -6, -2, -4, -2, -2, -2, -2, -2, -2, -2, -3, -4, 2, -4};
  // ASSERT rather than EXPECT, so the loop below never indexes past the table when the sizes
  // differ.
  ASSERT_EQ(std::size(kDeviceNames), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) {
    EXPECT_STREQ(kDeviceNames[i].name, names[i]);
    EXPECT_EQ(kDeviceNames[i].code, codes[i]);
    // Five bytes, zero padded.
    for (size_t j = std::strlen(names[i]); j < sizeof kDeviceNames[i].name; ++j) EXPECT_EQ(kDeviceNames[i].name[j], 0);
  }
}

TEST(DeviceNames, OrdinaryFileNames) {
  struct Case {
    const char* name;
    int32_t code;
    const char* after;
  } cases[] = {
      {"", kNotADevice, ""},
      {"CO", kNotADevice, "CO"},
      {"CONX", kNotADevice, "CONX"},
      {"CONSOLE", kNotADevice, "CONSOLE"},
      {"con.tar.gz", kNotADevice, "con.tar.gz"},  // base before the last "."
      {"dir/con", kNotADevice, "dir/con"},
      {"./con", kNotADevice, "./con"},
      {".con", kNotADevice, ".con"},
      {"data.con", kNotADevice, "data.con"},
      {"neformatirano.dat", kNotADevice, "neformatirano.dat"},
      {"LPT1.txt", kNotADevice, "LPT1.txt"},
      {"Err.log", kNotADevice, "Err.log"},
      {"user.x", kNotADevice, "user.x"},
      {"con.txt", 1, "con"},
      {"Nul.dat", -3, "Nul"},
      {"aux.1", -4, "aux"},
      {"PRN.", -2, "PRN"},
  };
  // A name that is not a device leaves the buffer as it was. Only the base before the last "." is
  // compared, so "con.tar.gz" has base "con.tar". A directory part or a leading "." keeps a name
  // from matching.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = recognise(c.name);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.name, c.after);
  }
}

// A name that fills the whole buffer has no terminator.
TEST(DeviceNames, FullBufferWithoutTerminator) {
  char buffer[260];
  std::memset(buffer, 'A', sizeof buffer);
  // No byte of the buffer is zero, and recognition must stay within the 260 bytes it is given.
  EXPECT_EQ(recognise_device(buffer, sizeof buffer), kNotADevice);
  // ".con" fills bytes 256 to 259, so the name ends in what looks like a device extension, but
  // there is still no terminator and the result is still kNotADevice.
  std::memcpy(buffer + 256, ".con", 4);
  EXPECT_EQ(recognise_device(buffer, sizeof buffer), kNotADevice);
}

}  // namespace
