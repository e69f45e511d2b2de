// The character routines on two heap buffers of exact size, driven by a
// sequence of operations read from the input. The unchecked forms trust
// their operands to lie inside the variables, so they get only operands
// that do (empty ones included); the checked forms get arbitrary operands
// with the true declared lengths and must report 6097 exactly when an
// operand is out of range. Every result is compared with a plain model of
// the operation.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "errors/error_state.h"
#include "harness.h"
#include "runtime.h"

namespace {

// The report code every checked routine must raise for an out-of-range operand; `checked` accepts
// no other code.
constexpr int32_t kSubstringCheck = 6097;
// The report code expected when `alloc_checked` is given a negative count (operation 11).
constexpr int32_t kNoStorage = 6717;

// A heap block of exactly `length` characters, rebuilt for each input with a length of 1 to 48.
struct Buffer {
  std::unique_ptr<char[]> bytes;
  int32_t length = 0;
};

// A substring reference in the routines' own terms: 1-based `first` and `last` into one of the two
// buffers. When `last` is below `first`, the substring is empty.
struct Operand {
  int32_t which;  // 0 or 1: the buffer
  int32_t first;
  int32_t last;
};

// The two buffers every operand points into; source and destination may name the same one, so they
// can overlap.
Buffer g_buffers[2];

// Computed in 64 bits because `anywhere` can produce any pair of 32-bit positions. For example,
// `last` = INT32_MAX and `first` = -3 would overflow an int32 difference. A negative length means
// empty and gives 0.
int64_t length_of(const Operand& op) {
  int64_t n = static_cast<int64_t>(op.last) - op.first + 1;
  return n > 0 ? n : 0;
}
char* base_of(const Operand& op) { return g_buffers[op.which].bytes.get(); }
// Read only for operands known to lie inside their buffer: those from `inside`, or those
// `in_range` accepted.
std::string text_of(const Operand& op) {
  return length_of(op) > 0 ? std::string(base_of(op) + op.first - 1, static_cast<size_t>(length_of(op))) : "";
}
// An empty operand (`first` > `last`) fails this test too, so a checked call given one is expected
// to report.
bool in_range(const Operand& op) {
  return op.first >= 1 && op.first <= op.last && op.last <= g_buffers[op.which].length;
}

// A substring inside its buffer: first in 1..length, last from first - 1
// (empty) to length, now and then well below first (a negative length).
Operand inside(fuzz::ByteReader& in) {
  // `first` is always in 1..length, which is defined because a buffer length is never 0.
  Operand op;
  op.which = in.u8() & 1;
  const int32_t length = g_buffers[op.which].length;
  op.first = 1 + in.u8() % length;
  const uint8_t pick = in.u8();
  // When `pick` is 255, `last` drops 1 to 256 below `first`, giving a negative length. Otherwise
  // `last` runs from `first` - 1 to length. For example, with length 5 and `first` 4, `pick` % 3
  // gives `last` 3, 4 or 5.
  op.last = pick == 255 ? op.first - 1 - in.u8() : op.first - 1 + pick % (length - op.first + 2);
  return op;
}

// Most choices give -3..66, which covers both ends of any buffer (at most 48 long) and a little
// beyond. Choices from 200 up take any 32-bit value from the next four bytes.
int32_t any_position(fuzz::ByteReader& in) {
  const uint8_t choice = in.u8();
  if (choice < 200) return static_cast<int32_t>(choice % 70) - 3;
  return in.i32();
}

// Both positions are drawn without regard to the buffer, so either end may fall outside it or be
// reversed.
Operand anywhere(fuzz::ByteReader& in) {
  Operand op;
  op.which = in.u8() & 1;
  op.first = any_position(in);
  op.last = any_position(in);
  return op;
}

// A length for the (address, length) routines: within the buffer, or
// negative (empty).
int32_t length_in(fuzz::ByteReader& in, int32_t which) {
  const uint8_t pick = in.u8();
  if (pick >= 250) return -static_cast<int32_t>(pick - 249);
  return pick % (g_buffers[which].length + 1);
}

// The collation the relations use: unsigned bytes over the common length;
// beyond it the longer operand's characters meet blanks as signed bytes.
int32_t model_compare(const std::string& a, const std::string& b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  const bool a_longer = a.size() > b.size();
  const std::string& extra = a_longer ? a : b;
  for (size_t i = common; i < extra.size(); ++i) {
    const auto c = static_cast<signed char>(extra[i]);
    if (c != ' ') return (c > ' ') == a_longer ? 1 : -1;
  }
  return 0;
}

// Fortran assignment as a model: the text is cut or blank-padded to the destination length, which
// is `length_of` and so never negative.
std::string fitted(const std::string& text, int64_t length) {
  std::string out = text.substr(0, static_cast<size_t>(length));
  out.resize(static_cast<size_t>(length), ' ');
  return out;
}

// A failed expectation ends the run through `fuzz::fail`, as a crash the fuzzer records.
void expect(bool condition, const char* what) {
  if (!condition) fuzz::fail(what);
}

// Runs a checked call that must report 6097 (or succeed) as predicted.
template <typename Call>
void checked(bool operands_in_range, Call call) {
  if (operands_in_range) {
    try {
      call();
    } catch (const fuzz::ReportEscape&) {
      fuzz::fail("a checked routine reported operands that are in range");
    }
    return;
  }
  int32_t code = 0;
  {
    fuzz::QuietReports quiet;
    try {
      call();
    } catch (const fuzz::ReportEscape& escape) {
      code = escape.code;
    }
  }
  fuzz::reset_library_state();
  expect(code == kSubstringCheck, "a checked routine did not report an operand out of range");
}

// The model of a concatenation: the texts of the first `count` operands, one after another.
std::string concatenation(const Operand* ops, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text_of(ops[i]);
  return all;
}

// The routines take a variable argument list, so each count gets its own fixed call. All four
// source slots are prepared even when fewer are used. Only the checked form receives the declared
// lengths (`da`, `dc`).
void concat_to(int count, const Operand& d, const Operand* s, bool check) {
  const int32_t da = g_buffers[d.which].length;
  int32_t dc[4];
  for (int i = 0; i < 4; ++i) dc[i] = g_buffers[s[i].which].length;
  char* b[4];
  for (int i = 0; i < 4; ++i) b[i] = base_of(s[i]);
  char* db = base_of(d);
  if (!check) {
    switch (count) {
      case 0:
        char_concat_to(0, db, d.first, d.last);
        break;
      case 1:
        char_concat_to(1, db, d.first, d.last, b[0], s[0].first, s[0].last);
        break;
      case 2:
        char_concat_to(2, db, d.first, d.last, b[0], s[0].first, s[0].last, b[1], s[1].first, s[1].last);
        break;
      case 3:
        char_concat_to(3, db, d.first, d.last, b[0], s[0].first, s[0].last, b[1], s[1].first, s[1].last, b[2],
                       s[2].first, s[2].last);
        break;
      default:
        char_concat_to(4, db, d.first, d.last, b[0], s[0].first, s[0].last, b[1], s[1].first, s[1].last, b[2],
                       s[2].first, s[2].last, b[3], s[3].first, s[3].last);
        break;
    }
    return;
  }
  switch (count) {
    case 0:
      char_concat_to_checked(0, db, d.first, d.last, da);
      break;
    case 1:
      char_concat_to_checked(1, db, d.first, d.last, da, b[0], s[0].first, s[0].last, dc[0]);
      break;
    case 2:
      char_concat_to_checked(2, db, d.first, d.last, da, b[0], s[0].first, s[0].last, dc[0], b[1], s[1].first,
                             s[1].last, dc[1]);
      break;
    case 3:
      char_concat_to_checked(3, db, d.first, d.last, da, b[0], s[0].first, s[0].last, dc[0], b[1], s[1].first,
                             s[1].last, dc[1], b[2], s[2].first, s[2].last, dc[2]);
      break;
    default:
      char_concat_to_checked(4, db, d.first, d.last, da, b[0], s[0].first, s[0].last, dc[0], b[1], s[1].first,
                             s[1].last, dc[1], b[2], s[2].first, s[2].last, dc[2], b[3], s[3].first, s[3].last, dc[3]);
      break;
  }
}

// Same layout as `concat_to`, but the result is a new block whose length the routine stores
// through `length`.
char* concat_new(int count, const Operand* s, bool check, int32_t* length) {
  int32_t dc[4];
  for (int i = 0; i < 4; ++i) dc[i] = g_buffers[s[i].which].length;
  const char* b[4];
  for (int i = 0; i < 4; ++i) b[i] = base_of(s[i]);
  if (!check) {
    switch (count) {
      case 0:
        return char_concat_new(0, length);
      case 1:
        return char_concat_new(1, b[0], s[0].first, s[0].last, length);
      case 2:
        return char_concat_new(2, b[0], s[0].first, s[0].last, b[1], s[1].first, s[1].last, length);
      case 3:
        return char_concat_new(3, b[0], s[0].first, s[0].last, b[1], s[1].first, s[1].last, b[2], s[2].first, s[2].last,
                               length);
      default:
        return char_concat_new(4, b[0], s[0].first, s[0].last, b[1], s[1].first, s[1].last, b[2], s[2].first, s[2].last,
                               b[3], s[3].first, s[3].last, length);
    }
  }
  switch (count) {
    case 0:
      return char_concat_new_checked(0, length);
    case 1:
      return char_concat_new_checked(1, b[0], s[0].first, s[0].last, dc[0], length);
    case 2:
      return char_concat_new_checked(2, b[0], s[0].first, s[0].last, dc[0], b[1], s[1].first, s[1].last, dc[1], length);
    case 3:
      return char_concat_new_checked(3, b[0], s[0].first, s[0].last, dc[0], b[1], s[1].first, s[1].last, dc[1], b[2],
                                     s[2].first, s[2].last, dc[2], length);
    default:
      return char_concat_new_checked(4, b[0], s[0].first, s[0].last, dc[0], b[1], s[1].first, s[1].last, dc[1], b[2],
                                     s[2].first, s[2].last, dc[2], b[3], s[3].first, s[3].last, dc[3], length);
  }
}

// One byte picks the operation (mod 12). The remaining bytes come from the same reader, so one
// input runs a mixed sequence.
void one_operation(fuzz::ByteReader& in) {
  const uint8_t op = in.u8() % 12;
  switch (op) {
    case 0: {  // assignment, unchecked
      const Operand d = inside(in), s = inside(in);
      const std::string expected = fitted(text_of(s), length_of(d));
      char_assign(base_of(d), d.first, d.last, base_of(s), s.first, s.last);
      expect(text_of(d) == expected, "char_assign stored another value");
      break;
    }
    case 1: {  // assignment, checked
      const Operand d = anywhere(in), s = anywhere(in);
      const bool ok = in_range(d) && in_range(s);
      const std::string expected = ok ? fitted(text_of(s), length_of(d)) : "";
      checked(ok, [&] {
        char_assign_checked(base_of(d), d.first, d.last, g_buffers[d.which].length, base_of(s), s.first, s.last,
                            g_buffers[s.which].length);
      });
      if (ok) expect(text_of(d) == expected, "char_assign_checked stored another value");
      break;
    }
    case 2: {  // substring, unchecked and checked
      const Operand s = (in.u8() & 1) != 0 ? inside(in) : anywhere(in);
      // The bounds under which the unchecked form is still called: `first` may be one past the end
      // and `last` may lie far below `first`.
      const bool within =
          s.first >= 1 && s.first <= g_buffers[s.which].length + 1 && s.last <= g_buffers[s.which].length;
      // Preset to -7, so a call that never stores the length is caught.
      int32_t length = -7;
      if (within) {
        // The length saturates at the 32-bit bounds rather than wrapping.
        int64_t expected = static_cast<int64_t>(s.last) - s.first + 1;
        if (expected < INT32_MIN) expected = INT32_MIN;
        char* p = char_substring(base_of(s), s.first, s.last, &length);
        expect(p == base_of(s) + s.first - 1 && length == expected, "char_substring");
      }
      length = -7;
      char* p = nullptr;
      checked(in_range(s),
              [&] { p = char_substring_checked(base_of(s), s.first, s.last, g_buffers[s.which].length, &length); });
      if (in_range(s)) expect(p == base_of(s) + s.first - 1 && length == length_of(s), "char_substring_checked");
      break;
    }
    case 3:
    case 4: {  // concatenation into a destination
      const bool check = op == 4;
      const int count = in.u8() % 5;
      Operand d = check ? anywhere(in) : inside(in);
      Operand s[4];
      // Unchecked calls get only `inside` operands; checked calls get arbitrary ones.
      for (Operand& o : s) o = check ? anywhere(in) : inside(in);
      bool ok = in_range(d);
      // Only the sources the call actually uses decide whether a report is due.
      for (int i = 0; i < count; ++i) ok = ok && in_range(s[i]);
      // Worked out before the call, because the destination may overlap a source in the same
      // buffer.
      const std::string expected = !check || ok ? fitted(concatenation(s, count), length_of(d)) : "";
      if (!check) {
        concat_to(count, d, s, false);
      } else {
        checked(ok, [&] { concat_to(count, d, s, true); });
      }
      if (!check || ok) expect(text_of(d) == expected, "char_concat_to stored another value");
      break;
    }
    case 5:
    case 6: {  // concatenation into a new block
      const bool check = op == 6;
      const int count = in.u8() % 5;
      Operand s[4];
      for (Operand& o : s) o = check ? anywhere(in) : inside(in);
      bool ok = true;
      for (int i = 0; i < count; ++i) ok = ok && in_range(s[i]);
      const std::string expected = !check || ok ? concatenation(s, count) : "";
      int32_t length = -7;
      char* block = nullptr;
      if (!check) {
        block = concat_new(count, s, false, &length);
      } else {
        checked(ok, [&] { block = concat_new(count, s, true, &length); });
      }
      if (!check || ok) {
        expect(block != nullptr && length == static_cast<int32_t>(expected.size()) &&
                   std::memcmp(block, expected.data(), expected.size()) == 0,
               "char_concat_new built another value");
      } else {
        // A reported call must leave no block, and the length must have been set to 0; it started
        // at -7.
        expect(block == nullptr && length == 0, "char_concat_new_checked gave a block for a bad operand");
      }
      char_release(block);
      break;
    }
    case 7: {  // the relations
      const int32_t a = in.u8() & 1, b = in.u8() & 1;
      const int32_t la = length_in(in, a), lb = length_in(in, b);
      const char* pa = g_buffers[a].bytes.get();
      // The offset keeps all `lb` characters inside buffer b, since it lies in 0..length - `lb`.
      const char* pb = g_buffers[b].bytes.get() + (in.u8() % (g_buffers[b].length - (lb > 0 ? lb : 0) + 1));
      // Negative lengths stand for empty texts in the model.
      const std::string ta(pa, la > 0 ? la : 0), tb(pb, lb > 0 ? lb : 0);
      const int32_t c = model_compare(ta, tb);
      const int32_t got = char_compare(pa, la, pb, lb);
      expect((got > 0) - (got < 0) == c, "char_compare");
      expect(char_eq(pa, la, pb, lb) == (c == 0) && char_ne(pa, la, pb, lb) == (c != 0) &&
                 char_gt(pa, la, pb, lb) == (c > 0) && char_ge(pa, la, pb, lb) == (c >= 0) &&
                 char_lt(pa, la, pb, lb) == (c < 0) && char_le(pa, la, pb, lb) == (c <= 0),
             "a relation disagrees with the collation");
      break;
    }
    case 8: {  // INDEX
      const int32_t a = in.u8() & 1, b = in.u8() & 1;
      const int32_t la = length_in(in, a), lb = length_in(in, b);
      const bool backward = (in.u8() & 1) != 0;
      const char* pa = g_buffers[a].bytes.get();
      const char* pb = g_buffers[b].bytes.get();
      const std::string ta(pa, la > 0 ? la : 0), tb(pb, lb > 0 ? lb : 0);
      // For an empty `tb`, `find` gives 0 and `rfind` gives the length. So "ab" searched backward
      // for "" expects 3.
      size_t found = backward ? ta.rfind(tb) : ta.find(tb);
      const int32_t expected = found == std::string::npos ? 0 : static_cast<int32_t>(found) + 1;
      expect(char_index(pa, la, pb, lb, backward) == expected, "char_index");
      break;
    }
    case 9: {  // SCAN and VERIFY
      const int32_t a = in.u8() & 1, b = in.u8() & 1;
      const int32_t la = length_in(in, a), lb = length_in(in, b);
      const bool backward = (in.u8() & 1) != 0;
      const char* pa = g_buffers[a].bytes.get();
      const char* pb = g_buffers[b].bytes.get();
      const std::string ta(pa, la > 0 ? la : 0), tb(pb, lb > 0 ? lb : 0);
      // With an empty set, SCAN expects 0, and VERIFY expects the first (or last) position of a
      // non-empty string.
      size_t s = backward ? ta.find_last_of(tb) : ta.find_first_of(tb);
      size_t v = backward ? ta.find_last_not_of(tb) : ta.find_first_not_of(tb);
      expect(char_scan(pa, la, pb, lb, backward) == (s == std::string::npos ? 0 : static_cast<int32_t>(s) + 1),
             "char_scan");
      expect(char_verify(pa, la, pb, lb, backward) == (v == std::string::npos ? 0 : static_cast<int32_t>(v) + 1),
             "char_verify");
      break;
    }
    case 10: {  // LEN_TRIM
      const int32_t a = in.u8() & 1;
      const int32_t la = length_in(in, a);
      const std::string ta(g_buffers[a].bytes.get(), la > 0 ? la : 0);
      // LEN_TRIM models the position of the last non-blank character, or 0 when every character is
      // blank.
      const size_t last = ta.find_last_not_of(' ');
      expect(char_len_trim(g_buffers[a].bytes.get(), la) ==
                 (last == std::string::npos ? 0 : static_cast<int32_t>(last) + 1),
             "char_len_trim");
      break;
    }
    case 11: {  // temporaries
      // A count in -8..247, so negative, zero and positive requests all occur.
      const int32_t count = static_cast<int32_t>(in.u8()) - 8;
      if (count < 0) {
        int32_t code = 0;
        {
          fuzz::QuietReports quiet;
          try {
            alloc_checked(count);
          } catch (const fuzz::ReportEscape& escape) {
            code = escape.code;
          }
        }
        fuzz::reset_library_state();
        expect(code == kNoStorage, "alloc_checked took a negative count");
        break;
      }
      TempBlock block{static_cast<char*>(alloc_checked(count)), count};
      // A zero count must give a null address and a positive one a real block. The `memset` writes
      // every byte of the block.
      expect((count == 0) == (block.address == nullptr), "alloc_checked");
      if (count > 0) std::memset(block.address, 'x', static_cast<size_t>(count));
      char_release_temp(&block);
      // Releasing must clear both fields of the block.
      expect(block.address == nullptr && block.length == 0, "char_release_temp");
      break;
    }
  }
}

}  // namespace

// Runs once per process, before any input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialize("character");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ByteReader in(data, size);
  for (Buffer& b : g_buffers) {
    // Lengths of 1 to 48 come from the first bytes; a length of 0 is never produced.
    b.length = 1 + in.u8() % 48;
    b.bytes.reset(new char[static_cast<size_t>(b.length)]);
    for (int32_t i = 0; i < b.length; ++i) {
      const uint8_t c = in.u8();
      // Bytes below 0x80 become a blank, 'a', 'b', 0x80 or 0xff, which gives blanks, repeats and
      // high bytes. Higher bytes are kept as they are.
      b.bytes[i] = static_cast<char>(c < 0x80 ? " ab\x80\xff"[c % 5] : c);
    }
  }
  {
    fuzz::TrapWindow traps;
    // At most 24 operations run per input, all with the traps unmasked.
    for (int n = 0; n < 24 && !in.empty(); ++n) one_operation(in);
  }
  // The state is reset even when every operation succeeded, so the next input starts clean.
  fuzz::reset_library_state();
  return 0;
}
