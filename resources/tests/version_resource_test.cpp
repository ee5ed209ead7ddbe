/*
 * Registers the program's resources and reads the version block back through the Win32 version
 * functions, from the running module's own file name. The expected version is written out here, so
 * a new project version must be entered here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/version.h"
#include "resources/resources.h"

namespace {

// The module's own version resource, read as a version reader reads it.
TEST(VersionResource, ProductAndFileVersion) {
  platform::system::ResetModuleFileVersion();
  RegisterProgramResources();
  char file[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, file, MAX_PATH), 0u);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(file, &handle);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(file, handle, size, block.data()));
  struct Case {
    const char* sub;
    std::string value;
  };
  const Case cases[] = {
      {"\\StringFileInfo\\040904B0\\FileVersion", std::string("1.9.0.0\0", 8)},
      {"\\StringFileInfo\\040904B0\\ProductVersion", std::string("1.9.0.0\0", 8)},
      {"\\StringFileInfo\\040904B0\\ProductName", std::string("Morvidex QV\0", 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sub);
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), c.sub, &value, &length));
    EXPECT_EQ(std::string(static_cast<const char*>(value), length), c.value);
  }
}

}  // namespace
