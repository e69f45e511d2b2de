// The message catalogue: every entry against its text, the placeholder
// filler, the bounds of the output buffer, and the compact tables.
#include "errors/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "errors/catalogue_encoding.h"

namespace rt {
namespace {

// One catalogue entry as this test expects it: its error code and its exact text, with
// placeholders such as %d, %s and %c kept as stored.
struct Entry {
  // The number reported for the error, e.g. 6420 for an unknown unit; only codes the catalogue
  // holds appear in this list.
  int32_t code;
  const char* text;
};

// Every entry in storage order, copied from the catalogue listing.
constexpr Entry kEntries[] = {
    {6096, "array or substring subscript expression out of range"},
    {6097, "CHARACTER substring expression out of range"},
    {6098, "label not found in assigned GOTO list"},
    {6099, "INTEGER arithmetic overflow"},
    {6100, "INTEGER overflow on input"},
    {6101, "invalid INTEGER"},
    {6102, "REAL indefinite ( uninitialized or previous error )"},
    {6103, "invalid REAL"},
    {6104, "REAL math overflow"},
    {6105, "no matching CASE found for SELECT CASE"},
    {6106, "INTEGER assignment overflow"},
    {6200, "formatted I/O not consistent with OPEN options"},
    {6201, "list-directed I/O not consistent with OPEN options"},
    {6202, "terminal I/O not consistent with OPEN options"},
    {6203, "direct I/O not consistent with OPEN options"},
    {6204, "unformatted I/O not consistent with OPEN options"},
    {6205, "A edit descriptor expected for CHARACTER"},
    {6206, "E, F, D or G edit descriptor expected for REAL"},
    {6207, "I edit descriptor expected for INTEGER"},
    {6208, "L edit descriptor expected for LOGICAL"},
    {6209, "file already open : parameter mismatch"},
    {6210, "namelist I/O not consistent with OPEN options"},
    {6211, "IOFOCUS illegal with non-window unit"},
    {6212, "IOFOCUS illegal without kalvo"},
    {6213, "TITLE illegal with non-window unit"},
    {6214, "TITLE illegal without kalvo"},
    {6300, "KEEP illegal for scratch file"},
    {6301, "SCRATCH illegal for named file"},
    {6302, "multiple radix specifiers"},
    {6303, "illegal radix specifier"},
    {6304, "illegal STATUS value"},
    {6305, "illegal MODE value"},
    {6306, "illegal ACCESS value"},
    {6307, "illegal BLANK value"},
    {6308, "illegal FORM value"},
    {6309, "illegal SHARE value"},
    {6310, "illegal LOCKMODE value"},
    {6311, "illegal record number"},
    {6312, "no unit number associated with *"},
    {6313, "illegal RECORDS value"},
    {6314, "illegal unit number"},
    {6315, "illegal RECL value"},
    {6316, "array already allocated"},
    {6317, "array size zero or negative"},
    {6318, "non-huge array exceeds 64k"},
    {6319, "array not allocated"},
    {6400, "BACKSPACE illegal on terminal device"},
    {6401, "EOF illegal on terminal device"},
    {6402, "ENDFILE illegal on terminal device"},
    {6403, "REWIND illegal on terminal device"},
    {6404, "DELETE illegal for read-only file"},
    {6405, "external I/O illegal beyond end of file"},
    {6406, "truncation error : file closed"},
    {6407, "terminal buffer overflow"},
    {6408, "comma delimiter disabled after left repositioning"},
    {6409, "LOCKING illegal on sequential file"},
    {6410, "file already locked or unlocked"},
    {6411, "file deadlocked"},
    {6412, "SHARE not installed"},
    {6413, "file already connected to a different unit"},
    {6414, "access not allowed"},
    {6415, "file already exists"},
    {6416, "file not found"},
    {6417, "too many open files"},
    {6418, "too many units connected"},
    {6419, "illegal structure for unformatted file"},
    {6420, "unknown unit number"},
    {6421, "file read-only or locked against writing"},
    {6422, "no space left on device"},
    {6423, "too many threads"},
    {6424, "invalid argument"},
    {6425, "BACKSPACE illegal for SEQUENTIAL write-only files"},
    {6500, "file not open for reading or file locked"},
    {6501, "end of file encountered"},
    {6502, "positive integer expected in repeat field"},
    {6503, "multiple repeat field"},
    {6504, "invalid number in input"},
    {6505, "invalid string in input"},
    {6506, "comma missing in COMPLEX input"},
    {6507, "T or F expected in LOGICAL read"},
    {6508, "too many bytes read from unformatted record"},
    {6509, "H or apostrophe edit descriptor illegal on input"},
    {6510, "illegal character in hexadecimal input"},
    {6511, "variable name not found"},
    {6512, "invalid NAMELIST input format"},
    {6513, "wrong number of array dimensions"},
    {6514, "array subscript exceeds allocated area"},
    {6515, "invalid subrange in NAMELIST input"},
    {6516, "substring range specified on non-character item"},
    {6600, "internal file overflow"},
    {6601, "direct record overflow"},
    {6602, "numeric field bigger than record size"},
    {6700, "heap space limit exceeded"},
    {6701, "scratch file name limit exceeded"},
    {6970, "M field exceeds W field in ES edit descriptor"},
    {6971, "M field exceeds W field in ES edit descriptor"},
    {6972, "exponent of 0 not allowed in format"},
    {6980, "integer expected in format"},
    {6981, "initial left parenthesis expected in format"},
    {6982, "positive integer expected in format"},
    {6983, "repeat count on nonrepeatable descriptor"},
    {6984, "integer expected preceding H, X, or P edit descriptor"},
    {6985, "N or Z expected after B in format"},
    {6986, "format nesting limit exceeded"},
    {6987, "'.' expected in format"},
    {6988, "unexpected end of format"},
    {6989, "unexpected character in format"},
    {6990, "M field exceeds W field in I edit descriptor"},
    {6991, "integer out of range in format"},
    {6992, "format not set by ASSIGN"},
    {6993, "separator expected in format"},
    {6994, "%c or $ : nonstandard edit descriptor in format"},
    {6995, "Z : nonstandard edit descriptor in format"},
    {6996, "DOS graphics not supported under windows NT"},
    {6997, "graphics error"},
    {6998, "using kalvo is illegal in console application"},
    {6999, "illegal 'advance' value"},
    {6702, "DIM argument to SIZE out of range ( value %d )"},
    {6703, "uninitialised pointer used as argument to ASSOCIATED function"},
    {6704, "reference to uninitialised POINTER"},
    {6705, "reference to POINTER which is not ASSOCIATED"},
    {6706, "reference to uninitialised POINTER %s"},
    {6707, "reference to POINTER %s which is not ASSOCIATED"},
    {6708, "out of range : substring starting position %d is less than 1"},
    {6709, "out of range : substring ending position %d is greater than length %d"},
    {6710, "subscript %d of %s ( value %d ) is out of range ( %d : %d )"},
    {6711, "subscript %d of %s ( value %d ) is out of range ( %d :*)"},
    {6712, "VECTOR argument to PACK has incompatible character length"},
    {6713, "VECTOR argument to PACK is too small"},
    {6714, "SOURCE and PAD arguments to RESHAPE have different character lengths"},
    {6715, "element %d of SHAPE argument to RESHAPE is negative"},
    {6716, "SOURCE too small for specified SHAPE in RESHAPE, and no PAD"},
    {6717, "out of memory"},
    {6718, "SHAPE and ORDER arguments to RESHAPE have different sizes ( %d and %d )"},
    {6719, "element %d of ORDER argument to RESHAPE is out of range ( %d )"},
    {6720, "value %d occurs twice in ORDER argument to RESHAPE"},
    {6721, "impossible nextelt overflow in RESHAPE"},
    {6722, "invalid value %d for argument DIM for SPREAD of rank %d source"},
    {6723, "complex zero raised to power zero"},
    {6724, "complex zero raised to negative power"},
    {6725, "impossible error in NAMELIST input"},
    {6726, "DIM argument to CSHIFT ( %d ) is out of range"},
    {6727, "DIM argument ( %d ) to CSHIFT is out of range ( 1 : %d )"},
    {6728, "shape mismatch ( dimension %d ) between ARRAY and SHIFT in CSHIFT"},
    {6729, "internal error - bad arguments to cshift_ca"},
    {6730, "internal error - bad arguments to cshift_caa"},
    {6731, "DATE argument to DATE_AND_TIME is too short ( LEN = %d )"},
    {6732, "TIME argument to DATE_AND_TIME is too short ( LEN = %d )"},
    {6733, "ZONE argument to DATE_AND_TIME is too short ( LEN = %d )"},
    {6734, "VALUES argument to DATE_AND_TIME is too small ( %d elements )"},
    {6735, "out of range : DIM argument to COUNT has value %d"},
    {6736, "out of range : DIM argument to COUNT has value %d with MASK of rank %d"},
    {6737, "out of range : DIM argument to PRODUCT has value %d"},
    {6738, "out of range : DIM argument to PRODUCT has value %d with ARRAY of rank %d"},
    {6739, "out of range : DIM argument to SUM has value %d with ARRAY of rank %d"},
    {6740, "real zero raised to zeroth power"},
    {6741, "real zero raised to negative power"},
    {6742, "out of range : DIM argument to SUM has value %d"},
    {6743, "DIM argument ( %d ) to EOSHIFT is out of range ( 1 : %d )"},
    {6744, "shape mismatch ( dimension %d ) between ARRAY and BOUNDARY in EOSHIFT"},
    {6745, "DIM argument to EOSHIFT is out of range ( %d )"},
    {6746, "shape mismatch ( dimension %d ) between ARRAY and SHIFT in EOSHIFT"},
    {6747, "BOUNDARY argument to EOSHIFT has wrong LEN ( %d instead of %d )"},
    {6748, "BOUNDARY has LEN %d instead of %d to EOSHIFT"},
    {6749, "internal error - bad arguments to EOSHIFT"},
    {6750, "ZEB_UNIX.GETARG : value of K ( %d ) is out of range"},
    {6751, "ZEB_UNIX.FLUSH : value of LUNIT ( %d ) is out of range"},
    {6752, "ZEB_UNIX.FLUSH : unit %d is not connected"},
    {6753, "invalid string length ( %d ) to ICHAR"},
    {6754, "invalid string length ( %d ) to IACHAR"},
    {6755, "integer zero raised to a negative power"},
    {6756, "integer zero raised to zeroth power"},
    {6757, "SIZE argument ( %d ) to ISHFTC intrinsic out of range"},
    {6758, "SHIFT argument ( %d ) to ISHFTC intrinsic out of range"},
    {6759, "out of range : DIM argument to LBOUND has value %d"},
    {6760, "out of range : DIM argument ( %d ) to LBOUND greater than array rank ( %d )"},
    {6761, "out of range : DIM argument to MAXVAL has value %d"},
    {6762, "out of range : DIM argument to MAXVAL has value %d with ARRAY of rank %d"},
    {6763, "cannot allocate array temporary - out of memory"},
    {6764, "attempt to DEALLOCATE part of a larger object"},
    {6765, "pointer in DEALLOCATE is ASSOCIATED with an ALLOCATABLE array"},
    {6766, "attempt to DEALLOCATE an object which was not allocated"},
    {6767, "cannot ALLOCATE scalar POINTER - out of memory"},
    {6768, "DEALLOCATE : object not allocated/associated"},
    {6769, "cannot allocate POINTER array - out of memory"},
    {6770, "DEALLOCATE : array not allocated"},
    {6771, "DEALLOCATE : character array not allocated"},
    {6772, "cannot ALLOCATE ALLOCATABLE array - out of memory"},
    {6773, "cannot allocate automatic variable - out of memory"},
    {6774, "DEALLOCATE failure : ALLOCATABLE array is not allocated"},
    {6775, "out of range : DIM argument to MINVAL has value %d"},
    {6776, "out of range : DIM argument to MINVAL has value %d with ARRAY of rank %d"},
    {6777, "P argument to MOD is double precision zero"},
    {6778, "P argument to MOD is integer zero"},
    {6779, "P argument to MOD is real zero"},
    {6780, "P argument to MODULO is real zero"},
    {6781, "P argument to modulo is zero"},
    {6782, "argument S to NEAREST is zero"},
    {6783, "heap storage exhausted"},
    {6784, "PUT argument to RANDOM_SEED is too small"},
    {6785, "GET argument to RANDOM_SEED is too small"},
    {6786, "recursive i/o reference"},
    {6787, "argument to SHAPE intrinsic is not PRESENT"},
    {6788, "out of range : DIM argument to UBOUND has value %d"},
    {6789, "out of range : DIM argument ( %d ) to UBOUND greater than array rank ( %d )"},
    {6790, "out of range : UBOUND of assumed-size array with DIM == rank ( %d )"},
    {6791, "out of range : DIM argument ( %d ) to UBOUND greater than array rank"},
    {6792, "shape mismatch : dimension %d extents are %d and %d"},
    {6793, "illegal POSITION value"},
    {6794, "illegal ACTION value"},
    {6795, "DELIM = specifier not allowed for an UNFORMATTED file"},
    {6796, "illegal DELIM value"},
    {6797, "PAD = specifier not allowed for an UNFORMATTED file"},
    {6798, "illegal PAD value"},
    {6799, "illegal CARRIAGECONTROL value"},
    {6800, "SIZE specifier only allowed with ADVANCE = NO"},
    {6801, "illegal character in binary input"},
    {6802, "illegal character in octal input"},
    {6803, "end of record encountered"},
    {6804, "illegal subcript in namelist input record"},
};
// Ties the copied list to the library's entry count at compile time, so the loops below, which
// index both tables by the same position, can never read past either one.
static_assert(std::size(kEntries) == kCatalogueSize);

// Expands into a heap block of exactly `capacity` bytes, so the sanitizer
// build catches any write past it.
std::string expand(int32_t index, int32_t capacity = 256) {
  // A zero or negative capacity still gets a one-byte block so that make_unique has a usable size;
  // that block is then not handed to the library at all.
  auto buffer = std::make_unique<char[]>(capacity > 0 ? capacity : 1);
  // The '#' shows whether a terminator was written. Even for an unknown index, the library must
  // put a NUL at the start, or the strlen check below would read the '#' and beyond.
  buffer[0] = '#';
  // With a capacity of 0 or less, a null buffer is passed. The call must then write nothing and
  // only return a length.
  int32_t length = expand_message(index, capacity > 0 ? buffer.get() : nullptr, capacity);
  // Without a buffer, the returned length is the only result, so it is returned as text; expand(0,
  // 0) gives "0", meaning that nothing was written.
  if (capacity <= 0) return std::to_string(length);
  // The reported length must equal the NUL-terminated length actually in the block, so a cut text
  // still has its terminator inside the capacity.
  EXPECT_EQ(static_cast<size_t>(length), std::strlen(buffer.get()));
  return std::string(buffer.get(), length);
}

// Fills a message into a heap block of exactly capacity bytes. Every call here passes at least 1,
// because the block is always handed to the library.
std::string format(int32_t code, std::initializer_list<MessageArg> args, int32_t capacity = 1000) {
  auto buffer = std::make_unique<char[]>(capacity);
  // Every byte starts as '#'. A missing terminator would make strlen disagree with the returned
  // length, and a write beyond the block would be caught by the sanitizer.
  std::memset(buffer.get(), '#', capacity);
  int32_t length = format_catalogue_message(code, args, buffer.get(), capacity);
  EXPECT_EQ(static_cast<size_t>(length), std::strlen(buffer.get()));
  return std::string(buffer.get(), length);
}

// The codes are not in numeric order: 6702 to 6804 follow 6999, and 6970 and 6971 share one text.
// Index and storage position must therefore agree through lookup, and texts need not be unique.
TEST(Catalogue, EveryEntryExpandsToItsTextInStorageOrder) {
  for (int32_t i = 0; i < kCatalogueSize; ++i) {
    // Labels any failure with the code under test, since one loop covers every entry.
    SCOPED_TRACE(kEntries[i].code);
    EXPECT_EQ(catalogue_code(i), kEntries[i].code);
    // The round trip from code to index must land on the same position that catalogue_code was
    // asked about.
    EXPECT_EQ(catalogue_index(kEntries[i].code), i);
    EXPECT_EQ(expand(i), kEntries[i].text);
  }
}

// 6095, 6107, 6199, 6969 and 7000 each sit just outside a stored run of codes. Together with 0,
// 6000, -1 and both int32 extremes, all of them map to -1.
TEST(Catalogue, UnknownCodesAndIndexesGiveNothing) {
  for (int32_t code : {0, -1, 6000, 6095, 6107, 6199, 6969, 7000, std::numeric_limits<int32_t>::min(),
                       std::numeric_limits<int32_t>::max()})
    EXPECT_EQ(catalogue_index(code), -1) << code;
  // The valid indexes are 0..kCatalogueSize-1, so -1 and kCatalogueSize are the first values past
  // each end.
  EXPECT_EQ(catalogue_code(-1), -1);
  EXPECT_EQ(catalogue_code(kCatalogueSize), -1);
  // An unknown index still leaves a terminated empty string, not the '#' written before the call.
  EXPECT_EQ(expand(-1), "");
  EXPECT_EQ(expand(kCatalogueSize), "");
  // Arguments given with an unknown code are ignored, and the result is empty.
  EXPECT_EQ(format(6095, {1, "x"}), "");
  // INT32_MIN cannot be negated within int32, so a lookup that worked on the absolute value of the
  // code would go wrong here.
  EXPECT_EQ(format(std::numeric_limits<int32_t>::min(), {}), "");
}

// Placeholders take the arguments one by one from the left, each written according to the kind of
// its argument.
TEST(CatalogueFormat, FillsPlaceholdersInOrder) {
  const int32_t min = std::numeric_limits<int32_t>::min();
  const int32_t max = std::numeric_limits<int32_t>::max();
  // Both %d of 6709 are filled in order: 5 first, then 3.
  EXPECT_EQ(format(6709, {5, 3}), "out of range : substring ending position 5 is greater than length 3");
  EXPECT_EQ(format(6706, {"PTR"}), "reference to uninitialised POINTER PTR");
  // The character argument replaces the whole %c, and the rest of the text, " or $ : ...", stays
  // as it is.
  EXPECT_EQ(format(6994, {'Q'}), "Q or $ : nonstandard edit descriptor in format");
  // The int32 extremes are written in full. This includes the minus sign of INT32_MIN, which has
  // no positive counterpart to convert through.
  EXPECT_EQ(format(6710, {2, "MATRIX", min, 0, max}),
            "subscript 2 of MATRIX ( value -2147483648 ) is out of range ( 0 : 2147483647 )");
  // Negative values keep their sign, and numbers of several digits are written whole.
  EXPECT_EQ(format(6792, {-7, 10, 100}), "shape mismatch : dimension -7 extents are 10 and 100");
  // A text without placeholders, given no arguments, comes out unchanged.
  EXPECT_EQ(format(6501, {}), "end of file encountered");
}

// Bad argument lists never fail the call. Each placeholder is either filled from the matching
// argument or left as written.
TEST(CatalogueFormat, MissingOrMismatchedArgumentsStaySafe) {
  // Too few: the unfilled placeholder stays as written.
  EXPECT_EQ(format(6709, {5}), "out of range : substring ending position 5 is greater than length %d");
  // With no arguments, all five placeholders of 6710 stay as written, %s included.
  EXPECT_EQ(format(6710, {}), "subscript %d of %s ( value %d ) is out of range ( %d : %d )");
  // Wrong kind: written by its own kind, an integer is never read as a pointer.
  EXPECT_EQ(format(6706, {42}), "reference to uninitialised POINTER 42");
  // The reverse mismatch: a string given for %d is written as the string K, not converted.
  EXPECT_EQ(format(6702, {"K"}), "DIM argument to SIZE out of range ( value K )");
  // A null string argument writes nothing for its placeholder. The text around it, including the
  // blank before it, stays.
  EXPECT_EQ(format(6706, {static_cast<const char*>(nullptr)}), "reference to uninitialised POINTER ");
  // Too many: the rest are ignored.
  EXPECT_EQ(format(6501, {1, "x", 'c'}), "end of file encountered");
}

// The argument alone is far longer than the buffer, so the cut falls inside the filled-in string
// and not inside the fixed text.
TEST(CatalogueFormat, HugeStringIsCutWithinTheBuffer) {
  // 5000 bytes against a 1000-byte buffer.
  std::string name(5000, 'x');
  std::string message = format(6707, {name.c_str()}, 1000);
  // A capacity of 1000 leaves room for 999 characters and the NUL.
  ASSERT_EQ(message.size(), 999u);
  // The fixed prefix "reference to POINTER " has 21 characters, so 999 - 21 = 978 bytes of the
  // name fit.
  EXPECT_EQ(message, "reference to POINTER " + name.substr(0, 999 - 21));
}

TEST(CatalogueFormat, EveryCapacityCutsAtTheBoundary) {
  // Cuts land inside words, blanks, numbers and strings alike.
  const std::string full = "subscript 12 of ARR ( value -2147483648 ) is out of range ( 1 : 9 )";
  // Capacities run from 1 to two past the full length. Each smaller capacity must give the first
  // capacity-1 characters, and the last two must give the whole text with room to spare.
  for (int32_t capacity = 1; capacity <= static_cast<int32_t>(full.size()) + 2; ++capacity) {
    SCOPED_TRACE(capacity);
    // E.g. capacity 11 keeps the 10 characters "subscript ", cutting just after a blank; capacity
    // 1 keeps only the terminator.
    std::string cut = full.substr(0, capacity - 1);
    EXPECT_EQ(format(6710, {12, "ARR", std::numeric_limits<int32_t>::min(), 1, 9}, capacity), cut);
    // The plain expansion without placeholders must be cut at the same boundaries as the filled
    // text.
    EXPECT_EQ(expand(catalogue_index(6206), capacity),
              std::string("E, F, D or G edit descriptor expected for REAL").substr(0, capacity - 1));
  }
  // Capacity 0 passes no buffer at all, and the length returned is 0.
  EXPECT_EQ(expand(0, 0), "0");  // no room even for the NUL: nothing written
  // A valid pointer with capacity 0: the byte behind it must keep its '#', and the call must
  // return 0.
  char untouched = '#';
  EXPECT_EQ(format_catalogue_message(6501, {}, &untouched, 0), 0);
  EXPECT_EQ(untouched, '#');
}

TEST(CatalogueTables, CompactFormIsSharedAndSmallerThanTheTexts) {
  // The compact tables are read through this one object: the word bytes, the sequence of 16-bit
  // items and their counts.
  const CompactCatalogue& c = compact_catalogue();
  ASSERT_EQ(c.entry_count, kCatalogueSize);

  // Words: each starts with a marked byte and none is stored twice.
  ASSERT_GT(c.word_bytes, 0);
  // The first word byte must carry the start mark, or the loop below would find no beginning for
  // the first word.
  EXPECT_NE(c.words[0] & kWordStart, 0);
  std::set<std::string> words;
  // Splits the word bytes at every byte whose kWordStart bit is set. The & 0x7F drops the mark
  // from that first byte, and the following bytes are taken as they are.
  for (int32_t start = 0; start < c.word_bytes;) {
    std::string word(1, static_cast<char>(c.words[start] & 0x7F));
    int32_t end = start + 1;
    for (; end < c.word_bytes && (c.words[end] & kWordStart) == 0; ++end) word += static_cast<char>(c.words[end]);
    // insert returns false for a word already in the set, which would mean the same word is stored
    // twice.
    EXPECT_TRUE(words.insert(word).second) << "stored twice: " << word;
    start = end;
  }

  // One end marker per entry, the last item ends the last entry, and tail
  // jumps exist and lead back into earlier text.
  int32_t ends = 0;
  int32_t jumps = 0;
  // Each item is classed as a tail jump (tag bits equal to kTailTag), an entry end or a
  // placeholder. Any other item must be an offset into the word bytes.
  for (int32_t i = 0; i < c.sequence_length; ++i) {
    uint16_t item = c.sequence[i];
    if ((item & kTagMask) == kTailTag) {
      ++jumps;
      // A jump must point to an item stored earlier in the sequence.
      EXPECT_LT(item & kTailIndexMask, i);
      // A jump never lands on an end marker, so the jumping entry goes on with real items of the
      // shared tail.
      EXPECT_FALSE(is_entry_end(c.sequence[item & kTailIndexMask]));
    }
    // A tail jump also counts as an entry end: an entry's own items stop at its jump. Counting
    // ends therefore counts each entry once, whether its text ends in its own items or in a shared
    // tail.
    if (is_entry_end(item)) {
      ++ends;
    } else if (!is_placeholder(item)) {
      // Word items are byte offsets, so each must lie inside the word bytes.
      EXPECT_LT(item, c.word_bytes);
    }
  }
  EXPECT_EQ(ends, kCatalogueSize);
  // The last item ends the last entry, so reading any entry stops inside the array.
  EXPECT_TRUE(is_entry_end(c.sequence[c.sequence_length - 1]));
  // The size limit checked at the end depends on tails being shared this often.
  EXPECT_GT(jumps, 50);

  // Entries whose tail is already stored keep only their own head: an
  // identical message is a bare jump, and the "... I/O not consistent with
  // OPEN options" family stores one word each.
  auto stored_items = [&](int32_t code) {
    // Counts from the entry's first stored item up to and including its end. Because a jump is an
    // end, the items reached through the jump are not counted.
    int32_t pos = entry_start(c, catalogue_index(code));
    int32_t count = 1;
    while (!is_entry_end(c.sequence[pos++])) ++count;
    return count;
  };
  // 6971 has the same text as 6970, which is stored earlier, so its only stored item is a jump:
  // the count is 1.
  EXPECT_EQ(stored_items(6971), 1);
  // Each of these differs from 6200 only in its first word. It stores that word and a jump into
  // the shared rest: 2 items.
  for (int32_t code : {6201, 6202, 6203, 6204, 6210}) EXPECT_EQ(stored_items(code), 2) << code;
  EXPECT_EQ(stored_items(6305), 3);  // "illegal MODE" and a jump to "value"

  // The plain size counts every text with one NUL. In the compact size, each word byte counts once
  // and each sequence item twice, since items are 16 bits.
  size_t plain_bytes = 0;
  for (const Entry& entry : kEntries) plain_bytes += std::strlen(entry.text) + 1;
  size_t compact_bytes = c.word_bytes + 2 * static_cast<size_t>(c.sequence_length);
  // The compact form must stay under two thirds of the plain texts.
  EXPECT_LT(compact_bytes, plain_bytes * 2 / 3);
}

}  // namespace
}  // namespace rt
