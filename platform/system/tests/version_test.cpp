/*
 * Checks how version texts are read back from a module's file. Resources are registered in memory
 * for a module, and the tests then go the way a caller would: ask for the block's size, fetch the
 * block, and query a text by its path. ReadBlock covers the first two steps and Query the last.
 * The registrations are shared by the whole process, so the fixture resets the version set by
 * tests and registers the program's resource anew before each test.
 */
#include "platform/system/version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using platform::system::VersionResource;

// Makes a module handle out of a plain number, so that a library can be registered without loading
// one.
HMODULE Handle(std::uintptr_t value) { return reinterpret_cast<HMODULE>(value); }

std::string ProgramFile() {
  char name[MAX_PATH] = {};
  // A null module means the running program, and a length of 0 means failure.
  EXPECT_GT(GetModuleFileNameA(nullptr, name, MAX_PATH), 0u);
  return name;
}

// The module file's version block, empty with `error` set when there is none.
std::vector<char> ReadBlock(const std::string& file, DWORD* error = nullptr) {
  // Starts at 1 so that the 0 expected below shows the call wrote to it.
  DWORD handle = 1;
  SetLastError(0);
  const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  // Taken before the deliberately short call below, which sets an error of its own.
  if (error != nullptr) *error = GetLastError();
  if (size == 0) return {};
  std::vector<char> block(size);
  EXPECT_FALSE(GetFileVersionInfoA(file.c_str(), 0, size - 1, block.data())) << "one byte short";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, block.data()));
  return block;
}

// The queried text with its NUL, or "-" when the query fails.
std::string Query(const std::vector<char>& block, const char* sub) {
  LPVOID value = nullptr;
  UINT length = 0;
  // The value points into the block, so the block must live until the text is copied. The copy
  // takes the full length including the NUL, which keeps an empty text, one NUL long, apart from a
  // failed query's "-".
  if (!VerQueryValueA(block.data(), sub, &value, &length)) return "-";
  return std::string(static_cast<const char*>(value), length);
}

class VersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::system::ResetModuleFileVersion();
    VersionResource program;
    // The empty Comments entry is there to show that a text without characters is still found.
    program.strings = {{"FileVersion", "3.1.4.1"}, {"ProductName", "Sample Product"}, {"Comments", ""}};
    platform::system::RegisterVersionResource(program);
  }
  // A version set by a test would otherwise stay in force for later tests in the same process.
  void TearDown() override { platform::system::ResetModuleFileVersion(); }
};

TEST_F(VersionTest, StringTableOfTheProgram) {
  const std::vector<char> block = ReadBlock(ProgramFile());
  ASSERT_FALSE(block.empty());
  struct Case {
    const char* sub;
    std::string value;
  };
  const Case cases[] = {
      {"\\StringFileInfo\\040904B0\\FileVersion", std::string("3.1.4.1\0", 8)},
      {"\\stringfileinfo\\040904b0\\FILEVERSION", std::string("3.1.4.1\0", 8)},
      {"\\StringFileInfo\\040904B0\\ProductName", std::string("Sample Product\0", 15)},
      {"\\StringFileInfo\\040904B0\\Comments", std::string("\0", 1)},
      {"\\StringFileInfo\\040904B0\\File", "-"},
      {"\\StringFileInfo\\040904B0\\FileVersionX", "-"},
      {"\\StringFileInfo\\040904B0\\", "-"},
      {"\\StringFileInfo\\040904B0", "-"},
      {"\\StringFileInfo\\040704B0\\FileVersion", "-"},
      {"\\StringFileInfo\\\\FileVersion", "-"},
      {"\\VarFileInfo\\Translation", "-"},
      {"\\", "-"},
      {"", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sub);
    EXPECT_EQ(Query(block, c.sub), c.value);
  }
  // A buffer of the right size but with other contents must be refused, not searched.
  const std::vector<char> notABlock(block.size(), 'x');
  EXPECT_EQ(Query(notABlock, "\\StringFileInfo\\040904B0\\FileVersion"), "-");

  // Registering again replaces the resource, string table and all.
  VersionResource german;
  // The resource registered by the fixture left this unset and was found under 040904B0, which is
  // thus the default.
  german.stringTable = "040704B0";
  german.strings = {{"FileVersion", "2.7.1.8"}};
  platform::system::RegisterVersionResource(german);
  const std::vector<char> again = ReadBlock(ProgramFile());
  EXPECT_EQ(Query(again, "\\StringFileInfo\\040704B0\\FileVersion"), std::string("2.7.1.8\0", 8));
  EXPECT_EQ(Query(again, "\\StringFileInfo\\040904B0\\FileVersion"), "-");
  // ProductName was in the first resource alone, so finding it here would mean the two had been
  // merged.
  EXPECT_EQ(Query(again, "\\StringFileInfo\\040704B0\\ProductName"), "-");
}

// A file finds the resource of its own module: a library's own, else the
// program's; a file that is no module's has none.
TEST_F(VersionTest, FilesFindTheirModulesResource) {
  VersionResource library;
  library.strings = {{"FileVersion", "7.0.0.0"}};
  platform::system::RegisterModuleFileName(Handle(0x7100), "/opt/lib/library.so");
  platform::system::RegisterVersionResource(Handle(0x7100), library);
  // This module gets a file name but no resource of its own, so its file falls back to the
  // program's.
  platform::system::RegisterModuleFileName(Handle(0x7200), "/opt/lib/part-of-the-program.so");

  struct Case {
    std::string file;
    std::string fileVersion;
    DWORD error;
  };
  // Unlike the keys inside a block, file names are matched with their case: LIBRARY.so is not
  // library.so.
  const Case cases[] = {
      {ProgramFile(), std::string("3.1.4.1\0", 8), 0},
      {"/opt/lib/library.so", std::string("7.0.0.0\0", 8), 0},
      {"/opt/lib/part-of-the-program.so", std::string("3.1.4.1\0", 8), 0},
      {"/opt/lib/LIBRARY.so", "-", ERROR_FILE_NOT_FOUND},
      {"/opt/lib/unknown.so", "-", ERROR_FILE_NOT_FOUND},
      {"", "-", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    DWORD error = 0;
    const std::vector<char> block = ReadBlock(c.file, &error);
    // An empty block is not passed to Query but counts as "-" directly.
    EXPECT_EQ(block.empty() ? "-" : Query(block, "\\StringFileInfo\\040904B0\\FileVersion"), c.fileVersion);
    EXPECT_EQ(error, c.error);
  }
  DWORD handle = 1;
  EXPECT_EQ(GetFileVersionInfoSizeA(nullptr, &handle), 0u);
  char buffer[64];
  // Fetching without asking for the size first gives the same error for an unknown file.
  EXPECT_FALSE(GetFileVersionInfoA("/opt/lib/unknown.so", 0, sizeof buffer, buffer));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  char name[MAX_PATH] = {};
  // "/opt/lib/" has 9 characters and "library.so" 10. The NUL is not counted.
  EXPECT_EQ(GetModuleFileNameA(Handle(0x7100), name, MAX_PATH), 19u);
  EXPECT_STREQ(name, "/opt/lib/library.so");
}

// What tests set stands in for the program's FileVersion alone, and goes on
// reset; a library keeps its own.
TEST_F(VersionTest, TestsSetTheProgramsFileVersion) {
  platform::system::RegisterModuleFileName(Handle(0x7300), "/opt/lib/other.so");
  VersionResource other;
  other.strings = {{"FileVersion", "5.0.0.0"}};
  platform::system::RegisterVersionResource(Handle(0x7300), other);

  // Replaces the one text and leaves the rest of the program's resource, as ProductName shows
  // below.
  platform::system::SetModuleFileVersion(std::string("1.2.3.4"));
  std::vector<char> block = ReadBlock(ProgramFile());
  EXPECT_EQ(Query(block, "\\StringFileInfo\\040904B0\\FileVersion"), std::string("1.2.3.4\0", 8));
  EXPECT_EQ(Query(block, "\\StringFileInfo\\040904B0\\ProductName"), std::string("Sample Product\0", 15));
  // The temporary block lives until the end of the whole expression, and Query has copied the text
  // by then.
  EXPECT_EQ(Query(ReadBlock("/opt/lib/other.so"), "\\StringFileInfo\\040904B0\\FileVersion"),
            std::string("5.0.0.0\0", 8));

  // An empty optional makes the program look as if it had no version resource. The error differs
  // from that of an unknown file, because the module itself is still known.
  platform::system::SetModuleFileVersion(std::nullopt);
  DWORD error = 0;
  EXPECT_TRUE(ReadBlock(ProgramFile(), &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  char buffer[256];
  EXPECT_FALSE(GetFileVersionInfoA(ProgramFile().c_str(), 0, sizeof buffer, buffer));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_FALSE(ReadBlock("/opt/lib/other.so").empty());

  platform::system::ResetModuleFileVersion();
  block = ReadBlock(ProgramFile());
  EXPECT_EQ(Query(block, "\\StringFileInfo\\040904B0\\FileVersion"), std::string("3.1.4.1\0", 8));
}

}  // namespace
