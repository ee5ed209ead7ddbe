/*
 * Checks the keys that the registry presents under HKEY_USERS for logged-on accounts, and the
 * machine's own account service behind them. The fixture puts three accounts in a sandbox; its
 * tests look at names, write times and refusals, and some swap the account list while keys are
 * stored or open. Others go to the real machine and compare its answers with this process, the
 * system clock and login records that the test writes to a file. The account service and the login
 * file are set for the whole process, so a change lasts until something sets them back.
 */
#include "platform/system/accounts.h"

#include <gtest/gtest.h>
#include <paths.h>
#include <unistd.h>
#include <utmpx.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/system/clock.h"
#include "testing/test_environment.h"

namespace {

using platform::system::Account;
using platform::system::AccountSidText;
using platform::system::SetAccountsForTesting;

std::uint64_t Ticks(const FILETIME& ft) { return (std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime; }

std::uint64_t TicksOf(std::int64_t unixMs) { return Ticks(platform::system::FileTimeFromUnixMilliseconds(unixMs)); }

std::vector<std::string> UserKeyNames(HKEY key = HKEY_USERS) {
  std::vector<std::string> names;
  char name[400];
  for (DWORD i = 0;; ++i) {
    // Reset on each pass, because the call overwrites it with the length of the name it found.
    DWORD cch = sizeof name;
    if (RegEnumKeyExA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, cch);
  }
  return names;
}

std::uint64_t LastWrite(HKEY key) {
  FILETIME ft{};
  EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, &ft),
            ERROR_SUCCESS);
  return Ticks(ft);
}

class AccountKeysTest : public testing_support::SandboxTest {
 protected:
  static constexpr std::int64_t kAliceStart = 1772000000000;  // 2026-02-25
  // 1,000,000 seconds after alice's, about eleven and a half days, so her session is the earliest.
  static constexpr std::int64_t kBobStart = 1773000000000;

  void SetUp() override {
    SandboxTest::SetUp();
    SetAccountsForTesting({{501, "alice", kAliceStart}, {77, "bob", kBobStart}, {9000, "carol", 0, false}});
  }
};

TEST_F(AccountKeysTest, EachLoggedOnAccountHasItsKeysBesideTheStoredOnes) {
  HKEY stored = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_USERS, "Stored", &stored), ERROR_SUCCESS);
  RegCloseKey(stored);

  HKEY users = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_USERS, nullptr, &users), ERROR_SUCCESS);
  // The names come sorted as text, which puts 501 before 77, with the stored key among the
  // presented ones. carol is not logged on, so hers are missing.
  EXPECT_EQ(UserKeyNames(users), (std::vector<std::string>{".DEFAULT", "S-1-5-21-501", "S-1-5-21-501_Classes",
                                                           "S-1-5-21-77", "S-1-5-21-77_Classes", "Stored"}));
  DWORD subkeys = 0;
  ASSERT_EQ(RegQueryInfoKeyA(users, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 6u);

  HKEY alice = nullptr;
  // Lower case on purpose: key names are found regardless of case.
  ASSERT_EQ(RegOpenKeyA(users, "s-1-5-21-501", &alice), ERROR_SUCCESS);
  EXPECT_EQ(UserKeyNames(alice), std::vector<std::string>{"Volatile Environment"});
  RegCloseKey(alice);
  RegCloseKey(users);

  // Nothing of it went into the hive's file.
  const std::string file = testing_support::ReadFileBytes(sandbox().RegistryDir() + "/HKEY_USERS.reg");
  EXPECT_EQ(file.find("S-1-5-21"), std::string::npos);
  EXPECT_EQ(file.find("DEFAULT"), std::string::npos);
}

TEST_F(AccountKeysTest, VolatileEnvironmentWasLastWrittenWhenTheSessionStarted) {
  const struct {
    const char* path;
    std::int64_t start;
  } cases[] = {
      {"S-1-5-21-501\\Volatile Environment", kAliceStart},
      {"S-1-5-21-77\\Volatile Environment", kBobStart},
      {"S-1-5-21-77", kBobStart},
      {".DEFAULT", kAliceStart},  // the machine booted for the earliest session
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_USERS, c.path, &key), ERROR_SUCCESS);
    EXPECT_EQ(LastWrite(key), TicksOf(c.start));
    RegCloseKey(key);
  }

  HKEY bob = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_USERS, "S-1-5-21-77", &bob), ERROR_SUCCESS);
  char name[64];
  DWORD cch = sizeof name;
  FILETIME ft{};
  ASSERT_EQ(RegEnumKeyExA(bob, 0, name, &cch, nullptr, nullptr, nullptr, &ft), ERROR_SUCCESS);
  EXPECT_EQ(Ticks(ft), TicksOf(kBobStart));
  RegCloseKey(bob);
}

TEST_F(AccountKeysTest, PresentedKeysAreReadOnly) {
  HKEY volatileEnv = nullptr;
  // Full access is granted on opening; the refusals come with each write below.
  ASSERT_EQ(RegOpenKeyExA(HKEY_USERS, "S-1-5-21-501\\Volatile Environment", 0, KEY_ALL_ACCESS, &volatileEnv),
            ERROR_SUCCESS);
  HKEY account = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_USERS, "S-1-5-21-501", &account), ERROR_SUCCESS);
  const BYTE data[] = "x";
  HKEY created = nullptr;
  EXPECT_EQ(RegSetValueExA(volatileEnv, "USERNAME", 0, REG_SZ, data, sizeof data), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(volatileEnv, "USERNAME"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyA(account, "Software", &created), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyA(HKEY_USERS, "S-1-5-21-501_classes\\CLSID", &created), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(account, "Volatile Environment"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_USERS, "S-1-5-21-77_Classes"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(volatileEnv, ""), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeA(HKEY_USERS, "S-1-5-21-501"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeA(account, nullptr), ERROR_ACCESS_DENIED);
  // HKEY_USERS itself is not presented, so it still takes a value; the refusals concern the
  // presented keys under it.
  EXPECT_EQ(RegSetValueExA(HKEY_USERS, nullptr, 0, REG_SZ, data, sizeof data), ERROR_SUCCESS);
  EXPECT_EQ(created, nullptr);
  EXPECT_EQ(UserKeyNames(account), std::vector<std::string>{"Volatile Environment"});

  // Opening an existing presented key is no write.
  ASSERT_EQ(RegCreateKeyA(HKEY_USERS, "S-1-5-21-501\\Volatile Environment", &created), ERROR_SUCCESS);
  RegCloseKey(created);
  RegCloseKey(account);
  RegCloseKey(volatileEnv);
}

TEST_F(AccountKeysTest, APresentedKeyHidesAStoredOneUntilTheAccountLogsOff) {
  // carol is not logged on, so her key can be stored.
  const std::string carol = AccountSidText(9000);
  HKEY stored = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_USERS, (carol + "\\Stored").c_str(), &stored), ERROR_SUCCESS);
  RegCloseKey(stored);

  // Once carol is logged on, her presented key covers the stored one of the same name: the stored
  // subkey disappears from view and the time is her session's start.
  SetAccountsForTesting({{9000, "carol", kAliceStart}});
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_USERS, carol.c_str(), &key), ERROR_SUCCESS);
  EXPECT_EQ(UserKeyNames(key), std::vector<std::string>{"Volatile Environment"});
  EXPECT_EQ(LastWrite(key), TicksOf(kAliceStart));

  SetAccountsForTesting({});
  // The handle opened before the log-off now reaches the stored key, so an open handle follows the
  // name and not what it showed when opened.
  EXPECT_EQ(UserKeyNames(key), std::vector<std::string>{"Stored"});
  EXPECT_EQ(UserKeyNames(), (std::vector<std::string>{".DEFAULT", carol}));
  RegCloseKey(key);
}

TEST_F(AccountKeysTest, AKeyOfAnAccountThatLoggedOffIsGone) {
  HKEY volatileEnv = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_USERS, "S-1-5-21-77\\Volatile Environment", &volatileEnv), ERROR_SUCCESS);
  SetAccountsForTesting({{501, "alice", kAliceStart}});
  FILETIME ft{};
  // No stored key lies under this name, so unlike carol's the handle has nothing left to show;
  // closing it still succeeds.
  EXPECT_EQ(RegQueryInfoKeyA(volatileEnv, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, &ft),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(volatileEnv), ERROR_SUCCESS);
  EXPECT_EQ(UserKeyNames(), (std::vector<std::string>{".DEFAULT", "S-1-5-21-501", "S-1-5-21-501_Classes"}));
}

TEST(SandboxAccountsTest, OneTesterWhoseSessionBeganAnHourAgoThenTheMachinesAccounts) {
  {
    // The inner block ends the sandbox, whose destructor has to bring the machine's accounts back;
    // the last check compares addresses for that.
    testing_support::Sandbox sandbox;
    const auto accounts = platform::system::CurrentAccountService().LoggedOnAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].uid, testing_support::Sandbox::kTesterUid);
    EXPECT_EQ(accounts[0].name, "tester");
    EXPECT_EQ(accounts[0].sessionStartUtcMs, sandbox.clock().NowUtcMilliseconds() - 3600 * 1000);
  }
  EXPECT_EQ(&platform::system::CurrentAccountService(), &platform::system::MachineAccounts());
}

TEST_F(AccountKeysTest, TheMachineGivesThisProcessesAccount) {
  platform::system::ResetAccountsForTesting();
  auto& machine = platform::system::CurrentAccountService();
  const auto accounts = machine.LoggedOnAccounts();
  ASSERT_EQ(accounts.size(), 1u);
  const Account& me = accounts[0];
  EXPECT_EQ(me.uid, static_cast<std::uint32_t>(getuid()));
  EXPECT_FALSE(me.name.empty());
  EXPECT_TRUE(me.present);
  EXPECT_EQ(machine.AccountName(me.uid), me.name);

  const std::int64_t now = platform::system::SystemClock().NowUtcMilliseconds();
  const std::int64_t boot = machine.BootTimeUtcMs();
  constexpr std::int64_t kYear2000 = 946684800000;
  EXPECT_GT(boot, kYear2000);
  EXPECT_LE(boot, now);
  EXPECT_GE(me.sessionStartUtcMs, boot);
  EXPECT_LE(me.sessionStartUtcMs, now + 1000);

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_USERS, (AccountSidText(me.uid) + "\\Volatile Environment").c_str(), &key),
            ERROR_SUCCESS);
  EXPECT_EQ(LastWrite(key), TicksOf(me.sessionStartUtcMs));
  RegCloseKey(key);
}

// The machine's login records read from a file of the test's, for as long
// as it lives.
class LoginRecords {
 public:
  explicit LoginRecords(const std::string& path) : path_(path) {
    // The file is made first, as pututxline writes to an existing file and does not create one.
    testing_support::WriteFileBytes(path_, "");
    utmpxname(path_.c_str());
  }
  // The file name is process-wide state in the C library, so it goes back to the default path for
  // whatever reads login records next.
  ~LoginRecords() { utmpxname(_PATH_UTMPX); }

  void Add(const std::string& user, std::int64_t unixMs) {
    utmpx record{};
    record.ut_type = USER_PROCESS;
    record.ut_pid = 1000 + count_;
    const std::string line = "pts/" + std::to_string(count_);
    // pututxline replaces a record with the same id, so the running number keeps the added records
    // apart.
    const std::string id = std::to_string(count_);
    std::strncpy(record.ut_line, line.c_str(), sizeof record.ut_line);
    std::strncpy(record.ut_id, id.c_str(), sizeof record.ut_id);
    std::strncpy(record.ut_user, user.c_str(), sizeof record.ut_user);
    // The time is stored in whole seconds: 1772000000500 would become 1772000000. The exact
    // comparisons below therefore hold for times that are multiples of 1000.
    record.ut_tv.tv_sec = static_cast<decltype(record.ut_tv.tv_sec)>(unixMs / 1000);
    ++count_;
    // Goes back to the first record, so that pututxline searches the whole file for a match before
    // it appends.
    setutxent();
    // A failed assertion leaves Add only, and the test carries on.
    ASSERT_NE(pututxline(&record), nullptr) << std::strerror(errno);
    endutxent();
  }

 private:
  std::string path_;
  int count_ = 0;
};

TEST_F(AccountKeysTest, LoginRecordsFromBeforeTheBootAreNotTheSession) {
  auto& machine = platform::system::MachineAccounts();
  const std::string me = machine.AccountName(static_cast<std::uint32_t>(getuid())).value_or("");
  ASSERT_FALSE(me.empty());
  const std::int64_t boot = machine.BootTimeUtcMs();
  const std::int64_t before = boot - 86400 * 1000;
  const std::int64_t since = boot + 5000;
  // Needs a machine that has been up for five seconds; otherwise since would lie in the future.
  ASSERT_LE(since, platform::system::SystemClock().NowUtcMilliseconds());

  // The second case puts an old record last, so taking the last record would fail. The third fixes
  // the limit: a record at exactly the boot time counts. In the fourth another user's login must
  // not be taken for this one's.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::int64_t>> records;
    std::int64_t expected;  // 0: not a record's time, but the session's or the boot's
  } cases[] = {
      {"only from before the boot", {{me, before}}, 0},
      {"one since the boot", {{me, before}, {me, since}, {me, before + 1000}}, since},
      {"right at the boot", {{me, boot}}, boot},
      {"another's since the boot", {{me, before}, {"someone-else", since}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The distance from the array's start is the case's index, 0 to 3, so each case writes a file
    // of its own.
    LoginRecords records(sandbox().DataFile(std::string("utmp-") + std::to_string(&c - cases)));
    for (const auto& [user, ms] : c.records) records.Add(user, ms);
    const auto accounts = machine.LoggedOnAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    const std::int64_t start = accounts[0].sessionStartUtcMs;
    if (c.expected != 0) {
      EXPECT_EQ(start, c.expected);
    } else {
      // With no usable record the exact start is not known here, so the bounds are checked: not
      // before the boot, and not the other user's login time.
      EXPECT_GE(start, boot);
      EXPECT_NE(start, since);
    }
  }
}

}  // namespace
