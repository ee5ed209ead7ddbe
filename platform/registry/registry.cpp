#include "platform/registry/registry.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/base/file_time_clock.h"
#include "platform/registry/hive_store.h"
#include "platform/registry/hive_text.h"
#include "platform/registry/presented_keys.h"

namespace {

using platform::registry::RegKey;
using platform::registry::RegValue;
using platform::registry::detail::HiveId;

constexpr REGSAM kDelete = 0x10000;
constexpr REGSAM kAnyWrite = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | kDelete;

// A handle names its key by hive and path, so it stays valid while other
// processes rewrite the hive file.
struct OpenKey {
  HiveId hive;
  std::vector<std::string> path;
  REGSAM access;
};

std::mutex& Mutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// The thread whose batch is open and how deeply its batches nest; guarded by
// Mutex().
struct BatchOwner {
  std::thread::id thread;
  int depth = 0;
};

BatchOwner& Owner() {
  static auto* owner = new BatchOwner;
  return *owner;
}

std::condition_variable& BatchEnded() {
  static auto* ended = new std::condition_variable;
  return *ended;
}

// The registry's mutex, once no other thread's batch is open.
std::unique_lock<std::mutex> Acquire() {
  std::unique_lock<std::mutex> lock(Mutex());
  BatchEnded().wait(lock, [] { return Owner().depth == 0 || Owner().thread == std::this_thread::get_id(); });
  return lock;
}

std::unordered_set<const OpenKey*>& Handles() {
  static auto* handles = new std::unordered_set<const OpenKey*>;
  return *handles;
}

bool PredefinedHive(HKEY key, HiveId& hive) {
  if (key == HKEY_CLASSES_ROOT) {
    hive = platform::registry::detail::kClassesRoot;
  } else if (key == HKEY_LOCAL_MACHINE) {
    hive = platform::registry::detail::kLocalMachine;
  } else if (key == HKEY_USERS) {
    hive = platform::registry::detail::kUsers;
  } else {
    return false;
  }
  return true;
}

// What a handle stands for: its hive, its key's path and its access.
struct Target {
  HiveId hive = platform::registry::detail::kLocalMachine;
  std::vector<std::string> path;
  REGSAM access = 0;
};

LONG Resolve(HKEY key, Target& target) {
  if (PredefinedHive(key, target.hive)) {
    target.path.clear();
    target.access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  const auto* open = reinterpret_cast<const OpenKey*>(key);
  if (key == nullptr || Handles().count(open) == 0) return ERROR_INVALID_HANDLE;
  target.hive = open->hive;
  target.path = open->path;
  target.access = open->access;
  return ERROR_SUCCESS;
}

// Splits a subkey path; one trailing backslash is allowed, empty names are not.
LONG SplitSubKey(LPCSTR subKey, std::vector<std::string>& parts) {
  parts.clear();
  if (subKey == nullptr || *subKey == '\0') return ERROR_SUCCESS;
  std::string_view rest(subKey);
  if (rest.back() == '\\') rest.remove_suffix(1);
  for (;;) {
    const std::size_t slash = rest.find('\\');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty()) return ERROR_BAD_PATHNAME;
    parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return ERROR_SUCCESS;
}

RegKey* Walk(const RegKey* from, const std::vector<std::string>& path, std::size_t count) {
  const RegKey* key = from;
  for (std::size_t i = 0; key != nullptr && i < count && i < path.size(); ++i) key = key->FindSubkey(path[i]);
  return const_cast<RegKey*>(key);
}

// The handle's own key, or ERROR_KEY_DELETED when it is gone.
LONG FindKey(const RegKey* root, const Target& target, RegKey*& key) {
  key = Walk(root, target.path, target.path.size());
  return key != nullptr ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

LONG ReadKey(const Target& target, const RegKey*& key) {
  const RegKey* root = nullptr;
  const LONG rc = platform::registry::detail::ReadHive(target.hive, root);
  if (rc != ERROR_SUCCESS) return rc;
  RegKey* found = nullptr;
  const LONG found_rc = FindKey(root, target, found);
  key = found;
  return found_rc;
}

// Whether a change at `sub` below the handle's key lands in a presented key,
// which is read-only.
bool InPresented(const Target& target, const std::vector<std::string>& sub) {
  const std::string* top = !target.path.empty() ? &target.path.front() : !sub.empty() ? &sub.front() : nullptr;
  return top != nullptr && platform::registry::detail::IsPresented(target.hive, *top);
}

HKEY NewHandle(HiveId hive, std::vector<std::string> path, REGSAM access) {
  auto* open = new OpenKey{hive, std::move(path), access};
  Handles().insert(open);
  return reinterpret_cast<HKEY>(open);
}

std::vector<std::string> Join(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

void ToFileTime(std::uint64_t ticks, PFILETIME out) {
  if (out != nullptr) *out = platform::FileTimeFromTicks(ticks);
}

// Copies a name with its NUL when it fits; `cch` is the buffer's size in
// characters on entry and the name's length on success.
LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD cch) {
  if (name.size() + 1 > *cch) {
    *cch = static_cast<DWORD>(name.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Copies value data: with no buffer only its size is returned; a buffer too
// small gets nothing and ERROR_MORE_DATA with the size.
LONG CopyData(const RegValue& value, LPDWORD type, LPBYTE data, LPDWORD cbData) {
  if (data != nullptr && cbData == nullptr) return ERROR_INVALID_PARAMETER;
  if (type != nullptr) *type = value.type;
  if (cbData == nullptr) return ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(value.data.size());
  if (data != nullptr && needed > *cbData) {
    *cbData = needed;
    return ERROR_MORE_DATA;
  }
  if (data != nullptr && needed > 0) std::memcpy(data, value.data.data(), needed);
  *cbData = needed;
  return ERROR_SUCCESS;
}

LONG ClassOut(LPSTR lpClass, LPDWORD lpcchClass) {
  if (lpcchClass == nullptr) return ERROR_SUCCESS;
  if (lpClass != nullptr) {
    if (*lpcchClass < 1) {
      *lpcchClass = 1;
      return ERROR_MORE_DATA;
    }
    lpClass[0] = '\0';
  }
  *lpcchClass = 0;
  return ERROR_SUCCESS;
}

LONG OpenLocked(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  Target target;
  LONG rc = Resolve(hKey, target);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> sub;
  if ((rc = SplitSubKey(lpSubKey, sub)) != ERROR_SUCCESS) return rc;
  const RegKey* key = nullptr;
  if ((rc = ReadKey(target, key)) != ERROR_SUCCESS) return rc;
  const RegKey* found = Walk(key, sub, sub.size());
  if (found == nullptr) return ERROR_FILE_NOT_FOUND;
  *phkResult = NewHandle(target.hive, Join(target.path, sub), samDesired);
  return ERROR_SUCCESS;
}

LONG CreateLocked(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  Target target;
  LONG rc = Resolve(hKey, target);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> sub;
  if ((rc = SplitSubKey(lpSubKey, sub)) != ERROR_SUCCESS) return rc;
  for (const auto& part : sub) {
    if (!platform::registry::IsStorableKeyName(part)) return ERROR_BAD_PATHNAME;
  }
  // A deeper key would make the hive file unreadable.
  if (target.path.size() + sub.size() > platform::registry::kMaxKeyDepth) return ERROR_BAD_PATHNAME;
  // An existing key is opened without taking the lock or rewriting the file.
  const RegKey* existing = nullptr;
  if ((rc = ReadKey(target, existing)) != ERROR_SUCCESS) return rc;
  bool created = false;
  if (Walk(existing, sub, sub.size()) == nullptr) {
    if ((target.access & KEY_CREATE_SUB_KEY) == 0 || InPresented(target, sub)) return ERROR_ACCESS_DENIED;
    rc = platform::registry::detail::ChangeHive(target.hive, [&](RegKey& root, std::uint64_t now, bool& changed) {
      RegKey* key = nullptr;
      if (LONG found = FindKey(&root, target, key); found != ERROR_SUCCESS) return found;
      for (const auto& part : sub) {
        bool made = false;
        RegKey* next = key->AddSubkey(part, now, &made);
        if (made) {
          key->lastWrite = now;
          created = true;
        }
        key = next;
      }
      changed = created;
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
  }
  if (lpdwDisposition != nullptr) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *phkResult = NewHandle(target.hive, Join(target.path, sub), samDesired);
  return ERROR_SUCCESS;
}

// Resolves the handle for a change at `sub` below its key and runs `apply` on
// its key under the hive's lock.
template <typename Apply>
LONG ChangeKey(HKEY hKey, REGSAM needed, const std::vector<std::string>& sub, Apply apply) {
  Target target;
  LONG rc = Resolve(hKey, target);
  if (rc != ERROR_SUCCESS) return rc;
  if ((target.access & needed) == 0 || InPresented(target, sub)) return ERROR_ACCESS_DENIED;
  return platform::registry::detail::ChangeHive(target.hive, [&](RegKey& root, std::uint64_t now, bool& changed) {
    RegKey* key = nullptr;
    if (LONG found = FindKey(&root, target, key); found != ERROR_SUCCESS) return found;
    return apply(*key, now, changed);
  });
}

// Finds the parent of the subkey named by `sub` below `key`.
LONG FindParent(RegKey& key, const std::vector<std::string>& sub, RegKey*& parent, RegKey*& target) {
  parent = Walk(&key, sub, sub.size() - 1);
  target = parent != nullptr ? parent->FindSubkey(sub.back()) : nullptr;
  return target != nullptr ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

}  // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  const auto lock = Acquire();
  return OpenLocked(hKey, lpSubKey, samDesired, phkResult);
}

LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  const auto lock = Acquire();
  HiveId hive{};
  if (phkResult != nullptr && (lpSubKey == nullptr || *lpSubKey == '\0') && PredefinedHive(hKey, hive)) {
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return OpenLocked(hKey, lpSubKey, KEY_ALL_ACCESS, phkResult);
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired, void*, PHKEY phkResult,
                     LPDWORD lpdwDisposition) {
  const auto lock = Acquire();
  return CreateLocked(hKey, lpSubKey, samDesired, phkResult, lpdwDisposition);
}

LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  const auto lock = Acquire();
  return CreateLocked(hKey, lpSubKey, KEY_ALL_ACCESS, phkResult, nullptr);
}

LONG RegCloseKey(HKEY hKey) {
  const auto lock = Acquire();
  HiveId hive{};
  if (PredefinedHive(hKey, hive)) return ERROR_SUCCESS;
  const auto* open = reinterpret_cast<const OpenKey*>(hKey);
  if (hKey == nullptr || Handles().erase(open) == 0) return ERROR_INVALID_HANDLE;
  delete open;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  const auto lock = Acquire();
  Target target;
  LONG rc = Resolve(hKey, target);
  if (rc != ERROR_SUCCESS) return rc;
  if ((target.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  const RegKey* key = nullptr;
  if ((rc = ReadKey(target, key)) != ERROR_SUCCESS) return rc;
  const RegValue* value = key->FindValue(lpValueName != nullptr ? lpValueName : "");
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  return CopyData(*value, lpType, lpData, lpcbData);
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  const auto lock = Acquire();
  if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  const std::string name = lpValueName != nullptr ? lpValueName : "";
  if (!platform::registry::IsStorableValueName(name)) return ERROR_INVALID_PARAMETER;
  std::string data(reinterpret_cast<const char*>(lpData), lpData != nullptr ? cbData : 0);
  return ChangeKey(hKey, KEY_SET_VALUE, {}, [&](RegKey& key, std::uint64_t now, bool& changed) {
    key.SetValue(name, dwType, data);
    key.lastWrite = now;
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  const auto lock = Acquire();
  const std::string name = lpValueName != nullptr ? lpValueName : "";
  return ChangeKey(hKey, KEY_SET_VALUE, {}, [&](RegKey& key, std::uint64_t now, bool& changed) {
    if (!key.RemoveValue(name)) return ERROR_FILE_NOT_FOUND;
    key.lastWrite = now;
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  const auto lock = Acquire();
  if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> sub;
  if (LONG rc = SplitSubKey(lpSubKey, sub); rc != ERROR_SUCCESS) return rc;
  // With an empty name the handle's own key goes, as long as it is not a hive.
  Target target;
  if (LONG rc = Resolve(hKey, target); rc != ERROR_SUCCESS) return rc;
  if (sub.empty()) {
    if (target.path.empty()) return ERROR_ACCESS_DENIED;
    sub.push_back(target.path.back());
    target.path.pop_back();
  }
  if ((target.access & kAnyWrite) == 0 || InPresented(target, sub)) return ERROR_ACCESS_DENIED;
  return platform::registry::detail::ChangeHive(target.hive, [&](RegKey& root, std::uint64_t now, bool& changed) {
    RegKey* key = nullptr;
    if (LONG found = FindKey(&root, target, key); found != ERROR_SUCCESS) return found;
    RegKey* parent = nullptr;
    RegKey* doomed = nullptr;
    if (LONG found = FindParent(*key, sub, parent, doomed); found != ERROR_SUCCESS) return found;
    if (!doomed->subkeys.empty()) return ERROR_ACCESS_DENIED;
    parent->RemoveSubkey(doomed->name);
    parent->lastWrite = now;
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
  const auto lock = Acquire();
  std::vector<std::string> sub;
  if (LONG rc = SplitSubKey(lpSubKey, sub); rc != ERROR_SUCCESS) return rc;
  return ChangeKey(hKey, kAnyWrite, sub, [&](RegKey& key, std::uint64_t now, bool& changed) {
    if (sub.empty()) {
      changed = !key.values.empty() || !key.subkeys.empty();
      key.values.clear();
      key.subkeys.clear();
      if (changed) key.lastWrite = now;
      return ERROR_SUCCESS;
    }
    RegKey* parent = nullptr;
    RegKey* doomed = nullptr;
    if (LONG found = FindParent(key, sub, parent, doomed); found != ERROR_SUCCESS) return found;
    parent->RemoveSubkey(doomed->name);
    parent->lastWrite = now;
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  const auto lock = Acquire();
  Target target;
  LONG rc = Resolve(hKey, target);
  if (rc != ERROR_SUCCESS) return rc;
  if ((target.access & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
  if (lpName == nullptr || lpcchName == nullptr) return ERROR_INVALID_PARAMETER;
  const RegKey* key = nullptr;
  if ((rc = ReadKey(target, key)) != ERROR_SUCCESS) return rc;
  if (dwIndex >= key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  const RegKey& sub = *key->subkeys[dwIndex];
  if ((rc = CopyName(sub.name, lpName, lpcchName)) != ERROR_SUCCESS) return rc;
  if ((rc = ClassOut(lpClass, lpcchClass)) != ERROR_SUCCESS) return rc;
  ToFileTime(sub.lastWrite, lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                   LPBYTE lpData, LPDWORD lpcbData) {
  const auto lock = Acquire();
  Target target;
  LONG rc = Resolve(hKey, target);
  if (rc != ERROR_SUCCESS) return rc;
  if ((target.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (lpValueName == nullptr || lpcchValueName == nullptr) return ERROR_INVALID_PARAMETER;
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  const RegKey* key = nullptr;
  if ((rc = ReadKey(target, key)) != ERROR_SUCCESS) return rc;
  if (dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const RegValue& value = key->values[dwIndex];
  if ((rc = CopyName(value.name, lpValueName, lpcchValueName)) != ERROR_SUCCESS) return rc;
  return CopyData(value, lpType, lpData, lpcbData);
}

LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      PFILETIME lpftLastWriteTime) {
  const auto lock = Acquire();
  Target target;
  LONG rc = Resolve(hKey, target);
  if (rc != ERROR_SUCCESS) return rc;
  if ((target.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  const RegKey* key = nullptr;
  if ((rc = ReadKey(target, key)) != ERROR_SUCCESS) return rc;
  if ((rc = ClassOut(lpClass, lpcchClass)) != ERROR_SUCCESS) return rc;
  std::size_t maxSubKey = 0, maxValueName = 0, maxValue = 0;
  for (const auto& sub : key->subkeys) maxSubKey = std::max(maxSubKey, sub->name.size());
  for (const auto& value : key->values) {
    maxValueName = std::max(maxValueName, value.name.size());
    maxValue = std::max(maxValue, value.data.size());
  }
  if (lpcSubKeys != nullptr) *lpcSubKeys = static_cast<DWORD>(key->subkeys.size());
  if (lpcbMaxSubKeyLen != nullptr) *lpcbMaxSubKeyLen = static_cast<DWORD>(maxSubKey);
  if (lpcbMaxClassLen != nullptr) *lpcbMaxClassLen = 0;
  if (lpcValues != nullptr) *lpcValues = static_cast<DWORD>(key->values.size());
  if (lpcbMaxValueNameLen != nullptr) *lpcbMaxValueNameLen = static_cast<DWORD>(maxValueName);
  if (lpcbMaxValueLen != nullptr) *lpcbMaxValueLen = static_cast<DWORD>(maxValue);
  if (lpcbSecurityDescriptor != nullptr) *lpcbSecurityDescriptor = 0;
  ToFileTime(key->lastWrite, lpftLastWriteTime);
  return ERROR_SUCCESS;
}

namespace platform::registry {

void SetDirectory(const std::string& directory) {
  const auto lock = Acquire();
  detail::SetDirectoryOverride(directory);
}

std::string Directory() {
  const auto lock = Acquire();
  return detail::CurrentDirectory();
}

std::string LastHiveError() {
  const auto lock = Acquire();
  return detail::LastProblem();
}

void SetPresentedKeysSource(HKEY hive, PresentedKeysSource source) {
  detail::HiveId id{};
  if (!PredefinedHive(hive, id)) return;
  const auto lock = Acquire();
  detail::SetPresentedSource(id, source);
}

Batch::Batch() {
  const auto lock = Acquire();
  BatchOwner& owner = Owner();
  if (owner.depth == 0) {
    if (!detail::BeginBatch()) return;
    owner.thread = std::this_thread::get_id();
  }
  ++owner.depth;
  open_ = true;
}

Batch::~Batch() { Commit(); }

LONG Batch::Commit() {
  if (!open_) return ERROR_SUCCESS;
  open_ = false;
  std::unique_ptr<DirectoryLock> held;
  LONG rc = ERROR_SUCCESS;
  {
    const auto lock = Acquire();
    if (--Owner().depth > 0) return ERROR_SUCCESS;
    rc = detail::EndBatch(held);
  }
  BatchEnded().notify_all();
  // Released without the registry's mutex: what waited for this thread to
  // hold no directory lock may use the registry.
  held.reset();
  return rc;
}

ReadScope::ReadScope() { detail::EnterReadScope(); }

ReadScope::~ReadScope() { detail::LeaveReadScope(); }

std::string HiveFileName(HKEY hive) {
  detail::HiveId id{};
  if (!PredefinedHive(hive, id)) return std::string();
  return std::string(detail::HiveName(id)) + ".reg";
}

}  // namespace platform::registry
