// A hive file's text, parsed as the registry reads it. A hive that parses is
// written back and parsed again: the same tree, and the same text once more.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_environment.h"
#include "platform/registry/hive_text.h"

namespace {

using platform::registry::RegKey;

constexpr std::uint64_t kDefaultLastWrite = 133000000000000000ULL;

// Where two trees first differ, empty when they are the same.
std::string Difference(const RegKey& a, const RegKey& b, const std::string& path) {
  if (a.name != b.name) return path + ": name " + a.name + " / " + b.name;
  if (a.lastWrite != b.lastWrite) return path + ": last-write time";
  if (a.values.size() != b.values.size()) return path + ": number of values";
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    const auto& x = a.values[i];
    const auto& y = b.values[i];
    if (x.name != y.name || x.type != y.type || x.data != y.data) return path + ": value " + x.name;
  }
  if (a.subkeys.size() != b.subkeys.size()) return path + ": number of subkeys";
  for (std::size_t i = 0; i < a.subkeys.size(); ++i) {
    std::string d = Difference(*a.subkeys[i], *b.subkeys[i], path + "\\" + a.subkeys[i]->name);
    if (!d.empty()) return d;
  }
  return {};
}

void CheckKey(const RegKey& key) {
  // A CR inside a quoted name reads and writes back as it is, though the
  // registry refuses to set such a name; a line break cannot be read.
  for (const auto& value : key.values) {
    FUZZ_CHECK(value.name.find('\n') == std::string::npos, "a value name with a line break");
  }
  for (std::size_t i = 0; i < key.subkeys.size(); ++i) {
    FUZZ_CHECK(platform::registry::IsStorableKeyName(key.subkeys[i]->name), "a key name the file cannot hold");
    FUZZ_CHECK(key.FindSubkey(key.subkeys[i]->name) == key.subkeys[i].get(), "a subkey its parent cannot find");
    CheckKey(*key.subkeys[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::SetUp();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string hive = "HKEY_LOCAL_MACHINE";

  RegKey first;
  platform::registry::ParseProblem problem;
  if (!platform::registry::ParseHive(text, hive, kDefaultLastWrite, first, problem)) {
    FUZZ_CHECK(problem.line >= 1 && !problem.what.empty(), "a parse failed without saying where or why");
    return 0;
  }
  CheckKey(first);

  const std::string written = platform::registry::FormatHive(first);
  RegKey second;
  platform::registry::ParseProblem again;
  FUZZ_CHECK(platform::registry::ParseHive(written, hive, kDefaultLastWrite + 1, second, again),
             "a written hive does not parse: line " + std::to_string(again.line) + ": " + again.what);
  const std::string difference = Difference(first, second, hive);
  FUZZ_CHECK(difference.empty(), "a written hive parses to another tree at " + difference);
  FUZZ_CHECK(platform::registry::FormatHive(second) == written, "a written hive is written differently again");
  return 0;
}
