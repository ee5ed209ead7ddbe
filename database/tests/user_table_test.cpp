#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "database/data_codec.h"
#include "database/file_names.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/user_ids.h"
#include "database/user_table_reader.h"
#include "platform/crypt/wincrypt.h"
#include "platform/ui/services/messagebox.h"
#include "testing/child_process.h"
#include "testing/system/user_table.h"
#include "testing/test_environment.h"

namespace {

using namespace user_test;
using platform::ui::ScriptedBackend;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

constexpr char kUserSearchDamaged[] =
    "Error while Morvidex was searching its user database...Database may belong to an older Morvidex version or is "
    "corrupt!";
constexpr char kRemoveSearchDamaged[] =
    "Error while Morvidex was searching its database...Database may belong to an older Morvidex version or is "
    "corrupt!";
constexpr char kClearQuestion[] = "Would you like to clear the Morvidex Users Database and start over ?";
constexpr char kLowLevelLog[] = "Error - Could not update user profile to global database using low level!\n";

// The random source hands out these draws, then fails the test.
void ScriptDraws(std::vector<unsigned> draws) {
  // The source outlives this call and its lambda may be copied, so the queue is shared: all copies
  // drain the same draws, and none refers to a dead local.
  auto queue = std::make_shared<std::deque<unsigned>>(draws.begin(), draws.end());
  user_ids::SetRandomSource([queue]() -> unsigned {
    if (queue->empty()) {
      ADD_FAILURE() << "more user ID draws than scripted";
      return 0;
    }
    const unsigned r = queue->front();
    queue->pop_front();
    return r;
  });
}

// Drops the scripted random source after each test, so that leftover draws cannot reach the next
// one.
class UserTableTest : public UserTableFixture {
 protected:
  void TearDown() override {
    user_ids::SetRandomSource(nullptr);
    UserTableFixture::TearDown();
  }
  // Damage shows up as an error box followed by the question whether to clear the table. The count
  // is checked first because ExpectBox looks boxes up by index.
  void ExpectDamageBoxes(const std::string& damageText) {
    ASSERT_EQ(ui().Boxes().size(), 2u);
    ExpectBox(0, damageText, "Morvidex Error...", MB_ICONERROR);
    ExpectBox(1, kClearQuestion, "Morvidex Question...", MB_YESNO | MB_ICONQUESTION);
  }
};

TEST_F(UserTableTest, WithoutTableLookupsFindNobodyAndTheFirstAddCreatesIt) {
  CGlobalUserEntry entry;
  // Starts as true, the opposite of the expected answer, so a lookup that forgets to set it fails.
  // The found flag of the entry is primed the same way further down.
  bool found = true;
  EXPECT_EQ(db().FindUserByLogin("ann", entry, found), S_OK);
  EXPECT_FALSE(found);
  char password[kFieldBufferSize] = {};
  char id[kFieldBufferSize] = {};
  found = true;
  EXPECT_EQ(db().LookupLogin("ann", password, id, found), S_OK);
  EXPECT_FALSE(found);
  entry.SetFoundFlag(1);
  EXPECT_EQ(db().FindUserById("1", entry), S_OK);
  EXPECT_EQ(entry.GetFoundFlag(), 0);
  EXPECT_TRUE(ui().Boxes().empty());

  // An ID is the draw modulo 100000, plus one: draw 99999 gives 100000, the highest ID.
  ScriptDraws({99999});
  // Starts at 2, a value the add does not report, so a flag left untouched can be told from one
  // that was set.
  int noUsers = 2;
  ASSERT_EQ(db().AddGlobalUser("ann", "secret", &noUsers), S_OK);
  EXPECT_EQ(noUsers, 1);
  EXPECT_EQ(Table(), TableBytes({NewUser("100000", "ann", "secret")}));
  EXPECT_EQ(LogText(), std::string(kStamp) + "Information - No database found...Creating a new database...!\n");
  struct stat st{};
  ASSERT_EQ(stat(TablePath().c_str(), &st), 0);
  // Only the account that owns the file may read or write it, since it holds passwords.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing but the table (and the log) is left in the data directory.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(sandbox().DataDir())) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"morvidexGP.cdb", kLogFileName}));
}

TEST_F(UserTableTest, AddFindLookupAndUpdateKeepOrderOfLastChange) {
  // The second user's first draw hits the first user's ID and is drawn again.
  ScriptDraws({41, 41, 77, 100099});
  ASSERT_EQ(db().AddGlobalUser("ann", "pa", nullptr), S_OK);
  ASSERT_EQ(db().AddGlobalUser("bob", "pb", nullptr), S_OK);
  ASSERT_EQ(db().AddGlobalUser("Cy", "pc", nullptr), S_OK);
  const User ann = NewUser("42", "ann", "pa");
  const User bob = NewUser("78", "bob", "pb");
  const User cy = NewUser("100", "Cy", "pc");
  EXPECT_EQ(Table(), TableBytes({ann, bob, cy}));

  CGlobalUserEntry entry;
  bool found = false;
  ASSERT_EQ(db().FindUserByLogin("bob", entry, found), S_OK);
  ASSERT_TRUE(found);
  EXPECT_EQ(entry.GetFoundFlag(), 1);
  EXPECT_EQ((User{entry.m_szUserId, entry.m_szLogin, entry.m_szPassword, entry.m_szStatus, entry.m_szProfile,
                  entry.m_szTimestamp}),
            bob);

  // Logins match by exact case and full length: "cy" and "ANN" differ in case, "an" is a mere
  // prefix, and the empty login finds nobody.
  const struct {
    const char* login;
    bool found;
    const char* password;
    const char* id;
  } lookups[] = {{"ann", true, "pa", "42"}, {"Cy", true, "pc", "100"}, {"cy", false, "", ""},
                 {"ANN", false, "", ""},    {"an", false, "", ""},     {"", false, "", ""}};
  for (const auto& c : lookups) {
    SCOPED_TRACE(c.login);
    char password[kFieldBufferSize] = {};
    char id[kFieldBufferSize] = {};
    // Set to the opposite of the expected result, so each call has to write it.
    found = !c.found;
    ASSERT_EQ(db().LookupLogin(c.login, password, id, found), S_OK);
    EXPECT_EQ(found, c.found);
    EXPECT_STREQ(password, c.password);
    EXPECT_STREQ(id, c.id);
    ASSERT_EQ(db().FindUserByLogin(c.login, entry, found), S_OK);
    EXPECT_EQ(found, c.found);
  }
  ASSERT_EQ(db().FindUserById("100", entry), S_OK);
  EXPECT_EQ(entry.GetFoundFlag(), 1);
  EXPECT_STREQ(entry.m_szLogin, "Cy");
  // The stored ID "100" is a prefix of "1000", so a comparison cut short at the stored length
  // would wrongly match. The entry still holds Cy's record from the previous call.
  ASSERT_EQ(db().FindUserById("1000", entry), S_OK);
  EXPECT_EQ(entry.GetFoundFlag(), 0);
  // No other user's record is left behind in it.
  EXPECT_STREQ(entry.m_szUserId, "");
  EXPECT_STREQ(entry.m_szPassword, "");

  // Status and timestamp only: password and profile stay, the user moves last.
  ASSERT_EQ(db().UpdateGlobalUser("42", nullptr, "ON", nullptr, "09032026070503"), S_OK);
  const User annOn{"42", "ann", "pa", "ON", "101", "09032026070503"};
  EXPECT_EQ(Table(), TableBytes({bob, cy, annOn}));
  // Null arguments keep the stored values, so Bob's status stays OFF and his timestamp stays -1.
  // Being changed last, he moves behind Ann.
  ASSERT_EQ(db().UpdateGlobalUser("78", "new", nullptr, "69", nullptr), S_OK);
  EXPECT_EQ(Users(), (std::vector<User>{cy, annOn, {"78", "bob", "new", "OFF", "69", "-1"}}));
  EXPECT_TRUE(ui().Boxes().empty());
}

// A login stays unique: the store itself refuses one that the table holds.
TEST_F(UserTableTest, AddingATakenLoginAddsNothing) {
  WriteTable({NewUser("5", "ann", "a"), NewUser("6", "bob", "b")});
  const std::string before = Table();
  // An empty script makes any draw fail the test, so the taken login has to be noticed before an
  // ID is drawn.
  ScriptDraws({});
  int flag = 2;
  EXPECT_EQ(db().AddGlobalUser("bob", "other", &flag), S_FALSE);
  EXPECT_EQ(flag, 2);
  EXPECT_EQ(Table(), before);
  // Logins differ by letter case.
  ScriptDraws({8});
  EXPECT_EQ(db().AddGlobalUser("Bob", "other", &flag), S_OK);
  EXPECT_EQ(Users().back(), NewUser("9", "Bob", "other"));
  EXPECT_TRUE(ui().Boxes().empty());
}

// The position is a cursor: 0 starts the walk, and each call moves it on. The end is reported as
// -1 together with S_OK and no user, so three users take four calls.
TEST_F(UserTableTest, GetNextGlobalUserWalksTheTableInFileOrder) {
  WriteTable({NewUser("5", "ann", "a"), NewUser("17", "bob", "b"), NewUser("99999", "cy", "c")});
  std::vector<std::pair<std::string, std::string>> seen;
  long position = 0;
  // The bound of ten calls ends the loop if the cursor never reaches -1.
  for (int i = 0; i < 10 && position != -1; ++i) {
    char id[kFieldBufferSize] = {};
    char login[kFieldBufferSize] = {};
    ASSERT_EQ(db().GetNextGlobalUser(id, login, position), S_OK);
    if (position != -1) seen.emplace_back(id, login);
  }
  EXPECT_EQ(position, -1);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"5", "ann"}, {"17", "bob"}, {"99999", "cy"}}));
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(UserTableTest, GetNextGlobalUserFailures) {
  char id[kFieldBufferSize] = {};
  char login[kFieldBufferSize] = {};
  long position = 0;
  ui().AnswerBox(IDOK);
  // No table exists yet, and unlike the lookups, which then find nobody, the walk reports this as
  // an error with a box and a log line.
  EXPECT_EQ(db().GetNextGlobalUser(id, login, position), E_FAIL);
  ExpectBox(0, "Error while reading Morvidex user database...", "Morvidex Warning...", MB_ICONERROR);

  // The second record's six lengths promise twelve bytes of fields, but just "ab" follows. The
  // first record is whole, so the walk fails on its second step.
  WriteFileBytes(TablePath(), TableBytes({NewUser("5", "ann", "a")}) + "2\t2\t2\t2\t2\t2\tab");
  position = 0;
  ASSERT_EQ(db().GetNextGlobalUser(id, login, position), S_OK);
  ui().AnswerBox(IDOK);
  EXPECT_EQ(db().GetNextGlobalUser(id, login, position), E_FAIL);
  ExpectBox(1, "Error while reading a Morvidex user database entry...", "Morvidex Warning...", MB_ICONERROR);
  EXPECT_EQ(LogText(), std::string(kStamp) + "Error - Could not read global database!\n" + kStamp +
                           "Error - Could not read a global database entry!\n");
}

// The call returns S_OK although no record matched, so callers cannot tell an unknown ID from the
// result; the box is the sign of it.
TEST_F(UserTableTest, UpdatingAnUnknownUserShowsABoxAndWritesNothing) {
  WriteTable({NewUser("5", "ann", "a")});
  const std::string before = Table();
  ui().AnswerBox(IDOK);
  EXPECT_EQ(db().UpdateGlobalUser("6", nullptr, "ON", nullptr, "09032026070503"), S_OK);
  ASSERT_EQ(ui().Boxes().size(), 1u);
  ExpectBox(0, "Cannot update inexistent record...", "Morvidex Warning...", MB_ICONERROR);
  EXPECT_EQ(Table(), before);
}

TEST_F(UserTableTest, RemoveCutsOutExactlyTheRecord) {
  const std::string ann = TableBytes({NewUser("5", "ann", "a")});
  const std::string bob = TableBytes({NewUser("6", "bob", "b")});
  const std::string cy = TableBytes({NewUser("7", "cy", "c")});
  // White space before a record is not part of it.
  std::string text = ann + "\n" + bob + cy;
  EXPECT_EQ(db().RemoveGlobalUserRecord(text, "6"), S_OK);
  EXPECT_EQ(text, ann + "\n" + cy);
  // An unknown ID is no error: the text stays as it is and the result is S_OK.
  EXPECT_EQ(db().RemoveGlobalUserRecord(text, "8"), S_OK);
  EXPECT_EQ(text, ann + "\n" + cy);
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(UserTableTest, ATableThatCannotBeWrittenIsLogged) {
  // A directory in the table's place cannot be opened as a file for writing. The add first logs
  // that it found no database and then fails, before it draws an ID.
  std::filesystem::create_directory(TablePath());
  ScriptDraws({});
  int flag = 2;
  EXPECT_EQ(db().AddGlobalUser("ann", "a", &flag), E_FAIL);
  EXPECT_EQ(flag, 2);
  EXPECT_EQ(LogText(), std::string(kStamp) + "Information - No database found...Creating a new database...!\n" +
                           kStamp + "Error - Could not append to global database!\n");
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(UserTableTest, TheLogWritersBoxIsNotShownUnderTheLock) {
  // A log that cannot be opened makes the log writer show its box, which
  // lets other work of the thread run, and that may want the lock too.
  std::filesystem::create_directory(sandbox().DataFile(kLogFileName));
  ScriptDraws({4});
  bool lockFree = false;
  // The callback runs while the box is up, so it samples the lock at just that moment. The box
  // appears because adding to a missing table writes a log line first.
  ui().AnswerBox(ScriptedBackend::BoxAnswer{IDOK, std::nullopt,
                                            [&] { lockFree = record_test::DataDirLockIsFree(sandbox().DataDir()); }});
  int flag = 2;
  ASSERT_EQ(db().AddGlobalUser("ann", "a", &flag), S_OK);
  EXPECT_TRUE(lockFree);
  ASSERT_EQ(ui().Boxes().size(), 1u);
  EXPECT_EQ(ui().Boxes()[0].caption, "Morvidex Warning...");
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(Table(), TableBytes({NewUser("5", "ann", "a")}));
}

// An add or an update must never report success for a record that cannot
// be read back: nothing is written, and the damaged-table box and question
// follow once the lock is let go.
TEST_F(UserTableTest, AChangeThatWouldNotReadBackWritesNothing) {
  const std::string ann = TableBytes({NewUser("5", "ann", "a")});
  const std::string bob = TableBytes({NewUser("6", "bob", "b")});
  enum Change { kAdd, kUpdate };
  struct Case {
    const char* name;
    std::string table;
    Change change;
    const char* damageText;  // nullptr: written
  };
  // Trailing white space is accepted without a TAB and refused with one. The update cases change
  // the first user while the damage lies behind both records, so a change needs the whole table to
  // be readable, not just the part up to its record.
  const Case cases[] = {
      {"add after one stray byte", "x", kAdd, kUserSearchDamaged},
      {"add after white space holding a TAB", ann + "\t\n", kAdd, kUserSearchDamaged},
      {"update before the damage", ann + bob + "garbage\n", kUpdate, kRemoveSearchDamaged},
      {"update, white space holding a TAB at the end", ann + bob + " \t", kUpdate, kRemoveSearchDamaged},
      {"add after white space without a TAB", ann + " \n", kAdd, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(TablePath(), c.table);
    ui().ClearRecord();
    bool lockFree = false;
    if (c.damageText != nullptr) {
      // Two answers are queued in the order of the boxes: OK for the error, then No for the
      // question. The lock is probed while the question is up, and No keeps the damaged bytes for
      // the comparison below.
      ui().AnswerBox(IDOK);
      ui().AnswerBox(ScriptedBackend::BoxAnswer{
          IDNO, std::nullopt, [&] { lockFree = record_test::DataDirLockIsFree(sandbox().DataDir()); }});
    }
    ScriptDraws({9});
    int flag = 2;
    const HRESULT hr = c.change == kAdd ? db().AddGlobalUser("cy", "c", &flag)
                                        : db().UpdateGlobalUser("5", "new", nullptr, nullptr, nullptr);
    if (c.damageText == nullptr) {
      EXPECT_EQ(hr, S_OK);
      // The white space stays where it was, and the new record, with ID 9 + 1 = 10, is appended
      // after it.
      EXPECT_EQ(Table(), c.table + TableBytes({NewUser("10", "cy", "c")}));
      EXPECT_TRUE(ui().Boxes().empty());
      continue;
    }
    EXPECT_EQ(hr, E_FAIL);
    ExpectDamageBoxes(c.damageText);
    EXPECT_TRUE(lockFree);
    EXPECT_EQ(flag, 2);
    EXPECT_EQ(Table(), c.table);
    // The one-byte table holds no record of Ann, so there is nothing before its damage to look up.
    if (c.table != "x") {
      // What the table held before its damage stays readable.
      CGlobalUserEntry entry;
      EXPECT_EQ(db().FindUserById("5", entry), S_OK);
      EXPECT_STREQ(entry.m_szPassword, "a");
    }
    user_ids::SetRandomSource(nullptr);
  }
}

// How one way of reading the table saw it: the logins of its records, then
// "end" or "damage".
template <typename Source>
std::vector<std::string> Walk(Source& source) {
  CDataCodec codec;
  auto record = std::make_unique<CGlobalUserEntry>();
  std::vector<std::string> seen;
  for (;;) {
    switch (source.Read(*record)) {
      case user_table::Next::kRecord:
        seen.push_back(Decipher(codec, record_test::Slot(record->m_szLogin, record->m_nLoginLen)));
        break;
      case user_table::Next::kEnd:
        seen.push_back("end");
        return seen;
      case user_table::Next::kDamaged:
        seen.push_back("damage");
        return seen;
    }
  }
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// The table read whole (the scans, the changes and their read-back check)
// and read record by record (logon, the lookups by ID and by password): both
// find the same records and stop at the same end or damage. Where the one
// would have taken a stretch for the end and the other for damage, both
// call it damage, so that the damaged-table question is asked.
TEST_F(UserTableTest, BothWaysOfReadingFindTheSameRecordsAndDamage) {
  const std::string ann = TableBytes({NewUser("5", "ann", "a")});
  const std::string bob = TableBytes({NewUser("6", "bob", "b")});
  // ann's record with another byte in place of the TAB behind field i
  // (from 0), or in place of the LF (i = 6). Its fields have 1, 3, 1, 3, 3
  // and 2 bytes behind 12 bytes of lengths.
  const auto strayAfter = [&](int i) {
    static constexpr std::size_t kBehind[] = {13, 17, 19, 23, 27, 30, 31};
    std::string bytes = ann;
    EXPECT_EQ(bytes[kBehind[i]], i < 6 ? '\t' : '\n');
    bytes[kBehind[i]] = 'x';
    return bytes;
  };
  const struct {
    const char* name;
    std::string table;
    std::vector<std::string> seen;
  } cases[] = {
      {"two records", ann + bob, {"ann", "bob", "end"}},
      {"white space between and behind them", ann + "\r\n " + bob + "\n\n", {"ann", "bob", "end"}},
      {"five TABs behind the last record", ann + "\t\t\t\t\t", {"ann", "end"}},
      {"six TABs", "\t\t\t\t\t\t", {"damage"}},
      {"six TABs among other white space", ann + "\t \t\n\t\t\r\t\t\n", {"ann", "damage"}},
      {"-2", "-2", {"damage"}},
      {"-2 behind a record", ann + "-2", {"ann", "damage"}},
      {"a tail cut inside the lengths", ann + bob.substr(0, 5), {"ann", "damage"}},
      {"a tail of six lengths without the last TAB", ann + "1\t3\t1\t3\t3\t2", {"ann", "damage"}},
      {"a tail cut inside a field", ann + bob.substr(0, bob.size() - 6), {"ann", "damage"}},
      {"a tail cut before its LF", ann + bob.substr(0, bob.size() - 1), {"ann", "damage"}},
      {"another byte behind the first field", strayAfter(0) + bob, {"damage"}},
      {"another byte behind the fourth field", bob + strayAfter(3), {"bob", "damage"}},
      {"another byte behind the last field", strayAfter(5) + bob, {"damage"}},
      {"another byte in place of the LF", strayAfter(6) + bob, {"damage"}},
      {"an LF in place of the last TAB", [&] {
         std::string t = ann;
         t[t.size() - 2] = '\n';
         return t + bob;
       }(), {"damage"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(TablePath(), c.table);
    user_table::TextReader whole(db(), c.table);
    EXPECT_EQ(Walk(whole), c.seen) << "read whole";
    user_table::Reader byRecord(db());
    ASSERT_TRUE(byRecord.IsOpen());
    EXPECT_EQ(Walk(byRecord), c.seen) << "read record by record";
  }
  EXPECT_TRUE(ui().Boxes().empty());
}

// Found by fuzzing: two records of one user, each with other bytes than
// TABs behind some of its fields (the first behind its fourth). Their
// lengths do not frame them as the writer would have; an update of that
// user must not rewrite the table around them as if they were whole, so it
// reports the damage before taking the lock.
TEST_F(UserTableTest, AnUpdateOfARecordWithStrayBytesBehindItsFieldsReportsDamage) {
  const std::string table = FromHex(
      "31093309330932093309313409dc098c276c099e3f3c09a106df09d5a2099e3f3f09a10e4809df783f09c379090a31093309330932093309"
      "313409dc098c276c099e784e317878305f5f63787861625d763f09c379000000000000090a");
  WriteFileBytes(TablePath(), table);
  ui().AnswerBox(IDOK);
  ui().AnswerBox(IDNO);
  EXPECT_EQ(db().UpdateGlobalUser("2", "new", nullptr, nullptr, nullptr), E_FAIL);
  ExpectDamageBoxes(kUserSearchDamaged);
  EXPECT_EQ(Table(), table);

  // Every lookup, whichever way it reads the table, meets the same damage.
  ui().ClearRecord();
  for (int i = 0; i < 3; ++i) {
    ui().AnswerBox(IDOK);
    ui().AnswerBox(IDNO);
  }
  CGlobalUserEntry entry;
  bool found = true;
  EXPECT_EQ(db().FindUserByLogin("bob", entry, found), E_FAIL);
  EXPECT_FALSE(found);
  char password[kFieldBufferSize] = {};
  char id[kFieldBufferSize] = {};
  found = true;
  EXPECT_EQ(db().LookupLogin("bob", password, id, found), E_FAIL);
  EXPECT_FALSE(found);
  EXPECT_EQ(db().FindUserById("2", entry), E_FAIL);
  EXPECT_EQ(entry.GetFoundFlag(), 0);
  EXPECT_EQ(ui().Boxes().size(), 6u);
  EXPECT_EQ(Table(), table);
}

// A table whose second record is damaged.
class DamagedTableTest : public UserTableTest {
 protected:
  // The base class goes first, because TablePath and the ciphers need the sandbox and the database
  // object. Ann lies before the damage and Bob behind it.
  void SetUp() override {
    UserTableTest::SetUp();
    damaged_ = TableBytes({NewUser("5", "ann", "a")}) + "garbage\n" + TableBytes({NewUser("6", "bob", "b")});
    WriteFileBytes(TablePath(), damaged_);
  }
  std::string damaged_;
};

// A lookup stops at its match, so it does not notice damage further on. That is why these calls
// succeed on a table that other calls refuse.
TEST_F(DamagedTableTest, TheFirstUserIsFoundWithoutABox) {
  CGlobalUserEntry entry;
  bool found = false;
  ASSERT_EQ(db().FindUserByLogin("ann", entry, found), S_OK);
  EXPECT_TRUE(found);
  char password[kFieldBufferSize] = {};
  char id[kFieldBufferSize] = {};
  ASSERT_EQ(db().LookupLogin("ann", password, id, found), S_OK);
  EXPECT_TRUE(found);
  ASSERT_EQ(db().FindUserById("5", entry), S_OK);
  EXPECT_EQ(entry.GetFoundFlag(), 1);
  EXPECT_TRUE(ui().Boxes().empty());
  EXPECT_EQ(Table(), damaged_);
}

// Each operation has to read past Ann and so runs into the damage: Bob lies behind it, and an add
// has to check every login before it may write.
TEST_F(DamagedTableTest, OtherLookupsAskToClearTheTable) {
  using Operation = std::function<HRESULT(CLittleBigDataBase&)>;
  const struct {
    const char* name;
    Operation run;
    const char* damageText;
  } cases[] = {
      {"FindUserByLogin",
       [](CLittleBigDataBase& d) {
         CGlobalUserEntry e;
         bool f = true;
         const HRESULT hr = d.FindUserByLogin("bob", e, f);
         EXPECT_FALSE(f);
         return hr;
       },
       kUserSearchDamaged},
      {"LookupLogin",
       [](CLittleBigDataBase& d) {
         char p[kFieldBufferSize], i[kFieldBufferSize];
         bool f = true;
         const HRESULT hr = d.LookupLogin("bob", p, i, f);
         EXPECT_FALSE(f);
         return hr;
       },
       kUserSearchDamaged},
      {"FindUserById",
       [](CLittleBigDataBase& d) {
         CGlobalUserEntry e;
         const HRESULT hr = d.FindUserById("6", e);
         EXPECT_EQ(e.GetFoundFlag(), 0);
         return hr;
       },
       kUserSearchDamaged},
      {"RemoveGlobalUserRecord",
       [this](CLittleBigDataBase& d) {
         // Works on a copy, so that the comparison with the original shows that a failed removal
         // leaves the caller's text alone.
         std::string text = damaged_;
         const HRESULT hr = d.RemoveGlobalUserRecord(text, "6");
         EXPECT_EQ(text, damaged_);
         return hr;
       },
       kRemoveSearchDamaged},
      {"AddGlobalUser",
       [](CLittleBigDataBase& d) {
         int flag = 2;
         const HRESULT hr = d.AddGlobalUser("cy", "c", &flag);
         EXPECT_EQ(flag, 2);
         return hr;
       },
       kUserSearchDamaged},
  };
  for (const auto& c : cases) {
    for (const int answer : {IDNO, IDYES}) {
      SCOPED_TRACE(std::string(c.name) + (answer == IDYES ? " Yes" : " No"));
      // Written anew each time, because answering Yes in the round before has emptied it.
      WriteFileBytes(TablePath(), damaged_);
      ui().ClearRecord();
      ui().AnswerBox(IDOK);
      ui().AnswerBox(answer);
      EXPECT_EQ(c.run(db()), E_FAIL);
      ExpectDamageBoxes(c.damageText);
      // Yes empties the table but keeps the file, so later calls find an empty table rather than a
      // missing one.
      EXPECT_EQ(Table(), answer == IDYES ? "" : damaged_);
      EXPECT_TRUE(testing_support::FileExists(TablePath()));
    }
  }
}

// The profile is a set of bits: the value 2 stands for never-expires and 1 for auto-submit. Going
// from 103 to 101 drops the 2, so the timestamp becomes -1; going from 102 to 111 keeps the 2 and
// adds the 1, so the timestamp stays and the logon flag is cleared.
TEST_F(UserTableTest, ProfileRulesThroughUpdate) {
  const struct {
    const char* stored;
    const char* given;
    const char* timestamp;
    const char* expectTimestamp;
    // The flag is set to 7 before each update, so 7 means untouched and 0 means cleared.
    int expectFlag;
  } cases[] = {
      // Dropping never-expires ends the session, whatever timestamp is given.
      {"103", "101", "09032026070503", "-1", 7},
      {"2", "0", nullptr, "-1", 7},
      // Keeping it keeps the given or the stored timestamp.
      {"103", "103", "09032026070503", "09032026070503", 7},
      {"102", "111", nullptr, "01012026120000", 0},
      // Newly asking for auto-submit clears the owner's logon flag.
      {"100", "101", nullptr, "01012026120000", 0},
      {"101", "101", nullptr, "01012026120000", 7},
      {"101", "100", nullptr, "01012026120000", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " -> " + c.given);
    WriteTable({{"9", "ann", "a", "ON", c.stored, "01012026120000"}, NewUser("10", "bob", "b")});
    logonFlag_ = 7;
    ASSERT_EQ(db().UpdateGlobalUser("9", nullptr, nullptr, c.given, c.timestamp), S_OK);
    EXPECT_EQ(Users(), (std::vector<User>{NewUser("10", "bob", "b"), {"9", "ann", "a", "ON", c.given, c.expectTimestamp}}));
    EXPECT_EQ(logonFlag_, c.expectFlag);
  }
  // Without a profile the flag is never touched.
  WriteTable({{"9", "ann", "a", "ON", "100", "-1"}});
  ASSERT_EQ(db().UpdateGlobalUser("9", nullptr, "OFF", nullptr, nullptr), S_OK);
  EXPECT_EQ(logonFlag_, 7);
}

// A table of n users with IDs from 1, built with one cipher object.
std::string ManyUsers(int n, int skip) {
  CDataCodec codec;
  // Only the ID differs between records, so the other five fields are enciphered once and reused;
  // enciphering them for every user would make a full table slow to build.
  const std::string rest = Encipher(codec, "u") + "\t" + Encipher(codec, "p") + "\t" + Encipher(codec, "OFF") + "\t" +
                           Encipher(codec, "101") + "\t" + Encipher(codec, "-1") + "\t\n";
  std::string out;
  // The longest record, with a six-digit ID, takes 12 bytes of lengths, 7 for the ID and 16 for
  // the rest, 35 in all, so 40 per user avoids growing the string.
  out.reserve(static_cast<std::size_t>(n) * 40);
  for (int id = 1; id <= n; ++id) {
    if (id == skip) continue;
    const std::string idText = std::to_string(id);
    // The lengths come first, then the fields. For ID 42 they are 2, 1, 1, 3, 3 and 2, the sizes
    // of "42", "u", "p", "OFF", "101" and "-1".
    out += std::to_string(idText.size()) + "\t1\t1\t3\t3\t2\t" + Encipher(codec, idText) + "\t" + rest;
  }
  return out;
}

TEST_F(UserTableTest, AFullTableRefusesAnotherUser) {
  const std::string full = ManyUsers(user_ids::kMaxUserId, 0);
  WriteFileBytes(TablePath(), full);
  // With every ID taken, the add has to give up without drawing, since drawing again would never
  // hit a free one.
  ScriptDraws({});
  int flag = 2;
  EXPECT_EQ(db().AddGlobalUser("one-too-many", "p", &flag), E_FAIL);
  EXPECT_EQ(flag, 2);
  EXPECT_EQ(Table(), full);
  EXPECT_EQ(LogText(), std::string(kStamp) + "Error - No free user ID is left in global database!\n");
}

TEST_F(UserTableTest, TheLastFreeIdIsFoundEvenWhenEveryDrawMisses) {
  const std::string before = ManyUsers(user_ids::kMaxUserId, 31337);
  WriteFileBytes(TablePath(), before);
  // Because the draws never hit the one gap, 31337, the add has to stop drawing at some point and
  // search for a free ID itself.
  user_ids::SetRandomSource([] { return 6u; });  // always ID 7, which is taken
  ASSERT_EQ(db().AddGlobalUser("last", "p", nullptr), S_OK);
  const std::string after = Table();
  ASSERT_GT(after.size(), before.size());
  // The old bytes must be an untouched prefix of the new table, so just the tail needs
  // deciphering, which should hold one record.
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(DecodeTable(after.substr(before.size())), (std::vector<User>{NewUser("31337", "last", "p")}));
}

// Writes beyond `limit` bytes fail while it lives, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write returns an error that the code under test can handle.
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit now = old_;
    // Lowers just the soft limit; the hard limit stays, so the destructor may raise the soft one
    // again without privileges.
    now.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &now);
  }
  ~FileSizeLimit() {
    // The limit is lifted before the signal handler comes back, so no write in between can end the
    // process.
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};

TEST_F(UserTableTest, AFailingWriterKeepsTheOldTableAndFails) {
  // The limit holds for every file the process writes, the log included. Long fields make the
  // table, and so the limit, large enough for both log lines to fit.
  const std::string longName(40, 'n');
  const std::string longPassword(40, 'p');
  WriteTable({NewUser("1", longName, longPassword), NewUser("2", longName + "2", longPassword)});
  const std::string before = Table();
  ScriptDraws({10});
  int flag = 2;
  {
    // Leaves room for 10 more bytes. Cy's record with its 40-character password needs more than
    // that, and the longer password for user 1 adds 19.
    FileSizeLimit limit(before.size() + 10);
    EXPECT_EQ(db().AddGlobalUser("cy", longPassword.c_str(), &flag), E_FAIL);
    EXPECT_EQ(db().UpdateGlobalUser("1", (longPassword + "-longer-than-before").c_str(), nullptr, nullptr, nullptr),
              E_FAIL);
  }
  EXPECT_EQ(flag, 2);
  EXPECT_EQ(Table(), before);
  EXPECT_EQ(LogText(), std::string(kStamp) + kLowLevelLog + kStamp + kLowLevelLog);
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(sandbox().DataDir())) names.insert(e.path().filename());
  // No half-written file may stay behind next to the table and the log.
  EXPECT_EQ(names, (std::set<std::string>{"morvidexGP.cdb", kLogFileName}));
}

TEST_F(UserTableTest, ARecordThatCannotBeEncipheredIsNeverWritten) {
  // Without auto-submit, so that a saved profile 103 would clear the flag.
  WriteTable({{"1", "ann", "a", "OFF", "100", "-1"}});
  const std::string before = Table();
  // The failure stays in force for both the add and the update, until ClearFailures is called.
  platform::crypt::FailStep(platform::crypt::Step::Encrypt, NTE_FAIL, -1);
  int flag = 2;
  ScriptDraws({10});
  EXPECT_EQ(db().AddGlobalUser("bob", "b", &flag), E_FAIL);
  EXPECT_EQ(flag, 2);
  // Going from 100 to 103 adds auto-submit, which on a successful save clears the logon flag. The
  // flag must stay at 7 because nothing was saved.
  EXPECT_EQ(db().UpdateGlobalUser("1", "changed", "ON", "103", "09032026070503"), E_FAIL);
  EXPECT_EQ(logonFlag_, 7);
  EXPECT_EQ(Table(), before);
  platform::crypt::ClearFailures();

  // Without a usable passphrase no cipher is ready at all.
  std::filesystem::remove(TablePath());
  sandbox().SetProgramString("CipherPassphrase", "");
  ScriptDraws({10});
  EXPECT_EQ(db().AddGlobalUser("bob", "b", &flag), E_FAIL);
  // A failed add must not leave even an empty table behind where there was none.
  EXPECT_FALSE(testing_support::FileExists(TablePath()));
  EXPECT_TRUE(ui().Boxes().empty());
}

// Several processes add a user each and then change its password over and
// over; every change must survive.
TEST_F(UserTableTest, ConcurrentProcessesLoseNothing) {
  constexpr int kProcesses = 4;
  constexpr int kRounds = 20;
  platform::crypt::ForgetKeyContainers();  // a fresh account: the children race to make the key container
  // The same draws in every process: IDs collide and must be drawn again
  // against the table as it is when the user is written.
  user_ids::SetRandomSource([] {
    static unsigned n = 0;
    return n++ % 8;
  });
  std::vector<std::unique_ptr<testing_support::ChildProcess>> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(std::make_unique<testing_support::ChildProcess>([p] {
      CLittleBigDataBase child;
      const std::string login = "user" + std::to_string(p);
      int ok = child.AddGlobalUser(login.c_str(), "start", nullptr) == S_OK;
      char password[kFieldBufferSize] = {};
      char id[kFieldBufferSize] = {};
      bool found = false;
      // The updates go by ID, and the ID depends on which process wrote first, so each child has
      // to look up its own.
      ok = ok && child.LookupLogin(login.c_str(), password, id, found) == S_OK && found;
      for (int r = 0; ok && r < kRounds; ++r) {
        const std::string next = "pw" + std::to_string(r);
        ok = child.UpdateGlobalUser(id, next.c_str(), r % 2 ? "ON" : "OFF", nullptr, nullptr) == S_OK;
      }
      EXPECT_TRUE(ok);
    }));
  }
  // All children have to be done before the table is read, or a change still under way would be
  // missed.
  for (const auto& child : children) EXPECT_TRUE(child->Wait());
  const std::vector<User> users = Users();
  ASSERT_EQ(users.size(), static_cast<std::size_t>(kProcesses));
  std::set<std::string> logins, ids;
  for (const auto& u : users) {
    logins.insert(u.login);
    ids.insert(u.id);
    // The last round is 19, so each user ends with "pw19", and with ON because 19 is odd. An
    // update overwritten by another process would leave an older password or status, or lose a
    // user.
    EXPECT_EQ(u.password, "pw" + std::to_string(kRounds - 1)) << u;
    EXPECT_EQ(u.status, "ON") << u;
  }
  EXPECT_EQ(logins.size(), static_cast<std::size_t>(kProcesses));
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kProcesses));
  EXPECT_TRUE(ui().Boxes().empty());
}

}  // namespace
