#pragma once
// A sandbox for one test: a fresh temporary directory with its own registry
// and data directory, the program's registry key pointing at it, a scripted
// user interface that fails the test on any box nobody expected, a clock that
// stands still, one logged-on account "tester" (uid kTesterUid) whose session
// began an hour before the clock's time, a process launcher that only
// records, surroundings of a desktop session without a terminal whose lines
// for the person are kept, and the running program's real path. At its end
// every module a test left loaded is unloaded.
// platform::system::SetAccountsForTesting replaces the accounts. When the
// directory cannot be made the sandbox fails the test and throws
// SandboxUnavailable, which ends the test; it changes nothing then.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/ui/backends/scripted_backend.h"
#include "platform/ui/services/shell.h"

namespace testing_support {

class SandboxUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Sandbox {
 public:
  static constexpr std::uint32_t kTesterUid = 1000;

  // With installKey false the program's registry key is not created.
  explicit Sandbox(bool installKey = true);
  // Removes the temporary directory, and nothing that is not it.
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& Root() const { return root_; }
  // The data directory, ending with "/".
  const std::string& DataDir() const { return dataDir_; }
  std::string RegistryDir() const { return root_ + "/registry"; }
  std::string DataFile(const std::string& name) const { return dataDir_ + name; }

  platform::ui::ScriptedBackend& ui() { return *ui_; }
  platform::system::FixedClock& clock() { return clock_; }
  platform::system::RecordingProcessLauncher& launcher() { return launcher_; }
  platform::system::FixedSurroundings& surroundings() { return surroundings_; }
  // Targets opened and help shown.
  platform::ui::RecordingShellService& shell() { return shell_; }

  // Creates HKLM\Software\Solvane\Draventis with DBasePath (the data
  // directory unless given).
  void InstallProgramKey();
  void SetDBasePath(const std::string& value);
  void SetProgramString(const std::string& name, const std::string& value);
  void DeleteProgramValue(const std::string& name);
  void DeleteProgramKey();

 private:
  std::string root_;
  // The directory made for root_, so that nothing else is ever removed.
  unsigned long long rootDevice_ = 0;
  unsigned long long rootInode_ = 0;
  std::string dataDir_;
  std::unique_ptr<platform::ui::ScriptedBackend> ui_;
  platform::system::FixedClock clock_;
  platform::system::RecordingProcessLauncher launcher_;
  platform::system::FixedSurroundings surroundings_;
  platform::ui::RecordingShellService shell_;
};

// A fixture that owns a Sandbox.
class SandboxTest : public ::testing::Test {
 protected:
  Sandbox& sandbox() { return *sandbox_; }
  platform::ui::ScriptedBackend& ui() { return sandbox_->ui(); }
  void SetUp() override { sandbox_ = std::make_unique<Sandbox>(); }
  void TearDown() override { sandbox_.reset(); }

 private:
  std::unique_ptr<Sandbox> sandbox_;
};

// Sets a string value, creating its key; a failure fails the test.
void SetRegistryString(HKEY root, const std::string& path, const std::string& name, const std::string& value);

// Whole-file helpers.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
std::string Hex(const std::string& bytes);

}  // namespace testing_support
