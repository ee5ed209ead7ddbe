#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "database/data_codec.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/profile_bits.h"
#include "database/tests/record_test_util.h"
#include "database/tests/url_test_util.h"
#include "database/url_entry.h"
#include "database/url_origin.h"
#include "database/user_url_records.h"
#include "platform/base/files.h"
#include "platform/crypt/wincrypt.h"
#include "platform/ui/services/messagebox.h"
#include "testing/child_process.h"
#include "testing/test_environment.h"
#include "testing/unsafe_files.h"

namespace {

using namespace url_test;
using platform::ui::ScriptedBackend;

// Adds nothing to the shared fixture and only gives these tests a suite name of their own.
class UrlTableTest : public UrlTableFixture {};

// --- the store ---

TEST_F(UrlTableTest, StoreMatrix) {
  const Plain a = Rec("7", "http://a.example/login", "al", "ap");
  const Plain b = Rec("7", "http://b.example/", "bl", "bp", "1");
  // kReplace stores under the URL of a, which the table already holds; kAdd stores under one it
  // does not hold.
  enum Path { kReplace, kAdd };
  struct Case {
    const char* name;
    int kind;
    Path path;
    int mode;
    int answer;  // 0: no question
    std::vector<Box> boxes;
    bool written;
  };
  // STORE_ASK_UPDATE asks before replacing but adds without a question, STORE_QUIET shows nothing,
  // and STORE_ADD_ONLY leaves an existing record alone without a word and asks before adding. The
  // success box follows a write in the two modes that are not quiet.
  const Case cases[] = {
      {"page replace ask yes", STORE_KIND_PAGE, kReplace, STORE_ASK_UPDATE, IDYES, {kUpdateQuestion, kUpdated}, true},
      {"page replace ask no", STORE_KIND_PAGE, kReplace, STORE_ASK_UPDATE, IDNO, {kUpdateQuestion}, false},
      {"page replace quiet", STORE_KIND_PAGE, kReplace, STORE_QUIET, 0, {}, true},
      {"page replace add-only", STORE_KIND_PAGE, kReplace, STORE_ADD_ONLY, 0, {}, false},
      {"replace ask yes", STORE_KIND_REPLACE, kReplace, STORE_ASK_UPDATE, IDYES, {kUpdateQuestion, kUpdated}, true},
      {"replace ask no", STORE_KIND_REPLACE, kReplace, STORE_ASK_UPDATE, IDNO, {kUpdateQuestion}, false},
      {"replace quiet", STORE_KIND_REPLACE, kReplace, STORE_QUIET, 0, {}, true},
      {"replace add-only", STORE_KIND_REPLACE, kReplace, STORE_ADD_ONLY, 0, {}, false},
      {"page add ask", STORE_KIND_PAGE, kAdd, STORE_ASK_UPDATE, 0, {kUpdated}, true},
      {"page add quiet", STORE_KIND_PAGE, kAdd, STORE_QUIET, 0, {}, true},
      {"page add add-only yes", STORE_KIND_PAGE, kAdd, STORE_ADD_ONLY, IDYES, {kAppendQuestion, kUpdated}, true},
      {"page add add-only no", STORE_KIND_PAGE, kAdd, STORE_ADD_ONLY, IDNO, {kAppendQuestion}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seed({a, b});
    const std::string before = TableBytes();
    ui().ClearRecord();
    if (c.answer != 0) ui().AnswerBox(c.answer);
    // The answer to the question is queued first, then one OK for each box after it. For
    // {kUpdateQuestion, kUpdated} that is IDYES and one IDOK; without a question the loop starts
    // at 0 and covers the whole list.
    for (std::size_t i = c.answer != 0 ? 1 : 0; i < c.boxes.size(); ++i) ui().AnswerBox(IDOK);

    const std::string url = c.path == kReplace ? a.url : "http://c.example/";
    // A store that was declined, or that found its key taken, still returns S_OK. Only the table
    // shows whether anything was written.
    EXPECT_EQ(db().StoreUrlRecord("7", url.c_str(), "nl", "np", 0, c.mode, c.kind), S_OK);
    ExpectBoxes(c.boxes);
    if (!c.written) {
      EXPECT_EQ(TableBytes(), before);
    } else if (c.path == kReplace) {
      // The old record is cut out and the new one goes to the end.
      EXPECT_EQ(Records(), (std::vector<Plain>{b, Rec("7", a.url, "nl", "np", "0", kNow)}));
      // The file must now open with b's exact bytes, so the cut took the record of a and nothing
      // of its neighbour.
      EXPECT_EQ(TableBytes().substr(0, Sealed(b).size()), Sealed(b));
    } else {
      // Adding leaves the earlier bytes as they were, so the old table has to be a prefix of the
      // new one.
      EXPECT_EQ(TableBytes().substr(0, before.size()), before);
      EXPECT_EQ(Records(), (std::vector<Plain>{a, b, Rec("7", url, "nl", "np", "0", kNow)}));
    }
  }
}

TEST_F(UrlTableTest, FlagsMinusOneKeepTheStoredFlags) {
  const Plain favourite = Rec("7", "http://fav.example/", "fl", "fp", "1");
  const Plain other = Rec("7", "http://other.example/");
  struct Case {
    const char* name;
    int kind;
    int mode;
    int flags;
    const char* expectFlags;
  };
  // The stored flags are 1. With -1 they survive a new login and password, while 0 or 1 overwrites
  // them, whichever kind of store is used.
  const Case cases[] = {
      {"record command, answered yes", STORE_KIND_PAGE, STORE_ASK_UPDATE, -1, "1"},
      {"modify of a favourite", STORE_KIND_REPLACE, STORE_QUIET, -1, "1"},
      {"favourite cleared", STORE_KIND_REPLACE, STORE_QUIET, 0, "0"},
      {"favourite set again", STORE_KIND_REPLACE, STORE_QUIET, 1, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seed({favourite, other});
    ui().ClearRecord();
    // Only the asking mode brings up boxes here: the update question, then the success box.
    if (c.mode == STORE_ASK_UPDATE) {
      ui().AnswerBox(IDYES);
      ui().AnswerBox(IDOK);
    }
    EXPECT_EQ(db().StoreUrlRecord("7", favourite.url.c_str(), "nl", "np", c.flags, c.mode, c.kind), S_OK);
    EXPECT_EQ(Records(), (std::vector<Plain>{other, Rec("7", favourite.url, "nl", "np", c.expectFlags, kNow)}));
  }

  // A new record asked for with -1 has no stored flags to keep.
  ui().ClearRecord();
  // The flags then become 0.
  EXPECT_EQ(db().StoreUrlRecord("7", "http://new.example/", "l", "p", -1, STORE_QUIET, STORE_KIND_PAGE), S_OK);
  EXPECT_EQ(Records().back(), Rec("7", "http://new.example/", "l", "p", "0", kNow));
}

TEST_F(UrlTableTest, ReplaceOfAMissingKeyAppends) {
  const Plain a = Rec("7", "http://a.example/");
  Seed({a});
  const std::string before = TableBytes();
  // A replace does not need the key to exist: with nothing to cut out, it only appends, and the
  // flags given are stored as they are.
  EXPECT_EQ(db().StoreUrlRecord("7", "http://b.example/", "l", "p", 1, STORE_QUIET, STORE_KIND_REPLACE), S_OK);
  EXPECT_EQ(TableBytes().substr(0, before.size()), before);
  EXPECT_EQ(Records(), (std::vector<Plain>{a, Rec("7", "http://b.example/", "l", "p", "1", kNow)}));
  ExpectBoxes({});
}

TEST_F(UrlTableTest, FirstStoreCreatesAnOwnerOnlyTable) {
  ui().AnswerBox(IDOK);
  // There is no record to update, so even the asking mode puts no question and shows only the
  // success box.
  EXPECT_EQ(db().StoreUrlRecord("7", "http://a.example/", "l", "p", -1, STORE_ASK_UPDATE, STORE_KIND_PAGE), S_OK);
  ExpectBoxes({kUpdated});
  EXPECT_EQ(Records(), (std::vector<Plain>{Rec("7", "http://a.example/", "l", "p", "0", kNow)}));
  EXPECT_NE(Log().find("Information - No morvidex url table found. Creating a new one...\n"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(stat(TablePath().c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits: reading and writing for the owner,
  // nothing for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(UrlTableTest, ValuesTooLongForARecordAreRefused) {
  // The buffer size counts the terminating zero, so 4500 characters are one too many and the 4499
  // of fits are the most a field takes. The user ID has the same kind of limit: 40 digits are
  // refused, 39 are stored.
  const std::string big(kFieldBufferSize, 'x');  // 4500 bytes
  const std::string id40(40, '4');
  const std::string fits(kFieldBufferSize - 1, 'y');
  Seed({Rec("7", "http://a.example/")});
  const std::string before = TableBytes();
  struct Case {
    const char* name;
    std::string userId, url, login, password;
  };
  // One value is too long in each case. The login and password cases name a key that is in the
  // table, so a replace that cut out the old record before checking the new values would show up
  // in the bytes.
  const Case cases[] = {
      {"user ID", id40, "http://a.example/", "l", "p"},
      {"URL", "7", "http://a.example/" + big, "l", "p"},
      {"login", "7", "http://a.example/", big, "p"},
      {"password", "7", "http://a.example/", "l", big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(db().StoreUrlRecord(c.userId.c_str(), c.url.c_str(), c.login.c_str(), c.password.c_str(), 0,
                                  STORE_QUIET, STORE_KIND_REPLACE),
              E_FAIL);
    EXPECT_EQ(TableBytes(), before);
  }
  const std::string log = Log();
  EXPECT_NE(log.find("Error - The form values are too long to be stored!\n"), std::string::npos);
  // The log may say that values were too long but must not repeat them. Eight x in a row would
  // betray a piece of the URL, login or password.
  EXPECT_EQ(log.find("xxxxxxxx"), std::string::npos);
  EXPECT_EQ(log.find(id40), std::string::npos);

  // The longest values that fit are stored whole.
  const std::string id39(39, '3');
  // Both the key and the values are at their limits here, and reading the record back shows that
  // nothing was cut off.
  EXPECT_EQ(db().StoreUrlRecord(id39.c_str(), fits.c_str(), fits.c_str(), fits.c_str(), 0, STORE_QUIET,
                                STORE_KIND_PAGE),
            S_OK);
  EXPECT_EQ(Records().back(), Rec(id39, fits, fits, fits, "0", kNow));
  ExpectBoxes({});
}

TEST_F(UrlTableTest, RecordsThatCannotBeEncipheredAreNeverWritten) {
  Seed({Rec("7", "http://a.example/")});
  const std::string before = TableBytes();
  // Key derivation has to fail for both stores below, so the failure is lifted only at the end of
  // the test.
  platform::crypt::FailStep(platform::crypt::Step::DeriveKey, NTE_FAIL, -1);
  // A replace with given flags looks nothing up, so only the new record's
  // encipherment stands between it and the file.
  EXPECT_EQ(db().StoreUrlRecord("7", "http://a.example/", "l", "p", 0, STORE_QUIET, STORE_KIND_REPLACE), E_FAIL);
  EXPECT_EQ(TableBytes(), before);

  // With the table gone, the next store would have to create it. The encipherment must fail before
  // that, or an empty table would be left behind.
  std::remove(TablePath().c_str());
  EXPECT_EQ(db().StoreUrlRecord("7", "http://a.example/", "l", "p", -1, STORE_QUIET, STORE_KIND_PAGE), E_FAIL);
  EXPECT_FALSE(testing_support::FileExists(TablePath()));
  ExpectBoxes({});
  EXPECT_NE(Log().find("Error - Could not encipher the url record to be stored!\n"), std::string::npos);
  platform::crypt::ClearFailures();
}

TEST_F(UrlTableTest, ATableThatCannotBeWrittenIsLoggedByItsPath) {
  // The prefix of a log line: the sandbox clock's date with the day first, two spaces, the time
  // and a separator. It is spelled out because the log is compared whole.
  constexpr char kStamp[] = "09/03/2026  07:05:03 :: ";
  { CDataCodec first; }  // its key container is logged as created
  // A directory under the table's name cannot be opened for writing as a file, whatever rights the
  // account running the test has.
  std::filesystem::create_directory(TablePath());
  struct Case {
    const char* name;
    int mode;
    int kind;
    std::string log;
  };
  // The adding store takes the directory for a missing table and logs that it creates one before
  // the write fails. The replacing store logs only the failed write.
  const Case cases[] = {
      {"add", STORE_ASK_UPDATE, STORE_KIND_PAGE,
       std::string(kStamp) + "Information - No morvidex url table found. Creating a new one...\n" + kStamp +
           "Error - Could not append to url database!\n"},
      {"replace", STORE_QUIET, STORE_KIND_REPLACE,
       std::string(kStamp) + "Error - Could not update/write to url database!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case compares the complete log, so the lines of the case before, or of the codec above,
    // must be gone.
    std::filesystem::remove(sandbox().DataFile("MorvidexLog.txt"));
    EXPECT_EQ(db().StoreUrlRecord("7", "http://a.example/", "l", "p", 0, c.mode, c.kind), E_FAIL);
    EXPECT_EQ(Log(), c.log);
    // A failed write is reported by the result code and the log alone, even in the asking mode.
    ExpectBoxes({});
  }
}

// The record writer fails when the temporary file hits the file size limit;
// the store runs in a child so that the limit binds it alone.
TEST_F(UrlTableTest, AFailingWriterKeepsTheOldTable) {
  struct Case {
    const char* name;
    const char* url;
    int mode;
    int kind;
    const char* logLine;
  };
  const Case cases[] = {
      {"replace", "http://a.example/", STORE_QUIET, STORE_KIND_REPLACE,
       "Error - Could not update/write to url database in low level!\n"},
      {"add", "http://b.example/", STORE_ASK_UPDATE, STORE_KIND_PAGE,
       "Error - Could not append to url database in low level!\n"},
  };
  // The limit below leaves 1024 bytes beyond the old table's size, so a record with a password of
  // 3000 characters cannot fit, while the log still has room for its line.
  const std::string password(3000, 'p');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seed({Rec("7", "http://a.example/"), Rec("7", "http://z.example/")});
    const std::string before = TableBytes();
    EXPECT_TRUE(record_test::RunUnderFileSizeLimit(before.size() + 1024, [&] {
      EXPECT_EQ(db().StoreUrlRecord("7", c.url, "l", password.c_str(), 0, c.mode, c.kind), E_FAIL);
    }));
    // Checked in the parent, after the child is done: a rewrite cut short must not have reached
    // the table itself.
    EXPECT_EQ(TableBytes(), before);
    EXPECT_NE(Log().find(c.logLine), std::string::npos);
  }
  // Nothing of the failed rewrites stays behind.
  std::set<std::string> names;
  DIR* dir = opendir(sandbox().DataDir().c_str());
  ASSERT_NE(dir, nullptr);
  while (dirent* e = readdir(dir)) names.insert(e->d_name);
  closedir(dir);
  // The whole directory is compared, so a leftover temporary file would show whatever its name.
  // The entries . and .. are listed because readdir returns them too.
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "morvidexLP.cdb", "MorvidexLog.txt"}));
}

// --- damaged tables ---

TEST_F(UrlTableTest, DamagedTableBoxesAndTheClearQuestion) {
  const Plain first = Rec("7", "http://first.example/");
  // One readable record followed by a broken one, so a scan has something to pass before it meets
  // the damage.
  const std::string damaged = Sealed(first) + kCutRecord;
  enum Action { kFind, kStorePage, kStoreReplace, kRemove };
  struct Case {
    const char* name;
    Action action;
    int answer;
    std::vector<Box> boxes;
  };
  // The first box tells which scan met the damage. Lookups, and page stores, which start with a
  // lookup, show the search box; replacing and removing show the removal box. The question whether
  // to clear the table comes second in each case.
  const Case cases[] = {
      {"find, yes", kFind, IDYES, {kSearchDamaged, kClearQuestion}},
      {"find, no", kFind, IDNO, {kSearchDamaged, kClearQuestion}},
      {"record command, yes", kStorePage, IDYES, {kSearchDamaged, kClearQuestion}},
      {"record command, no", kStorePage, IDNO, {kSearchDamaged, kClearQuestion}},
      {"favourite toggle, yes", kStoreReplace, IDYES, {kRemoveDamaged, kClearQuestion}},
      {"favourite toggle, no", kStoreReplace, IDNO, {kRemoveDamaged, kClearQuestion}},
      {"remove, yes", kRemove, IDYES, {kRemoveDamaged, kClearQuestion}},
      {"remove, no", kRemove, IDNO, {kRemoveDamaged, kClearQuestion}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(TablePath(), damaged);
    ui().ClearRecord();
    ui().AnswerBox(IDOK);
    ui().AnswerBox(c.answer);
    // This URL is not in the table, so the scan cannot stop at the first record and has to run
    // into the damage.
    const char* other = "http://other.example/";
    switch (c.action) {
      case kFind: {
        CUrlEntry entry;
        // A failed lookup must hand back an entry that is marked not found and holds no URL, not
        // the record it passed on the way.
        EXPECT_EQ(db().FindUrlRecord(User("7", PROFILE_DEFAULTS), other, entry, 0, nullptr), E_FAIL);
        EXPECT_EQ(entry.GetFoundFlag(), 0);
        EXPECT_STREQ(entry.m_szUrl, "");
        break;
      }
      case kStorePage:
        EXPECT_EQ(db().StoreUrlRecord("7", other, "l", "p", -1, STORE_ASK_UPDATE, STORE_KIND_PAGE), E_FAIL);
        break;
      case kStoreReplace:
        EXPECT_EQ(db().StoreUrlRecord("7", other, "l", "p", 1, STORE_QUIET, STORE_KIND_REPLACE), E_FAIL);
        break;
      case kRemove: {
        std::string text = damaged;
        EXPECT_EQ(db().RemoveUrlRecord(text, "7", other), E_FAIL);
        // RemoveUrlRecord edits the caller's text, not the file. On failure that text stays whole,
        // even when the person chose to clear the file.
        EXPECT_EQ(text, damaged);
        break;
      }
    }
    ExpectBoxes(c.boxes);
    // Yes empties the table and No leaves its bytes alone. Either way the call has failed, and it
    // is not tried again on the emptied table.
    EXPECT_EQ(TableBytes(), c.answer == IDYES ? std::string() : damaged);
  }
}

// A store must never report success for a record that cannot be read back:
// the change is not written, and the damaged-table box and question stand
// in for the success box.
TEST_F(UrlTableTest, AStoreThatWouldNotReadBackWritesNothing) {
  const Plain a = Rec("7", "http://a.example/");
  const Plain b = Rec("7", "http://b.example/");
  const Plain c = Rec("7", "http://c.example/");
  struct Case {
    const char* name;
    std::string table;
    std::string url;
    int mode;
    int kind;
    std::vector<Box> boxes;  // before the clear question; empty: stored
  };
  // New records go to the end, so what matters is whether a record written there could be read
  // back. Behind a cut record or a trailing TAB it could not, even when the record being replaced
  // stands before the damage. Spaces and line ends without a TAB do no harm.
  const Case cases[] = {
      {"one stray byte", "x", c.url, STORE_ASK_UPDATE, STORE_KIND_PAGE, {kSearchDamaged}},
      {"white space holding a TAB at the end", Sealed(a) + " \t\n", c.url, STORE_ASK_UPDATE, STORE_KIND_PAGE,
       {kSearchDamaged}},
      {"a TAB at the end, new key replaced", Sealed(a) + "\t", c.url, STORE_QUIET, STORE_KIND_REPLACE,
       {kRemoveDamaged}},
      {"replace before the damage", Sealed(a) + Sealed(b) + kCutRecord, a.url, STORE_QUIET, STORE_KIND_REPLACE,
       {kRemoveDamaged}},
      {"record command before the damage", Sealed(a) + Sealed(b) + kCutRecord, a.url, STORE_ASK_UPDATE,
       STORE_KIND_PAGE, {kUpdateQuestion, kRemoveDamaged}},
      {"white space without a TAB is harmless", Sealed(a) + " \n", c.url, STORE_ASK_UPDATE, STORE_KIND_PAGE, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    WriteFileBytes(TablePath(), k.table);
    ui().ClearRecord();
    std::vector<Box> expected = k.boxes;
    // A box with the Yes/No style is a question and gets Yes, so the store goes on until it meets
    // the damage; other boxes have only an OK to give.
    for (const auto& box : k.boxes) ui().AnswerBox(box.style & MB_YESNO ? IDYES : IDOK);
    if (k.boxes.empty()) {
      expected = {kUpdated};
      ui().AnswerBox(IDOK);
    } else {
      expected.push_back(kClearQuestion);
      // No keeps the table, so that its bytes can be compared below.
      ui().AnswerBox(IDNO);
    }
    const HRESULT hr = db().StoreUrlRecord("7", k.url.c_str(), "nl", "np", -1, k.mode, k.kind);
    ExpectBoxes(expected);
    if (k.boxes.empty()) {
      EXPECT_EQ(hr, S_OK);
      // The white space stays where it was and the new record follows it directly.
      EXPECT_EQ(TableBytes(), k.table + Sealed(Rec("7", k.url, "nl", "np", "0", kNow)));
      continue;
    }
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(TableBytes(), k.table);
    // What the table held before its damage stays readable.
    if (k.table != "x") {
      // The record of a stands before the damage, so the lookup ends there without meeting it. The
      // table of one stray byte holds no record to look for.
      EXPECT_EQ(FoundUrl("7", 0, a.url), a.url);
    }
  }

  // Yes to the question clears the table, once the store has let it go.
  WriteFileBytes(TablePath(), Sealed(a) + "\t");
  ui().ClearRecord();
  ui().AnswerBox(IDOK);
  // Filled in by the callback while the clear question is on the screen. A lock still held at that
  // moment would keep other writers waiting for as long as the person takes to answer.
  bool lockFree = false;
  ui().AnswerBox(ScriptedBackend::BoxAnswer{IDYES, std::nullopt,
                                            [&] { lockFree = record_test::DataDirLockIsFree(sandbox().DataDir()); }});
  EXPECT_EQ(db().StoreUrlRecord("7", c.url.c_str(), "l", "p", 0, STORE_QUIET, STORE_KIND_PAGE), E_FAIL);
  ExpectBoxes({kSearchDamaged, kClearQuestion});
  EXPECT_TRUE(lockFree);
  EXPECT_EQ(TableBytes(), "");

  // Damage that comes about while the store asks is met under the lock, and
  // reported the same way once the lock is let go.
  Seed({a});
  const std::string damaged = TableBytes() + kCutRecord;
  ui().ClearRecord();
  // The table is sound when the store first reads it and asks whether to add. The callback damages
  // it before the answer comes back, so only a second read, made after the question, can notice.
  ui().AnswerBox(ScriptedBackend::BoxAnswer{IDYES, std::nullopt, [&] { WriteFileBytes(TablePath(), damaged); }});
  ui().AnswerBox(IDOK);
  ui().AnswerBox(ScriptedBackend::BoxAnswer{IDNO, std::nullopt,
                                            [&] { lockFree = record_test::DataDirLockIsFree(sandbox().DataDir()); }});
  // The part above left this true, so it is reset; otherwise the check below would pass even if
  // the callback never ran.
  lockFree = false;
  EXPECT_EQ(db().StoreUrlRecord("7", c.url.c_str(), "l", "p", -1, STORE_ADD_ONLY, STORE_KIND_PAGE), E_FAIL);
  ExpectBoxes({kAppendQuestion, kSearchDamaged, kClearQuestion});
  EXPECT_TRUE(lockFree);
  EXPECT_EQ(TableBytes(), damaged);
}

TEST_F(UrlTableTest, RecordsBeforeTheDamageAreFoundWithoutABox) {
  const Plain first = Rec("7", "http://first.example/");
  WriteFileBytes(TablePath(), Sealed(first) + kCutRecord);
  // The last argument asks for a lookup that is not quiet, so an unwanted box would show. The scan
  // ends at the match and never reaches the damage.
  EXPECT_EQ(FoundUrl("7", PROFILE_DEFAULTS, first.url, 0), first.url);
  std::string text = Sealed(first) + kCutRecord;
  EXPECT_EQ(db().RemoveUrlRecord(text, "7", first.url.c_str()), S_OK);
  // Only the matching record is cut out; the damaged rest stays in the text as it was.
  EXPECT_EQ(text, kCutRecord);
  ExpectBoxes({});
}

TEST_F(UrlTableTest, UndecipherableRecordsFailTheScan) {
  Seed({Rec("7", "http://a.example/")});
  platform::crypt::FailStep(platform::crypt::Step::Decrypt, NTE_FAIL, 1);
  ui().AnswerBox(IDOK);
  CUrlEntry entry;
  EXPECT_EQ(db().FindUrlRecord(User("7", PROFILE_DEFAULTS), "http://a.example/", entry, 0, nullptr), E_FAIL);
  EXPECT_EQ(entry.GetFoundFlag(), 0);
  // A record that is well formed but does not decipher brings its own box. Unlike damage, it is
  // not followed by the question whether to clear the table.
  ExpectBoxes({kDecodeError});
}

TEST_F(UrlTableTest, AnotherOwnersUndecipherableRecordFailsTheScanToo) {
  // Its timestamp is longer than the record class holds, so the record
  // does not decipher, whoever owns it.
  const std::vector<Plain> records = {Rec("8", "http://b.example/", "login", "secret", "0", std::string(45, '9')),
                                      Rec("7", "http://a.example/")};
  struct Case {
    const char* name;
    std::function<HRESULT(CLittleBigDataBase&)> run;
  };
  const Case cases[] = {
      {"find",
       [](CLittleBigDataBase& db) {
         CUrlEntry entry;
         // The quiet value 1 holds back only the not-found box; the decoding error is still shown.
         return db.FindUrlRecord(User("7", PROFILE_DEFAULTS), "http://a.example/", entry, 1, nullptr);
       }},
      {"store", [](CLittleBigDataBase& db) {
         return db.StoreUrlRecord("7", "http://a.example/", "l", "p", -1, STORE_QUIET, STORE_KIND_PAGE);
       }},
      {"remove", [&records](CLittleBigDataBase& db) {
         std::string text = Table(records);
         return db.RemoveUrlRecord(text, "7", "http://a.example/");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seed(records);
    const std::string before = TableBytes();
    ui().ClearRecord();
    ui().AnswerBox(IDOK);
    EXPECT_EQ(c.run(db()), E_FAIL);
    ExpectBoxes({kDecodeError});
    // No clear question was asked and the store wrote nothing, so the other user's record is still
    // there.
    EXPECT_EQ(TableBytes(), before);
  }
}

TEST_F(UrlTableTest, ALongStampThatSplitsIsNoFailure) {
  // Longer than a token's slot, but each of its tokens fits: the record
  // of another owner deciphers, and nothing is reported.
  const std::string stamp = std::string(20, '1') + std::string(25, ' ');
  Seed({Rec("8", "http://b.example/", "login", "secret", "0", stamp), Rec("7", "http://a.example/")});
  EXPECT_EQ(FoundUrl("7", PROFILE_DEFAULTS, "http://a.example/", 0), "http://a.example/");
  std::vector<UserUrlRecord> records;
  EXPECT_EQ(ReadUserUrlRecords(db(), "7", records), UserUrlsStatus::kOk);
  EXPECT_EQ(records.size(), 1u);
  ExpectBoxes({});
}

// Owners and URLs are compared as the texts they decipher to, though the
// scan compares them enciphered: a common beginning or a stored text that
// is the start of another is no match.
TEST_F(UrlTableTest, KeysMatchWholeTextsOnly) {
  const std::string login = "http://a.example/login";
  const std::string log = "http://a.example/log";
  Seed({Rec("12", login, "twelve"), Rec("1", log, "one-log"), Rec("1", login, "one")});
  struct Case {
    const char* owner;
    std::string url;
    std::string login;  // empty: none found
  };
  const Case cases[] = {
      {"1", login, "one"},          {"1", log, "one-log"},     {"12", login, "twelve"},
      {"12", log, ""},              {"1", log + "i", ""},      {"1", "http://a.example/lo", ""},
      {"2", login, ""},             {"123", login, ""},        {"", login, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.owner) + " " + c.url);
    CUrlEntry entry;
    // Exact matches only: the profile takes no similar addresses.
    EXPECT_EQ(db().FindUrlRecord(User(c.owner, 0), c.url.c_str(), entry, 1, nullptr), S_OK);
    EXPECT_EQ(std::string(entry.m_szLogin), c.login);
    std::vector<UserUrlRecord> records;
    EXPECT_EQ(ReadUserUrlRecords(db(), c.owner, records), UserUrlsStatus::kOk);
    const std::size_t owned = std::string(c.owner) == "1" ? 2 : std::string(c.owner) == "12" ? 1 : 0;
    EXPECT_EQ(records.size(), owned);
  }
  ExpectBoxes({});
}

// A stored text holding a NUL reads as its part before the NUL, as when it
// was deciphered and compared as a C string.
TEST_F(UrlTableTest, StoredTextsEndAtTheirFirstNul) {
  CDataCodec codec;
  // The field a text of one NUL and a tail would be enciphered to: the
  // same key stream as the text with 0x01 in its place.
  const auto seal = [&codec](const std::string& before, const std::string& after) {
    const std::string text = before + (after.empty() ? "" : "\x01" + after);
    std::vector<BYTE> out(text.size() + 1);
    DWORD n = 0;
    EXPECT_TRUE(codec.Encrypt(text.c_str(), out.data(), &n));
    std::string bytes(reinterpret_cast<const char*>(out.data()), n);
    if (!after.empty()) bytes[before.size()] = static_cast<char>(bytes[before.size()] ^ 1);
    return bytes;
  };
  const std::string table =
      record_test::Frame({seal("7", "x"), seal("http://a.example/", "tail"), seal("l1", ""), seal("p", ""),
                          seal(std::string(kOldStamp) + "\t0", "")}) +
      record_test::Frame({seal("7", ""), seal("http://b", "c"), seal("l2", ""), seal("p", ""),
                          seal(std::string(kOldStamp) + "\t0", "")});
  CUrlEntry entry;
  EXPECT_EQ(db().SearchUrlTable(table, "7", "http://a.example/", entry, SEARCH_EXACT, 0), S_OK);
  EXPECT_STREQ(entry.m_szLogin, "l1");
  EXPECT_EQ(db().SearchUrlTable(table, "7x", "http://a.example/", entry, SEARCH_EXACT, 0), S_OK);
  EXPECT_EQ(entry.GetFoundFlag(), 0);
  EXPECT_EQ(db().SearchUrlTable(table, "7", "http://a.example/\x01tail", entry, SEARCH_EXACT, 0), S_OK);
  EXPECT_EQ(entry.GetFoundFlag(), 0);
  // "http://b" and anything of its first eight characters are similar.
  ui().AnswerBox(IDYES);
  EXPECT_EQ(db().SearchUrlTable(table, "7", "http://bee.example/", entry, SEARCH_SMART, 0), S_OK);
  EXPECT_STREQ(entry.m_szLogin, "l2");
  ExpectBoxes({SmartQuestion("http://bee.example/", "http://b")});
}

// The similar-address rule with URLs shorter than its 17 characters, on
// either side, and stored URLs that begin like the one looked for.
TEST_F(UrlTableTest, SimilarShortUrls) {
  struct Case {
    std::string stored, wanted;
    bool similar;
  };
  const Case cases[] = {
      {"http://a", "http://a.example/login", true},  {"http://b", "http://a.example/login", false},
      {"", "http://a.example/", true},               {"h", "http://a.example/", true},
      {"x", "http://a.example/", false},             {"http://a.example/login", "http://a", true},
      {"http://a.example/login", "http://ab", false}, {"http://a.example/", "http://a.example/", true},
      {"http://a.example/x", "http://a.example/y", true}, {"http://a.exampleX", "http://a.exampleY", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + " / " + c.wanted);
    ui().ClearRecord();
    // The exact record of the wanted URL under another owner is not taken.
    const std::string text = Table({Rec("17", c.wanted), Rec("1", c.stored)});
    if (c.similar) ui().AnswerBox(IDYES);
    CUrlEntry entry;
    EXPECT_EQ(db().SearchUrlTable(text, "1", c.wanted.c_str(), entry, SEARCH_SMART, 0), S_OK);
    EXPECT_EQ(entry.GetFoundFlag(), c.similar ? 1 : 0);
    EXPECT_EQ(std::string(entry.m_szUrl), c.similar ? c.stored : "");
    ExpectBoxes(c.similar ? std::vector<Box>{SmartQuestion(c.wanted.substr(0, 25), c.stored.substr(0, 25))}
                          : std::vector<Box>{});
  }
}

// --- lookups ---

TEST_F(UrlTableTest, MissingTableIsNotFound) {
  ui().AnswerBox(IDOK);
  // A missing table counts as an empty one: the lookup ends as not found, without a box about
  // damage.
  EXPECT_EQ(FoundUrl("7", PROFILE_DEFAULTS, "http://a.example/", 0), "");
  ExpectBoxes({kNotFound});
  ui().ClearRecord();
  EXPECT_EQ(FoundUrl("7", PROFILE_DEFAULTS, "http://a.example/", 1), "");
  ExpectBoxes({});
  // Only the value 1 silences the box.
  ui().AnswerBox(IDOK);
  EXPECT_EQ(FoundUrl("7", PROFILE_DEFAULTS, "http://a.example/", 2), "");
  ExpectBoxes({kNotFound});
  // Looking something up must not create the table as a side effect.
  EXPECT_FALSE(testing_support::FileExists(TablePath()));
}

// A link (even to a good table), a FIFO or a file past the size limit in the
// table's place is a table that cannot be read: the lookup finds nothing, as
// with no table, without blocking, and leaves it as it is.
TEST_F(UrlTableTest, WhatIsNoTableOfTheProgramsIsNotRead) {
  testing_support::HangGuard guard;
  const std::string good = Table({Rec("7", "http://a.example/", "al", "ap")});
  for (const auto kind : testing_support::AllUnsafeFiles()) {
    SCOPED_TRACE(Describe(kind));
    ui().ClearRecord();
    std::filesystem::remove(sandbox().DataFile("MorvidexLog.txt"));
    testing_support::PlantUnsafeFile(TablePath(), kind, good);
    struct stat before{};
    ASSERT_EQ(lstat(TablePath().c_str(), &before), 0);
    ui().AnswerBox(IDOK);
    EXPECT_EQ(FoundUrl("7", PROFILE_DEFAULTS, "http://a.example/", 0), "");
    ExpectBoxes({kNotFound});
    struct stat after{};
    ASSERT_EQ(lstat(TablePath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    // Only a file too large to be the program's says why.
    const std::string why = "Error - Could not read " + TablePath() + ": larger than " +
                            std::to_string(platform::kMaxFileReadBytes) + " bytes\n";
    EXPECT_EQ(Log().find(why) != std::string::npos, kind == testing_support::UnsafeFile::kOverLimit) << Log();
  }
}

TEST_F(UrlTableTest, FoundRecordIsDeciphered) {
  Seed({Rec("7", "http://a.example/", "al", "ap", "1")});
  CUrlEntry entry;
  int smart = 0;
  EXPECT_EQ(db().FindUrlRecord(User("7", PROFILE_DEFAULTS), "http://a.example/", entry, 0, &smart), S_OK);
  EXPECT_EQ(entry.GetFoundFlag(), 1);
  EXPECT_STREQ(entry.m_szUserId, "7");
  EXPECT_STREQ(entry.m_szLogin, "al");
  EXPECT_STREQ(entry.m_szPassword, "ap");
  EXPECT_STREQ(entry.m_szTimestamp, kOldStamp);
  EXPECT_STREQ(entry.m_szFlags, "1");
  // An exact hit leaves this at 0; only a similar record taken in its place sets it to 1.
  EXPECT_EQ(smart, 0);
  ExpectBoxes({});
}

TEST_F(UrlTableTest, AnotherUsersRecordIsNeverFound) {
  Seed({Rec("7", "http://a.example/login"), Rec("8", "http://b.example/")});
  // These stand for asking about similar records, taking them silently, and exact matches only.
  // The owner must be checked in each of them.
  const int profiles[] = {PROFILE_SMART_URLS, PROFILE_SMART_URLS | PROFILE_NO_SMART_QUESTION, 0};
  for (const int profile : profiles) {
    SCOPED_TRACE(profile);
    EXPECT_EQ(FoundUrl("8", profile, "http://a.example/login"), "");
    // This URL is similar to the one user 7 stored, and still user 8 is neither given that record
    // nor asked about it.
    EXPECT_EQ(FoundUrl("8", profile, "http://a.example/login/other"), "");
    EXPECT_EQ(FoundUrl("7", profile, "http://b.example/"), "");
  }
  ExpectBoxes({});
}

TEST_F(UrlTableTest, ExactRecordComesBeforeSimilarOnes) {
  // The similar record stands first in the file, so taking the first acceptable record in one pass
  // would return the wrong one or ask about it. Exact matches have to be looked for through the
  // whole table before similar ones count.
  Seed({Rec("7", "http://a.example/login?step=2"), Rec("7", "http://a.example/login")});
  int smart = 0;
  EXPECT_EQ(FoundUrl("7", PROFILE_SMART_URLS, "http://a.example/login", 1, &smart), "http://a.example/login");
  EXPECT_EQ(smart, 0);
  ExpectBoxes({});
}

TEST_F(UrlTableTest, SmartMatchingByLength) {
  struct Case {
    const char* name;
    std::string stored, wanted;
    bool similar;
  };
  const Case cases[] = {
      {"30 characters, equal in 17", "http://a.example/AAAAAAAAAAAAA", "http://a.example/BBBBBBBBBBBBB", true},
      {"differ in the 17th", "http://a.example/AAAAAAAAAAAAA", "http://a.examplX/AAAAAAAAAAAAA", false},
      {"12 looked for, 14 stored", "http://a.com/x", "http://a.com", true},
      {"14 looked for, 12 stored", "http://a.com", "http://a.com/x", true},
      {"differ in the fifth", "https://a.example/one", "http:/xa.example/one", false},
      {"short, not a beginning", "http://a.co", "http://b.com", false},
      {"empty looked for", "http://a.example/", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().ClearRecord();
    const std::string text = Table({Rec("7", c.stored)});
    // Only a similar pair brings up a question, so only then is an answer queued.
    if (c.similar) {
      ui().AnswerBox(IDYES);
    }
    CUrlEntry entry;
    // The result is S_OK whether or not a record was found; the found flag tells the two apart.
    EXPECT_EQ(db().SearchUrlTable(text, "7", c.wanted.c_str(), entry, SEARCH_SMART, 0), S_OK);
    EXPECT_EQ(entry.GetFoundFlag(), c.similar ? 1 : 0);
    EXPECT_EQ(std::string(entry.m_szUrl), c.similar ? c.stored : "");
    if (c.similar) {
      // The question names the wanted URL first and then the stored one, each cut to 25
      // characters.
      ExpectBoxes({SmartQuestion(c.wanted.substr(0, 25), c.stored.substr(0, 25))});
    } else {
      ExpectBoxes({});
    }
    // The exact mode takes none of them.
    EXPECT_EQ(db().SearchUrlTable(text, "7", c.wanted.c_str(), entry, SEARCH_EXACT, 0), S_OK);
    EXPECT_EQ(entry.GetFoundFlag(), 0);
  }
}

TEST_F(UrlTableTest, SmartQuestionsFollowFileOrder) {
  const std::string s1 = "http://a.example/first/page/of/the/site";
  const std::string s2 = "http://a.example/second";
  const std::string wanted = "http://a.example/login";
  Seed({Rec("7", s1), Rec("7", "http://b.example/"), Rec("7", s2)});
  const Box q1 = SmartQuestion(wanted, "http://a.example/first/pa");
  const Box q2 = SmartQuestion(wanted, s2);

  ui().AnswerBox(IDNO);
  ui().AnswerBox(IDYES);
  int smart = 0;
  EXPECT_EQ(FoundUrl("7", PROFILE_SMART_URLS, wanted, 1, &smart), s2);
  EXPECT_EQ(smart, 1);
  // The record of b.example stands between the two but differs early on, so it brings up no
  // question.
  ExpectBoxes({q1, q2});

  // No to every question ends as not found, with the box of a lookup that
  // is not quiet.
  ui().ClearRecord();
  ui().AnswerBox(IDNO);
  ui().AnswerBox(IDNO);
  ui().AnswerBox(IDOK);
  // The lookup before set this to 1. It is cleared so that the check below shows that a refused
  // similar record does not set it.
  smart = 0;
  EXPECT_EQ(FoundUrl("7", PROFILE_SMART_URLS, wanted, 0, &smart), "");
  EXPECT_EQ(smart, 0);
  ExpectBoxes({q1, q2, kNotFound});

  // Without the smart bit nothing is asked.
  ui().ClearRecord();
  // The bit that suppresses the question has no effect by itself; without the smart bit, similar
  // records are not considered at all.
  EXPECT_EQ(FoundUrl("7", PROFILE_AUTO_SUBMIT | PROFILE_NO_SMART_QUESTION, wanted), "");
  ExpectBoxes({});
}

TEST_F(UrlTableTest, NoQuestionBitTakesTheFirstSimilarRecordSilently) {
  const std::string s1 = "http://a.example/first";
  // The first record is not similar and the last one is similar too, so the result must be the
  // middle one: the first similar record in file order.
  Seed({Rec("7", "http://b.example/"), Rec("7", s1), Rec("7", "http://a.example/zzz")});
  int smart = 0;
  // The default profile therefore holds both the smart bit and the bit that skips the question.
  EXPECT_EQ(FoundUrl("7", PROFILE_DEFAULTS, "http://a.example/login", 1, &smart), s1);
  EXPECT_EQ(smart, 1);
  ExpectBoxes({});
}

TEST_F(UrlTableTest, AnotherSitesLoginIsNeverTakenSilently) {
  // Equal in their first 17 characters, but another host.
  const std::string evil = "https://login.example.co.evil/";
  const std::string same = "https://login.example.com:443/other";
  const std::string wanted = "https://login.example.com/";
  const int silent = PROFILE_SMART_URLS | PROFILE_NO_SMART_QUESTION;

  // Another site's record is asked about even when the user asked not to
  // be asked; declined, nothing is found.
  Seed({Rec("7", evil)});
  ui().AnswerBox(IDNO);
  EXPECT_EQ(FoundUrl("7", silent, wanted, 1), "");
  ExpectBoxes({SmartQuestion(wanted.substr(0, 25), evil.substr(0, 25))});
  ui().ClearRecord();
  ui().AnswerBox(IDYES);
  EXPECT_EQ(FoundUrl("7", silent, wanted, 1), evil);
  ExpectBoxes({SmartQuestion(wanted.substr(0, 25), evil.substr(0, 25))});
  ui().ClearRecord();

  // The same site's is taken silently, after the other site's was declined.
  Seed({Rec("7", evil), Rec("7", same)});
  ui().AnswerBox(IDNO);
  EXPECT_EQ(FoundUrl("7", silent, wanted, 1), same);
  ExpectBoxes({SmartQuestion(wanted.substr(0, 25), evil.substr(0, 25))});
  ui().ClearRecord();

  // Asking users are asked about it, as about any similar record.
  ui().AnswerBox(IDNO);
  ui().AnswerBox(IDYES);
  EXPECT_EQ(FoundUrl("7", PROFILE_SMART_URLS, wanted, 1), same);
  ExpectBoxes({SmartQuestion(wanted.substr(0, 25), evil.substr(0, 25)), SmartQuestion(wanted.substr(0, 25), same.substr(0, 25))});
  ui().ClearRecord();
  ui().AnswerBox(IDYES);
  Seed({Rec("7", evil)});
  EXPECT_EQ(FoundUrl("7", PROFILE_SMART_URLS, wanted, 1), evil);
  ExpectBoxes({SmartQuestion(wanted.substr(0, 25), evil.substr(0, 25))});
}

TEST(UrlOriginTest, SchemeHostAndPort) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"http://a.example/x", "http://a.example/y?z", true},
      {"HTTP://A.Example/x", "http://a.example", true},
      {"http://a.example:80/", "http://a.example/", true},
      {"https://a.example:443/", "https://a.example#top", true},
      {"http://a.example/", "https://a.example/", false},
      {"http://a.example:8080/", "http://a.example/", false},
      {"https://a.example:80/", "https://a.example/", false},
      {"http://a.example/", "http://a.example.evil/", false},
      {"http://user:pw@a.example/", "http://a.example/", true},
      {"http://a.example@evil.example/", "http://a.example/", false},
      {"http://a.example\\@evil.example/", "http://a.example/", true},
      {"http://[::1]:80/", "http://[::1]/", true},
      {"http://a.example:http/", "http://a.example/", false},
      {"", "", false},
      {"a.example/", "a.example/", false},
      {"http:///path", "http:///path", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(SameUrlOrigin(c.a, c.b), c.same);
    // Asked both ways round, since the answer must not depend on which URL is the stored one.
    EXPECT_EQ(SameUrlOrigin(c.b, c.a), c.same);
  }
}

// --- removal ---

TEST_F(UrlTableTest, RemoveCutsOutTheFirstRecordOfTheKeyOnly) {
  // The two records of one URL differ in their login, so the text left over shows which of them
  // was removed.
  const Plain a1 = Rec("7", "http://a.example/", "one");
  const Plain b = Rec("7", "http://b.example/");
  const Plain a2 = Rec("7", "http://a.example/", "two");
  std::string text = Table({a1, b, a2});
  EXPECT_EQ(db().RemoveUrlRecord(text, "7", "http://a.example/"), S_OK);
  EXPECT_EQ(text, Sealed(b) + Sealed(a2));
  // User 8 has no such record. That is no error: the call returns S_OK and leaves the text
  // unchanged.
  EXPECT_EQ(db().RemoveUrlRecord(text, "8", "http://a.example/"), S_OK);
  EXPECT_EQ(text, Sealed(b) + Sealed(a2));
  // White space before a record is not part of it.
  text = Sealed(b) + "\n" + Sealed(a2);
  EXPECT_EQ(db().RemoveUrlRecord(text, "7", "http://a.example/"), S_OK);
  EXPECT_EQ(text, Sealed(b) + "\n");
  ExpectBoxes({});
}

// --- stores that overlap ---

TEST_F(UrlTableTest, StoreWaitingOnAQuestionLosesNoOtherStore) {
  const Plain k1 = Rec("7", "http://one.example/");
  const Plain k2 = Rec("7", "http://two.example/");
  Seed({k1});
  // The callback makes a complete second store while the first one waits for its answer. The first
  // must let go of the table while it asks and read it again afterwards; writing from its earlier
  // copy would drop k2.
  ui().AnswerBox(ScriptedBackend::BoxAnswer{IDYES, std::nullopt, [&] {
    EXPECT_EQ(db().StoreUrlRecord("7", k2.url.c_str(), "l2", "p2", -1, STORE_QUIET, STORE_KIND_PAGE), S_OK);
  }});
  ui().AnswerBox(IDOK);
  EXPECT_EQ(db().StoreUrlRecord("7", k1.url.c_str(), "l1", "p1", -1, STORE_ASK_UPDATE, STORE_KIND_PAGE), S_OK);
  ExpectBoxes({kUpdateQuestion, kUpdated});
  // The inner store appended k2 first, then the outer one cut out k1 and put it at the end, hence
  // this order.
  EXPECT_EQ(Records(), (std::vector<Plain>{Rec("7", k2.url, "l2", "p2", "0", kNow),
                                           Rec("7", k1.url, "l1", "p1", "0", kNow)}));

  // The same for a store that asks before adding.
  ui().ClearRecord();
  ui().AnswerBox(ScriptedBackend::BoxAnswer{IDYES, std::nullopt, [&] {
    // Stored as a replace of a key the table lacks, so it appends. Its record comes before that of
    // the store that was still asking.
    EXPECT_EQ(db().StoreUrlRecord("7", "http://four.example/", "l4", "p4", 0, STORE_QUIET, STORE_KIND_REPLACE), S_OK);
  }});
  ui().AnswerBox(IDOK);
  EXPECT_EQ(db().StoreUrlRecord("7", "http://three.example/", "l3", "p3", -1, STORE_ADD_ONLY, STORE_KIND_PAGE), S_OK);
  ExpectBoxes({kAppendQuestion, kUpdated});
  EXPECT_EQ(Records(), (std::vector<Plain>{Rec("7", k2.url, "l2", "p2", "0", kNow),
                                           Rec("7", k1.url, "l1", "p1", "0", kNow),
                                           Rec("7", "http://four.example/", "l4", "p4", "0", kNow),
                                           Rec("7", "http://three.example/", "l3", "p3", "0", kNow)}));
}

TEST_F(UrlTableTest, StoreWaitingOnAQuestionSeesChangesOfItsOwnKey) {
  const Plain k1 = Rec("7", "http://one.example/");
  const Plain other = Rec("7", "http://other.example/");

  // A favourite mark set meanwhile is kept by a store with flags -1.
  Seed({k1, other});
  // When the question comes up the stored flags are 0, and the callback sets them to 1. Since -1
  // means to keep what is stored, the flags must be taken from the table as it stands at the time
  // of writing.
  ui().AnswerBox(ScriptedBackend::BoxAnswer{IDYES, std::nullopt, [&] {
    EXPECT_EQ(db().StoreUrlRecord("7", k1.url.c_str(), "login", "secret", 1, STORE_QUIET, STORE_KIND_REPLACE), S_OK);
  }});
  ui().AnswerBox(IDOK);
  EXPECT_EQ(db().StoreUrlRecord("7", k1.url.c_str(), "new", "pw", -1, STORE_ASK_UPDATE, STORE_KIND_PAGE), S_OK);
  ExpectBoxes({kUpdateQuestion, kUpdated});
  EXPECT_EQ(Records(), (std::vector<Plain>{other, Rec("7", k1.url, "new", "pw", "1", kNow)}));

  // A record removed meanwhile is simply stored again.
  ui().ClearRecord();
  Seed({k1, other});
  ui().AnswerBox(ScriptedBackend::BoxAnswer{IDYES, std::nullopt, [&] {
    std::string text = TableBytes();
    EXPECT_EQ(db().RemoveUrlRecord(text, "7", k1.url.c_str()), S_OK);
    WriteFileBytes(TablePath(), text);
  }});
  ui().AnswerBox(IDOK);
  EXPECT_EQ(db().StoreUrlRecord("7", k1.url.c_str(), "new", "pw", -1, STORE_ASK_UPDATE, STORE_KIND_PAGE), S_OK);
  // Yes to the update question turned into a plain add. There are no stored flags left to keep, so
  // they become 0.
  EXPECT_EQ(Records(), (std::vector<Plain>{other, Rec("7", k1.url, "new", "pw", "0", kNow)}));

  // An add-only store never replaces: when the key was stored while it
  // asked, that record stays and nothing is written.
  ui().ClearRecord();
  Seed({other});
  ui().AnswerBox(ScriptedBackend::BoxAnswer{IDYES, std::nullopt, [&] {
    EXPECT_EQ(db().StoreUrlRecord("7", k1.url.c_str(), "early", "p", 0, STORE_QUIET, STORE_KIND_PAGE), S_OK);
  }});
  // The answer was Yes, but the key is taken by the time the store looks again. It still returns
  // S_OK, and the missing success box is the only sign given to the person.
  EXPECT_EQ(db().StoreUrlRecord("7", k1.url.c_str(), "late", "p", -1, STORE_ADD_ONLY, STORE_KIND_PAGE), S_OK);
  ExpectBoxes({kAppendQuestion});
  EXPECT_EQ(Records(), (std::vector<Plain>{other, Rec("7", k1.url, "early", "p", "0", kNow)}));
}

TEST_F(UrlTableTest, ProcessesStoringAtOnceLoseNothing) {
  constexpr int kProcesses = 6;
  constexpr int kEach = 5;
  Seed({Rec("7", "http://seed.example/")});
  platform::crypt::ForgetKeyContainers();  // a fresh account: the children race to make the key container
  // A pipe used as a starting gate. Nothing is ever written to it; the children wait for its end
  // of file, which comes once the last copy of the write end is closed.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<std::unique_ptr<testing_support::ChildProcess>> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(std::make_unique<testing_support::ChildProcess>([&, p] {
      // Each child inherits a copy of the write end. If it kept that open, its own read below
      // would never see the end of file.
      close(gate[1]);
      char c;
      // At the end of file read returns 0 and the loop ends. A negative result, such as an
      // interruption by a signal, is tried again.
      while (read(gate[0], &c, 1) < 0) {
      }
      // Each process has a database object of its own, so the stores can meet only in what the
      // processes share outside it, such as the table file.
      CLittleBigDataBase own;
      int failures = 0;
      for (int i = 0; i < kEach; ++i) {
        const std::string url = "http://p" + std::to_string(p) + ".example/" + std::to_string(i);
        const std::string password(500, static_cast<char>('a' + p));
        if (own.StoreUrlRecord("7", url.c_str(), "l", password.c_str(), -1, STORE_QUIET, STORE_KIND_PAGE) != S_OK) {
          ++failures;
        }
        // Every process also stores one key they all share.
        if (own.StoreUrlRecord("7", "http://shared.example/", std::to_string(p).c_str(), "p", -1, STORE_QUIET,
                               STORE_KIND_PAGE) != S_OK) {
          ++failures;
        }
      }
      EXPECT_EQ(failures, 0);
    }));
  }
  close(gate[0]);
  close(gate[1]);  // opens the gate for all at once
  // The table may be read only after the last child has ended, or the counts below could miss
  // records.
  for (const auto& child : children) EXPECT_TRUE(child->Wait());

  const auto records = Records();
  // One seed record, 6 * 5 = 30 records with keys of their own and one shared key make 32. A store
  // that wrote back an outdated copy of the table would leave fewer.
  EXPECT_EQ(records.size(), 1u + kProcesses * kEach + 1u);
  int shared = 0;
  for (const auto& r : records) shared += r.url == "http://shared.example/" ? 1 : 0;
  // The shared key was stored 30 times. If looking it up and writing it were not one step under
  // the lock, two processes could both find it missing and both add it.
  EXPECT_EQ(shared, 1);
  EXPECT_EQ(FoundUrl("7", 0, "http://seed.example/"), "http://seed.example/");
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kEach; ++i) {
      const std::string url = "http://p" + std::to_string(p) + ".example/" + std::to_string(i);
      // The count alone could hide a lost record behind a doubled one, so each key is looked up
      // too.
      EXPECT_EQ(FoundUrl("7", 0, url), url);
    }
  }
  ExpectBoxes({});
}

}  // namespace
