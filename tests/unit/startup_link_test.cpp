// The start-up hook runs before main in every program that includes the
// public header, although nothing here calls into the object that holds it:
// the header's reference to runtime_initialize keeps that object linked.
#include <gtest/gtest.h>

#include "runtime.h"
#include "units/unit_table.h"

namespace {

TEST(Startup, ConsoleAndInternalEntriesExistBeforeMain) {
  ASSERT_NE(rt::g_unit_slots[rt::kConsoleInputSlot].entry, nullptr);
  EXPECT_STREQ(rt::g_unit_slots[rt::kConsoleInputSlot].entry->file_name, "CON");
  ASSERT_NE(rt::g_unit_slots[rt::kInternalSlot].entry, nullptr);
  EXPECT_STREQ(rt::g_unit_slots[rt::kInternalSlot].entry->file_name, "internal");
}

}  // namespace
