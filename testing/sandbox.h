#pragma once
// A world of its own for a test or the benchmark, without the test
// framework: a fresh temporary directory with a registry and a data
// directory, the program's key name, a scripted user interface, a clock that
// stands still, one logged-on account whose session began an hour before the
// clock's time, a process launcher that only records, surroundings of a
// desktop session (DISPLAY=:0) and a shell service that only records. At its
// end all of these are reset and the directory it made goes, and nothing
// that is not it. The test environment (test_environment.h) adds the test
// framework's failures and resets more of the platform.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/base/win_types.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/ui/backends/scripted_backend.h"
#include "platform/ui/services/shell.h"

namespace testing_support {

// The sandbox clock's time as the tables write it (ddmmyyyyhhmmss).
inline constexpr char kNow[] = "09032026070503";
// The window that owns the tests' database objects, and so their boxes.
inline HWND const kOwner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5150));

// HKEY_LOCAL_MACHINE's key of the program, whose DBasePath names the data
// directory.
inline constexpr char kProgramKey[] = "Software\\Solvane\\Draventis";

// The directory cannot be made; nothing was changed.
class SandboxUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a registry write returned, step by step.
struct RegistryWrite {
  LONG created = ERROR_SUCCESS;
  LONG set = ERROR_SUCCESS;
  bool ok() const { return created == ERROR_SUCCESS && set == ERROR_SUCCESS; }
};

// Sets a string value, creating its key; the value is not tried when the key
// cannot be made.
RegistryWrite WriteRegistryString(HKEY root, const std::string& path, const std::string& name,
                                  const std::string& value);

class PlainSandbox {
 public:
  static constexpr std::uint32_t kAccountUid = 1000;

  struct Setup {
    // The directory is <TMPDIR or /tmp>/haldoverine-<tag>-XXXXXX.
    std::string tag;
    // Faults name the directory "the <owner>'s directory".
    std::string owner;
    // The logged-on account, uid kAccountUid.
    std::string account;
    // Told of every box or dialog that appeared without an answer.
    std::function<void(const std::string&)> onUnexpectedBox;
    // Told when the directory was found replaced at the end (it is then left
    // as it is).
    std::function<void(const std::string&)> onFault;
  };

  // Throws SandboxUnavailable when the directory cannot be made or set up.
  explicit PlainSandbox(Setup setup);
  ~PlainSandbox();
  PlainSandbox(const PlainSandbox&) = delete;
  PlainSandbox& operator=(const PlainSandbox&) = delete;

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

 private:
  std::function<void(const std::string&)> onFault_;
  std::string owner_;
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

}  // namespace testing_support
