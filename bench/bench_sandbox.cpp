#include "bench/bench_sandbox.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/system/accounts.h"
#include "platform/ui/services/backend.h"

namespace bench {
namespace {

// A new directory in parent; empty when it cannot be made.
std::string MakeTempDirIn(const std::string& parent) {
  std::string pattern = parent + "/haldoverine-bench-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) return "";
  return buf.data();
}

std::string MakeTempRoot() {
  const char* base = std::getenv("TMPDIR");
  const std::string parent = base != nullptr && *base != '\0' ? base : "/tmp";
  const std::string root = MakeTempDirIn(parent);
  if (root.empty()) {
    throw std::runtime_error("cannot create the benchmark's directory in " + parent + ": " + std::strerror(errno));
  }
  return root;
}

}  // namespace

Sandbox::Sandbox() : root_(MakeTempRoot()), ui_(std::make_unique<platform::ui::ScriptedBackend>()) {
  dataDir_ = root_ + "/data/";
  const std::string registry = root_ + "/registry";
  std::filesystem::create_directories(dataDir_);
  std::filesystem::create_directories(registry);
  setenv("HOME", root_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  setenv("HALDOVERINE_REGISTRY", registry.c_str(), 1);
  platform::registry::SetDirectory(registry);

  UseDataDir(dataDir_);
  // Where /dev/shm is a memory file system that this user may write to.
  memoryRoot_ = MakeTempDirIn("/dev/shm");
  if (!memoryRoot_.empty()) {
    memoryDataDir_ = memoryRoot_ + "/data/";
    std::filesystem::create_directories(memoryDataDir_);
  }

  std::shared_ptr<int> unexpected = unexpected_;
  ui_->SetFailureHandler([unexpected](const std::string& message) {
    ++*unexpected;
    std::fprintf(stderr, "bench: unexpected box: %s\n", message.c_str());
  });
  platform::ui::SetBackend(ui_.get());
  clock_.SetLocal(2026, 3, 9, 7, 5, 3);
  platform::system::SetClock(&clock_);
  platform::system::SetAccountsForTesting({{1000, "bencher", clock_.NowUtcMilliseconds() - 3600 * 1000}});
  platform::system::SetProcessLauncher(&launcher_);
  surroundings_.variables["DISPLAY"] = ":0";
  platform::system::SetSurroundings(&surroundings_);
  platform::ui::SetShellService(&shell_);
}

Sandbox::~Sandbox() {
  platform::ui::SetShellService(nullptr);
  platform::ui::SetBackend(nullptr);
  platform::system::SetClock(nullptr);
  platform::system::ResetAccountsForTesting();
  platform::system::SetProcessLauncher(nullptr);
  platform::system::SetSurroundings(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
  if (!memoryRoot_.empty()) std::filesystem::remove_all(memoryRoot_, ec);
}

void Sandbox::UseDataDir(const std::string& dir) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Solvane\\Draventis", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot create the program's registry key");
  }
  const LONG rc = RegSetValueExA(key, "DBasePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                                 static_cast<DWORD>(dir.size() + 1));
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) throw std::runtime_error("cannot point the program's key at " + dir);
}

}  // namespace bench
