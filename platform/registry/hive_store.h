#pragma once
// Where the hives live and how they are read and saved. Every read sees the
// file as it is now; every change takes the directory's lock, starts from the
// file as it is under the lock, and replaces the file atomically, so writers
// in several processes lose nothing.
//
// Reads go through Read() alone, so keys that are not stored in a file (the
// accounts logged on now, under HKEY_USERS) can later be merged in there by a
// provider without the API layer changing.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/win_types.h"
#include "platform/registry/hive_text.h"

namespace platform::registry::detail {

enum HiveId { kClassesRoot, kLocalMachine, kUsers, kHiveCount };

const char* HiveName(HiveId hive);

// The hive's current content; `root` stays valid until the next call. Not
// thread-safe: the caller holds the registry's mutex.
LONG ReadHive(HiveId hive, const RegKey*& root);

// Applies `change` to the hive's current content under the lock and saves the
// result when the change succeeded and said it changed something. `now` is the
// clock's time in FILETIME ticks.
using HiveChange = std::function<LONG(RegKey& root, std::uint64_t now, bool& changed)>;
LONG ChangeHive(HiveId hive, const HiveChange& change);

void SetDirectoryOverride(const std::string& directory);
std::string CurrentDirectory();
std::string LastProblem();

}  // namespace platform::registry::detail
