#include "platform/registry/hive_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/base/file_time_clock.h"
#include "platform/base/files.h"
#include "platform/base/locked_rewrite.h"
#include "platform/base/visible_text.h"
#include "platform/base/strings.h"
#include "platform/registry/registry.h"

namespace platform::registry {
namespace detail {
namespace {

// What stat() tells of a hive file that says whether it is still the file
// that was read. Every rename over it, write to it, truncation, change of its
// stamps or of its permissions changes one of these.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtimeSec = 0;
  long mtimeNsec = 0;
  std::int64_t ctimeSec = 0;
  long ctimeNsec = 0;

  static FileIdentity Of(const struct stat& st) {
    return {st.st_dev,
            st.st_ino,
            st.st_size,
            static_cast<std::int64_t>(st.st_mtim.tv_sec),
            st.st_mtim.tv_nsec,
            static_cast<std::int64_t>(st.st_ctim.tv_sec),
            st.st_ctim.tv_nsec};
  }
  bool operator==(const FileIdentity&) const = default;
};

struct HiveCache {
  bool valid = false;
  std::string path;
  std::string text;
  std::int64_t mtimeSec = 0;
  long mtimeNsec = 0;
  RegKey root;
  // Set when the parsed root may stand for the file as long as stat() shows
  // the same identity: the file was read after its stamps had settled.
  bool settled = false;
  FileIdentity identity;
};

// The hives of an open batch, each read under the batch's lock when it is
// first changed.
struct BatchHive {
  bool loaded = false;
  bool changed = false;
  LockedRewrite rewrite;
  RegKey root;
};

struct Batch {
  bool open = false;
  std::string directory;
  std::unique_ptr<DirectoryLock> lock;
  BatchHive hive[kHiveCount];
};

struct StoreState {
  std::string directoryOverride;
  Batch batch;
  HiveCache cache[kHiveCount];
  RegKey merged[kHiveCount];  // the cached file with the presented keys
  std::string problem[kHiveCount];  // the hive's current problem, empty when none
  std::string lastProblem;
};

StoreState& State() {
  static StoreState* state = new StoreState;  // outlives static destructors
  return *state;
}

// Constant-initialized, so that a source can be installed during static
// initialization of another component.
PresentedKeysSource g_presented[kHiveCount] = {};

std::int64_t RealNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

SettledClock g_settledClock = RealNanoseconds;
std::uint64_t g_fileReads = 0;

// Counts the changes this process made to any hive, and the moves of the
// directory: a read scope's check of a hive stands only while it is unchanged.
// Guarded by the registry's mutex, as is all of this file's state.
std::uint64_t g_changes = 1;

// This thread's read scopes and, per hive, the value of g_changes when its
// file was last checked in them (0: not checked since the scope began).
struct ReadScope {
  int depth = 0;
  std::uint64_t checked[kHiveCount] = {};
};
thread_local ReadScope t_scope;

void MarkChecked(HiveId hive) {
  if (t_scope.depth > 0) t_scope.checked[hive] = g_changes;
}

// A change made after `readStart` gets stamps of readStart or later, less the
// kernel's clock tick. Stamps older than that by a margin can therefore never
// be repeated by a later change, and then an unchanged identity means an
// unchanged file. A file system that keeps whole seconds (no nanoseconds in
// the change time) is given two of them.
bool StampsSettled(const FileIdentity& id, std::int64_t readStart) {
  constexpr std::int64_t kSecond = 1000000000;
  const std::int64_t margin = id.ctimeNsec == 0 ? 2 * kSecond : kSecond / 10;
  const std::int64_t mtime = id.mtimeSec * kSecond + id.mtimeNsec;
  const std::int64_t ctime = id.ctimeSec * kSecond + id.ctimeNsec;
  return std::max(mtime, ctime) < readStart - margin;
}

void CopyKey(const RegKey& from, RegKey& to) {
  to.name = from.name;
  to.lastWrite = from.lastWrite;
  to.values = from.values;
  to.subkeys.clear();
  to.subkeys.reserve(from.subkeys.size());
  for (const auto& sub : from.subkeys) {
    auto copy = std::make_unique<RegKey>();
    CopyKey(*sub, *copy);
    to.subkeys.push_back(std::move(copy));
  }
}

void Present(RegKey& parent, const PresentedKey& key) {
  if (!IsStorableKeyName(key.name)) return;
  parent.RemoveSubkey(key.name);
  RegKey* added = parent.AddSubkey(key.name, key.lastWrite);
  for (const auto& sub : key.subkeys) Present(*added, sub);
}

// The stored root itself when the hive presents nothing.
const RegKey* WithPresented(HiveId hive, const RegKey& stored) {
  if (g_presented[hive] == nullptr) return &stored;
  const std::vector<PresentedKey> keys = g_presented[hive]();
  if (keys.empty()) return &stored;
  RegKey& merged = State().merged[hive];
  CopyKey(stored, merged);
  for (const auto& key : keys) Present(merged, key);
  return &merged;
}

std::uint64_t TicksFromStat(const struct stat& st) {
  return FileTimeTicksFromUnix(static_cast<std::int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
}

std::uint64_t Now() {
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  return FileTimeTicks(ft);
}

std::string HivePath(HiveId hive) { return CurrentDirectory() + "/" + HiveName(hive) + ".reg"; }

void Report(HiveId hive, const std::string& problem) {
  StoreState& state = State();
  state.lastProblem = problem;
  if (state.problem[hive] != problem) {
    state.problem[hive] = problem;
    std::fprintf(stderr, "%s\n", platform::Visible(problem).c_str());
  }
}

void Healthy(HiveId hive) {
  StoreState& state = State();
  if (state.problem[hive].empty()) return;
  if (state.lastProblem == state.problem[hive]) state.lastProblem.clear();
  state.problem[hive].clear();
}

// Parses into the hive's cache unless the cache already holds this text.
LONG Load(HiveId hive, const std::string& path, std::string&& text, const struct stat* st) {
  HiveCache& cache = State().cache[hive];
  const std::int64_t sec = st != nullptr ? static_cast<std::int64_t>(st->st_mtim.tv_sec) : 0;
  const long nsec = st != nullptr ? st->st_mtim.tv_nsec : 0;
  if (cache.valid && cache.path == path && cache.mtimeSec == sec && cache.mtimeNsec == nsec && cache.text == text) {
    return ERROR_SUCCESS;
  }
  cache.valid = false;
  ParseProblem problem;
  if (!ParseHive(text, HiveName(hive), st != nullptr ? TicksFromStat(*st) : 0, cache.root, problem)) {
    Report(hive, path + ":" + std::to_string(problem.line) + ": " + problem.what);
    return ERROR_BADDB;
  }
  cache.valid = true;
  cache.path = path;
  cache.text = std::move(text);
  cache.mtimeSec = sec;
  cache.mtimeNsec = nsec;
  Healthy(hive);
  return ERROR_SUCCESS;
}

bool MakeDirectories(const std::string& directory) {
  std::string partial;
  std::size_t start = 0;
  while (start <= directory.size()) {
    std::size_t slash = directory.find('/', start);
    if (slash == std::string::npos) slash = directory.size();
    partial = directory.substr(0, slash);
    start = slash + 1;
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st{};
  return stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The batch's copy of the hive when a batch of the current directory is open.
BatchHive* BatchCopy(HiveId hive) {
  Batch& batch = State().batch;
  if (!batch.open || batch.directory != CurrentDirectory()) return nullptr;
  return &batch.hive[hive];
}

// Reads the hive file under the lock held (by a batch or by `rewrite` itself)
// into `root`.
LONG ParseUnderLock(HiveId hive, const std::string& path, const LockedRewrite& rewrite, RegKey& root) {
  struct stat st{};
  const bool haveStat = rewrite.Existed() && stat(path.c_str(), &st) == 0;
  ParseProblem problem;
  if (!ParseHive(rewrite.Content(), HiveName(hive), haveStat ? TicksFromStat(st) : 0, root, problem)) {
    Report(hive, path + ":" + std::to_string(problem.line) + ": " + problem.what);
    return ERROR_BADDB;
  }
  Healthy(hive);
  return ERROR_SUCCESS;
}

LONG ChangeInBatch(HiveId hive, BatchHive& own, const HiveChange& change) {
  if (!own.loaded) {
    const std::string path = HivePath(hive);
    if (!own.rewrite.Begin(path, *State().batch.lock)) return ERROR_CANTWRITE;
    if (const LONG rc = ParseUnderLock(hive, path, own.rewrite, own.root); rc != ERROR_SUCCESS) {
      own.rewrite.Abort();
      return rc;
    }
    own.loaded = true;
  }
  bool changed = false;
  const LONG rc = change(own.root, Now(), changed);
  if (rc == ERROR_SUCCESS && changed) own.changed = true;
  return rc;
}

}  // namespace

const char* HiveName(HiveId hive) {
  switch (hive) {
    case kClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case kLocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case kUsers:
      return "HKEY_USERS";
    case kHiveCount:
      break;
  }
  return "";
}

LONG ReadHive(HiveId hive, const RegKey*& root) {
  root = nullptr;
  if (BatchHive* own = BatchCopy(hive); own != nullptr && own->loaded) {
    root = WithPresented(hive, own->root);
    return ERROR_SUCCESS;
  }
  const std::string path = HivePath(hive);
  HiveCache& cache = State().cache[hive];
  if (t_scope.depth > 0 && t_scope.checked[hive] == g_changes && cache.valid && cache.path == path) {
    root = WithPresented(hive, cache.root);
    return ERROR_SUCCESS;
  }
  struct stat st{};
  // The parsed hive stands while the file is the one it was parsed from;
  // another process that changes the file gives it another identity.
  if (cache.valid && cache.settled && cache.path == path && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      FileIdentity::Of(st) == cache.identity) {
    MarkChecked(hive);
    root = WithPresented(hive, cache.root);
    return ERROR_SUCCESS;
  }
  cache.settled = false;
  // Taken before the file's stamps are, so that a change made while it is
  // read cannot count as settled.
  const std::int64_t readStart = g_settledClock();
  std::string text;
  const FileRead read = ReadRegularFile(path.c_str(), text);
  if (read.error == ENOENT) {
    const LONG rc = Load(hive, path, std::string(), nullptr);
    if (rc == ERROR_SUCCESS) {
      MarkChecked(hive);
      root = WithPresented(hive, State().cache[hive].root);
    }
    return rc;
  }
  if (!read.ok()) {
    Report(hive, path + ": cannot read: " + read.Reason());
    return ERROR_CANTREAD;
  }
  ++g_fileReads;
  st = read.info;
  const LONG rc = Load(hive, path, std::move(text), &st);
  if (rc != ERROR_SUCCESS) return rc;
  if (S_ISREG(st.st_mode)) {
    cache.identity = FileIdentity::Of(st);
    cache.settled = StampsSettled(cache.identity, readStart);
  }
  MarkChecked(hive);
  root = WithPresented(hive, cache.root);
  return rc;
}

SettledClock SetSettledClockForTesting(SettledClock clock) {
  const SettledClock before = g_settledClock;
  g_settledClock = clock != nullptr ? clock : RealNanoseconds;
  return before;
}

std::uint64_t HiveFileReads() { return g_fileReads; }

void EnterReadScope() {
  if (t_scope.depth++ == 0) std::fill(std::begin(t_scope.checked), std::end(t_scope.checked), 0);
}

void LeaveReadScope() {
  if (t_scope.depth > 0) --t_scope.depth;
}

void SetPresentedSource(HiveId hive, PresentedKeysSource source) { g_presented[hive] = source; }

bool IsPresented(HiveId hive, std::string_view topName) {
  if (g_presented[hive] == nullptr) return false;
  for (const auto& key : g_presented[hive]()) {
    if (EqualsIgnoreCase(key.name, topName)) return true;
  }
  return false;
}

LONG ChangeHive(HiveId hive, const HiveChange& change) {
  ++g_changes;
  if (BatchHive* own = BatchCopy(hive); own != nullptr) return ChangeInBatch(hive, *own, change);
  const std::string directory = CurrentDirectory();
  const std::string path = HivePath(hive);
  if (!MakeDirectories(directory)) return ERROR_CANTWRITE;
  LockedRewrite rewrite;
  if (!rewrite.Begin(path)) return ERROR_CANTWRITE;
  RegKey root;
  if (const LONG rc = ParseUnderLock(hive, path, rewrite, root); rc != ERROR_SUCCESS) return rc;
  bool changed = false;
  const LONG rc = change(root, Now(), changed);
  if (rc != ERROR_SUCCESS || !changed) return rc;
  const std::string text = FormatHive(root);
  if (std::fwrite(text.data(), 1, text.size(), rewrite.Stream()) != text.size()) return ERROR_CANTWRITE;
  if (!rewrite.Commit()) return ERROR_CANTWRITE;
  return ERROR_SUCCESS;
}

bool BeginBatch() {
  Batch& batch = State().batch;
  if (batch.open) return true;
  const std::string directory = CurrentDirectory();
  auto lock = std::make_unique<DirectoryLock>();
  if (!MakeDirectories(directory) || !lock->Lock(directory)) return false;
  batch.lock = std::move(lock);
  batch.open = true;
  batch.directory = directory;
  return true;
}

bool InBatch() { return State().batch.open; }

LONG EndBatch(std::unique_ptr<DirectoryLock>& released) {
  Batch& batch = State().batch;
  if (!batch.open) return ERROR_SUCCESS;
  ++g_changes;
  LONG result = ERROR_SUCCESS;
  for (BatchHive& own : batch.hive) {
    if (own.loaded && own.changed && result == ERROR_SUCCESS) {
      const std::string text = FormatHive(own.root);
      if (std::fwrite(text.data(), 1, text.size(), own.rewrite.Stream()) != text.size() || !own.rewrite.Commit()) {
        result = ERROR_CANTWRITE;
      }
    }
    own.rewrite.Abort();
    own.loaded = false;
    own.changed = false;
    own.root.values.clear();
    own.root.subkeys.clear();
  }
  batch.open = false;
  batch.directory.clear();
  released = std::move(batch.lock);
  return result;
}

void SetDirectoryOverride(const std::string& directory) {
  ++g_changes;
  State().directoryOverride = directory;
}

std::string CurrentDirectory() {
  const std::string& chosen = State().directoryOverride;
  return chosen.empty() ? DefaultDirectory() : chosen;
}

std::string LastProblem() { return State().lastProblem; }

}  // namespace detail

std::string DefaultDirectory() {
  const char* explicitDir = std::getenv("HALDOVERINE_REGISTRY");
  if (explicitDir != nullptr && *explicitDir != '\0') return explicitDir;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config == '/') return std::string(config) + "/haldoverine/registry";
  std::string home;
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    home = pw->pw_dir;
  }
  return home + "/.config/haldoverine/registry";
}

}  // namespace platform::registry
