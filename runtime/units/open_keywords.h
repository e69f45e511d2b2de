// The keyword values of the OPEN specifiers and how a specifier's text is
// matched against them.
#pragma once
#include <cstdint>

#include "units/open_parameters.h"

namespace rt {

struct OpenKeyword {
  const char* text;  // upper case
  int8_t code;
};

struct OpenSpecifier {
  const char* name;
  OpenKeyword keywords[5];
  int32_t keyword_count;
  int32_t bad_value_code;  // raised when the text matches no keyword
};

inline constexpr OpenSpecifier kStatusSpecifier{"STATUS",
                                                {{"NEW", kStatusNew},
                                                 {"OLD", kStatusOld},
                                                 {"SCRATCH", kStatusScratch},
                                                 {"UNKNOWN", kStatusUnknown},
                                                 {"REPLACE", kStatusReplace}},
                                                5,
                                                6304};
inline constexpr OpenSpecifier kPositionSpecifier{
    "POSITION", {{"ASIS", kPositionAsis}, {"REWIND", kPositionRewind}, {"APPEND", kPositionAppend}}, 3, 6793};
inline constexpr OpenSpecifier kAccessSpecifier{
    "ACCESS", {{"DIRECT", kAccessDirect}, {"SEQUENTIAL", kAccessSequential}, {"APPEND", kAccessAppend}}, 3, 6306};
inline constexpr OpenSpecifier kFormSpecifier{
    "FORM", {{"BINARY", kFormBinary}, {"FORMATTED", kFormFormatted}, {"UNFORMATTED", kFormUnformatted}}, 3, 6308};
inline constexpr OpenSpecifier kBlankSpecifier{"BLANK", {{"NULL", kBlankCodeNull}, {"ZERO", kBlankCodeZero}}, 2, 6307};
inline constexpr OpenSpecifier kActionSpecifier{
    "ACTION", {{"READ", kActionRead}, {"READWRITE", kActionReadWrite}, {"WRITE", kActionWrite}}, 3, 6794};
inline constexpr OpenSpecifier kModeSpecifier{
    "MODE", {{"READ", kActionRead}, {"READWRITE", kActionReadWrite}, {"WRITE", kActionWrite}}, 3, 6305};
inline constexpr OpenSpecifier kDelimSpecifier{
    "DELIM", {{"APOSTROPHE", kDelimApostrophe}, {"QUOTE", kDelimQuote}, {"NONE", kDelimNone}}, 3, 6796};
inline constexpr OpenSpecifier kPadSpecifier{"PAD", {{"YES", kPadYes}, {"NO", kPadNo}}, 2, 6798};
inline constexpr OpenSpecifier kCarriageControlSpecifier{
    "CARRIAGECONTROL", {{"KORVEN", kCarriageKorven}, {"LIST", kCarriageList}}, 2, 6799};
inline constexpr OpenSpecifier kShareSpecifier{"SHARE",
                                               {{"COMPAT", kShareCompat},
                                                {"DENYNONE", kShareDenyNone},
                                                {"DENYRD", kShareDenyRead},
                                                {"DENYRW", kShareDenyReadWrite},
                                                {"DENYWR", kShareDenyWrite}},
                                               5,
                                               6309};

inline constexpr const OpenSpecifier* kOpenSpecifiers[] = {
    &kStatusSpecifier, &kPositionSpecifier,        &kAccessSpecifier, &kFormSpecifier,
    &kBlankSpecifier,  &kActionSpecifier,          &kModeSpecifier,   &kDelimSpecifier,
    &kPadSpecifier,    &kCarriageControlSpecifier, &kShareSpecifier,
};

// The text matches a keyword when it is at least as long, each keyword
// character equals the text's character or is the upper-case form of a
// lower-case letter there, and the rest of the text is blanks.
constexpr bool keyword_matches(const char* keyword, const char* text, int32_t length) {
  int32_t i = 0;
  for (; keyword[i] != '\0'; ++i) {
    if (i >= length) return false;
    char c = text[i];
    if (c != keyword[i] && !(c >= 'a' && c <= 'z' && c - 'a' + 'A' == keyword[i])) return false;
  }
  for (; i < length; ++i) {
    if (text[i] != ' ') return false;
  }
  return true;
}

// The code of the first keyword the text matches, or -1.
constexpr int32_t match_keyword(const OpenSpecifier& specifier, const char* text, int32_t length) {
  for (int32_t k = 0; k < specifier.keyword_count; ++k) {
    if (keyword_matches(specifier.keywords[k].text, text, length)) return specifier.keywords[k].code;
  }
  return -1;
}

}  // namespace rt
