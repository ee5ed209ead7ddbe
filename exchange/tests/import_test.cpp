// The import: damaged and foreign files, the version check, the password,
// the update question and its age note, the merge into the table as it
// stands, and the failures that leave the table as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exchange/tests/exchange_test_util.h"
#include "platform/base/files.h"
#include "platform/crypt/wincrypt.h"
#include "platform/system/version.h"
#include "platform/ui/controls/listbox.h"
#include "testing/dialog_checks.h"
#include "testing/unsafe_files.h"

namespace {

using namespace exchange_test;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

const Plain kMail = Rec(kBob, "https://mail.example.test/login", "alice", "s3cret", "1", kNow);
const Plain kBank = Rec(kBob, "https://bank.example.test/", "al", kAwkwardPassword, "0", kOldStamp);
const Plain kShop = Rec(kBob, "https://shop.example.test/", "sl", "sp", "0", "-1");

// A plain record as the given owner holds it.
Plain Owned(Plain p, const char* userId) {
  p.userId = userId;
  return p;
}

std::string FileOf(const std::vector<Plain>& records, const std::string& header = kUnprotectedHeader) {
  std::string out = header;
  for (const auto& r : records) out += ExportedOf(r);
  return out;
}

std::string CrLf(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class ImportTest : public ExchangeFixture {
 protected:
  // alice's table before an import: one record of hers, one of bob's.
  void SeedTable() { Seed({Owned(kMail, kAlice), Rec(kBob, "https://bob.example.test/")}); }
  void ScriptUpdate(int button) {
    ui().OnDialog(IDD_IMPORTUPDATE).Click(button == UPDATE_YES ? IDOK : button == UPDATE_SKIP ? IDCANCEL : IDC_UPDATE_YES_TO_ALL);
  }
};

// Files that are no exchange file, or none this program takes: the table
// stays byte for byte.
TEST_F(ImportTest, DamagedAndForeignFilesLeaveTheTableAsItWas) {
  const std::string good = FileOf({kShop});
  std::string otherPassphrase;
  {
    sandbox().SetProgramString("CipherPassphrase", "Other123");
    otherPassphrase = Header("1.9.0.0", "NO", "LetTheCodeSpeak");
    sandbox().DeleteProgramValue("CipherPassphrase");
  }
  // "1.9.0.0", a NUL and a letter: each byte is the text's XOR the key
  // stream, so the NUL's byte is the stream's own.
  std::string nulVersion;
  {
    CDataCodec codec;
    std::string version = user_test::Encipher(codec, "1.9.0.0AB");
    version[7] = static_cast<char>(version[7] ^ 'A');
    nulVersion = record_test::Frame({version, user_test::Encipher(codec, "NO"), user_test::Encipher(codec, "x")});
  }
  const std::string field5Long = "31\t5\t6\t80\t" + ExportedOf(kMail).substr(10, 44) + std::string(80, 'x') + "\t\n";
  struct Case {
    const char* name;
    std::string bytes;
    HRESULT result;
    std::vector<Box> boxes;
  };
  const Case cases[] = {
      {"empty", "", E_FAIL, {}},
      {"one byte", "7", E_FAIL, {}},
      {"white space", " \t\r\n \n", E_FAIL, {}},
      {"a text file", "hello world\nsecond line\n", E_FAIL, {}},
      {"header cut before its LF", kUnprotectedHeader.substr(0, kUnprotectedHeader.size() - 1), E_FAIL, {}},
      {"header cut inside a field", kUnprotectedHeader.substr(0, 20), E_FAIL, {}},
      {"a negative length", "-7\t2\t15\t" + kUnprotectedHeader.substr(7), E_FAIL, {}},
      {"a length of 4500", "4500\t2\t15\t" + kUnprotectedHeader.substr(7), E_FAIL, {}},
      {"the URL table chosen by mistake", Table({kMail, kBank}), S_OK, {kIncompatible}},
      {"another passphrase", otherPassphrase + ExportedOf(kMail), S_OK, {kIncompatible}},
      {"INVALIDVERSION", Header("INVALIDVERSION", "NO", "LetTheCodeSpeak") + ExportedOf(kMail), S_OK,
       {kIncompatible}},
      {"version 1.1.0.0", Header("1.1.0.0", "NO", "LetTheCodeSpeak") + ExportedOf(kMail), S_OK, {kIncompatible}},
      {"a version with a NUL inside", nulVersion, S_OK, {kIncompatible}},
      {"header only", kUnprotectedHeader, S_OK, {kNoneImported}},
      {"version 1.7.5.0, header only", Header("1.7.5.0", "NO", "LetTheCodeSpeak"), S_OK, {kNoneImported}},
      {"a record cut inside a field after a good one", good + ExportedOf(kBank).substr(0, 30), E_FAIL, {kImportParse}},
      {"a timestamp-and-flags length of 80", good + field5Long, E_FAIL, {kImportParse}},
      {"bytes after the last LF", good + "garbage", E_FAIL, {kImportParse}},
      {"CR LF, an LF inside a ciphertext", CrLf(FileOf({kShop, kBank})), E_FAIL, {kImportDecode}},
  };
  SeedTable();
  const std::string table = TableBytes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().ClearRecord();
    for (const auto& b : c.boxes) ui().AnswerBox(IDOK, b.text);
    EXPECT_EQ(ImportBytes(kAlice, c.bytes), c.result);
    ExpectExchangeBoxes(c.boxes);
    EXPECT_TRUE(ui().Dialogs().empty());
    EXPECT_EQ(TableBytes(), table);
  }
}

TEST_F(ImportTest, FilesThatSurvivedALittleAreTakenWhole) {
  const std::string kBankNoLf = "https://bank2.example.test/";
  const Plain plainBank = Rec(kBob, kBankNoLf, "al", "plain", "0", kOldStamp);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"white space after the last LF", FileOf({kShop, plainBank}) + " \n\t\n"},
      {"CR LF, no LF inside any ciphertext", CrLf(FileOf({kShop, plainBank}))},
      {"version 0.9.0.0", Header("0.9.0.0", "NO", "LetTheCodeSpeak") + ExportedOf(kShop) + ExportedOf(plainBank)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().ClearRecord();
    SeedTable();
    ui().AnswerBox(IDOK, Imported(2, 0).text);
    ASSERT_EQ(ImportBytes(kAlice, c.bytes), S_OK);
    EXPECT_EQ(Records(), (std::vector<Plain>{Owned(kMail, kAlice), Rec(kBob, "https://bob.example.test/"),
                                             Owned(kShop, kAlice), Owned(plainBank, kAlice)}));
  }
}

TEST_F(ImportTest, AnImportedRecordIsTheImportersWithTheFilesFieldsByteForByte) {
  // The golden record of user 4711.
  const Plain mail = Owned(kMail, kAlice);
  const std::string tableRecord = Unhex("34 09") + ExportedOf(mail).substr(0, 10) + Unhex("da 7f 3f 87 09") +
                                  ExportedOf(mail).substr(10);
  ui().AnswerBox(IDOK, Imported(1, 0).text);
  ASSERT_EQ(ImportBytes(kAlice, FileOf({kMail})), S_OK);
  EXPECT_EQ(testing_support::Hex(TableBytes()), testing_support::Hex(tableRecord));
}

// --- the password of a protected file ---

TEST_F(ImportTest, AProtectedFileAsksUpToThreeTimesAndAnEmptyPasswordNeverMatches) {
  const std::string emptyPassword = record_test::Frame(
      {Header("1.9.0.0", "YES", "x").substr(0, 0) + user_test::Encipher(*std::make_unique<CDataCodec>(), "1.9.0.0"),
       user_test::Encipher(*std::make_unique<CDataCodec>(), "YES"), ""});
  struct Case {
    const char* name;
    std::string header;
    std::vector<std::string> typed;  // one dialog each; "-" cancels
    bool imported;
    bool badPasswordBox;
  };
  const Case cases[] = {
      {"right at once", kProtectedPwHeader, {"pw"}, true, false},
      {"right at the third attempt", kProtectedPwHeader, {"PW", "", "pw"}, true, false},
      {"Cancel at the first prompt", kProtectedPwHeader, {"-"}, false, false},
      {"Cancel at the second prompt", kProtectedPwHeader, {"p", "-"}, false, false},
      {"three wrong passwords", kProtectedPwHeader, {"p", "pww", "wp"}, false, true},
      {"an empty header password", emptyPassword, {"", "x", ""}, false, true},
      {"NO with a password", Header("1.9.0.0", "NO", "pw"), {}, true, false},
      {"a flag that is not exactly YES", Header("1.9.0.0", "yes", "pw"), {}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().ClearRecord();
    SeedTable();
    const std::string table = TableBytes();
    for (const std::string& typed : c.typed) {
      auto& script = ui().OnDialog(IDD_IMPORTPASSWDAUTH);
      if (typed == "-") {
        script.Click(IDCANCEL);
      } else {
        if (!typed.empty()) script.Type(IDC_IMPORT_PASSWORD, typed);
        script.Click(IDOK);
      }
    }
    std::vector<Box> boxes;
    if (c.badPasswordBox) boxes.push_back(kBadPassword);
    if (c.imported) boxes.push_back(Imported(1, 0));
    for (const auto& b : boxes) ui().AnswerBox(IDOK, b.text);
    EXPECT_EQ(ImportBytes(kAlice, c.header + ExportedOf(kShop)), S_OK);
    ExpectExchangeBoxes(boxes);
    EXPECT_EQ(DialogIds(), std::vector<int>(c.typed.size(), IDD_IMPORTPASSWDAUTH));
    if (c.imported) {
      EXPECT_EQ(Records().back(), Owned(kShop, kAlice));
    } else {
      EXPECT_EQ(TableBytes(), table);
    }
  }
}

// --- the update question ---

TEST_F(ImportTest, TheUpdateQuestionShowsTheUrlsBeginningAndTheAgeNote) {
  const std::string url30 = "https://thirty.example.test/ab";  // 30 characters
  ASSERT_EQ(url30.size(), 30u);
  const std::string url29 = url30.substr(0, 29);
  const char* note = " and is older than the one being updated !";
  struct Case {
    const char* name;
    std::string url;
    std::string imported, local;
    std::string shownUrl;
    std::string note;
  };
  const Case cases[] = {
      {"imported earlier", url30, "01012020101010", "02012020101010", url30 + "...", note},
      {"earlier by a second, across a year", url29, "31122019235959", "01012020000000", url29, note},
      // 01026497183743 is 0xee_ffffffff: read into 32 bits it would be -1.
      {"a time whose low 32 bits are those of -1", url29, "01026497183743", "02026497183743", url29, note},
      {"equal", url29, "01012020101010", "01012020101010", url29, ""},
      {"imported later", url29, "02012020101010", "01012020101010", url29, ""},
      {"imported without time", url29, "-1", "01012020101010", url29, ""},
      {"stored without time", url29, "01012020101010", "-1", url29, ""},
      {"a stored time that is no date", url29, "01012020101010", "32132020101010", url29, ""},
      {"an imported time that is no date", url29, "00002020101010", "01012020101010", url29, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().ClearRecord();
    Seed({Rec(kAlice, c.url, "old", "op", "0", c.local)});
    ScriptUpdate(UPDATE_SKIP);
    ui().AnswerBox(IDOK, kNoneImported.text);
    ASSERT_EQ(ImportBytes(kAlice, FileOf({Rec(kBob, c.url, "new", "np", "0", c.imported)})), S_OK);
    const auto* shown = ui().LastDialog(IDD_IMPORTUPDATE);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->shown.Find(IDC_UPDATE_URL)->text, c.shownUrl);
    EXPECT_EQ(shown->shown.Find(IDC_UPDATE_NOTE)->text, c.note);
  }
}

TEST_F(ImportTest, YesToAllSkipAndAUrlTheFileHoldsTwice) {
  const Plain a = Rec(kAlice, "https://a.example.test/", "la", "pa");
  const Plain b = Rec(kAlice, "https://b.example.test/", "lb", "pb");
  const Plain c = Rec(kAlice, "https://c.example.test/", "lc", "pc");
  const Plain theirs = Rec(kBob, "https://n.example.test/", "ln", "pn");
  auto imported = [](const Plain& p, const std::string& login) {
    Plain q = p;
    q.userId = kBob;
    q.login = login;
    q.timestamp = kNow;
    return q;
  };
  const Plain aNew = imported(a, "A"), bNew = imported(b, "B"), cNew = imported(c, "C");
  const Plain nNew = imported(theirs, "N"), nAgain = imported(theirs, "N2");
  const std::string file = FileOf({aNew, nNew, bNew, nAgain, cNew});
  struct Case {
    const char* name;
    std::vector<int> answers;
    std::vector<Plain> table;
    Box summary;
  };
  const Case cases[] = {
      // Yes to all at the first question: nothing more is asked, the rest
      // counts as updated, the URL the file holds twice among them.
      {"Yes to all",
       {UPDATE_YES_TO_ALL},
       {theirs, Owned(aNew, kAlice), Owned(bNew, kAlice), Owned(nAgain, kAlice), Owned(cNew, kAlice)},
       Imported(1, 4)},
      // Skip for every question: only the new URL, once, the first one.
      {"Skip for all",
       {UPDATE_SKIP, UPDATE_SKIP, UPDATE_SKIP, UPDATE_SKIP},
       {a, b, c, theirs, Owned(nNew, kAlice)},
       Imported(1, 0)},
      // Yes for a URL the file holds twice: one record, the second's.
      {"Yes, Skip, Yes, Skip",
       {UPDATE_SKIP, UPDATE_YES, UPDATE_YES, UPDATE_SKIP},
       {a, c, theirs, Owned(bNew, kAlice), Owned(nAgain, kAlice)},
       Imported(1, 2)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ui().ClearRecord();
    // bob's record of the URL is not the importer's: it does not count.
    Seed({a, b, c, theirs});
    for (int answer : k.answers) ScriptUpdate(answer);
    ui().AnswerBox(IDOK, k.summary.text);
    ASSERT_EQ(ImportBytes(kAlice, file), S_OK);
    EXPECT_EQ(Records(), k.table);
    EXPECT_EQ(DialogIds(), std::vector<int>(k.answers.size(), IDD_IMPORTUPDATE));
    ExpectExchangeBoxes({k.summary});
  }
}

// While the question waits, the table file holds the old table, and what
// another window stores then stays.
TEST_F(ImportTest, TheTableIsUntouchedWhileTheQuestionWaitsAndAStoreMadeMeanwhileSurvives) {
  const Plain mine = Rec(kAlice, "https://a.example.test/", "la", "pa");
  Seed({mine});
  const std::string before = TableBytes();
  ui().OnDialog(IDD_IMPORTUPDATE)
      .Run([&](HWND) {
        EXPECT_EQ(TableBytes(), before);
        CLittleBigDataBase other;
        EXPECT_EQ(other.StoreUrlRecord(kBob, "https://meanwhile.example.test/", "m", "mp", 0, STORE_QUIET,
                                       STORE_KIND_PAGE),
                  S_OK);
      })
      .Click(IDOK);
  bool lockFree = false;
  ui().AnswerBox(platform::ui::ScriptedBackend::BoxAnswer{IDOK, Imported(1, 1).text,
                                            [&] { lockFree = record_test::DataDirLockIsFree(sandbox().DataDir()); }});
  const Plain update = Rec(kBob, mine.url, "new", "np", "1", kNow);
  ASSERT_EQ(ImportBytes(kAlice, FileOf({update, kShop})), S_OK);
  EXPECT_TRUE(lockFree);
  EXPECT_EQ(Records(), (std::vector<Plain>{Rec(kBob, "https://meanwhile.example.test/", "m", "mp", "0", kNow),
                                           Owned(update, kAlice), Owned(kShop, kAlice)}));
}

// --- failures: nothing is written ---

TEST_F(ImportTest, FailuresWriteNothingAndReportTheirs) {
  SeedTable();
  const std::string table = TableBytes();
  const std::string file = FileOf({kShop});

  // The exchange file cannot be read.
  ui().AnswerBox(IDOK, kCannotImport.text);
  EXPECT_EQ(Import(kAlice, ExportPath("missing.mqv")), E_FAIL);
  ExpectExchangeBoxes({kCannotImport});
  EXPECT_NE(Log().find("Error 0x02 - Could not import from specified file!\n"), std::string::npos);

  // Nor can a link (even to a good file), a FIFO or a file past the size
  // limit in its place: the same box and line, without blocking.
  {
    testing_support::HangGuard guard;
    for (const auto kind : testing_support::AllUnsafeFiles()) {
      SCOPED_TRACE(Describe(kind));
      ui().ClearRecord();
      std::filesystem::remove(sandbox().DataFile("MorvidexLog.txt"));
      const std::string path = ExportPath("planted.mqv");
      testing_support::PlantUnsafeFile(path, kind, file);
      ui().AnswerBox(IDOK, kCannotImport.text);
      EXPECT_EQ(Import(kAlice, path), E_FAIL);
      ExpectExchangeBoxes({kCannotImport});
      EXPECT_NE(Log().find("Error 0x02 - Could not import from specified file!\n"), std::string::npos);
      const bool tooLarge = Log().find("Error - Could not read " + path + ": larger than " +
                                       std::to_string(platform::kMaxFileReadBytes) + " bytes\n") != std::string::npos;
      EXPECT_EQ(tooLarge, kind == testing_support::UnsafeFile::kOverLimit) << Log();
      EXPECT_EQ(TableBytes(), table);
      std::filesystem::remove(path);
    }
  }

  // No importer, or one whose ID does not encipher.
  ui().ClearRecord();
  EXPECT_EQ(ImportBytes("", file), E_FAIL);
  platform::crypt::FailStepAfter(platform::crypt::Step::Encrypt, 0, NTE_FAIL, -1);
  EXPECT_EQ(ImportBytes(kAlice, file), E_FAIL);
  platform::crypt::ClearFailures();
  ExpectExchangeBoxes({});
  EXPECT_EQ(TableBytes(), table);

  // The merged table cannot replace the old one: the caller's failure, not
  // a success.
  ui().ClearRecord();
  platform::SetBeforeRenameHookForTesting(
      [](const std::string& temp, const std::string&) { std::filesystem::remove(temp); });
  EXPECT_EQ(ImportBytes(kAlice, file), E_FAIL);
  platform::SetBeforeRenameHookForTesting(nullptr);
  ExpectExchangeBoxes({});
  EXPECT_EQ(TableBytes(), table);

  // A table file that cannot be made.
  ui().ClearRecord();
  std::filesystem::remove(TablePath());
  std::filesystem::create_directory(TablePath());
  EXPECT_EQ(ImportBytes(kAlice, file), E_FAIL);
  ExpectExchangeBoxes({});
  std::filesystem::remove(TablePath());

  // No table yet: the import makes one.
  ui().ClearRecord();
  ui().AnswerBox(IDOK, Imported(1, 0).text);
  EXPECT_EQ(ImportBytes(kAlice, file), S_OK);
  EXPECT_EQ(Records(), std::vector<Plain>{Owned(kShop, kAlice)});
}

// A damaged table is offered for clearing when the search meets it; the
// clear the user accepted stays, as nothing of the import is written.
TEST_F(ImportTest, ADamagedTableClearedOnTheQuestionStaysCleared) {
  for (int answer : {IDYES, IDNO}) {
    SCOPED_TRACE(answer == IDYES ? "cleared" : "kept");
    ui().ClearRecord();
    const std::string damaged = Sealed(Owned(kMail, kAlice)) + kCutRecord;
    WriteFileBytes(TablePath(), damaged);
    ui().AnswerBox(IDOK, kSearchDamaged.text);
    ui().AnswerBox(answer, kClearQuestion.text);
    ui().AnswerBox(IDOK, kImportSearch.text);
    EXPECT_EQ(ImportBytes(kAlice, FileOf({kShop})), E_FAIL);
    ExpectExchangeBoxes({kSearchDamaged, kClearQuestion, kImportSearch});
    EXPECT_EQ(TableBytes(), answer == IDYES ? "" : damaged);
  }
}

// --- round trip ---

TEST_F(ImportTest, ARoundTripGivesBackTheSameFieldsToAnotherUserAndToTheSameOne) {
  const Plain bank = Owned(kBank, kAlice);
  const Plain mail = Owned(kMail, kAlice);
  const Plain bobs = Rec(kBob, "https://bob.example.test/", "bl", "bp");
  Seed({bank, bobs, mail});
  const std::string path = ExportPath("alice.mqv");

  ui().OnDialog(IDD_EXPORTIFPASSWDPROTECT).Click(IDOK);
  ui().AnswerBox(IDOK, ExportedBox(2).text);
  ASSERT_EQ(Export(kAlice, path), S_OK);
  const std::string exported = ReadFileBytes(path);
  EXPECT_EQ(exported, kUnprotectedHeader + ExportedOf(bank) + ExportedOf(mail));

  // bob takes them: his own record of the mail URL is asked about.
  ui().ClearRecord();
  ui().OnDialog(IDD_IMPORTUPDATE).Click(IDOK);
  ui().AnswerBox(IDOK, Imported(1, 1).text);
  Seed({bank, Rec(kBob, mail.url, "bob", "bobs"), mail});
  EXPECT_EQ(Import(kBob, path), S_OK);
  // Only bob's record was there before the bank one; the mail one is an update.
  ExpectExchangeBoxes({Imported(1, 1)});
  EXPECT_EQ(Records(), (std::vector<Plain>{bank, mail, Owned(bank, kBob), Owned(mail, kBob)}));
  // Fields 2 to 5 byte for byte; the exporter's records untouched.
  const std::string table = TableBytes();
  EXPECT_EQ(table.substr(0, Sealed(bank).size() + Sealed(mail).size()), Sealed(bank) + Sealed(mail));
  EXPECT_EQ(Exported(Sealed(Owned(bank, kBob))), ExportedOf(bank));
  EXPECT_NE(table.find(Sealed(Owned(bank, kBob))), std::string::npos);

  // alice takes her own export back with Yes to all: the same records,
  // moved to the end, with the times they were exported with.
  ui().ClearRecord();
  Seed({bank, bobs, mail});
  ui().OnDialog(IDD_IMPORTUPDATE).Click(IDC_UPDATE_YES_TO_ALL);
  ui().AnswerBox(IDOK, Imported(0, 2).text);
  ASSERT_EQ(Import(kAlice, path), S_OK);
  EXPECT_EQ(TableBytes(), Sealed(bobs) + Sealed(bank) + Sealed(mail));
  EXPECT_EQ(DialogIds(), std::vector<int>{IDD_IMPORTUPDATE});

  // The selection gives the same file for the same records.
  ui().ClearRecord();
  HWND browser = testing_support::MakeActiveBrowserWindow();
  HWND list = CreateWindowExA(0, "ListBox", "", WS_CHILD | LBS_MULTIPLESEL, 0, 0, 200, 100, browser, nullptr,
                              nullptr, nullptr);
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(bank.url.c_str()));
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mail.url.c_str()));
  SendMessageA(list, LB_SETSEL, TRUE, -1);
  ui().OnDialog(IDD_EXPORTIFPASSWDPROTECT).Click(IDOK);
  ui().AnswerBox(IDOK, ExportedBox(2).text);
  ASSERT_EQ(Export(kAlice, path, EXPORT_SELECTED, list), S_OK);
  EXPECT_EQ(ReadFileBytes(path), kUnprotectedHeader + ExportedOf(bank) + ExportedOf(mail));
  DestroyWindow(browser);
}

}  // namespace
