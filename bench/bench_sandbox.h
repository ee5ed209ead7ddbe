#pragma once
// The benchmark's own world: the plain sandbox of the tests
// (testing/sandbox.h) with the program's key pointing at its data directory,
// a scripted user interface that counts every box nobody expected, and a
// second data directory on a memory file system, where a file sync costs
// nothing. Nothing of the person's home is read or written; both directories
// go when the sandbox ends.

#include <string>

#include "platform/system/clock.h"
#include "testing/sandbox.h"

namespace bench {

class Sandbox {
 public:
  // Throws std::runtime_error when the directory cannot be made.
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Ends with "/".
  const std::string& DataDir() const { return plain_.DataDir(); }
  std::string DataFile(const std::string& name) const { return plain_.DataFile(name); }
  // The data directory on /dev/shm, ending with "/"; empty when there is no
  // writable /dev/shm.
  const std::string& MemoryDataDir() const { return memoryDataDir_; }
  // Points the program's key at a data directory: a database made after
  // this uses it.
  void UseDataDir(const std::string& dir);
  platform::system::FixedClock& clock() { return plain_.clock(); }
  // Boxes and dialogs that appeared without an answer.
  int UnexpectedBoxes() const { return unexpected_; }

 private:
  int unexpected_ = 0;
  testing_support::PlainSandbox plain_;
  std::string memoryRoot_;
  std::string memoryDataDir_;
};

}  // namespace bench
