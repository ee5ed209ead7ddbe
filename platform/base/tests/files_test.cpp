// Reading a file whole without following a link, blocking on a FIFO or
// taking more memory than a real file of the program's would need.

#include "platform/base/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "testing/child_process.h"
#include "testing/test_environment.h"
#include "testing/unsafe_files.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::UnsafeFile;
using testing_support::WriteFileBytes;

class ReadRegularFileTest : public testing_support::SandboxTest {
 protected:
  std::string Path(const std::string& name) { return sandbox().Root() + "/" + name; }
};

TEST_F(ReadRegularFileTest, ReadsAPlainFileWholeAndTellsItsStat) {
  std::string big(3u << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty", ""}, {"one byte", "x"}, {"binary, larger than any read buffer", big}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(Path("f"), c.bytes);
    ASSERT_EQ(chmod(Path("f").c_str(), 0640), 0);
    std::string text = "left over";
    const platform::FileRead read = platform::ReadRegularFile(Path("f").c_str(), text);
    EXPECT_TRUE(read.ok()) << read.Reason();
    EXPECT_EQ(text, c.bytes);
    EXPECT_EQ(read.info.st_size, static_cast<off_t>(c.bytes.size()));
    EXPECT_EQ(read.info.st_mode & 0777, 0640u);
  }
  // A file whose size says nothing of what it holds is read to its end.
  std::string status;
  ASSERT_TRUE(platform::ReadRegularFile("/proc/self/status", status).ok());
  EXPECT_NE(status.find("Name:"), std::string::npos);
}

TEST_F(ReadRegularFileTest, WhatIsNotAPlainFileWithinTheLimitIsNotRead) {
  testing_support::HangGuard guard;
  std::filesystem::create_directory(Path("folder"));
  const struct {
    const char* name;
    std::string path;
    int error;
    const char* reason;
  } cases[] = {
      {"missing", Path("none"), ENOENT, "No such file or directory"},
      {"a directory", Path("folder"), EINVAL, "not a regular file"},
      {"a device", "/dev/zero", EINVAL, "not a regular file"},
      {"no name", "", ENOENT, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "left over";
    const platform::FileRead read = platform::ReadRegularFile(c.path.c_str(), text);
    EXPECT_EQ(read.error, c.error);
    EXPECT_EQ(read.Reason(), c.reason);
    EXPECT_EQ(text, "");
  }
  const struct {
    UnsafeFile kind;
    int error;
    std::string reason;
  } planted[] = {
      {UnsafeFile::kFifo, EINVAL, "not a regular file"},
      {UnsafeFile::kLink, ELOOP, "a symbolic link"},
      {UnsafeFile::kOverLimit, EFBIG, "larger than " + std::to_string(platform::kMaxFileReadBytes) + " bytes"},
  };
  for (const auto& c : planted) {
    SCOPED_TRACE(Describe(c.kind));
    testing_support::PlantUnsafeFile(Path("planted"), c.kind, "readable");
    std::string text;
    const platform::FileRead read = platform::ReadRegularFile(Path("planted").c_str(), text);
    EXPECT_EQ(read.error, c.error);
    EXPECT_EQ(read.Reason(), c.reason);
    EXPECT_EQ(text, "");
  }
  std::string text;
  EXPECT_EQ(platform::ReadRegularFile(nullptr, text).error, ENOENT);
}

TEST_F(ReadRegularFileTest, ALimitOfItsOwnIsKeptToTheByte) {
  WriteFileBytes(Path("f"), "12345");
  std::string text;
  EXPECT_TRUE(platform::ReadRegularFile(Path("f").c_str(), text, 5).ok());
  EXPECT_EQ(text, "12345");
  const platform::FileRead read = platform::ReadRegularFile(Path("f").c_str(), text, 4);
  EXPECT_EQ(read.error, EFBIG);
  EXPECT_EQ(read.Reason(), "larger than 4 bytes");
  EXPECT_EQ(text, "");
  // One that grows while it is read stops at the limit (its size said 0).
  const platform::FileRead grown = platform::ReadRegularFile("/proc/self/status", text, 16);
  EXPECT_EQ(grown.error, EFBIG);
  EXPECT_EQ(text, "");
  // Never more than the program's own limit.
  EXPECT_EQ(platform::ReadRegularFile(Path("f").c_str(), text, ~std::size_t{0}).limit, platform::kMaxFileReadBytes);
}

// The bytes reader gives what the string reader gives: a file whose size
// said 0 grows its buffer, a reused buffer holds only the new file, and a
// file past the limit leaves nothing.
TEST_F(ReadRegularFileTest, TheBytesReaderReadsAsTheStringReader) {
  platform::FileBytes bytes;
  std::string text;
  ASSERT_TRUE(platform::ReadRegularFile("/proc/self/status", bytes).ok());
  ASSERT_TRUE(platform::ReadRegularFile("/proc/self/status", text).ok());
  EXPECT_GT(bytes.size(), 16u);
  EXPECT_EQ(bytes.View().substr(0, 5), text.substr(0, 5));
  WriteFileBytes(Path("f"), std::string("12\0" "45", 5));
  ASSERT_TRUE(platform::ReadRegularFile(Path("f").c_str(), bytes).ok());
  EXPECT_EQ(bytes.View(), std::string_view("12\0" "45", 5));
  const platform::FileRead read = platform::ReadRegularFile(Path("f").c_str(), bytes, 4);
  EXPECT_EQ(read.error, EFBIG);
  EXPECT_EQ(bytes.size(), 0u);
  EXPECT_EQ(platform::ReadRegularFile("/proc/self/status", bytes, 16).error, EFBIG);
  EXPECT_EQ(bytes.size(), 0u);
  EXPECT_EQ(platform::ReadRegularFile(Path("missing").c_str(), bytes).error, ENOENT);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A file within the limit that memory cannot hold is a file that cannot be
// read; the failed allocation does not leave the reader. Run in a child
// that an address space limit binds alone.
TEST_F(ReadRegularFileTest, NoMemoryForTheFileIsAFileThatCannotBeRead) {
  const std::string path = Path("sparse");
  WriteFileBytes(path, "");
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(platform::kMaxFileReadBytes)), 0);
  testing_support::ChildProcess child([&] {
    rlimit rl{};
    getrlimit(RLIMIT_AS, &rl);
    rl.rlim_cur = 512u << 20;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &rl), 0);
    std::string text;
    const platform::FileRead read = platform::ReadRegularFile(path.c_str(), text);
    EXPECT_EQ(read.error, ENOMEM);
    EXPECT_EQ(read.Reason(), "Cannot allocate memory");
    EXPECT_EQ(text, "");
  });
  EXPECT_TRUE(child.Wait());
}
#endif

}  // namespace
