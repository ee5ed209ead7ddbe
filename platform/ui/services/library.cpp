#include "platform/ui/services/library.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/base/strings.h"

namespace platform::ui {
namespace {

struct Library {
  const char* name;
  HINSTANCE handle;
};

// Handles outside the range of every other handle of the layer.
const Library kLibraries[] = {
    {"SHDOCLC.DLL", reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x5D0C0000u))},
};

struct State {
  std::map<HINSTANCE, int> loads;
  std::set<HINSTANCE> foreign;
};

State& S() {
  static State state;
  return state;
}

// The file name of a path given with or without its directory.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

HINSTANCE BrowserResourceModule() { return kLibraries[0].handle; }

int LibraryLoadCount(HMODULE module) {
  auto it = S().loads.find(module);
  return it != S().loads.end() ? it->second : 0;
}

namespace detail {

bool IsForeignModule(HINSTANCE module) {
  if (module == nullptr) return false;
  for (const auto& library : kLibraries) {
    if (library.handle == module) return true;
  }
  return S().foreign.count(module) != 0;
}

void MarkForeignModule(HINSTANCE module) {
  if (module != nullptr) S().foreign.insert(module);
}

}  // namespace detail
}  // namespace platform::ui

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
  if (lpLibFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string name = platform::ui::BaseName(lpLibFileName);
  // A name without an extension is a ".DLL", as the loader takes it.
  if (name.find('.') == std::string::npos) name += ".DLL";
  for (const auto& library : platform::ui::kLibraries) {
    if (platform::EqualsIgnoreCase(name, library.name)) {
      platform::ui::S().loads[library.handle]++;
      return library.handle;
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE hLibModule) {
  auto& loads = platform::ui::S().loads;
  auto it = loads.find(hLibModule);
  if (it == loads.end() || it->second == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  it->second--;
  return TRUE;
}
