#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "database/config_file.h"
#include "database/file_names.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "platform/crypt/wincrypt.h"
#include "platform/system/accounts.h"
#include "platform/system/clock.h"
#include "platform/ui/services/messagebox.h"
#include "testing/system/user_table.h"
#include "testing/test_environment.h"

namespace {

using namespace user_test;
using testing_support::Sandbox;

constexpr char kUpdateFailed[] = "Morvidex could not update user logon information...";
constexpr char kSearchDamaged[] =
    "Error while Morvidex was searching for logged users...Database may belong to an older Morvidex version or is "
    "corrupt!";
constexpr char kClearQuestion[] = "Would you like to clear the Morvidex Users Database and start over ?";
constexpr char kRegisterQuestion[] =
    "Morvidex has found no users in its database. Would you register one valid user now ?";

std::string Expired(const std::string& login) {
  return "User's " + login + " Morvidex session has expired. Please retry logging on !";
}

// Local time = UTC in the sandbox; seconds since 1970.
std::int64_t LocalSeconds(const SYSTEMTIME& st) {
  return platform::system::DaysFromCivil(st.wYear, st.wMonth, st.wDay) * 86400 + st.wHour * 3600 +
         st.wMinute * 60 + st.wSecond;
}

// Milliseconds are dropped, which matches the whole seconds a table timestamp can hold.
std::int64_t Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return LocalSeconds(st);
}

// Builds the table's timestamp form, day, month, year, hour, minute and second without separators.
// For example 1773039903 is day 20521 plus 25503 seconds, which gives 09032026070503. The input
// must not be negative, since division and remainder would then round towards zero and yield a
// wrong time of day.
std::string TimestampAt(std::int64_t seconds) {
  int y = 0, mo = 0, d = 0;
  platform::system::CivilFromDays(seconds / 86400, y, mo, d);
  const std::int64_t s = seconds % 86400;
  char text[32];
  std::snprintf(text, sizeof text, "%02d%02d%04d%02d%02d%02d", d, mo, y, static_cast<int>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  return text;
}

// The Windows accounts logged on, each with the start of its session
// relative to now.
void WindowsLogons(const std::vector<std::pair<std::uint32_t, std::int64_t>>& accounts) {
  std::vector<platform::system::Account> list;
  for (const auto& [uid, offset] : accounts) {
    // Account times are in milliseconds, while the offsets and Now() are in seconds. The pair
    // {1000, -7200} is account 1000 with a session begun two hours ago.
    list.push_back({uid, "acct" + std::to_string(uid), (Now() + offset) * 1000});
  }
  platform::system::SetAccountsForTesting(list);
}

class SessionTest : public UserTableFixture {
 protected:
  // The ASSERT inside leaves only this helper when it fails; the calling test is marked as failed
  // but runs on.
  void SetTimeout(int value) {
    CGlobalSettingsInfo settings;
    settings.m_nSessionExpirationTime = value;
    ASSERT_EQ(db().WriteGlobalSettings(settings), S_OK);
  }
  static User On(const std::string& id, const std::string& login, const std::string& profile,
                 const std::string& timestamp) {
    return {id, login, "pw" + login, "ON", profile, timestamp};
  }
  // Has the same shape as a record from On with profile 101 after its session has expired: OFF and
  // a timestamp of -1, with login and password kept. That lets tests compare an expired user
  // directly with Off().
  static User Off(const std::string& id, const std::string& login) {
    return {id, login, "pw" + login, "OFF", "101", "-1"};
  }
  // Reduces an entry to the fields a table record holds, so that it can be compared with a User;
  // the found flag has to be checked separately.
  static User Plain(const CGlobalUserEntry& e) {
    return {e.m_szUserId, e.m_szLogin, e.m_szPassword, e.m_szStatus, e.m_szProfile, e.m_szTimestamp};
  }
  void ExpectExpiryBox(std::size_t index, const std::string& login) {
    ExpectBox(index, Expired(login), "Morvidex Information", MB_ICONINFORMATION);
  }
};

// kValid means the user stays logged on and the record is rewritten with the current time.
// kExpired means a box is shown and the record is set to OFF. kUntouched means the user stays
// logged on and the file is not changed at all.
enum class Outcome { kValid, kExpired, kUntouched };

// One line of the rule table, with times as offsets from now so that it does not depend on the
// sandbox's date. Either programLogon or timestampText must be given, because the test builds a
// string from the text when the offset is absent.
struct RuleCase {
  const char* name;
  int timeout;                                   // configured; 0: no configuration file
  std::optional<std::int64_t> programLogon;      // S - NOW, seconds
  const char* timestampText;                     // when programLogon is not given
  std::vector<std::pair<std::uint32_t, std::int64_t>> windows;  // W - NOW per account; none: no time
  const char* profile;
  Outcome outcome;
};

// For profile 101 a session holds only if its age is below the timeout and every Windows logon is
// earlier than both the program logon and now. With timeout 100, one hour, an age of 3600 seconds
// expires and 3599 does not. A program logon at +3600 with Windows at +60 expires although Windows
// came first, because +60 is not before now. A missing or unreadable time expires too. Profiles
// 103 and 2 skip all of this.
const RuleCase kRuleCases[] = {
    {"unused for exactly the timeout", 100, -3600, nullptr, {{1000, -7200}}, "101", Outcome::kExpired},
    {"unused for just below the timeout", 100, -3599, nullptr, {{1000, -7200}}, "101", Outcome::kValid},
    {"shortest timeout reached", 30, -1800, nullptr, {{1000, -7200}}, "101", Outcome::kExpired},
    {"shortest timeout not reached", 30, -1799, nullptr, {{1000, -7200}}, "101", Outcome::kValid},
    {"no configuration: one hour reached", 0, -3600, nullptr, {{1000, -7200}}, "101", Outcome::kExpired},
    {"no configuration: one hour not reached", 0, -3599, nullptr, {{1000, -7200}}, "101", Outcome::kValid},
    {"Windows logged on after the program", 100, -600, nullptr, {{1000, -300}}, "101", Outcome::kExpired},
    {"another account logged on after the program", 100, -600, nullptr, {{1000, -7200}, {2000, -300}}, "101",
     Outcome::kExpired},
    {"Windows logon later than now", 100, -600, nullptr, {{1000, 60}}, "101", Outcome::kExpired},
    {"Windows logon equal to now", 100, -600, nullptr, {{1000, 0}}, "101", Outcome::kExpired},
    {"Windows logon equal to the program's", 100, -600, nullptr, {{1000, -600}}, "101", Outcome::kExpired},
    {"program logon later than now", 100, 3600, nullptr, {{1000, -7200}}, "101", Outcome::kValid},
    {"program logon later than now, Windows later too", 100, 3600, nullptr, {{1000, 60}}, "101",
     Outcome::kExpired},
    {"no Windows logon time", 100, -60, nullptr, {}, "101", Outcome::kExpired},
    {"no program logon time", 100, std::nullopt, "-1", {{1000, -7200}}, "101", Outcome::kExpired},
    {"timestamp not a date", 100, std::nullopt, "99999999999999", {{1000, -7200}}, "101", Outcome::kExpired},
    {"timestamp cut short", 100, std::nullopt, "0903202607", {{1000, -7200}}, "101", Outcome::kExpired},
    {"timestamp not a number", 100, std::nullopt, "abc", {{1000, -7200}}, "101", Outcome::kExpired},
    {"never expires without any time", 100, std::nullopt, "-1", {}, "103", Outcome::kUntouched},
    {"never expires past timeout and Windows logon", 30, -86400 * 30, nullptr, {{1000, -60}}, "2",
     Outcome::kUntouched},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RuleCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class SessionRuleTest : public SessionTest, public ::testing::WithParamInterface<RuleCase> {};

// Runs each case through both operations, which must agree on the outcome.
TEST_P(SessionRuleTest, BothOperationsApplyTheRule) {
  const RuleCase& c = GetParam();
  if (c.timeout != 0) SetTimeout(c.timeout);
  WindowsLogons(c.windows);
  const std::string stamp = c.programLogon ? TimestampAt(Now() + *c.programLogon) : c.timestampText;
  const User bob = Off("3", "bob");
  const User ann = On("9", "ann", c.profile, stamp);

  for (const bool wholeEntry : {false, true}) {
    SCOPED_TRACE(wholeEntry ? "GetLoggedOnUserEntry" : "GetLoggedOnUserId");
    // Written anew for each operation, since the one before may have refreshed or logged off ann.
    WriteTable({bob, ann});
    const std::string before = Table();
    ui().ClearRecord();
    if (c.outcome == Outcome::kExpired) ui().AnswerBox(IDOK);
    // Five hours is a value that no case configures, so the comparison in the valid case proves
    // that the call itself set the member.
    db().m_tsSessionTimeout = COleDateTimeSpan(0, 5, 0, 0);

    // Starts as the opposite of the expected result, so a call that never sets the flag fails the
    // test.
    bool loggedOn = c.outcome == Outcome::kExpired;
    int noUsers = 1;
    if (wholeEntry) {
      CGlobalUserEntry entry;
      ASSERT_EQ(db().GetLoggedOnUserEntry(entry, loggedOn, 1, &noUsers), S_OK);
      // The entry holds the record as it was read, whatever was written.
      EXPECT_EQ(entry.GetFoundFlag(), 1);
      EXPECT_EQ(Plain(entry), ann);
    } else {
      char id[kFieldBufferSize] = {};
      ASSERT_EQ(db().GetLoggedOnUserId(id, loggedOn, 1, &noUsers), S_OK);
      if (loggedOn) {
        EXPECT_STREQ(id, "9");
      }
    }
    // The call passes 1 as its third argument, which would offer registration for an empty table;
    // with users present the flag must keep its starting value.
    EXPECT_EQ(noUsers, 1);
    switch (c.outcome) {
      case Outcome::kValid: {
        EXPECT_TRUE(loggedOn);
        EXPECT_TRUE(ui().Boxes().empty());
        // The new timestamp is now even where the old one lay in the future, as with the program
        // logon at +3600.
        EXPECT_EQ(Users(), (std::vector<User>{bob, On("9", "ann", c.profile, TimestampAt(Now()))}));
        // The setting is written as hours and minutes in one decimal number: 100 is 1 * 60 + 0 =
        // 60 minutes, and 30 is 0 * 60 + 30 = 30 minutes. Without a configuration file one hour
        // applies.
        const int minutes = c.timeout == 0 ? 60 : c.timeout / 100 * 60 + c.timeout % 100;
        EXPECT_EQ(db().m_tsSessionTimeout, COleDateTimeSpan(0, 0, minutes, 0));
        break;
      }
      case Outcome::kExpired:
        EXPECT_FALSE(loggedOn);
        ASSERT_EQ(ui().Boxes().size(), 1u);
        ExpectExpiryBox(0, "ann");
        EXPECT_EQ(Users(), (std::vector<User>{bob, {"9", "ann", "pwann", "OFF", c.profile, "-1"}}));
        break;
      case Outcome::kUntouched:
        EXPECT_TRUE(loggedOn);
        EXPECT_TRUE(ui().Boxes().empty());
        // Compares the bytes of the file, not the decoded users, so a rewrite that changed the
        // bytes would show even if the users came out the same.
        EXPECT_EQ(Table(), before);
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionRuleTest, ::testing::ValuesIn(kRuleCases),
                         [](const ::testing::TestParamInfo<RuleCase>& param) {
                           // GoogleTest does not accept blanks or punctuation in parameter names,
                           // so they are dropped. Case names must therefore still differ by their
                           // letters and digits alone. The cast is needed because isalnum is
                           // undefined for negative char values.
                           std::string name;
                           for (const char* p = param.param.name; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

// The limit is 1800 seconds. Ann starts at an age of 1000, and the first check sets it back to
// zero; without that, the next step of 1799 would make 2799 and expire her. She is written before
// bob so that the move to the end can be seen.
TEST_F(SessionTest, EachValidCheckRestartsTheTimeoutAndMovesTheUserLast) {
  SetTimeout(30);
  WriteTable({On("9", "ann", "101", TimestampAt(Now() - 1000)), Off("3", "bob")});
  char id[kFieldBufferSize] = {};
  bool loggedOn = false;
  ASSERT_EQ(db().GetLoggedOnUserId(id, loggedOn, 0, nullptr), S_OK);
  EXPECT_TRUE(loggedOn);
  EXPECT_EQ(Users(), (std::vector<User>{Off("3", "bob"), On("9", "ann", "101", TimestampAt(Now()))}));

  // 45 minutes after the logon, but 29 minutes and a bit after the last use.
  sandbox().clock().Advance(1799);
  ASSERT_EQ(db().GetLoggedOnUserId(id, loggedOn, 0, nullptr), S_OK);
  EXPECT_TRUE(loggedOn);
  EXPECT_EQ(Users(), (std::vector<User>{Off("3", "bob"), On("9", "ann", "101", TimestampAt(Now()))}));

  // Exactly the limit since the last refresh, which already counts as expired.
  sandbox().clock().Advance(1800);
  ui().AnswerBox(IDOK);
  ASSERT_EQ(db().GetLoggedOnUserId(id, loggedOn, 0, nullptr), S_OK);
  EXPECT_FALSE(loggedOn);
  ExpectExpiryBox(0, "ann");
  EXPECT_EQ(Users(), (std::vector<User>{Off("3", "bob"), Off("9", "ann")}));
}

// The status is compared enciphered, but as the text it deciphers to:
// statuses that begin like "ON", or that "ON" begins, are no session; one
// whose text ends at a NUL behind "ON" is.
TEST_F(SessionTest, OnlyAStatusReadingOnIsASession) {
  const std::vector<User> others = {{"1", "a", "p", "O", "103", "-1"},
                                    {"2", "b", "p", "ONE", "103", "-1"},
                                    {"3", "c", "p", "on", "103", "-1"},
                                    {"4", "d", "p", "", "103", "-1"},
                                    {"5", "e", "p", "OFF", "103", "-1"}};
  CDataCodec codec;
  // "ON", a NUL and a tail: enciphered as "ON\x01x" with the NUL's own byte.
  std::string onNul = Encipher(codec, "ON\x01x");
  onNul[2] = static_cast<char>(onNul[2] ^ 1);
  const std::string nulRecord = record_test::Frame({Encipher(codec, "6"), Encipher(codec, "f"), Encipher(codec, "p"),
                                                    onNul, Encipher(codec, "103"), Encipher(codec, "-1")});
  struct Case {
    const char* name;
    std::string table;
    const char* id;  // nullptr: nobody logged on
  };
  const Case cases[] = {
      {"none of them", TableBytes(others), nullptr},
      {"the ON record last", TableBytes(others) + RecordBytes(codec, {"7", "g", "p", "ON", "103", "-1"}), "7"},
      {"ON and a NUL", TableBytes(others) + nulRecord, "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::WriteFileBytes(TablePath(), c.table);
    char id[kFieldBufferSize] = {};
    bool loggedOn = false;
    ASSERT_EQ(db().GetLoggedOnUserId(id, loggedOn, 0, nullptr), S_OK);
    EXPECT_EQ(loggedOn, c.id != nullptr);
    EXPECT_STREQ(id, c.id != nullptr ? c.id : "");
    EXPECT_EQ(Table(), c.table);
  }
  EXPECT_TRUE(ui().Boxes().empty());
}

// The order of the records decides who is reported. Each valid check moves its user to the end, so
// 9, 4 becomes 4, 9 and then 9, 4 again.
TEST_F(SessionTest, OnlyTheFirstOnRecordCounts) {
  const std::string t = TimestampAt(Now() - 60);
  WriteTable({On("9", "ann", "101", t), On("4", "cy", "101", t)});
  char id[kFieldBufferSize] = {};
  bool loggedOn = false;
  ASSERT_EQ(db().GetLoggedOnUserId(id, loggedOn, 0, nullptr), S_OK);
  EXPECT_TRUE(loggedOn);
  EXPECT_STREQ(id, "9");
  // The refresh moved ann behind cy, so cy is looked at first now.
  ASSERT_EQ(db().GetLoggedOnUserId(id, loggedOn, 0, nullptr), S_OK);
  EXPECT_TRUE(loggedOn);
  EXPECT_STREQ(id, "4");
  const std::string now = TimestampAt(Now());
  EXPECT_EQ(Users(), (std::vector<User>{On("9", "ann", "101", now), On("4", "cy", "101", now)}));

  // An expired first record ends the search: the second is not looked at.
  WriteTable({On("9", "ann", "101", "-1"), On("4", "cy", "101", t)});
  ui().AnswerBox(IDOK);
  CGlobalUserEntry entry;
  ASSERT_EQ(db().GetLoggedOnUserEntry(entry, loggedOn, 0, nullptr), S_OK);
  EXPECT_FALSE(loggedOn);
  EXPECT_STREQ(entry.m_szLogin, "ann");
  // Cy keeps the old timestamp t and is still ON, which shows that the record was neither
  // refreshed nor logged off.
  EXPECT_EQ(Users(), (std::vector<User>{On("4", "cy", "101", t), Off("9", "ann")}));
}

// The offer to register appears only when the argument is exactly 1 and the table is missing or
// empty. Declining it sets the caller's flag from 1 to 2; a null flag pointer is accepted. Users
// who are all OFF bring no question.
TEST_F(SessionTest, NobodyLoggedOnAndTheOfferToRegister) {
  enum class File { kMissing, kEmpty, kNobodyOn };
  const struct {
    const char* name;
    File file;
    int askRegister;
    bool passFlag;
    bool asked;
    int expectFlag;
  } cases[] = {
      {"missing, not asked", File::kMissing, 0, true, false, 1},
      {"empty, not asked", File::kEmpty, 0, true, false, 1},
      {"empty, other value", File::kEmpty, 2, true, false, 1},
      {"missing, declined", File::kMissing, 1, true, true, 2},
      {"empty, declined", File::kEmpty, 1, true, true, 2},
      {"empty, declined without flag", File::kEmpty, 1, false, true, 1},
      {"users but nobody on", File::kNobodyOn, 1, true, false, 1},
  };
  for (const auto& c : cases) {
    for (const bool wholeEntry : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (wholeEntry ? " (entry)" : " (id)"));
      // Removing a file that does not exist is no error, so each round can start this way whatever
      // the last one left.
      std::filesystem::remove(TablePath());
      if (c.file == File::kEmpty) testing_support::WriteFileBytes(TablePath(), "");
      if (c.file == File::kNobodyOn) WriteTable({Off("3", "bob"), Off("9", "ann")});
      const std::string before = Table();
      ui().ClearRecord();
      if (c.asked) ui().AnswerBox(IDNO);
      int noUsers = 1;
      bool loggedOn = true;
      if (wholeEntry) {
        CGlobalUserEntry entry;
        // Stale contents and a set found flag show which parts of the entry the call resets.
        std::snprintf(entry.m_szLogin, sizeof entry.m_szLogin, "stale");
        entry.SetFoundFlag(1);
        ASSERT_EQ(db().GetLoggedOnUserEntry(entry, loggedOn, c.askRegister, c.passFlag ? &noUsers : nullptr), S_OK);
        EXPECT_EQ(entry.GetFoundFlag(), 0);
        // Only a missing file leaves the rest of the entry as it was.
        EXPECT_STREQ(entry.m_szLogin, c.file == File::kMissing ? "stale" : "");
      } else {
        char id[kFieldBufferSize] = {};
        ASSERT_EQ(db().GetLoggedOnUserId(id, loggedOn, c.askRegister, c.passFlag ? &noUsers : nullptr), S_OK);
      }
      EXPECT_FALSE(loggedOn);
      EXPECT_EQ(noUsers, c.expectFlag);
      if (c.asked) {
        ASSERT_EQ(ui().Boxes().size(), 1u);
        ExpectBox(0, kRegisterQuestion, "Morvidex Question...", MB_YESNO | MB_ICONQUESTION);
      } else {
        EXPECT_TRUE(ui().Boxes().empty());
      }
      EXPECT_EQ(Table(), before);
    }
  }
}

TEST_F(SessionTest, ADamagedTableAsksToClearIt) {
  // Bob is OFF, so the search has to go past him and meets the garbage. Ann behind it is ON with a
  // profile that does not expire, so a search that skipped the damage would report her as logged
  // on.
  const std::string damaged = TableBytes({Off("3", "bob")}) + "garbage\n" + TableBytes({On("9", "ann", "103", "-1")});
  for (const bool wholeEntry : {false, true}) {
    for (const int answer : {IDNO, IDYES}) {
      SCOPED_TRACE(std::string(wholeEntry ? "entry" : "id") + (answer == IDYES ? " Yes" : " No"));
      testing_support::WriteFileBytes(TablePath(), damaged);
      ui().ClearRecord();
      // The first answer closes the error box, the second goes to the question about clearing.
      ui().AnswerBox(IDOK);
      ui().AnswerBox(answer);
      bool loggedOn = true;
      int noUsers = 1;
      if (wholeEntry) {
        CGlobalUserEntry entry;
        // The call fails whichever answer is given, even when Yes has just emptied the table, and
        // no offer to register follows.
        EXPECT_EQ(db().GetLoggedOnUserEntry(entry, loggedOn, 1, &noUsers), E_FAIL);
      } else {
        char id[kFieldBufferSize] = {};
        EXPECT_EQ(db().GetLoggedOnUserId(id, loggedOn, 1, &noUsers), E_FAIL);
      }
      EXPECT_FALSE(loggedOn);
      EXPECT_EQ(noUsers, 1);
      ASSERT_EQ(ui().Boxes().size(), 2u);
      ExpectBox(0, kSearchDamaged, "Morvidex Error...", MB_ICONERROR);
      ExpectBox(1, kClearQuestion, "Morvidex Question...", MB_YESNO | MB_ICONQUESTION);
      EXPECT_EQ(Table(), answer == IDYES ? "" : damaged);
    }
  }
}

TEST_F(SessionTest, AFailedRewriteIsReportedAndTheDecisionStands) {
  const std::string fresh = TimestampAt(Now() - 60);
  // The table holds pointers into fresh, which therefore has to outlive it.
  const struct {
    const char* timestamp;
    bool valid;
  } cases[] = {{fresh.c_str(), true}, {"-1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timestamp);
    WriteTable({On("9", "ann", "101", c.timestamp)});
    const std::string before = Table();
    // Starts the log afresh, so the line looked for below must come from this round.
    std::filesystem::remove(sandbox().DataFile(kLogFileName));
    ui().ClearRecord();
    if (!c.valid) ui().AnswerBox(IDOK);
    ui().AnswerBox(IDOK);
    // With enciphering failing, the changed record cannot be written. The call still returns S_OK
    // with its decision, and the table keeps its old bytes, so an expired ann is still ON there.
    platform::crypt::FailStep(platform::crypt::Step::Encrypt, NTE_FAIL, -1);
    char id[kFieldBufferSize] = {};
    bool loggedOn = !c.valid;
    EXPECT_EQ(db().GetLoggedOnUserId(id, loggedOn, 1, nullptr), S_OK);
    // Lifts the forced failure before the checks below and the next round's table.
    platform::crypt::ClearFailures();
    EXPECT_EQ(loggedOn, c.valid);
    // The warning is the only box for a valid session, but comes second after the expiry notice
    // for an expired one.
    const std::size_t last = c.valid ? 0 : 1;
    ASSERT_EQ(ui().Boxes().size(), last + 1);
    if (!c.valid) ExpectExpiryBox(0, "ann");
    ExpectBox(last, kUpdateFailed, "Morvidex Warning!", MB_ICONERROR);
    EXPECT_NE(LogText().find(std::string(kStamp) + "Error - Morvidex could not update user logon information...\n"),
              std::string::npos);
    EXPECT_EQ(Table(), before);
  }
}

}  // namespace
