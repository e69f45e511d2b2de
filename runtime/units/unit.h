// One connection of a unit number to the console, a device or a file.
#pragma once
#include <cstdint>

namespace rt {

enum class ConnectionKind : int32_t {
  Internal = 0,
  Terminal = 1,
  DirectFormatted = 2,
  SequentialFormatted = 3,
  DirectBinary = 4,
  SequentialBinary = 5,
  DirectUnformatted = 6,
  SequentialUnformatted = 7,
};

// State flags of a unit.
enum UnitFlag : uint32_t {
  kRecordHasData = 0x01,   // some byte of the current record is in the buffer
  kFirstPieceDone = 0x02,  // carriage control dealt with for the current record
  kScratch = 0x04,         // deleted at close by default
  kLineOpen = 0x08,        // writing mode; on a terminal a line awaits its end
  kBlankZero = 0x10,       // BLANK='ZERO' in force
  kAtEndOfFile = 0x20,     // positioned after the end of file
  kConsoleAlias = 0x40,    // opened on "CON": routed to the console entries
  kHeaderPending = 0x80,   // unformatted sequential file before its header byte
};

// Per-statement and per-connection mode bits of a unit.
enum UnitMode : uint32_t {
  kModeNonAdvancing = 0x01,
  kModeEorHandling = 0x02,
  kModeSizeCounting = 0x04,
  kModeDelimQuote = 0x08,
  kModeDelimApostrophe = 0x10,
  kModePadYes = 0x20,
  kModePositionRewind = 0x40,
  kModePositionAsis = 0x80,
  kModeControlCharacter = 0x100,  // first character of a record is carriage control
  kModeList = 0x200,              // records written as they are
  kModeRecordHeld = 0x400,
  kModeDoubling = 0x2000,
};

// The record buffer of a unit and its position in the file.
struct RecordBuffer {
  char* data = nullptr;
  int32_t capacity = 0;
  int32_t position = 0;     // next byte to fill or hand out
  int32_t last_index = -1;  // highest index that may be filled / last valid byte
  int32_t record_length = 0;
  int32_t record_number = 1;
  int64_t file_offset = 0;  // file position just past the data the buffer holds
  int32_t handle = -1;      // 0 stdin, 1 stdout, 2 stderr, above 2 a file
};

constexpr int32_t kConsoleBufferSize = 132;
constexpr int32_t kDefaultFileBufferSize = 1024;

enum class Disposition : int32_t { Default = 0, Delete = 1, Keep = 2, Recorded = 33 };

struct UnitEntry {
  char* file_name = nullptr;  // heap copy
  ConnectionKind kind = ConnectionKind::SequentialFormatted;
  uint32_t flags = 0;
  uint32_t modes = 0;
  RecordBuffer buffer;
  int32_t action = 2;  // 1 read, 2 read-write, 3 write
  int32_t share = 2;
  int32_t last_status = 0;
  bool line_ended = false;  // the pending line end was written by a close
  Disposition default_disposition = Disposition::Keep;
  int32_t* size_counter = nullptr;
  // Direct-access input: bytes left in the current record.
  int32_t record_remaining = 0;
  // The current edit descriptor is not kept here: a formatted statement's
  // format walk holds it (FormatState::current) and hands it to the
  // conversions with each item.
};

}  // namespace rt
