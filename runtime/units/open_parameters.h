// The OPEN parameter block: what an OPEN statement (or an implicit
// connection) asks of the connect operation.
#pragma once
#include <cstdint>

#include "units/unit.h"

namespace rt {

// Keyword codes, as the OPEN descriptor stores them.
enum OpenStatus : int8_t { kStatusNew = 1, kStatusOld = 2, kStatusScratch = 3, kStatusUnknown = 4, kStatusReplace = 5 };
enum OpenPosition : int8_t { kPositionAsis = 1, kPositionRewind = 2, kPositionAppend = 3 };
enum OpenAccess : int8_t { kAccessDirect = 1, kAccessSequential = 2, kAccessAppend = 3 };
enum OpenForm : int8_t { kFormBinary = 1, kFormFormatted = 2, kFormUnformatted = 3 };
enum OpenBlank : int8_t { kBlankCodeNull = 1, kBlankCodeZero = 2 };
enum OpenAction : int8_t { kActionRead = 1, kActionReadWrite = 2, kActionWrite = 3 };
enum OpenDelim : int8_t { kDelimApostrophe = 1, kDelimQuote = 2, kDelimNone = 3 };
enum OpenPad : int8_t { kPadNo = 0, kPadYes = 1 };
enum OpenCarriageControl : int8_t { kCarriageKorven = 1, kCarriageList = 2 };
enum OpenShare : int8_t {
  kShareCompat = 1,
  kShareDenyNone = 2,
  kShareDenyRead = 3,
  kShareDenyReadWrite = 4,
  kShareDenyWrite = 5
};

// Starts as the default block of an implicit connection; OPEN fills in what
// its specifiers give. DELIM, PAD, POSITION and carriage control are 0 when
// unset (an implicit connection sets none of their mode bits).
struct OpenParameters {
  int8_t blank = kBlankCodeNull;
  int8_t action = kActionReadWrite;
  int8_t share = kShareDenyNone;
  int8_t status = kStatusUnknown;
  int32_t append = 0;  // 1: position at the end of the file
  ConnectionKind kind = ConnectionKind::SequentialFormatted;
  int32_t recl = 0;
  int32_t buffer_size = kDefaultFileBufferSize;
  const char* title = nullptr;
  int32_t title_length = 0;
  int32_t window_option = 4;
  int32_t delim = 0;
  int32_t pad = 0;
  int32_t position = 0;
  int32_t carriage_control = 0;
  // ACTION or MODE was given: a failed open is then not retried with
  // another access.
  bool action_given = false;
  // The disposition a close asking for the recorded one uses.
  Disposition recorded_disposition = Disposition::Keep;
};

// Connects unit_number to the file or device named in the name buffer
// (g_errors.unit_name_buffer). Raises 6202, 6209, 6413..6418, 6424 with the
// statement kind under way (OPEN); on any failure the unit is left as it was.
void connect_unit(int32_t unit_number, const OpenParameters& parameters);

}  // namespace rt
