#include "platform/ui/services/library.h"

#include <cstdint>
#include <mutex>
#include <set>

namespace platform::ui {
namespace {

// Outside the range of every other handle of the layer.
const HINSTANCE kBrowserResources = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x5D0C0000u));

void RegisterLibraries() {
  static std::once_flag once;
  std::call_once(once, [] { platform::system::RegisterBuiltInLibrary("SHDOCLC.DLL", kBrowserResources); });
}

// Known to the loader before anything can ask for it by name.
[[maybe_unused]] const bool g_registered = (RegisterLibraries(), true);

std::set<HINSTANCE>& Foreign() {
  static std::set<HINSTANCE> foreign;
  return foreign;
}

}  // namespace

HINSTANCE BrowserResourceModule() {
  RegisterLibraries();
  return kBrowserResources;
}

int LibraryLoadCount(HMODULE module) { return platform::system::LibraryLoadCount(module); }

namespace detail {

bool IsForeignModule(HINSTANCE module) {
  if (module == nullptr || platform::system::IsLoadedModule(module)) return false;
  return module == kBrowserResources || Foreign().count(module) != 0;
}

void MarkForeignModule(HINSTANCE module) {
  if (module != nullptr) Foreign().insert(module);
}

}  // namespace detail
}  // namespace platform::ui
