// String resources: found by module, cut to the caller's buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/ui/services/string_table.h"

namespace {

// Makes a module handle from a plain number; the tests use it as a lookup key only.
HINSTANCE Handle(std::uintptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

// The result counts characters without the terminator, while the buffer size includes it: 5 bytes
// hold "HALD" and its null, giving 4. One byte has room for the null alone, giving 0.
TEST(StringTableTest, CopiesTheTextCutToTheBuffer) {
  platform::ui::RegisterStringResource(7301, "HALDOVERINE");
  char buf[32];
  EXPECT_EQ(LoadStringA(nullptr, 7301, buf, sizeof buf), 11);
  EXPECT_STREQ(buf, "HALDOVERINE");
  char small[5];
  EXPECT_EQ(LoadStringA(nullptr, 7301, small, sizeof small), 4);
  EXPECT_STREQ(small, "HALD");
  char one[1] = {'x'};
  EXPECT_EQ(LoadStringA(nullptr, 7301, one, sizeof one), 0);
  EXPECT_EQ(one[0], '\0');
}

TEST(StringTableTest, MissingTextOrBufferGivesZero) {
  char buf[8] = "stale";
  // Cleared first, so the error read below must come from this call.
  SetLastError(0);
  EXPECT_EQ(LoadStringA(nullptr, 7399, buf, sizeof buf), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  // The old contents must not survive a failed lookup.
  EXPECT_STREQ(buf, "");
  platform::ui::RegisterStringResource(7302, "text");
  EXPECT_EQ(LoadStringA(nullptr, 7302, nullptr, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(LoadStringA(nullptr, 7302, buf, 0), 0);
}

// Lookup does not cross over in either direction: the library misses 7303 and the program misses
// 7304.
TEST(StringTableTest, AModuleWithTextsOfItsOwnFindsOnlyThose) {
  const HINSTANCE library = Handle(0x7310);
  platform::ui::RegisterStringResource(7303, "program");
  platform::ui::RegisterStringResource(library, 7304, "library");
  char buf[16];
  EXPECT_EQ(LoadStringA(library, 7304, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "library");
  EXPECT_EQ(LoadStringA(library, 7303, buf, sizeof buf), 0);
  EXPECT_EQ(LoadStringA(nullptr, 7304, buf, sizeof buf), 0);
}

}  // namespace
