#include "testing/test_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/crypt/wincrypt.h"
#include "platform/registry/registry.h"
#include "platform/system/accounts.h"
#include "platform/system/version.h"
#include "platform/ui/backends/backend.h"
#include "platform/ui/windowing/keyboard.h"
#include "platform/ui/windowing/window.h"

namespace testing_support {
namespace {

std::string MakeTempRoot() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/haldoverine-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary directory";
    return "/tmp";
  }
  return buf.data();
}

}  // namespace

Sandbox::Sandbox(bool installKey) : root_(MakeTempRoot()), ui_(std::make_unique<platform::ui::ScriptedBackend>()) {
  dataDir_ = root_ + "/data/";
  std::filesystem::create_directories(dataDir_);
  std::filesystem::create_directories(RegistryDir());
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
  platform::ui::SetShellService(&shell_);
  platform::ui::ResetKeyboard();
  platform::system::ResetModuleFileVersion();
  platform::crypt::ClearFailures();
  platform::crypt::ResetCallCounts();
  if (installKey) InstallProgramKey();
}

Sandbox::~Sandbox() {
  EXPECT_EQ(ui_->PendingBoxAnswers(), 0u) << "scripted box answers were not used";
  // No window, focus or service carries over into the next test.
  platform::ui::DestroyAllWindows();
  platform::ui::ResetKeyboard();
  platform::ui::SetShellService(nullptr);
  platform::ui::SetBackend(nullptr);
  platform::system::SetClock(nullptr);
  platform::system::ResetAccountsForTesting();
  platform::system::SetProcessLauncher(nullptr);
  platform::system::ResetModuleFileVersion();
  platform::crypt::ClearFailures();
  std::error_code ec;
  std::filesystem::permissions(dataDir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(root_, ec);
}

void Sandbox::InstallProgramKey() { SetDBasePath(dataDir_); }

void Sandbox::SetDBasePath(const std::string& value) { SetProgramString("DBasePath", value); }

void Sandbox::SetProgramString(const std::string& name, const std::string& value) {
  HKEY key = nullptr;
  const std::string path = std::string("Software\\Solvane\\Draventis");
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void Sandbox::DeleteProgramValue(const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Solvane\\Draventis", 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
  }
}

void Sandbox::DeleteProgramKey() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Solvane\\Draventis"); }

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
