#pragma once
// The benchmark's own world: a temporary directory with a registry and a
// data directory, the program's key pointing at it, a scripted user interface
// that counts every box nobody expected, a clock that stands still and one
// logged-on account. Nothing of the person's home is read or written. The
// directory goes when the sandbox ends, and so does a second data directory
// on a memory file system, where a file sync costs nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/ui/backends/scripted_backend.h"
#include "platform/ui/services/shell.h"

namespace bench {

class Sandbox {
 public:
  // Throws std::runtime_error when the directory cannot be made.
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Ends with "/".
  const std::string& DataDir() const { return dataDir_; }
  std::string DataFile(const std::string& name) const { return dataDir_ + name; }
  // The data directory on /dev/shm, ending with "/"; empty when there is no
  // writable /dev/shm.
  const std::string& MemoryDataDir() const { return memoryDataDir_; }
  // Points the program's key at a data directory: a database made after
  // this uses it.
  void UseDataDir(const std::string& dir);
  platform::system::FixedClock& clock() { return clock_; }
  // Boxes and dialogs that appeared without an answer.
  int UnexpectedBoxes() const { return *unexpected_; }

 private:
  std::string root_;
  std::string dataDir_;
  std::string memoryRoot_;
  std::string memoryDataDir_;
  std::shared_ptr<int> unexpected_ = std::make_shared<int>(0);
  std::unique_ptr<platform::ui::ScriptedBackend> ui_;
  platform::system::FixedClock clock_;
  platform::system::RecordingProcessLauncher launcher_;
  platform::system::FixedSurroundings surroundings_;
  platform::ui::RecordingShellService shell_;
};

}  // namespace bench
