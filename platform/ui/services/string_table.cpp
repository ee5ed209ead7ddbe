/*
 * Keeps string resources in one table under a mutex, keyed by module and id, and copies them out
 * through LoadStringA. Texts of the program image are stored under a null module. A lookup tries
 * the module's own entry first and falls back to the image's, unless the module is marked foreign,
 * which registering a text for it does.
 */
#include "platform/ui/services/string_table.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/ui/services/library.h"

namespace platform::ui {
namespace {

struct Strings {
  std::mutex mutex;
  std::map<std::pair<HINSTANCE, int>, std::string> texts;  // nullptr: this image
};

Strings& S() {
  // Built on first use, so registrations that run during static initialisation find a finished
  // table.
  static Strings strings;
  return strings;
}

}  // namespace

void RegisterStringResource(int id, std::string text) { RegisterStringResource(nullptr, id, std::move(text)); }

void RegisterStringResource(HINSTANCE module, int id, std::string text) {
  if (module != nullptr) detail::MarkForeignModule(module);
  Strings& s = S();
  std::lock_guard lock(s.mutex);
  s.texts[{module, id}] = std::move(text);
}

}  // namespace platform::ui

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (lpBuffer == nullptr || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Emptied up front, so a failed lookup leaves an empty string in the buffer.
  lpBuffer[0] = '\0';
  // Asked before the lock, as the other resource tables do.
  const bool foreign = platform::ui::detail::IsForeignModule(hInstance);
  auto& s = platform::ui::S();
  std::lock_guard lock(s.mutex);
  const int id = static_cast<int>(uID);
  // A loaded module's own texts come before the program's.
  auto it = s.texts.end();
  if (hInstance != nullptr) it = s.texts.find({hInstance, id});
  if (it == s.texts.end() && !foreign) it = s.texts.find({nullptr, id});
  if (it == s.texts.end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  // One place is kept for the NUL: "Sample" into a buffer of 5 copies "Samp" and returns 4. A
  // buffer of 1 gets just the NUL and the result is 0, here without an error set.
  const std::size_t n = std::min(it->second.size(), static_cast<std::size_t>(cchBufferMax - 1));
  std::memcpy(lpBuffer, it->second.data(), n);
  lpBuffer[n] = '\0';
  return static_cast<int>(n);
}
