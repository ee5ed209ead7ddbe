#include "testing/test_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/browser/call_switches.h"
#include "platform/browser/fetch.h"
#include "platform/browser/page_loader.h"
#include "platform/crypt/wincrypt.h"
#include "platform/registry/registry.h"
#include "platform/system/accounts.h"
#include "platform/system/module_loader.h"
#include "platform/system/version.h"
#include "platform/ui/services/backend.h"
#include "platform/ui/windowing/keyboard.h"
#include "platform/ui/windowing/window.h"

namespace testing_support {
namespace {

// Fails the test and ends it: a test without its own directory would work
// on the person's files, or on a directory that others use.
[[noreturn]] void Unavailable(const std::string& why) {
  ADD_FAILURE() << why;
  throw SandboxUnavailable(why);
}

std::string MakeTempRoot() {
  const char* base = std::getenv("TMPDIR");
  const std::string parent = base != nullptr && *base != '\0' ? base : "/tmp";
  std::string pattern = parent + "/haldoverine-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    Unavailable("cannot create the sandbox's directory in " + parent + ": " + std::strerror(errno));
  }
  return buf.data();
}

}  // namespace

Sandbox::Sandbox(bool installKey) : root_(MakeTempRoot()), ui_(std::make_unique<platform::ui::ScriptedBackend>()) {
  struct stat st{};
  if (lstat(root_.c_str(), &st) != 0) {
    const std::string why = "cannot find the sandbox's directory " + root_ + ": " + std::strerror(errno);
    rmdir(root_.c_str());
    Unavailable(why);
  }
  rootDevice_ = st.st_dev;
  rootInode_ = st.st_ino;
  dataDir_ = root_ + "/data/";
  std::error_code ec;
  std::filesystem::create_directories(dataDir_, ec);
  if (!ec) std::filesystem::create_directories(RegistryDir(), ec);
  if (ec) {
    const std::string why = "cannot set up the sandbox's directory " + root_ + ": " + ec.message();
    std::filesystem::remove_all(root_, ec);
    Unavailable(why);
  }
  // Nothing a test runs may find the person's own settings.
  setenv("HOME", root_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  setenv("HALDOVERINE_REGISTRY", RegistryDir().c_str(), 1);
  platform::registry::SetDirectory(RegistryDir());

  ui_->SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
  platform::ui::SetBackend(ui_.get());
  clock_.SetLocal(2026, 3, 9, 7, 5, 3);
  platform::system::SetClock(&clock_);
  platform::system::SetAccountsForTesting(
      {{kTesterUid, "tester", clock_.NowUtcMilliseconds() - 3600 * 1000}});
  platform::system::SetProcessLauncher(&launcher_);
  surroundings_.variables["DISPLAY"] = ":0";
  platform::system::SetSurroundings(&surroundings_);
  platform::ui::SetShellService(&shell_);
  platform::ui::ResetKeyboard();
  platform::system::ResetModuleFileVersion();
  platform::system::SetHostProgramPath(std::nullopt);
  platform::crypt::ClearFailures();
  platform::crypt::ResetCallCounts();
  if (installKey) InstallProgramKey();
}

Sandbox::~Sandbox() {
  EXPECT_EQ(ui_->PendingBoxAnswers(), 0u) << "scripted box answers were not used";
  // No window, focus or service carries over into the next test.
  platform::ui::DestroyAllWindows();
  platform::ui::ResetKeyboard();
  // After the windows and hooks, whose code may be a module's.
  platform::system::UnloadAllModules();
  platform::ui::SetShellService(nullptr);
  platform::ui::SetBackend(nullptr);
  platform::system::SetClock(nullptr);
  platform::system::ResetAccountsForTesting();
  platform::system::SetProcessLauncher(nullptr);
  platform::system::SetSurroundings(nullptr);
  platform::system::ResetModuleFileVersion();
  platform::browser::ResetOutcomes();
  platform::browser::DiscardPendingNavigations();
  platform::browser::SetPageLoader(nullptr);
  platform::system::SetHostProgramPath(std::nullopt);
  platform::crypt::ClearFailures();
  platform::browser::ResetFetching();
  // Only the directory this sandbox made goes, never what a test may have
  // put in its place.
  struct stat st{};
  if (lstat(root_.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode) || st.st_dev != rootDevice_ || st.st_ino != rootInode_) {
    ADD_FAILURE() << "the sandbox's directory " << root_ << " was replaced; it is left as it is";
    return;
  }
  std::error_code ec;
  std::filesystem::permissions(dataDir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(root_, ec);
}

void Sandbox::InstallProgramKey() { SetDBasePath(dataDir_); }

void Sandbox::SetDBasePath(const std::string& value) { SetProgramString("DBasePath", value); }

void Sandbox::SetProgramString(const std::string& name, const std::string& value) {
  SetRegistryString(HKEY_LOCAL_MACHINE, "Software\\Solvane\\Draventis", name, value);
}

void Sandbox::DeleteProgramValue(const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Solvane\\Draventis", 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
  }
}

void Sandbox::DeleteProgramKey() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Solvane\\Draventis"); }

void SetRegistryString(HKEY root, const std::string& path, const std::string& name, const std::string& value) {
  HKEY key = nullptr;
  const LONG created = RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  ASSERT_EQ(created, ERROR_SUCCESS) << path;
  EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS)
      << path << "\\" << name;
  RegCloseKey(key);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out.push_back(' ');
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

}  // namespace testing_support
