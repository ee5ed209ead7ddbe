#pragma once
// Where the hives live and how they are read and saved. Every read sees the
// file as it is now (a hive is parsed again only when its file has changed); every change takes the directory's lock, starts from the
// file as it is under the lock, and replaces the file atomically, so writers
// in several processes lose nothing.
//
// Reads go through ReadHive() alone, which merges in the keys that a hive
// presents without storing them (presented_keys.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/locked_rewrite.h"
#include "platform/base/win_types.h"
#include "platform/registry/hive_text.h"
#include "platform/registry/presented_keys.h"

namespace platform::registry::detail {

enum HiveId { kClassesRoot, kLocalMachine, kUsers, kHiveCount };

const char* HiveName(HiveId hive);

// The hive's current content with its presented keys; `root` stays valid
// until the next call. Not thread-safe: the caller holds the registry's mutex.
LONG ReadHive(HiveId hive, const RegKey*& root);

void SetPresentedSource(HiveId hive, PresentedKeysSource source);
// Whether a subkey of the hive's root with this name is presented now, which
// makes it and everything below it read-only.
bool IsPresented(HiveId hive, std::string_view topName);

// Applies `change` to the hive's current content under the lock and saves the
// result when the change succeeded and said it changed something. `now` is the
// clock's time in FILETIME ticks. A change that fails leaves `root` as it was.
// In a batch of this directory the change goes to the batch's copy instead.
using HiveChange = std::function<LONG(RegKey& root, std::uint64_t now, bool& changed)>;
LONG ChangeHive(HiveId hive, const HiveChange& change);

// A batch makes several changes one: BeginBatch takes the directory's lock
// and holds it; each hive is read once under it, when first changed, and
// every change and every read of it until EndBatch works on that copy; EndBatch
// saves each changed hive (a temporary file renamed over it) and releases
// the lock. Another process therefore sees all the batch's changes of a hive
// or none. False when the lock cannot be taken (no batch is open then, and
// changes go to the files one by one). EndBatch returns the first failure
// to save, ERROR_SUCCESS when all were saved.
// `released` receives the lock, to be released by the caller once it holds
// nothing else: releasing it runs what waited for this thread to hold no
// directory lock (RunWhenNoDirectoryLock).
bool BeginBatch();
LONG EndBatch(std::unique_ptr<DirectoryLock>& released);
bool InBatch();

// The clock (nanoseconds of real time since 1970) against which a file's
// stamps are judged old enough for its parsed content to be kept while its
// identity stays the same. Tests set it; nullptr brings back the real clock.
// Returns the clock it replaces.
using SettledClock = std::int64_t (*)();
SettledClock SetSettledClockForTesting(SettledClock clock);

// While this thread holds a read scope, each hive file is checked for
// freshness once: later reads in the scope take the hive as that check found
// it, until a change of any hive by this process or the scope's end.
void EnterReadScope();
void LeaveReadScope();
// How many times a hive file has been opened and read so far.
std::uint64_t HiveFileReads();

void SetDirectoryOverride(const std::string& directory);
std::string CurrentDirectory();
std::string LastProblem();

}  // namespace platform::registry::detail
