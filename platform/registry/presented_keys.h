#pragma once
// Keys that a hive shows without storing them in its file: the machine's own
// view of things such as the accounts logged on now under HKEY_USERS. Another
// platform component supplies them; the registry only merges them into every
// read.
//
// A presented key hides a stored key of the same name. It and everything
// below it are read-only: writes there fail with ERROR_ACCESS_DENIED.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

namespace platform::registry {

struct PresentedKey {
  std::string name;
  std::uint64_t lastWrite = 0;  // FILETIME ticks, UTC
  std::vector<PresentedKey> subkeys;
};

// The keys to show under the hive's root at this moment. Called with the
// registry's lock held, so it must not call the registry.
using PresentedKeysSource = std::vector<PresentedKey> (*)();

// Installs the source of a predefined hive (nullptr removes it); safe to call
// from a static initializer.
void SetPresentedKeysSource(HKEY hive, PresentedKeysSource source);

}  // namespace platform::registry
