/*
 * Lets tests compare registry contents in one expression, through the ordinary registry calls.
 * Each reader opens the key for reading, fetches what it needs and closes the key before it
 * returns, so a test never holds a handle. Failures become false, nullopt or an empty list. A
 * missing key and an empty one therefore look the same in the lists, and KeyExists tells them
 * apart.
 */
#pragma once
// Reading the sandbox registry in the component layer's tests.

#include <optional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "testing/test_environment.h"

namespace registry_reading {

inline bool KeyExists(HKEY hive, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A string value (the default one for an empty name); nullopt when the key
// or value is missing or is no string.
inline std::optional<std::string> String(HKEY hive, const std::string& path, const std::string& name = "") {
  HKEY key = nullptr;
  if (RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  char buf[4096];
  DWORD size = sizeof buf;
  DWORD type = 0;
  const LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  // The type must match exactly, so a number is not read as text. A value larger than the buffer
  // makes the query fail and also ends here.
  if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  // The size counts the closing NUL: "apartment" comes back as 10 bytes and gives 9 characters. A
  // size of 0 is handled apart because 0 - 1 would wrap around.
  return std::string(buf, size > 0 ? size - 1 : 0);
}

inline std::optional<DWORD> Number(HKEY hive, const std::string& path, const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  const LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return value;
}

// The names of a key's values, the default one as "".
inline std::vector<std::string> ValueNames(HKEY hive, const std::string& path) {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    char name[512];
    // Set anew on each pass, since the call overwrites it with the length of the name it found.
    DWORD size = sizeof name;
    if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  RegCloseKey(key);
  return names;
}

inline std::vector<std::string> SubkeyNames(HKEY hive, const std::string& path) {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    char name[512];
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  RegCloseKey(key);
  return names;
}

inline void SetString(HKEY hive, const std::string& path, const std::string& name, const std::string& value) {
  testing_support::SetRegistryString(hive, path, name, value);
}

}  // namespace registry_reading
