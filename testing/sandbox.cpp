#include "testing/sandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/system/accounts.h"
#include "platform/ui/services/backend.h"

namespace testing_support {
namespace {

// Without its own directory a sandbox would work on the person's files, or
// on a directory that others use.
std::string MakeTempRoot(const std::string& tag, const std::string& owner) {
  const char* base = std::getenv("TMPDIR");
  const std::string parent = base != nullptr && *base != '\0' ? base : "/tmp";
  std::string pattern = parent + "/haldoverine-" + tag + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    throw SandboxUnavailable("cannot create the " + owner + "'s directory in " + parent + ": " + std::strerror(errno));
  }
  return buf.data();
}

}  // namespace

RegistryWrite WriteRegistryString(HKEY root, const std::string& path, const std::string& name,
                                  const std::string& value) {
  RegistryWrite result;
  HKEY key = nullptr;
  result.created = RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (result.created != ERROR_SUCCESS) return result;
  result.set = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return result;
}

PlainSandbox::PlainSandbox(Setup setup)
    : onFault_(std::move(setup.onFault)),
      owner_(setup.owner),
      root_(MakeTempRoot(setup.tag, setup.owner)),
      ui_(std::make_unique<platform::ui::ScriptedBackend>()) {
  struct stat st{};
  if (lstat(root_.c_str(), &st) != 0) {
    const std::string why = "cannot find the " + owner_ + "'s directory " + root_ + ": " + std::strerror(errno);
    rmdir(root_.c_str());
    throw SandboxUnavailable(why);
  }
  rootDevice_ = st.st_dev;
  rootInode_ = st.st_ino;
  dataDir_ = root_ + "/data/";
  std::error_code ec;
  std::filesystem::create_directories(dataDir_, ec);
  if (!ec) std::filesystem::create_directories(RegistryDir(), ec);
  if (ec) {
    const std::string why = "cannot set up the " + owner_ + "'s directory " + root_ + ": " + ec.message();
    std::filesystem::remove_all(root_, ec);
    throw SandboxUnavailable(why);
  }
  // Nothing run in the sandbox may find the person's own settings.
  setenv("HOME", root_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  setenv("HALDOVERINE_REGISTRY", RegistryDir().c_str(), 1);
  platform::registry::SetDirectory(RegistryDir());

  ui_->SetFailureHandler(std::move(setup.onUnexpectedBox));
  platform::ui::SetBackend(ui_.get());
  clock_.SetLocal(2026, 3, 9, 7, 5, 3);
  platform::system::SetClock(&clock_);
  platform::system::SetAccountsForTesting({{kAccountUid, setup.account, clock_.NowUtcMilliseconds() - 3600 * 1000}});
  platform::system::SetProcessLauncher(&launcher_);
  surroundings_.variables["DISPLAY"] = ":0";
  platform::system::SetSurroundings(&surroundings_);
  platform::ui::SetShellService(&shell_);
}

PlainSandbox::~PlainSandbox() {
  platform::ui::SetShellService(nullptr);
  platform::ui::SetBackend(nullptr);
  platform::system::SetClock(nullptr);
  platform::system::ResetAccountsForTesting();
  platform::system::SetProcessLauncher(nullptr);
  platform::system::SetSurroundings(nullptr);
  // Only the directory this sandbox made goes, never what was put in its
  // place.
  struct stat st{};
  if (lstat(root_.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode) || st.st_dev != rootDevice_ || st.st_ino != rootInode_) {
    if (onFault_) onFault_("the " + owner_ + "'s directory " + root_ + " was replaced; it is left as it is");
    return;
  }
  std::error_code ec;
  std::filesystem::permissions(dataDir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(root_, ec);
}

}  // namespace testing_support
