#include "testing/test_environment.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/browser/call_switches.h"
#include "platform/browser/fetch.h"
#include "platform/browser/page_loader.h"
#include "platform/crypt/wincrypt.h"
#include "platform/registry/registry.h"
#include "platform/system/module_loader.h"
#include "platform/system/version.h"
#include "platform/ui/windowing/keyboard.h"
#include "platform/ui/windowing/window.h"

namespace testing_support {
namespace {

PlainSandbox::Setup TestSetup() {
  PlainSandbox::Setup setup;
  setup.tag = "test";
  setup.owner = "sandbox";
  setup.account = "tester";
  setup.onUnexpectedBox = [](const std::string& message) { ADD_FAILURE() << message; };
  setup.onFault = [](const std::string& message) { ADD_FAILURE() << message; };
  return setup;
}

}  // namespace

// A sandbox that cannot be made fails the test; the exception then ends it.
Sandbox::Sandbox(bool installKey) try : PlainSandbox(TestSetup()) {
  platform::ui::ResetKeyboard();
  platform::system::ResetModuleFileVersion();
  platform::system::SetHostProgramPath(std::nullopt);
  platform::crypt::ClearFailures();
  platform::crypt::ResetCallCounts();
  if (installKey) InstallProgramKey();
} catch (const SandboxUnavailable& e) {
  ADD_FAILURE() << e.what();
}

Sandbox::~Sandbox() {
  EXPECT_EQ(ui().PendingBoxAnswers(), 0u) << "scripted box answers were not used";
  // No window, focus or service carries over into the next test.
  platform::ui::DestroyAllWindows();
  platform::ui::ResetKeyboard();
  // After the windows and hooks, whose code may be a module's; the plain
  // sandbox then resets the user interface and the services.
  platform::system::UnloadAllModules();
  platform::system::ResetModuleFileVersion();
  platform::browser::ResetOutcomes();
  platform::browser::DiscardPendingNavigations();
  platform::browser::SetPageLoader(nullptr);
  platform::system::SetHostProgramPath(std::nullopt);
  platform::crypt::ClearFailures();
  platform::browser::ResetFetching();
}

void Sandbox::InstallProgramKey() { SetDBasePath(DataDir()); }

void Sandbox::SetDBasePath(const std::string& value) { SetProgramString("DBasePath", value); }

void Sandbox::SetProgramString(const std::string& name, const std::string& value) {
  SetRegistryString(HKEY_LOCAL_MACHINE, kProgramKey, name, value);
}

void Sandbox::DeleteProgramValue(const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProgramKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
  }
}

void Sandbox::DeleteProgramKey() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kProgramKey); }

void SetRegistryString(HKEY root, const std::string& path, const std::string& name, const std::string& value) {
  const RegistryWrite written = WriteRegistryString(root, path, name, value);
  ASSERT_EQ(written.created, ERROR_SUCCESS) << path;
  EXPECT_EQ(written.set, ERROR_SUCCESS) << path << "\\" << name;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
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
    // char may be signed, and a negative value would index outside digits. The byte 0x0a followed
    // by 0xff gives "0a ff".
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

}  // namespace testing_support
