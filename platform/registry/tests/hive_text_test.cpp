/*
 * Checks the round trip between a tree of registry keys and its text form, using pseudo-random
 * input. Fill grows a tree with awkward names and bytes, FormatHive turns it into text, and
 * ParseHive reads that into a second tree, which must format to the same text. Further tests free
 * an extremely deep tree and feed the parser damaged text. The generators have constant seeds, so
 * a failure comes back on the next run.
 */
#include "platform/registry/hive_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

namespace {

using platform::registry::FormatHive;
using platform::registry::ParseHive;
using platform::registry::ParseProblem;
using platform::registry::RegKey;

std::string RandomBytes(std::mt19937& rng, std::size_t max) {
  std::string out(rng() % (max + 1), '\0');
  for (char& c : out) c = static_cast<char>(rng() % 256);
  return out;
}

std::string RandomName(std::mt19937& rng) {
  // Includes characters that the text form itself uses, such as quotes, backslashes, brackets and
  // =, so that names need escaping. The divisor below leaves out the literal's closing NUL.
  static const char chars[] = "abcXYZ019 _-.\"\\[];@=,#";
  std::string out(1 + rng() % 8, 'a');
  for (char& c : out) c = chars[rng() % (sizeof chars - 1)];
  return out;
}

void Fill(std::mt19937& rng, RegKey& key, int depth) {
  key.lastWrite = rng();
  const int values = static_cast<int>(rng() % 5);
  for (int i = 0; i < values; ++i) {
    std::string name = i == 0 && rng() % 3 == 0 ? std::string() : RandomName(rng);
    const DWORD types[] = {0, 1, 2, 3, 4, 7, 0x4567};
    const DWORD type = types[rng() % 7];
    std::string data = RandomBytes(rng, 120);
    if (type == 1 && rng() % 2 == 0) data = RandomName(rng) + '\0';
    // RandomBytes with a maximum of 0 adds nothing, so about half of the type 4 values have
    // exactly four bytes and the rest a random length.
    if (type == 4 && rng() % 2 == 0) data = RandomBytes(rng, 0) + std::string("\x01\x02\x03\x04");
    key.SetValue(name, type, data);
  }
  if (depth == 0) return;
  const int subkeys = static_cast<int>(rng() % 4);
  for (int i = 0; i < subkeys; ++i) {
    std::string name = RandomName(rng);
    // A backslash separates the names in a key path, so a single subkey's name must not contain
    // one.
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    Fill(rng, *key.AddSubkey(name, 0), depth - 1);
  }
}

// Formatting and reading back gives the same hive, whatever the names and
// bytes; comparing the texts compares every key, value and time.
TEST(HiveText, RandomHivesSurviveTheirText) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    RegKey root;
    root.name = "HKEY_USERS";
    Fill(rng, root, 3);
    const std::string text = FormatHive(root);
    RegKey back;
    ParseProblem problem;
    ASSERT_TRUE(ParseHive(text, "HKEY_USERS", 0, back, problem)) << problem.line << ": " << problem.what << "\n"
                                                                  << text;
    ASSERT_EQ(FormatHive(back), text);
  }
}

// Keys are freed one at a time: a chain far deeper than any file may hold
// does not exhaust the stack when it goes.
TEST(HiveText, DeepChainOfKeysIsFreed) {
  auto root = std::make_unique<RegKey>();
  RegKey* key = root.get();
  for (int i = 0; i < 1000000; ++i) key = key->AddSubkey("k", 0);
  root.reset();
  SUCCEED();
}

// Damaged text is either read or refused with a line inside the text; never a
// crash.
TEST(HiveText, DamagedTextNeverCrashes) {
  std::mt19937 rng(777);
  RegKey root;
  root.name = "HKEY_LOCAL_MACHINE";
  Fill(rng, root, 3);
  const std::string text = FormatHive(root);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  for (int round = 0; round < 2000; ++round) {
    std::string damaged = text;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % damaged.size();
      switch (rng() % 3) {
        case 0:
          damaged[at] = "\\\"[]@=,:\n;x\0"[rng() % 12];
          break;
        case 1:
          damaged.erase(at, 1 + rng() % 8);
          break;
        default:
          damaged.insert(at, 1, static_cast<char>(rng() % 256));
          break;
      }
      // An erase can empty the text, and the next edit takes a position modulo its size.
      if (damaged.empty()) damaged = "x";
    }
    RegKey back;
    ParseProblem problem;
    if (!ParseHive(damaged, "HKEY_LOCAL_MACHINE", 0, back, problem)) {
      EXPECT_GE(problem.line, 1);
      // Up to four edits add at most one newline apiece: a text with 40 newlines ends with at most
      // 44 and so has at most 45 lines. The 8 leaves some room.
      EXPECT_LE(problem.line, lines + 8);
      EXPECT_FALSE(problem.what.empty());
    }
  }
}

}  // namespace
