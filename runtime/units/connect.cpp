// Connecting a unit to the file or device named in the name buffer.
//
// Files are opened with open(2) in binary form (no translation is ever
// made), mode 0666 less the umask for a created file. SHARE is accepted,
// validated and stored in the unit, but no lock is taken: the file system
// here has no whole-file sharing modes, and advisory locks would bind only
// cooperating programs.
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "errors/error_state.h"
#include "units/device_names.h"
#include "units/file_name.h"
#include "units/file_table.h"
#include "units/open_parameters.h"
#include "units/unit_table.h"

namespace rt {

namespace {

constexpr mode_t kCreatedFileMode = 0666;
constexpr char kNullDevicePath[] = "/dev/null";
constexpr char kSerialDeviceName[] = "COM1";

// What a connection leads to. The console and standard error are devices
// without a file behind them: a unit holds one when it writes to its
// descriptor, whatever name it was opened under. Everything else is a file
// system object recognised by (device, inode), so two spellings of one path
// are the same file.
struct Target {
  int32_t standard_descriptor = -1;  // 1 or 2 for the console and standard error
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
};

Target identify(int32_t device_code, const char* opened_name) {
  Target target;
  if (device_code == kDeviceConsole || device_code == kDeviceError) {
    target.standard_descriptor = device_code;
    return target;
  }
  struct stat info;
  if (::stat(opened_name, &info) == 0) {
    target.exists = true;
    target.device = info.st_dev;
    target.inode = info.st_ino;
  }
  return target;
}

bool holds(const UnitEntry& entry, const Target& target) {
  int32_t handle = entry.buffer.handle;
  if (target.standard_descriptor >= 0) return handle == target.standard_descriptor;
  if (!target.exists || handle <= 2) return false;
  struct stat info;
  return ::fstat(handle, &info) == 0 && info.st_dev == target.device && info.st_ino == target.inode;
}

// Open failures by errno. Every errno without a catalogue entry of its own
// (EISDIR, ENOTDIR, ENAMETOOLONG, ELOOP, ENOSPC, ENXIO, ETXTBSY, ...) is
// 6424 "invalid argument": the name given cannot be opened as a file here,
// which is neither "not found" nor "access not allowed".
int32_t open_failure_code(int error) {
  switch (error) {
    case ENOENT:
      return 6416;
    case EMFILE:
    case ENFILE:
      return 6417;
    case EACCES:
    case EPERM:
    case EROFS:
      return 6414;
    case EEXIST:
      return 6415;
    case EINVAL:
      return 6412;
    default:
      return 6424;
  }
}
constexpr int32_t kNotAFileCode = 6424;  // a directory named as a file

int access_flags(int8_t action) {
  switch (action) {
    case kActionRead:
      return O_RDONLY;
    case kActionWrite:
      return O_WRONLY;
    default:
      return O_RDWR;
  }
}

// One open attempt with the creation rule of STATUS; `created` tells whether
// this attempt made the file.
int open_with_status(const char* name, int8_t action, int8_t status, bool& created) {
  int flags = access_flags(action) | O_CLOEXEC;
  int fd;
  switch (status) {
    case kStatusOld:
      return ::open(name, flags);
    case kStatusUnknown:
      fd = ::open(name, flags);
      if (fd >= 0 || errno != ENOENT) return fd;
      [[fallthrough]];
    default:  // NEW, SCRATCH, and REPLACE once the old file is gone
      fd = ::open(name, flags | O_CREAT | O_EXCL, kCreatedFileMode);
      created = fd >= 0;
      return fd;
  }
}

// Opens the file, retrying read-only and then write-only when no access was
// asked for; stores the descriptor and the access obtained.
void open_file(UnitEntry& entry, const OpenParameters& p, const char* name, bool& created) {
  if (p.status == kStatusReplace) ::unlink(name);  // a failure shows in the open
  int8_t action = p.action;
  int fd = open_with_status(name, action, p.status, created);
  if (fd < 0 && !p.action_given) {
    for (int8_t retry : {kActionRead, kActionWrite}) {
      action = retry;
      fd = open_with_status(name, action, p.status, created);
      if (fd >= 0) break;
    }
  }
  if (fd < 0) raise_statement_error(open_failure_code(errno));
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    raise_statement_error(kNotAFileCode);
  }
  entry.buffer.handle = fd;
  entry.action = action;
  if (created) entry.flags |= kLineOpen;  // a new file starts in writing mode
}

// POSITION='APPEND': the unit is placed at the end. Unless the file is
// write-only, its last block is read back into the buffer as data already
// handed out, so the output layer writes the block back in place when the
// first record is appended to it.
void position_at_end(UnitEntry& entry) {
  RecordBuffer& b = entry.buffer;
  off_t size = ::lseek(b.handle, 0, SEEK_END);
  if (size <= 0) {
    if (entry.kind == ConnectionKind::SequentialUnformatted) entry.flags |= kHeaderPending;
    return;
  }
  b.file_offset = size;
  if (entry.kind == ConnectionKind::SequentialUnformatted) {
    // Continue over the file's trailer byte.
    b.file_offset = ::lseek(b.handle, size - 1, SEEK_SET);
    return;
  }
  if (entry.action == kActionWrite || b.data == nullptr) return;
  int32_t n = size < b.capacity ? static_cast<int32_t>(size) : b.capacity;
  if (::pread(b.handle, b.data, static_cast<size_t>(n), size - n) == n) {
    b.last_index = n - 1;
    b.position = n;
  }
}

void set_blank_zero(UnitEntry& entry, bool zero) {
  // BLANK on a console alias acts on the console input it reads through.
  UnitEntry* target = (entry.flags & kConsoleAlias) != 0 ? console_input_unit() : &entry;
  if (zero) {
    target->flags |= kBlankZero;
  } else {
    target->flags &= ~kBlankZero;
  }
}

// BLANK, DELIM, PAD and carriage control: what a new connection sets and a
// re-OPEN of the same file may change.
void apply_editing_modes(UnitEntry& entry, const OpenParameters& p) {
  set_blank_zero(entry, p.blank == kBlankCodeZero);
  entry.modes &= ~(kModeDelimQuote | kModeDelimApostrophe | kModePadYes);
  if (p.delim == kDelimQuote) entry.modes |= kModeDelimQuote;
  if (p.delim == kDelimApostrophe) entry.modes |= kModeDelimApostrophe;
  if (p.pad == kPadYes) entry.modes |= kModePadYes;
  if (p.carriage_control == kCarriageKorven) entry.modes = (entry.modes | kModeControlCharacter) & ~kModeList;
  if (p.carriage_control == kCarriageList) entry.modes = (entry.modes | kModeList) & ~kModeControlCharacter;
}

void apply_position_modes(UnitEntry& entry, const OpenParameters& p) {
  entry.modes &= ~(kModePositionAsis | kModePositionRewind);
  if (p.position == kPositionAsis || p.position == kPositionAppend) entry.modes |= kModePositionAsis;
  if (p.position == kPositionRewind || p.position == kPositionAppend) entry.modes |= kModePositionRewind;
}

// Undoes a connection that is not stored after all.
void discard(UnitEntry* entry, bool created, const char* opened_name) {
  if (entry->buffer.handle > 2) ::close(entry->buffer.handle);
  if (created) ::unlink(opened_name);
  free_unit_entry(entry);
}

}  // namespace

void connect_unit(int32_t unit_number, const OpenParameters& given) {
  if (unit_number == kNoUnit) raise_statement_error(6314);
  OpenParameters p = given;
  FileNameText name;
  copy_name_buffer(name);
  // "USER" is a window in windowed programs; in a console program it is the
  // console.
  if (strcasecmp(name.text, "USER") == 0) set_name_buffer("CON", 3);

  int32_t device = recognise_device(g_errors.unit_name_buffer, kUnitNameSize);
  if (device == kDeviceUser) device = kDeviceConsole;
  if (device != kNotADevice) {
    if (p.kind == ConnectionKind::SequentialFormatted) {
      p.kind = ConnectionKind::Terminal;
      p.status = kStatusOld;
      p.buffer_size = kConsoleBufferSize;
    } else if (p.kind == ConnectionKind::SequentialBinary) {
      p.status = kStatusOld;
    } else {
      raise_statement_error(6202);
    }
  }
  copy_name_buffer(name);  // as recognised: a device's extension is dropped
  FileNameText opened = name;
  if (device == kDeviceSerial) std::memcpy(opened.text, kSerialDeviceName, sizeof kSerialDeviceName);
  if (device == kDeviceNull) std::memcpy(opened.text, kNullDevicePath, sizeof kNullDevicePath);

  // No other unit may hold the file ("NUL" excepted); the unit itself may,
  // which makes this a re-OPEN that only changes the editing modes.
  Target target = identify(device, opened.text);
  int32_t own_slot = 0;
  for (int32_t slot = 1; slot < kUserSlotLimit; ++slot) {
    UnitEntry* entry = g_unit_slots[slot].entry;
    if (entry == nullptr) continue;
    if (g_unit_slots[slot].unit_number == unit_number) {
      own_slot = slot;
    } else if (device != kDeviceNull && holds(*entry, target)) {
      raise_statement_error(6413);
    }
  }
  if (own_slot != 0) {
    UnitEntry& existing = *g_unit_slots[own_slot].entry;
    if (holds(existing, target)) {
      if (existing.kind != p.kind) raise_statement_error(6209);
      apply_editing_modes(existing, p);
      return;
    }
  } else if (find_free_user_slot() == 0) {
    raise_statement_error(6418);
  }

  int32_t buffer_size = p.buffer_size;
  // A direct record is built whole in the buffer.
  if (p.kind == ConnectionKind::DirectFormatted && buffer_size < p.recl) buffer_size = p.recl;
  UnitEntry* entry = create_unit_entry(name.text, p.kind, buffer_size);
  entry->default_disposition = p.recorded_disposition;
  entry->action = p.action;
  entry->share = p.share;
  entry->buffer.record_length = p.recl;
  bool created = false;
  try {
    if (device == kDeviceConsole || device == kDeviceError) {
      entry->buffer.handle = device;
      if (device == kDeviceConsole && p.kind == ConnectionKind::Terminal) entry->flags |= kConsoleAlias;
    } else {
      open_file(*entry, p, opened.text, created);
      if (p.status == kStatusScratch) entry->flags |= kScratch;
      if (p.append != 0) position_at_end(*entry);
    }
    apply_editing_modes(*entry, p);
    apply_position_modes(*entry, p);

    // The unit's earlier file is let go only now that the new one is open,
    // so a failed OPEN leaves the unit as it was.
    if (own_slot != 0) {
      set_current_unit(g_unit_slots[own_slot].entry);
      close_unit(unit_number, Disposition::Default, true);
    }
  } catch (...) {
    discard(entry, created, opened.text);
    throw;
  }
  int32_t slot = find_free_user_slot();
  if (slot == 0) {
    discard(entry, created, opened.text);
    raise_statement_error(6418);
  }
  g_unit_slots[slot] = UnitSlot{unit_number, entry, 0};
  forget_unit_search();
}

}  // namespace rt
