// The Z, B and O input transfers (hexadecimal, binary and octal digits into
// the bytes of an item) and Q (the characters left in the record).
#pragma once
#include <cstdint>

#include "core/item.h"
#include "output/edit_descriptor.h"

namespace rt {

// Reads a Z, B or O field (form kFormZ, or kFormExtended with variant B or
// O) and stores its digits as the bits of the item's `size` bytes: a
// numeric item as a little-endian value, a character item in text order
// (its first character is the most significant byte). An absent width is
// the item's size in digits. Raises 6510, 6801 or 6802 for a character that
// is not a digit of the radix and 6100 when the value needs more bits than
// the item has (a field keeps at most 260 significant digits).
void read_digits_field(const EditDescriptor& descriptor, bool blank_as_zero, ItemType type, void* address,
                       int32_t size);

// Q: stores the number of characters left in the current record into an
// integer item; any other item raises its own type error.
void read_characters_left(ItemType type, void* address);

}  // namespace rt
