#include "host/first_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/help_document.h"
#include "platform/base/files.h"
#include "platform/base/visible_text.h"
#include "platform/registry/registry.h"
#include "platform/system/module_loader.h"

namespace host {
namespace {

// Leaves value untouched on failure. Callers here pass an empty string and take one that is still
// empty as "not set".
bool ReadString(HKEY key, const char* name, std::string& value) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  std::vector<char> buffer(size + 1, '\0');
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size) != ERROR_SUCCESS) {
    return false;
  }
  value.assign(buffer.data());
  return true;
}

// Makes every missing directory of path; the ones it makes are owner-only.
bool MakeDirectories(const std::string& path) {
  std::string done;
  std::size_t at = 0;
  // Each search starts behind the last separator, so the loop moves on: "/home/a/data/" yields
  // "/home", "/home/a", "/home/a/data" and then the full path, for which mkdir reports EEXIST.
  while (at < path.size()) {
    std::size_t next = path.find('/', at + 1);
    if (next == std::string::npos) next = path.size();
    done = path.substr(0, next);
    at = next;
    if (done.empty() || done == "/") continue;
    if (mkdir(done.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st{};
  // EEXIST above is also what mkdir gives for a plain file of that name, so the final path is
  // checked to be a directory. A link to a directory passes, as stat follows it.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CallEntry(const std::string& path, const char* entry, std::ostream& out) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    out << "Cannot load the module " << platform::Visible(path) << " (error " << GetLastError() << ").\n";
    return false;
  }
  using Entry = HRESULT (*)();
  auto call = reinterpret_cast<Entry>(GetProcAddress(module, entry));
  bool ok = false;
  if (call == nullptr) {
    out << "The module " << platform::Visible(path) << " has no " << entry << ".\n";
  } else {
    const HRESULT hr = call();
    ok = SUCCEEDED(hr);
    if (!ok) {
      out << entry << " of " << platform::Visible(path) << " failed (0x" << std::hex
          << static_cast<std::uint32_t>(hr) << std::dec << ").\n";
    }
  }
  FreeLibrary(module);
  return ok;
}

// Puts the help document in place unless it is there already as it is now.
// Something else of that name (a link, a directory) is left alone.
bool InstallHelpDocument(const std::string& path) {
  const std::string_view document = HelpDocument();
  struct stat st{};
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    if (static_cast<std::size_t>(st.st_size) == document.size()) {
      std::string current;
      if (platform::ReadRegularFile(path.c_str(), current, document.size()).ok() && current == document) return true;
    }
  } else if (errno != ENOENT) {
    return false;
  }
  std::FILE* f = platform::OpenOwnerOnly(path.c_str(), "w");
  bool written = f != nullptr && std::fwrite(document.data(), 1, document.size(), f) == document.size();
  if (f != nullptr && std::fclose(f) != 0) written = false;
  return written;
}

}  // namespace

// A given home wins, even a relative one: "/opt/h" gives "/opt/h/data/". The environment variables
// count only when they hold absolute paths. An empty result means no directory was found, and
// FirstRun refuses it when it has to create the key.
std::string DefaultDataDirectory(const std::string& home) {
  if (!home.empty()) return home + (home.back() == '/' ? "" : "/") + "data/";
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/haldoverine/";
  const char* user = std::getenv("HOME");
  if (user != nullptr && user[0] == '/') return std::string(user) + "/.local/share/haldoverine/";
  return {};
}

// True only when at least one helper is listed and each listed one names a module file that
// exists. One stale entry is enough to make FirstRun register the module again.
bool HelpersRegistered() {
  HKEY helpers = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHelpersKey, 0, KEY_READ, &helpers) != ERROR_SUCCESS) return false;
  int found = 0;
  bool allPresent = true;
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD length = sizeof name;
    if (RegEnumKeyExA(helpers, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    ++found;
    HKEY server = nullptr;
    std::string path;
    const std::string serverKey = std::string("CLSID\\") + name + "\\InprocServer32";
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, serverKey.c_str(), 0, KEY_READ, &server) == ERROR_SUCCESS) {
      ReadString(server, "", path);
      RegCloseKey(server);
    }
    if (path.empty() || !FileExists(path)) allPresent = false;
  }
  RegCloseKey(helpers);
  return found > 0 && allPresent;
}

bool RegisterModule(const std::string& path, std::ostream& out) {
  return CallEntry(path, "DllRegisterServer", out);
}

bool UnregisterModule(const std::string& path, std::ostream& out) {
  return CallEntry(path, "DllUnregisterServer", out);
}

bool FirstRun(const std::string& dataDir, const std::string& modulePath, std::ostream& out) {
  // The module refuses to load without the program's key, even to register
  // itself, so the key comes first.
  std::string dbasePath;
  HKEY program = nullptr;
  // The key is looked for and made with its value as one change, so that
  // first runs started together make it once and none of them, nor the
  // module, ever finds it without DBasePath.
  platform::registry::Batch batch;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProgramKey, 0, KEY_READ, &program) == ERROR_SUCCESS) {
    ReadString(program, "DBasePath", dbasePath);
    RegCloseKey(program);
    batch.Commit();
  } else {
    if (dataDir.empty()) {
      out << "No data directory: set HOME or XDG_DATA_HOME, or give --home DIR.\n";
      return false;
    }
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProgramKey, 0, nullptr, 0, KEY_WRITE, nullptr, &program, nullptr) !=
        ERROR_SUCCESS) {
      out << "Cannot create the program's registry key in " << platform::Visible(platform::registry::Directory())
          << ".\n";
      return false;
    }
    LONG set = RegSetValueExA(program, "DBasePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(dataDir.c_str()),
                              static_cast<DWORD>(dataDir.size() + 1));
    RegCloseKey(program);
    if (set == ERROR_SUCCESS) set = batch.Commit();
    if (set != ERROR_SUCCESS) {
      out << "Cannot write DBasePath into the registry.\n";
      return false;
    }
    dbasePath = dataDir;
    out << "Registry: " << platform::Visible(platform::registry::Directory()) << "; data: "
        << platform::Visible(dbasePath) << "\n";
  }

  if (!dbasePath.empty()) {
    if (!MakeDirectories(dbasePath)) {
      out << "Cannot create the data directory " << platform::Visible(dbasePath) << ": " << std::strerror(errno)
          << ".\n";
      return false;
    }
    const std::string config = dbasePath + (dbasePath.back() == '/' ? "" : "/") + kConfigFileName;
    struct stat st{};
    if (lstat(config.c_str(), &st) != 0 && errno == ENOENT) {
      std::FILE* f = platform::OpenOwnerOnly(config.c_str(), "w");
      bool written = f != nullptr && std::fputs(kDefaultConfig, f) >= 0;
      if (f != nullptr && std::fclose(f) != 0) written = false;
      if (written) {
        out << "Wrote the default options to " << platform::Visible(config) << "\n";
      } else {
        out << "Cannot write the default options to " << platform::Visible(config) << ".\n";
      }
    }
    const std::string help = dbasePath + (dbasePath.back() == '/' ? "" : "/") + kHelpDocumentName;
    if (!InstallHelpDocument(help)) out << "Cannot install the help in " << platform::Visible(help) << ".\n";
  }

  if (!modulePath.empty() && !HelpersRegistered()) {
    if (RegisterModule(modulePath, out)) out << "Registered the module " << platform::Visible(modulePath) << "\n";
  }
  return true;
}

}  // namespace host
