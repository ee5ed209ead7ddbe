// Linked into every test program. The system's global objects are built
// before main and read the registry as they are built; here they find a
// registry and a data directory of their own, with the program's key,
// instead of the person's, and show no box. Each test's sandbox replaces
// both.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace {

class QuietStart {
 public:
  QuietStart() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/haldoverine-start-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) return;
    root_ = buf.data();
    owner_ = getpid();
    const std::string registry = root_ + "/registry";
    const std::string data = root_ + "/data/";
    mkdir(registry.c_str(), 0700);
    mkdir(data.c_str(), 0700);
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("HALDOVERINE_REGISTRY", registry.c_str(), 1);
    platform::registry::SetDirectory(registry);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Solvane\\Draventis", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
      RegSetValueExA(key, "DBasePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>(data.size() + 1));
      RegCloseKey(key);
    }
  }
  ~QuietStart() {
    // A forked child that ends normally must not take its parent's world.
    if (root_.empty() || getpid() != owner_) return;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  QuietStart(const QuietStart&) = delete;
  QuietStart& operator=(const QuietStart&) = delete;

 private:
  std::string root_;
  pid_t owner_ = 0;
};

// Before every object of the program that has no priority of its own.
__attribute__((init_priority(101))) QuietStart g_quietStart;

}  // namespace
