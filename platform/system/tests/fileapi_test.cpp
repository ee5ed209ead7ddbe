// Files opened by name and their handles: the two dispositions, the mode of
// a file made, what is refused, and closing.

#include "platform/system/fileapi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/test_environment.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// The tests build their paths with Path and open them through Open, which hands back the raw
// handle. Nothing here closes that handle, so each test does so itself.
class FileApiTest : public testing_support::SandboxTest {
 protected:
  std::string Path(const std::string& name) { return sandbox().Root() + "/" + name; }
  // Asks for read and write access unless told otherwise. A test passes the last argument when the
  // access right is what it checks.
  static HANDLE Open(const std::string& path, DWORD disposition, DWORD access = GENERIC_READ | GENERIC_WRITE) {
    return CreateFileA(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  // The mask keeps the permission bits and drops the file type, so a regular file's 0100600
  // compares equal to 0600. A failed stat is recorded as a test failure and gives 0 from the
  // zeroed struct.
  static unsigned Mode(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return static_cast<unsigned>(st.st_mode & 07777);
  }
};

TEST_F(FileApiTest, BothDispositionsCreateAnOwnerOnlyFileAndSayWhenItWasThere) {
  for (DWORD disposition : {CREATE_ALWAYS, OPEN_ALWAYS}) {
    SCOPED_TRACE(disposition);
    // The disposition goes into the name so that the second pass does not find the file left by
    // the first.
    const std::string path = Path("new-" + std::to_string(disposition) + ".mqv");
    // With a mask of 077, a file asked for with 0666 would also come out as 0600 and the check
    // below would prove nothing.
    const mode_t old = umask(0);  // the mode is the platform's, not the umask's
    HANDLE h = Open(path, disposition);
    // The mask belongs to the whole process. It is put back before the ASSERT, which leaves the
    // test at once on failure.
    umask(old);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(ReadFileBytes(path), "");
    EXPECT_EQ(CloseHandle(h), TRUE);

    // The first handle is closed by now, so the code reported is about the file on disk. The open
    // still succeeds: ERROR_ALREADY_EXISTS comes with a usable handle.
    HANDLE again = Open(path, disposition);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(CloseHandle(again), TRUE);
  }
}

TEST_F(FileApiTest, OnlyCreateAlwaysEmptiesAnExistingFileAndNeitherChangesItsMode) {
  const std::string kept = Path("kept.mqv");
  const std::string emptied = Path("emptied.mqv");
  WriteFileBytes(kept, "earlier export");
  WriteFileBytes(emptied, "earlier export");
  // 0640 differs from the 0600 a new file gets, so replacing the file or resetting its mode would
  // show below.
  chmod(kept.c_str(), 0640);
  chmod(emptied.c_str(), 0640);

  HANDLE h = Open(kept, OPEN_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CloseHandle(h), TRUE);
  EXPECT_EQ(ReadFileBytes(kept), "earlier export");
  EXPECT_EQ(Mode(kept), 0640u);

  // Write access alone is enough to empty the file.
  h = Open(emptied, CREATE_ALWAYS, GENERIC_WRITE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CloseHandle(h), TRUE);
  EXPECT_EQ(ReadFileBytes(emptied), "");
  EXPECT_EQ(Mode(emptied), 0640u);
}

TEST_F(FileApiTest, RefusedOpensReturnTheInvalidHandleAndTouchNothing) {
  const std::string target = Path("target.mqv");
  WriteFileBytes(target, "not to be emptied");
  const std::string link = Path("link.mqv");
  // CREATE_ALWAYS through this link would empty the target if links were followed. The content
  // check after the loop would catch that.
  std::filesystem::create_symlink(target, link);
  const std::string dir = Path("folder");
  std::filesystem::create_directory(dir);
  // A plain blocking open of a FIFO for reading waits until a writer comes, and there is none
  // here.
  mkfifo(Path("fifo").c_str(), 0600);
  struct Case {
    const char* what;
    std::string path;
    DWORD access;
    DWORD disposition;
    DWORD error;
  } cases[] = {
      {"a symbolic link", link, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
      {"a directory", dir, GENERIC_READ, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
      {"a FIFO, without hanging", Path("fifo"), GENERIC_READ, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
      {"a missing folder", Path("none/x.mqv"), GENERIC_WRITE, CREATE_ALWAYS, ERROR_FILE_NOT_FOUND},
      {"a file as a folder", target + "/x.mqv", GENERIC_WRITE, OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"no access asked", target, 0, OPEN_ALWAYS, ERROR_INVALID_PARAMETER},
      {"another access right", target, GENERIC_READ | 0x10000000u, OPEN_ALWAYS, ERROR_INVALID_PARAMETER},
      {"another disposition", target, GENERIC_WRITE, 5, ERROR_INVALID_PARAMETER},
      {"an empty name", "", GENERIC_WRITE, OPEN_ALWAYS, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the code left by the case before, so that it cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(Open(c.path, c.disposition, c.access), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A null name cannot go through Open, which takes a std::string.
  EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadFileBytes(target), "not to be emptied");
  // The missing folder case must not have made the folder and file on its way to failing.
  EXPECT_FALSE(FileExists(Path("none/x.mqv")));
}

TEST_F(FileApiTest, CloseHandleClosesAFileOnceAndRefusesWhatIsNoHandle) {
  HANDLE first = Open(Path("a.mqv"), CREATE_ALWAYS);
  HANDLE second = Open(Path("b.mqv"), CREATE_ALWAYS);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  EXPECT_NE(first, second);
  EXPECT_TRUE(platform::system::IsOpenFileHandle(first));

  EXPECT_EQ(CloseHandle(first), TRUE);
  EXPECT_FALSE(platform::system::IsOpenFileHandle(first));
  // Closing it again must not close what was opened since.
  HANDLE third = Open(Path("c.mqv"), CREATE_ALWAYS);
  SetLastError(0);
  // The third file was opened after the first handle was closed. If it had been given the same
  // handle value, this call would succeed and close the wrong file.
  EXPECT_EQ(CloseHandle(first), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(platform::system::IsOpenFileHandle(second));
  EXPECT_TRUE(platform::system::IsOpenFileHandle(third));

  SetLastError(0);
  EXPECT_EQ(CloseHandle(INVALID_HANDLE_VALUE), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A value that no open returned, and that is neither null nor INVALID_HANDLE_VALUE, is refused
  // as well.
  EXPECT_EQ(CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x1234))), FALSE);
  // What CreateProcessA hands out for its process and thread.
  EXPECT_EQ(CloseHandle(nullptr), TRUE);

  EXPECT_EQ(CloseHandle(second), TRUE);
  EXPECT_EQ(CloseHandle(third), TRUE);
}

}  // namespace
