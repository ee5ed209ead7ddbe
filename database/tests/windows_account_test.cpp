/*
 * Checks how the logged-on Windows user and the logon time are found from the SID keys under
 * HKEY_USERS. Tests set the known accounts, write keys at times given by the sandbox clock, then
 * call Find(), which returns the name and time the search produced. A key counts when its SID
 * belongs to a known account and it has a "Volatile Environment" subkey, whose write time is the
 * logon time. Among several such keys the last in enumeration order wins. When none counts, the
 * name is kNobody and the caller's time stays as it was.
 */
#include "database/windows_account.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/system/accounts.h"
#include "testing/test_environment.h"

namespace {

using platform::system::SetAccountsForTesting;

// SYSTEMTIME puts the day of the week before the day: this is 31 December 1999, a Friday (5). No
// test expects it as a logon time, so finding it unchanged shows that nothing was written.
constexpr SYSTEMTIME kUntouched = {1999, 12, 5, 31, 23, 59, 58, 997};

// A byte comparison works because SYSTEMTIME is eight 16-bit fields without padding.
bool Same(const SYSTEMTIME& a, const SYSTEMTIME& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Includes the weekday and milliseconds, so comparing two texts compares all eight fields. Even
// with five digits in each, the text is 51 characters and fits.
std::string Text(const SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u day %u", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
  return text;
}

struct Found {
  std::string name;
  SYSTEMTIME time = kUntouched;
};

Found Find() {
  std::vector<char> name(4500, '\0');
  Found found;
  FindLoggedOnWindowsUser(name.data(), found.time);
  found.name = name.data();
  return found;
}

class WindowsAccountTest : public testing_support::SandboxTest {
 protected:
  // Known accounts that are not logged on, so their keys are the hive's own.
  void SetUp() override {
    SandboxTest::SetUp();
    SetAccountsForTesting({{2001, "alice", 0, false}, {2002, "bob", 0, false}, {0, "root", 0, false},
                           {4294967295u, "last", 0, false}});
  }

  // A key under HKEY_USERS written at the clock's local time then.
  void MakeKey(const std::string& path) {
    // RegCreateKeyA also creates the missing keys along the path, so one call makes both the SID
    // key and its subkey.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_USERS, path.c_str(), &key), ERROR_SUCCESS) << path;
    RegCloseKey(key);
  }
  void MakeAccountKey(const std::string& name) { MakeKey(name + "\\Volatile Environment"); }

  SYSTEMTIME LocalNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now;
  }
};

// Uses a bare Sandbox instead of the fixture, whose SetUp would replace the default accounts.
TEST(WindowsAccountSandboxTest, TheSandboxTesterLoggedOnAnHourAgo) {
  testing_support::Sandbox sandbox;
  const Found found = Find();
  EXPECT_EQ(found.name, "tester");
  EXPECT_EQ(Text(found.time), "2026-03-09 06:05:03.000 day 1");
}

TEST_F(WindowsAccountTest, TheLogonTimeIsLocal) {
  SetAccountsForTesting({{1000, "tester", 1773036303000}});  // 2026-03-09 06:05:03 UTC
  // Offsets are seconds added to UTC. The last two cross midnight in either direction, so the date
  // and weekday must move along with the hour.
  const struct {
    std::int64_t offset;
    const char* local;
  } cases[] = {
      {0, "2026-03-09 06:05:03.000 day 1"},
      {5 * 3600 + 1800, "2026-03-09 11:35:03.000 day 1"},
      {-7 * 3600, "2026-03-08 23:05:03.000 day 0"},
      {18 * 3600, "2026-03-10 00:05:03.000 day 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    sandbox().clock().SetUtcOffset(c.offset);
    const Found found = Find();
    EXPECT_EQ(found.name, "tester");
    EXPECT_EQ(Text(found.time), c.local);
  }
}

TEST_F(WindowsAccountTest, TheAccountEnumeratedLastWinsNotTheLatestLogon) {
  MakeAccountKey("S-1-5-21-2002");
  // Taken before the clock advances, so it equals the write time of bob's key. Alice's key is ten
  // minutes newer but sorts earlier, and bob wins.
  const SYSTEMTIME bobTime = LocalNow();
  sandbox().clock().Advance(600);
  MakeAccountKey("S-1-5-21-2001");
  const Found found = Find();
  EXPECT_EQ(found.name, "bob");
  EXPECT_EQ(Text(found.time), Text(bobTime));

  // The same among logged-on accounts.
  SetAccountsForTesting({{30, "zoe", 1773000000000}, {200, "adam", 1772000000000}});
  // Keys sort as text: '2' comes before '3', although 200 is the larger number.
  EXPECT_EQ(Find().name, "zoe");  // S-1-5-21-30 comes after S-1-5-21-200
}

TEST_F(WindowsAccountTest, KeysThatAreNoAccountKeysAreSkipped) {
  MakeAccountKey("S-1-5-21-2001");
  const SYSTEMTIME aliceTime = LocalNow();
  // The later time matters for "S-1-5-21-2001_Classes": accepting it would still give the name
  // alice, and only the time would differ.
  sandbox().clock().Advance(60);
  // None of these is the key of a known account, though each has a volatile
  // environment written later than alice's.
  const char* const skipped[] = {
      "S-1-5-21-2001_Classes",
      "S-1-5-21-2002Classes",
      "S-1-5-21-2002-Classes",
      "S-1-5-21-2002x",
      "S-1-5-21-2002-",
      "S-1-5-21--2002",
      "S-1-5-21-+2002",
      "S-1-5",
      "S-1-5-",
      "S-1-",
      "s-1-5-21-2002",
      "SID-1-5-21-2002",
      "S-1-5-21-4294967296",  // the next number after 32 bits: not uid 0
      "S-1-5-21-18446744073709551616",
      "S-1-5-21-99999999999999999999999999999999999999",
      "S-1-4294967301-21-2002",  // an authority beyond 32 bits: not 5
      "S-99999999999-5-21-2002",
      "S-1-5-21-1-2-3-4-5-6-7-8-2002",  // more than eight sub-authorities
      "S-1-5-21-3000",                  // no such account
      "S-1-6-21-2002",                  // another authority
  };
  for (const char* name : skipped) MakeAccountKey(name);
  const Found found = Find();
  EXPECT_EQ(found.name, "alice");
  EXPECT_EQ(Text(found.time), Text(aliceTime));
}

TEST_F(WindowsAccountTest, BoundaryNumbersAndTheSystemAreLookedAt) {
  // Numbers are judged by value, not by digit count, so leading zeros still give 2001. SYSTEM is
  // found although SetUp lists no such account.
  const struct {
    const char* key;
    const char* name;
  } cases[] = {
      {"S-1-5-21-4294967295", "last"},
      {"S-1-5-21-0", "root"},
      {"S-1-5-21-0000000000000000002001", "alice"},
      {"S-4294967295-5-21-2002", "bob"},  // the revision is not used
      {"S-1-5-18", "SYSTEM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    HKEY users = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_USERS, nullptr, &users), ERROR_SUCCESS);
    // Removes the previous case's key. Otherwise "S-1-5-21-4294967295" would sort after
    // "S-1-5-21-0" and win again.
    ASSERT_EQ(RegDeleteTreeA(users, nullptr), ERROR_SUCCESS);
    MakeAccountKey(c.key);
    EXPECT_EQ(Find().name, c.name);
  }
}

TEST_F(WindowsAccountTest, NobodyWithoutAnAccountThatHasALogonTime) {
  const struct {
    const char* what;
    std::vector<const char*> keys;
  } cases[] = {
      {"no accounts at all, only the machine's .DEFAULT", {}},
      {"an account key without its volatile environment", {"S-1-5-21-2001", "S-1-5-21-2002\\Software"}},
      {"a volatile environment of an unknown account", {"S-1-5-21-3000\\Volatile Environment"}},
  };
  SetAccountsForTesting({{2001, "alice", 0, false}, {2002, "bob", 0, false}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(RegDeleteTreeA(HKEY_USERS, nullptr), ERROR_SUCCESS);
    // MakeKey adds no "Volatile Environment" by itself, so each case has just the subkeys it
    // spells out.
    for (const char* key : c.keys) MakeKey(key);
    const Found found = Find();
    EXPECT_EQ(found.name, kNobody);
    EXPECT_TRUE(Same(found.time, kUntouched)) << Text(found.time);
  }
}

// A hive that cannot be read gives the same result as one without a matching key: kNobody, and the
// time left alone.
TEST_F(WindowsAccountTest, AnUnreadableHiveGivesNobody) {
  testing_support::WriteFileBytes(sandbox().RegistryDir() + "/HKEY_USERS.reg", "not a hive\n");
  const Found found = Find();
  EXPECT_EQ(found.name, kNobody);
  EXPECT_TRUE(Same(found.time, kUntouched));
}

// The long name ends the search instead of being skipped: alice, found before it, stays the
// result, and bob is not reached.
TEST_F(WindowsAccountTest, TheEnumerationEndsAtANameOf360Characters) {
  MakeAccountKey("S-1-5-21-2001");
  // Sorts between alice's key and bob's, and stops the search before bob.
  const std::string tooLong = "S-1-5-21-2001" + std::string(360 - 13, '0');
  MakeKey(tooLong);
  MakeAccountKey("S-1-5-21-2002");
  EXPECT_EQ(Find().name, "alice");

  // While this key exists, the search would still stop ahead of bob.
  ASSERT_EQ(RegDeleteTreeA(HKEY_USERS, tooLong.c_str()), ERROR_SUCCESS);
  MakeKey(tooLong.substr(1));  // "-1-5-..." sorts first and is no SID; 359 characters go through
  EXPECT_EQ(Find().name, "bob");
}

TEST_F(WindowsAccountTest, AKeyPathBeyond259CharactersIsNoLogonTime) {
  // A valid SID text whose key path would not fit: never cut to another key.
  const std::string longSid = "S-1-5-21-" + std::string(250, '0') + "2001";
  // The name has 9 + 250 + 4 = 263 characters. Its number is still 2001, so only the length rules
  // it out.
  MakeAccountKey(longSid);
  SYSTEMTIME time = kUntouched;
  EXPECT_FALSE(GetUserLogonTime(HKEY_USERS, longSid.c_str(), time));
  EXPECT_TRUE(Same(time, kUntouched));
  EXPECT_EQ(Find().name, kNobody);

  // The longest that fits: 238 characters and "\Volatile Environment".
  const std::string fits = "S-1-5-21-" + std::string(238 - 13, '0') + "2002";
  // With the backslash and the 20 characters of "Volatile Environment" this makes 238 + 21 = 259,
  // which leaves room for the NUL in a MAX_PATH buffer of 260.
  ASSERT_EQ(fits.size(), 238u);
  MakeAccountKey(fits);
  EXPECT_TRUE(GetUserLogonTime(HKEY_USERS, fits.c_str(), time));
  EXPECT_EQ(Find().name, "bob");
}

TEST_F(WindowsAccountTest, GetUserLogonTimeReadsTheVolatileEnvironment) {
  MakeKey("S-1-5-21-2001");
  // Sets the subkey's creation 42 seconds after that of the SID key; the later time is expected.
  sandbox().clock().Advance(42);
  MakeAccountKey("S-1-5-21-2001");
  const SYSTEMTIME expected = LocalNow();
  HKEY users = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_USERS, nullptr, &users), ERROR_SUCCESS);
  SYSTEMTIME time = kUntouched;
  ASSERT_TRUE(GetUserLogonTime(users, "S-1-5-21-2001", time));
  EXPECT_EQ(Text(time), Text(expected));

  // Reset because the successful call filled it; the failing call for the absent key must leave it
  // alone.
  time = kUntouched;
  EXPECT_FALSE(GetUserLogonTime(users, "S-1-5-21-2002", time));
  EXPECT_TRUE(Same(time, kUntouched));
  RegCloseKey(users);
}

}  // namespace
