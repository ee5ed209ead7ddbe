#pragma once
// A hive in memory, and its text form: REGEDIT4 syntax with each key's
// last-write time kept in a comment line after the key's header.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

namespace platform::registry {

// How many levels of keys a hive may nest below its root, as on the real
// platform. A file with deeper keys is malformed and no function creates one.
inline constexpr std::size_t kMaxKeyDepth = 512;

struct RegValue {
  std::string name;  // "" is the key's default value
  DWORD type = 0;
  std::string data;  // the bytes as stored, a string's terminating NUL included
};

struct RegKey {
  std::string name;  // in the case it was created with
  std::uint64_t lastWrite = 0;  // FILETIME ticks, UTC
  std::vector<RegValue> values;  // in the order they were first set
  std::vector<std::unique_ptr<RegKey>> subkeys;  // sorted by name, ignoring case

  RegKey() = default;
  // Frees the keys below one at a time rather than by recursion.
  ~RegKey();
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  RegKey* FindSubkey(std::string_view subName) const;
  // The subkey, created (with the given time) when it does not exist.
  RegKey* AddSubkey(std::string_view subName, std::uint64_t now, bool* created = nullptr);
  bool RemoveSubkey(std::string_view subName);
  const RegValue* FindValue(std::string_view valueName) const;
  RegValue* FindValue(std::string_view valueName);
  void SetValue(std::string_view valueName, DWORD type, std::string data);
  bool RemoveValue(std::string_view valueName);
};

struct ParseProblem {
  int line = 0;
  std::string what;
};

// Reads a hive file's text into `root`, the hive's own key named `hiveName`.
// Keys without a last-write line get `defaultLastWrite`. An empty text is an
// empty hive. False, with the first problem, when the text is malformed, keys
// nested deeper than kMaxKeyDepth included.
bool ParseHive(std::string_view text, const std::string& hiveName, std::uint64_t defaultLastWrite, RegKey& root,
               ParseProblem& problem);

// The text of a whole hive, every key with its last-write line.
std::string FormatHive(const RegKey& root);

// Whether a name can be a key's name in the file (no backslash, no control
// characters, not empty).
bool IsStorableKeyName(std::string_view name);
// Whether a value name survives the file (no line breaks).
bool IsStorableValueName(std::string_view name);

}  // namespace platform::registry
