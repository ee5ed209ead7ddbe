#pragma once
// A sandbox for one test: the plain sandbox (testing/sandbox.h) with the
// program's registry key pointing at its data directory, a scripted user
// interface that fails the test on any box nobody expected, one logged-on
// account "tester" (uid kTesterUid), surroundings of a desktop session
// without a terminal whose lines for the person are kept, and the running
// program's real path. At its end every module a test left loaded is
// unloaded, and a directory found in place of its own fails the test.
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
#include "testing/sandbox.h"

namespace testing_support {

class Sandbox : public PlainSandbox {
 public:
  static constexpr std::uint32_t kTesterUid = kAccountUid;

  // With installKey false the program's registry key is not created.
  explicit Sandbox(bool installKey = true);
  // Removes the temporary directory, and nothing that is not it.
  ~Sandbox();

  // Creates HKLM\Software\Solvane\Draventis with DBasePath (the data
  // directory unless given).
  void InstallProgramKey();
  void SetDBasePath(const std::string& value);
  void SetProgramString(const std::string& name, const std::string& value);
  void DeleteProgramValue(const std::string& name);
  void DeleteProgramKey();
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
