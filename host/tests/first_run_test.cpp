#include "host/first_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "database/config_file.h"
#include "database/littlebigdatabase.h"
#include "platform/registry/registry.h"
#include "testing/child_process.h"
#include "testing/test_environment.h"
#include "testing/unsafe_files.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::Sandbox;
using testing_support::WriteFileBytes;

constexpr char kHelperServer[] = "CLSID\\{6A1D2C3B-4E5F-4A6B-9C7D-8E9F0A1B2C3D}\\InprocServer32";

// A missing key or value gives nullopt, so that it differs from a value that is there but empty.
// An empty name reads the key's default value.
std::optional<std::string> ReadString(HKEY root, const char* path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  char buffer[4096] = {};
  // The last byte stays the zero it was initialised to, so the string ends even when the stored
  // data has no terminator.
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return std::nullopt;
  return std::string(buffer);
}

DWORD Registrations() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\HostTests", 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD count = 0;
  DWORD size = sizeof count;
  // The result is not checked: count stays 0 when the value is missing, the same answer as for a
  // missing key.
  RegQueryValueExA(key, "Registrations", nullptr, nullptr, reinterpret_cast<LPBYTE>(&count), &size);
  RegCloseKey(key);
  return count;
}

// Keeps the permission bits and drops the file type, so a directory made for its owner gives 0700.
// The answer for a failed stat, 0xFFFF, is above the largest masked result, 0xFFF, and so matches
// no real mode.
unsigned Mode(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

std::size_t Lines(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Starts without the program key, the state of a new installation. sandbox_ must stay declared
// before dataDir_, whose value is built from its root.
class FirstRunTest : public ::testing::Test {
 protected:
  FirstRunTest() : sandbox_(false), dataDir_(sandbox_.Root() + "/home/data/") {}
  std::string Run() {
    std::ostringstream out;
    EXPECT_TRUE(host::FirstRun(dataDir_, HV_TEST_MODULE_HOST_FAKE_HELPER, out));
    return out.str();
  }

  Sandbox sandbox_;
  std::string dataDir_;
};

// The module refuses to load without the program's key, so a first run that
// registered before making the key would register nothing.
TEST_F(FirstRunTest, SetsUpKeyDataDirectoryOptionsAndRegistrationInTwoOrThreeLines) {
  const std::string said = Run();

  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, host::kProgramKey, "DBasePath"), dataDir_);
  EXPECT_EQ(Mode(dataDir_), 0700u);
  EXPECT_EQ(ReadFileBytes(dataDir_ + "MorvidexQV.cfg"), host::kDefaultConfig);
  EXPECT_EQ(Mode(dataDir_ + "MorvidexQV.cfg"), 0600u);
  EXPECT_EQ(Registrations(), 1u);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, kHelperServer, ""), std::string(HV_TEST_MODULE_HOST_FAKE_HELPER));
  EXPECT_TRUE(host::HelpersRegistered());

  EXPECT_GE(Lines(said), 2u);
  EXPECT_LE(Lines(said), 3u);
  EXPECT_NE(said.find(platform::registry::Directory()), std::string::npos) << said;
  EXPECT_NE(said.find(dataDir_), std::string::npos) << said;
  EXPECT_NE(said.find("Registered"), std::string::npos) << said;
}

TEST_F(FirstRunTest, ALaterRunKeepsWhatIsThereAndSaysNothing) {
  Run();
  // Stands for a person's edit: a second run that wrote the defaults again would lose it.
  WriteFileBytes(dataDir_ + "MorvidexQV.cfg", "DisableMorvidex = 1\n");

  EXPECT_EQ(Run(), "");
  EXPECT_EQ(ReadFileBytes(dataDir_ + "MorvidexQV.cfg"), "DisableMorvidex = 1\n");
  // Still 1 after two runs: the second found the registration in place.
  EXPECT_EQ(Registrations(), 1u);
}

// Something that is not the help document's own file in its place is left
// as it is, without blocking, and said so in one line.
TEST_F(FirstRunTest, WhatIsNoHelpFileIsLeftAlone) {
  testing_support::HangGuard guard;
  Run();
  const std::string help = dataDir_ + "Morvidex QV help.html";
  const std::string document = ReadFileBytes(help);
  ASSERT_FALSE(document.empty());
  for (const auto kind : {testing_support::UnsafeFile::kFifo, testing_support::UnsafeFile::kLink}) {
    SCOPED_TRACE(Describe(kind));
    testing_support::PlantUnsafeFile(help, kind, "not the help");
    EXPECT_EQ(Run(), "Cannot install the help in " + help + ".\n");
    if (kind == testing_support::UnsafeFile::kLink) {
      EXPECT_TRUE(std::filesystem::is_symlink(help));
      EXPECT_EQ(ReadFileBytes(help + ".real"), "not the help");
    }
  }
  std::filesystem::remove(help);
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(ReadFileBytes(help), document);
}

TEST_F(FirstRunTest, AnExistingProgramKeyKeepsItsDataDirectory) {
  // The key made here names the sandbox's own data directory, which must win over the dataDir_
  // that Run passes.
  sandbox_.InstallProgramKey();
  Run();
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, host::kProgramKey, "DBasePath"), sandbox_.DataDir());
  EXPECT_EQ(ReadFileBytes(sandbox_.DataFile("MorvidexQV.cfg")), host::kDefaultConfig);
  struct stat st{};
  EXPECT_NE(stat(dataDir_.c_str(), &st), 0) << "the default directory was made though the key names another";
}

TEST_F(FirstRunTest, RegistrationIsRedoneWhenItNamesAFileThatIsGone) {
  Run();
  // The class is still registered, but its server path leads to no file; HelpersRegistered has to
  // notice that, or the next run would not repair it.
  testing_support::SetRegistryString(HKEY_CLASSES_ROOT, kHelperServer, "", sandbox_.Root() + "/moved-away.so");
  EXPECT_FALSE(host::HelpersRegistered());

  Run();
  EXPECT_EQ(Registrations(), 2u);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, kHelperServer, ""), std::string(HV_TEST_MODULE_HOST_FAKE_HELPER));
}

TEST_F(FirstRunTest, RegisterAndUnregisterByPath) {
  Run();
  std::ostringstream out;
  EXPECT_TRUE(host::UnregisterModule(HV_TEST_MODULE_HOST_FAKE_HELPER, out));
  EXPECT_FALSE(host::HelpersRegistered());
  EXPECT_TRUE(host::RegisterModule(HV_TEST_MODULE_HOST_FAKE_HELPER, out));
  EXPECT_TRUE(host::HelpersRegistered());
  // The calls above succeeded without a word, so the one line counted below comes from the missing
  // module alone.
  EXPECT_EQ(out.str(), "");

  const std::string missing = sandbox_.Root() + "/no-such-module.so";
  EXPECT_FALSE(host::RegisterModule(missing, out));
  EXPECT_EQ(Lines(out.str()), 1u);
  EXPECT_NE(out.str().find(missing), std::string::npos) << out.str();
}

// The refusal of a module to load without the key is what the order of the
// first run is for: without the key, registering fails with one line.
TEST_F(FirstRunTest, AModuleThatRefusesToLoadGivesOneLine) {
  std::ostringstream out;
  EXPECT_FALSE(host::RegisterModule(HV_TEST_MODULE_HOST_FAKE_HELPER, out));
  EXPECT_EQ(Lines(out.str()), 1u) << out.str();
  EXPECT_EQ(Registrations(), 0u);
}

// The options file an installation writes is the one the program itself
// writes for its defaults, byte for byte.
// First runs started together on an empty registry: one of them makes the
// program's key, and nobody, a first run or a reader, ever finds the key
// without its DBasePath.
TEST_F(FirstRunTest, FirstRunsStartedTogetherMakeTheKeyOnceAndWhole) {
  constexpr int kRuns = 6;
  const std::string stop = sandbox_.Root() + "/runs-done";
  std::vector<std::unique_ptr<testing_support::ChildProcess>> readers;
  for (int r = 0; r < 2; ++r) {
    readers.push_back(std::make_unique<testing_support::ChildProcess>([&] {
      int halfMade = 0;
      for (int reads = 0; reads < 50 || !testing_support::FileExists(stop); ++reads) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, host::kProgramKey, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        RegCloseKey(key);
        if (ReadString(HKEY_LOCAL_MACHINE, host::kProgramKey, "DBasePath") != dataDir_) ++halfMade;
      }
      EXPECT_EQ(halfMade, 0);
    }));
  }
  std::vector<std::unique_ptr<testing_support::ChildProcess>> runs;
  for (int i = 0; i < kRuns; ++i) {
    runs.push_back(std::make_unique<testing_support::ChildProcess>([&] {
      std::ostringstream out;
      EXPECT_TRUE(host::FirstRun(dataDir_, {}, out));
      testing_support::NotifyParent(out.str());
    }));
  }
  int made = 0;
  for (auto& run : runs) {
    const std::optional<std::string> said = run->WaitForNote();
    ASSERT_TRUE(said.has_value());
    if (said->find("Registry: ") != std::string::npos) ++made;
    EXPECT_TRUE(run->Wait());
  }
  WriteFileBytes(stop, "");
  for (auto& reader : readers) EXPECT_TRUE(reader->Wait());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, host::kProgramKey, "DBasePath"), dataDir_);
}

// The options file an installation writes is the one the program itself
// writes for its defaults, byte for byte.
TEST(DefaultOptions, AreWhatTheProgramWritesForItsDefaults) {
  // Made before the database, whose options file is then found in this sandbox.
  Sandbox sandbox;
  CLittleBigDataBase database;
  ASSERT_EQ(database.WriteGlobalSettings(CGlobalSettingsInfo()), S_OK);
  EXPECT_EQ(ReadFileBytes(sandbox.DataFile("MorvidexQV.cfg")), host::kDefaultConfig);
}

// Each case sets or unsets both variables anew, so none depends on the one before. A given home
// wins over both; /tmp/demo and /tmp/demo/ give the same directory; an empty XDG_DATA_HOME counts
// as unset; with nothing to go by the answer is empty.
TEST(DefaultDataDirectory, FollowsHomeThenXdgDataHomeThenTheHomeDirectory) {
  struct Case {
    const char* home;
    const char* xdg;  // nullptr: unset
    const char* user;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"/tmp/demo", "/x/data", "/u", "/tmp/demo/data/"},
      {"/tmp/demo/", nullptr, "/u", "/tmp/demo/data/"},
      {"", "/x/data", "/u", "/x/data/haldoverine/"},
      {"", "", "/u", "/u/.local/share/haldoverine/"},
      // A relative XDG_DATA_HOME is to be ignored.
      {"", "rel/data", "/u", "/u/.local/share/haldoverine/"},
      {"", nullptr, "", ""},
  };
  const char* savedXdg = std::getenv("XDG_DATA_HOME");
  const char* savedHome = std::getenv("HOME");
  // Copied, because setenv and unsetenv may change or free what the getenv pointers lead to. An
  // unset variable stays apart from an empty one, so that the end can restore either.
  const std::optional<std::string> xdgBefore = savedXdg ? std::optional<std::string>(savedXdg) : std::nullopt;
  const std::optional<std::string> homeBefore = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;
  for (const Case& c : cases) {
    if (c.xdg != nullptr) {
      setenv("XDG_DATA_HOME", c.xdg, 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    setenv("HOME", c.user, 1);
    EXPECT_EQ(host::DefaultDataDirectory(c.home), c.expected) << c.home << " | " << (c.xdg ? c.xdg : "(unset)");
  }
  if (xdgBefore) setenv("XDG_DATA_HOME", xdgBefore->c_str(), 1); else unsetenv("XDG_DATA_HOME");
  if (homeBefore) setenv("HOME", homeBefore->c_str(), 1); else unsetenv("HOME");
}

}  // namespace
