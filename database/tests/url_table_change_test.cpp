// Changes of the URL table made from a list the person worked on (deleting
// stored forms, the favorites manager, the import): each edit decided on
// the table as it stands under the lock, all written in one rewrite or none.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/littlebigdatabase.h"
#include "database/tests/record_test_util.h"
#include "database/tests/url_test_util.h"
#include "database/url_entry.h"
#include "database/url_flags.h"
#include "platform/ui/services/messagebox.h"
#include "testing/test_environment.h"

namespace {

using namespace url_test;
using platform::ui::ScriptedBackend;

using Edits = std::vector<CUrlTableEdit>;

std::vector<int> Results(const Edits& edits) {
  std::vector<int> out;
  for (const auto& edit : edits) out.push_back(edit.nResult);
  return out;
}

// A record of an exchange file as its parser delivers it: fields 2 to 5
// enciphered, no owner.
std::unique_ptr<CUrlEntry> Exchanged(const Plain& p) {
  CUrlEntry plain;
  auto sealed = std::make_unique<CUrlEntry>();
  SetText(plain.m_szUrl, p.url);
  SetText(plain.m_szLogin, p.login);
  SetText(plain.m_szPassword, p.password);
  SetText(plain.m_szTimestampNFlags, p.timestamp + "\t" + p.flags);
  EXPECT_EQ(plain.EncryptInto(*sealed), S_OK);
  return sealed;
}

CUrlTableEdit Add(const char* userId, const Plain& p) { return CUrlTableEdit::Add(userId, *Exchanged(p)); }
CUrlTableEdit Replace(const char* userId, const Plain& p) { return CUrlTableEdit::Replace(userId, *Exchanged(p)); }
CUrlTableEdit Favourite(const Plain& p, bool on) {
  return CUrlTableEdit::SetFlags(p.userId.c_str(), p.url.c_str(), on ? URL_FLAG_FAVORITE : 0, URL_FLAG_FAVORITE);
}

class UrlTableChangeTest : public UrlTableFixture {
 protected:
  HRESULT Apply(Edits& edits) { return db().ApplyUrlTableChange(edits); }
};

TEST_F(UrlTableChangeTest, RemovalsReportWhetherTheirRecordWasThere) {
  const Plain a1 = Rec("7", "http://a.example/", "one");
  const Plain b = Rec("7", "http://b.example/");
  const Plain a2 = Rec("7", "http://a.example/", "two");
  const Plain theirs = Rec("8", "http://a.example/");
  Seed({a1, b, a2, theirs});
  Edits edits = {CUrlTableEdit::Remove("7", a1.url.c_str()), CUrlTableEdit::Remove("7", a1.url.c_str()),
                 CUrlTableEdit::Remove("7", a1.url.c_str()), CUrlTableEdit::Remove("7", "http://c.example/"),
                 CUrlTableEdit::Remove("8", b.url.c_str()), CUrlTableEdit::Remove("7", "http://A.example/")};
  ASSERT_EQ(Apply(edits), S_OK);
  // The same URL stored twice goes with two removals; a third finds nothing.
  EXPECT_EQ(Results(edits), (std::vector<int>{URL_EDIT_APPLIED, URL_EDIT_APPLIED, URL_EDIT_NOT_FOUND,
                                               URL_EDIT_NOT_FOUND, URL_EDIT_NOT_FOUND, URL_EDIT_NOT_FOUND}));
  EXPECT_EQ(TableBytes(), Sealed(b) + Sealed(theirs));

  // Nothing to do writes nothing, and an empty list creates no table.
  Edits none = {CUrlTableEdit::Remove("7", a1.url.c_str())};
  ASSERT_EQ(Apply(none), S_OK);
  EXPECT_EQ(Results(none), std::vector<int>{URL_EDIT_NOT_FOUND});
  EXPECT_EQ(TableBytes(), Sealed(b) + Sealed(theirs));
  std::filesystem::remove(TablePath());
  Edits empty;
  ASSERT_EQ(Apply(empty), S_OK);
  EXPECT_FALSE(testing_support::FileExists(TablePath()));
  ExpectBoxes({});
}

TEST_F(UrlTableChangeTest, NewFlagsRestampAndMoveTheRecordAsAStoreDoes) {
  const Plain fav = Rec("7", "http://fav.example/", "fl", "fp", "1");
  const Plain plain = Rec("7", "http://plain.example/", "pl", "pp", "0");
  const Plain other = Rec("7", "http://other.example/", "ol", "op", "2");
  const Plain theirs = Rec("8", "http://fav.example/", "tl", "tp", "1");
  Seed({fav, plain, other, theirs});
  Edits edits = {Favourite(fav, false), Favourite(plain, true), Favourite(other, true),
                 Favourite(Rec("7", "http://missing.example/"), true)};
  ASSERT_EQ(Apply(edits), S_OK);
  EXPECT_EQ(Results(edits),
            (std::vector<int>{URL_EDIT_APPLIED, URL_EDIT_APPLIED, URL_EDIT_APPLIED, URL_EDIT_NOT_FOUND}));
  // Bits outside the mask stay as stored; login and password are kept.
  EXPECT_EQ(Records(), (std::vector<Plain>{theirs, Rec("7", fav.url, "fl", "fp", "0", kNow),
                                           Rec("7", plain.url, "pl", "pp", "1", kNow),
                                           Rec("7", other.url, "ol", "op", "3", kNow)}));

  // A record moved by one edit is found again by the next.
  Edits twice = {Favourite(fav, true), Favourite(fav, false), CUrlTableEdit::Remove("7", fav.url.c_str())};
  ASSERT_EQ(Apply(twice), S_OK);
  EXPECT_EQ(Results(twice), (std::vector<int>{URL_EDIT_APPLIED, URL_EDIT_APPLIED, URL_EDIT_APPLIED}));
  EXPECT_EQ(Records().size(), 3u);
  ExpectBoxes({});
}

TEST_F(UrlTableChangeTest, AppendedRecordsAreTheImportersWithTheFilesFields) {
  const Plain mine = Rec("7", "http://a.example/", "old", "op");
  const Plain theirs = Rec("8", "http://b.example/", "tl", "tp");
  Seed({mine, theirs});
  const Plain aNew = Rec("9", mine.url, "new", "np", "1");
  const Plain bImported = Rec("9", theirs.url, "imp", "ip", "1", "02022021111111");
  const Plain bAgain = Rec("9", theirs.url, "again", "ap");
  const Plain aUpdate1 = Rec("9", mine.url, "upd1", "u1");
  const Plain aUpdate2 = Rec("9", mine.url, "upd2", "u2", "0", "03032022121212");
  const Plain cNew = Rec("9", "http://c.example/", "cl", "cp");
  Edits edits = {Add("7", aNew),          Add("7", bImported), Add("7", bAgain),
                 Replace("7", aUpdate1), Replace("7", aUpdate2), Replace("7", cNew)};
  ASSERT_EQ(Apply(edits), S_OK);
  // Another user's record of a URL does not count; a URL the file holds
  // twice ends up once; two updates leave the second.
  EXPECT_EQ(Results(edits), (std::vector<int>{URL_EDIT_EXISTS, URL_EDIT_APPLIED, URL_EDIT_EXISTS, URL_EDIT_APPLIED,
                                               URL_EDIT_APPLIED, URL_EDIT_APPLIED}));
  auto owned = [](Plain p) {
    p.userId = "7";
    return p;
  };
  EXPECT_EQ(TableBytes(),
            Sealed(theirs) + Sealed(owned(bImported)) + Sealed(owned(aUpdate2)) + Sealed(owned(cNew)));
  ExpectBoxes({});
}

// What another writer stored after the caller read the table stays, and an
// edit works on the record as that writer left it.
TEST_F(UrlTableChangeTest, AStoreMadeAfterTheCallersReadSurvives) {
  const Plain a = Rec("7", "http://a.example/", "l", "p");
  const Plain b = Rec("7", "http://b.example/");
  const Plain c = Rec("7", "http://c.example/", "imported", "ip");
  Seed({a, b});
  const std::string readByTheCaller = TableBytes();
  {
    CLittleBigDataBase other;
    ASSERT_EQ(other.StoreUrlRecord("7", c.url.c_str(), "stored", "sp", -1, STORE_QUIET, STORE_KIND_PAGE), S_OK);
    ASSERT_EQ(other.StoreUrlRecord("7", a.url.c_str(), "l2", "p2", -1, STORE_QUIET, STORE_KIND_REPLACE), S_OK);
  }
  ASSERT_NE(TableBytes(), readByTheCaller);
  Edits edits = {Favourite(a, true), CUrlTableEdit::Remove("7", b.url.c_str()), Add("7", c)};
  ASSERT_EQ(Apply(edits), S_OK);
  EXPECT_EQ(Results(edits), (std::vector<int>{URL_EDIT_APPLIED, URL_EDIT_APPLIED, URL_EDIT_EXISTS}));
  EXPECT_EQ(Records(), (std::vector<Plain>{Rec("7", c.url, "stored", "sp", "0", kNow),
                                           Rec("7", a.url, "l2", "p2", "1", kNow)}));
  ExpectBoxes({});
}

TEST_F(UrlTableChangeTest, ADamagedTableTakesNoneOfTheEdits) {
  const Plain a = Rec("7", "http://a.example/");
  const Plain c = Rec("7", "http://c.example/");
  const std::string damaged = Sealed(a) + kCutRecord;
  struct Case {
    const char* name;
    std::vector<int> kinds;  // of the edits, each on a or on c
    std::vector<bool> onA;
  };
  const Case cases[] = {
      {"remove behind the damage", {URL_EDIT_REMOVE}, {false}},
      {"flags before the damage", {URL_EDIT_SET_FLAGS}, {true}},
      {"add", {URL_EDIT_ADD}, {false}},
      {"replace before the damage", {URL_EDIT_REPLACE}, {true}},
      {"a removal that applies, then one that meets the damage", {URL_EDIT_REMOVE, URL_EDIT_REMOVE}, {true, false}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    WriteFileBytes(TablePath(), damaged);
    ui().ClearRecord();
    Edits edits;
    for (std::size_t i = 0; i < k.kinds.size(); ++i) {
      const Plain& p = k.onA[i] ? a : c;
      switch (k.kinds[i]) {
        case URL_EDIT_REMOVE:
          edits.push_back(CUrlTableEdit::Remove("7", p.url.c_str()));
          break;
        case URL_EDIT_SET_FLAGS:
          edits.push_back(Favourite(p, true));
          break;
        case URL_EDIT_ADD:
          edits.push_back(Add("7", p));
          break;
        default:
          edits.push_back(Replace("7", p));
          break;
      }
    }
    bool lockFree = false;
    ui().AnswerBox(IDOK);
    ui().AnswerBox(ScriptedBackend::BoxAnswer{IDNO, std::nullopt,
                                              [&] { lockFree = record_test::DataDirLockIsFree(sandbox().DataDir()); }});
    EXPECT_EQ(Apply(edits), E_FAIL);
    EXPECT_EQ(Results(edits), std::vector<int>(edits.size(), URL_EDIT_NOT_APPLIED));
    ExpectBoxes({kRemoveDamaged, kClearQuestion});
    EXPECT_TRUE(lockFree);
    EXPECT_EQ(TableBytes(), damaged);
  }

  // Removals before the damage leave the rest as it was: nothing readable
  // is lost, nothing is put behind the damage.
  ui().ClearRecord();
  Edits removal = {CUrlTableEdit::Remove("7", a.url.c_str())};
  EXPECT_EQ(Apply(removal), S_OK);
  EXPECT_EQ(Results(removal), std::vector<int>{URL_EDIT_APPLIED});
  EXPECT_EQ(TableBytes(), kCutRecord);
  ExpectBoxes({});

  // Yes to the question clears the table.
  WriteFileBytes(TablePath(), damaged);
  ui().AnswerBox(IDOK);
  ui().AnswerBox(IDYES);
  Edits add = {Add("7", c)};
  EXPECT_EQ(Apply(add), E_FAIL);
  EXPECT_EQ(TableBytes(), "");
}

// The writer fails when the new table hits the file size limit; the change
// runs in a child so that the limit binds it alone.
TEST_F(UrlTableChangeTest, AFailedWriteLeavesTheTableAsItWas) {
  const Plain a = Rec("7", "http://a.example/");
  Seed({a, Rec("7", "http://z.example/")});
  const std::string before = TableBytes();
  EXPECT_TRUE(record_test::RunUnderFileSizeLimit(before.size() + 1024, [&] {
    Edits edits = {Favourite(a, true), Add("7", Rec("7", "http://big.example/", "l", std::string(3000, 'p')))};
    EXPECT_EQ(db().ApplyUrlTableChange(edits), E_FAIL);
    EXPECT_EQ(Results(edits), std::vector<int>(2, URL_EDIT_NOT_APPLIED));
  }));
  EXPECT_EQ(TableBytes(), before);
  EXPECT_NE(Log().find("Error - Could not update/write to url database in low level!\n"), std::string::npos);

  // A table that cannot be written at all.
  std::filesystem::remove(TablePath());
  std::filesystem::create_directory(TablePath());
  Edits edits = {Add("7", a)};
  EXPECT_EQ(Apply(edits), E_FAIL);
  EXPECT_EQ(Results(edits), std::vector<int>{URL_EDIT_NOT_APPLIED});
  EXPECT_NE(Log().find("Error - Could not update/write to url database!\n"), std::string::npos);
  ExpectBoxes({});
}

TEST_F(UrlTableChangeTest, EditsThatCannotBeRecordsAreRefusedBeforeAnything) {
  const Plain a = Rec("7", "http://a.example/");
  Seed({a});
  const std::string before = TableBytes();
  CUrlTableEdit unknown = CUrlTableEdit::Remove("7", a.url.c_str());
  unknown.nKind = 99;
  CUrlTableEdit longField5 = Add("7", Rec("7", "http://b.example/"));
  longField5.sealedFields[3] = std::string(kTimestampNFlagsBufferSize, 't');
  const std::string id40(kUserIdBufferSize, '4');
  const std::string url4500(kFieldBufferSize, 'u');
  const std::vector<CUrlTableEdit> bad = {unknown, longField5, CUrlTableEdit::Remove(id40.c_str(), a.url.c_str()),
                                          CUrlTableEdit::SetFlags("7", url4500.c_str(), 1, 1),
                                          Add(id40.c_str(), Rec("7", "http://b.example/"))};
  for (const auto& edit : bad) {
    Edits edits = {CUrlTableEdit::Remove("7", a.url.c_str()), edit};
    EXPECT_EQ(Apply(edits), E_INVALIDARG);
    EXPECT_EQ(Results(edits), std::vector<int>(2, URL_EDIT_NOT_APPLIED));
    EXPECT_EQ(TableBytes(), before);
  }
  ExpectBoxes({});
}

}  // namespace
