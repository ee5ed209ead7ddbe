#pragma once
// The registry: hives of keys with typed values. Each hive persists as a text
// file in REGEDIT4 syntax in the registry directory, so the installation's
// settings can be read and edited by hand.

#include <string>

#include "platform/base/win_types.h"

using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u));

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Results are ERROR_SUCCESS or an error code: ERROR_FILE_NOT_FOUND for a key
// or value that does not exist, ERROR_MORE_DATA when the caller's buffer is
// too small (the needed size is returned), ERROR_ACCESS_DENIED for a write
// through a key opened for reading, ERROR_BADDB when the hive file cannot be
// parsed, ERROR_CANTWRITE when it cannot be saved (the file is left as it
// was), ERROR_KEY_DELETED through a handle whose key has since been deleted,
// ERROR_BAD_PATHNAME for a subkey path with an empty or unstorable name, or
// one that would nest keys more than 512 levels below the hive.
// Handles name their key by hive and path. RegOpenKeyA of a hive with no
// subkey gives the hive's own handle; any other open gives a new handle. When
// an enumerated name does not fit, ERROR_MORE_DATA comes with the size needed,
// its NUL included.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, void* lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition);
LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
LONG RegCloseKey(HKEY hKey);
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
// Deletes a key that has no subkeys.
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
// Deletes a key with all its subkeys and values; with no subkey name, the
// key's own subkeys and values.
LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      PFILETIME lpftLastWriteTime);

namespace platform::registry {

// The directory that holds the hive files: $HALDOVERINE_REGISTRY, else
// $XDG_CONFIG_HOME/haldoverine/registry, else ~/.config/haldoverine/registry.
std::string DefaultDirectory();

// Points the registry at another directory (tests); an empty text returns to
// the default. Open keys stay valid handles but refer to the new hives.
void SetDirectory(const std::string& directory);
std::string Directory();

// The last hive-file problem met (file and line), empty when none; it is also
// printed on stderr when it happens.
std::string LastHiveError();

// The hive file's name in the registry directory ("HKEY_LOCAL_MACHINE.reg").
std::string HiveFileName(HKEY hive);

// Makes every registry change this thread makes while it is open one change
// of each hive: it holds the registry directory's lock from its start, each
// hive is read once under it, the calls within see their own changes, and
// the end saves each changed hive whole, so that another process sees all of
// them or none and never a key deleted and created again. Other threads of
// the process wait for it to end. A batch opened within another joins it;
// the outermost saves. There is no undoing: a call that fails keeps what the
// calls before it changed, as without a batch. When the lock cannot be taken
// the calls change the files one by one (and fail as they would).
class Batch {
 public:
  Batch();
  ~Batch();  // Commit(), unless it was called
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Ends the batch; the outermost saves and returns ERROR_CANTWRITE when a
  // hive could not be saved (that hive's file and those after it are left as
  // they were), else ERROR_SUCCESS. An inner batch returns ERROR_SUCCESS.
  LONG Commit();

 private:
  bool open_ = false;
};

// For one operation of several reads that needs no newer content midway:
// while it is open, this thread's reads check each hive file for a change by
// another process once, at the first read of it, rather than at every call.
// A change this process makes to the registry is seen at once, and the next
// scope, or a read outside one, checks the files again. Scopes nest.
class ReadScope {
 public:
  ReadScope();
  ~ReadScope();
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;
};

}  // namespace platform::registry
