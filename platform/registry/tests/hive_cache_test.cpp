// The registry keeps a hive it has parsed for as long as the hive's file
// stays the file it was read from. These tests change the file behind the
// registry's back in the ways other programs do and check that every read
// still sees the file as it is.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/registry/hive_store.h"
#include "platform/registry/registry.h"
#include "testing/test_environment.h"

namespace {

using platform::registry::detail::HiveFileReads;
using platform::registry::detail::SetSettledClockForTesting;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

constexpr std::int64_t kSecond = 1000000000;

std::int64_t g_now = 0;
std::int64_t TestClock() { return g_now; }

std::int64_t RealNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kSecond + now.tv_nsec;
}

struct stat StatOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

void SetMtime(const std::string& path, const timespec& mtime) {
  const timespec times[2] = {mtime, mtime};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The file's bytes replaced in place: same inode, new content.
void RewriteInPlace(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
  ASSERT_EQ(std::fclose(f), 0);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(text.size())), 0);
}

class HiveCacheTest : public ::testing::Test {
 protected:
  HiveCacheTest() : sandbox_(false) { previous_ = SetSettledClockForTesting(&TestClock); }
  ~HiveCacheTest() override {
    for (HKEY key : open_) RegCloseKey(key);
    SetSettledClockForTesting(previous_);
  }

  std::string HivePath() const { return sandbox_.RegistryDir() + "/HKEY_LOCAL_MACHINE.reg"; }

  // A hive file written by another program, with a stamp of its own.
  void WriteHive(const std::string& value, const timespec& mtime = {1577836800, 0}) {
    WriteFileBytes(HivePath(), HiveText(value));
    SetMtime(HivePath(), mtime);
  }

  static std::string HiveText(const std::string& value) {
    return "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Cached]\n\"Value\"=\"" + value + "\"\n";
  }

  HKEY Key() {
    if (key_ == nullptr) {
      EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Cached", 0, KEY_READ, &key_), ERROR_SUCCESS);
      open_.push_back(key_);
    }
    return key_;
  }

  // The value as a read finds it now, or "(rc N)" for an error.
  std::string Read() {
    char data[64] = {};
    DWORD size = sizeof data;
    const LONG rc = RegQueryValueExA(Key(), "Value", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    return rc == ERROR_SUCCESS ? std::string(data) : "(rc " + std::to_string(rc) + ")";
  }

  // Reads until the registry keeps the parsed hive, so that what follows
  // tests a change made behind a kept hive.
  void ReadUntilKept(const std::string& expected) {
    g_now = RealNow() + 3600 * kSecond;
    ASSERT_EQ(Read(), expected);
    const std::uint64_t reads = HiveFileReads();
    ASSERT_EQ(Read(), expected);
    ASSERT_EQ(HiveFileReads(), reads) << "the hive was read from its file again";
  }

  testing_support::Sandbox sandbox_;
  platform::registry::detail::SettledClock previous_ = nullptr;
  HKEY key_ = nullptr;
  std::vector<HKEY> open_;
};

TEST_F(HiveCacheTest, AKeptHiveGivesWayToEveryChangeOfItsFile) {
  const timespec stamp{1577836800, 0};
  struct Change {
    const char* what;
    std::function<void()> apply;
    std::string expected;
  };
  const Change changes[] = {
      {"replaced by another file of the same size and stamp",
       [this, stamp]() {
         const std::string temp = HivePath() + ".new";
         WriteFileBytes(temp, HiveText("two"));
         SetMtime(temp, stamp);
         ASSERT_EQ(std::rename(temp.c_str(), HivePath().c_str()), 0);
       },
       "two"},
      {"rewritten in place, same size, another stamp",
       [this]() {
         RewriteInPlace(HivePath(), HiveText("six"));
         SetMtime(HivePath(), {1577836801, 5});
       },
       "six"},
      {"rewritten in place, another size, its stamp kept",
       [this]() {
         const struct stat before = StatOf(HivePath());
         RewriteInPlace(HivePath(), HiveText("longer"));
         SetMtime(HivePath(), before.st_mtim);
       },
       "longer"},
      {"changed through the registry itself",
       []() {
         HKEY key = nullptr;
         ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Cached", 0, KEY_WRITE, &key), ERROR_SUCCESS);
         ASSERT_EQ(RegSetValueExA(key, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>("own"), 4), ERROR_SUCCESS);
         RegCloseKey(key);
       },
       "own"},
      {"removed", [this]() { ASSERT_EQ(std::remove(HivePath().c_str()), 0); },
       "(rc " + std::to_string(ERROR_KEY_DELETED) + ")"},
      {"in another registry directory",
       [this, stamp]() {
         const std::string other = sandbox_.Root() + "/other";
         std::filesystem::create_directories(other);
         // The same size and stamp as the kept hive's file, but another file.
         WriteFileBytes(other + "/HKEY_LOCAL_MACHINE.reg", HiveText("ten"));
         SetMtime(other + "/HKEY_LOCAL_MACHINE.reg", stamp);
         platform::registry::SetDirectory(other);
       },
       "ten"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    platform::registry::SetDirectory(sandbox_.RegistryDir());
    WriteHive("one", stamp);
    ReadUntilKept("one");
    change.apply();
    EXPECT_EQ(Read(), change.expected);
  }
}

TEST_F(HiveCacheTest, AFileIsKeptOnlyOnceItsStampsHaveSettled) {
  WriteHive("one", {1577836800, 0});
  const struct stat st = StatOf(HivePath());
  const std::int64_t changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * kSecond + st.st_ctim.tv_nsec;
  // Read in the moment the file was changed: a change in the same clock tick
  // would leave every stamp as it is, so each read must go to the file.
  g_now = changed;
  Key();
  std::uint64_t reads = HiveFileReads();
  EXPECT_EQ(Read(), "one");
  EXPECT_EQ(Read(), "one");
  EXPECT_EQ(HiveFileReads(), reads + 2);
  // Two seconds on, no later change can have the same stamps.
  g_now = changed + 2 * kSecond + 1;
  EXPECT_EQ(Read(), "one");
  reads = HiveFileReads();
  EXPECT_EQ(Read(), "one");
  EXPECT_EQ(HiveFileReads(), reads);
}

TEST_F(HiveCacheTest, AFreshFileChangedInPlaceWithItsStampKeptIsReadAgain) {
  // The real clock: the file has only just been written.
  SetSettledClockForTesting(nullptr);
  WriteHive("one");
  ASSERT_EQ(Read(), "one");
  const struct stat before = StatOf(HivePath());
  RewriteInPlace(HivePath(), HiveText("two"));
  SetMtime(HivePath(), before.st_mtim);
  ASSERT_EQ(StatOf(HivePath()).st_size, before.st_size);
  EXPECT_EQ(Read(), "two");
}

}  // namespace

// A read scope checks the file once: a change behind the registry's back
// made after that check shows at the scope's end, one made before it and one
// made through the registry itself show at once.
TEST_F(HiveCacheTest, AReadScopeChecksTheFileOnceAndSeesItsOwnChanges) {
  const auto replace = [this](const std::string& value) {
    const std::string temp = HivePath() + ".new";
    WriteFileBytes(temp, HiveText(value));
    SetMtime(temp, {1577836800, 0});
    ASSERT_EQ(std::rename(temp.c_str(), HivePath().c_str()), 0);
  };
  WriteHive("one");
  ReadUntilKept("one");
  {
    const platform::registry::ReadScope scope;
    replace("two");
    EXPECT_EQ(Read(), "two") << "the scope's first read checks the file";
    replace("six");
    EXPECT_EQ(Read(), "two") << "later reads in the scope take the hive as checked";
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Cached", 0, KEY_WRITE, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>("own"), 4), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Read(), "own") << "this process's change shows at once";
    replace("ten");
    EXPECT_EQ(Read(), "own");
  }
  EXPECT_EQ(Read(), "ten") << "outside the scope every read checks the file";
  {
    const platform::registry::ReadScope scope;
    replace("one");
    EXPECT_EQ(Read(), "one") << "a new scope checks the file again";
  }
}
