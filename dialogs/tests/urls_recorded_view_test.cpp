// The stored-forms dialog: what it lists and when it opens, Select All and
// Clear Selection, Delete Selected and Export Selected.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/urls_recorded_view.h"
#include "dialogs/tests/forms_fixture.h"
#include "platform/base/locked_rewrite.h"
#include "platform/crypt/wincrypt.h"
#include "testing/child_process.h"
#include "database/dialog_results.h"
#include "database/file_names.h"

namespace {

using namespace forms_test;
using platform::ui::DialogScript;

const Box kNoUrls{"There are no urls currently stored in your Morvidex QV database!", "Morvidex Information...",
                  MB_ICONINFORMATION};
constexpr char kNoTableLog[] =
    "Information - Could not read from Morvidex QV url table. Table either does not exist or user has no rights to "
    "access it\n";
const Box kTooMany{"Too many urls selected. Please select fewer for Morvidex to process them without problems...",
                   "Morvidex Notification", MB_ICONEXCLAMATION};
const Box kDeleteFailed{"Morvidex QV encountered an unexpected error while trying to delete from local database",
                        "Morvidex Warning...", MB_ICONERROR};

Box DeleteQuestion(int n) {
  return {"Proceed with permanent deletion of the selected " + std::to_string(n) +
              " urls from Morvidex QV database ?",
          "Morvidex Question...", MB_YESNO | MB_ICONQUESTION};
}

// A record's enciphered URL field, as tables and exchange files hold it.
std::string SealedUrl(const Plain& p) {
  CUrlEntry plain;
  CUrlEntry sealed;
  record_test::SetText(plain.m_szUrl, p.url);
  EXPECT_EQ(plain.EncryptInto(sealed), S_OK);
  return std::string(sealed.m_szUrl, static_cast<std::size_t>(sealed.m_nUrlLen)) + "\t";
}

class StoredFormsTest : public FormsFixture {
 protected:
  INT_PTR Run() {
    CUrlsRecordedView dlg;
    return dlg.DoModal(browser());
  }
  DialogScript& Script() { return ui().OnDialog(IDD_URLSRECORDEDVIEW); }
  // The list when the dialog appeared.
  std::vector<std::string> Listed() {
    const auto* d = ui().LastDialog(IDD_URLSRECORDEDVIEW);
    return d == nullptr ? std::vector<std::string>{} : d->shown.Find(IDC_FORMS_LIST)->items;
  }
  std::vector<std::string> LeftListed() {
    const auto* d = ui().LastDialog(IDD_URLSRECORDEDVIEW);
    return d == nullptr ? std::vector<std::string>{} : d->ended.Find(IDC_FORMS_LIST)->items;
  }
};

TEST_F(StoredFormsTest, ListsOnlyTheUsersOwnUrlsSortedWithDuplicatesAndIgnoresEsc) {
  Seed({Rec("5", "http://b.example/"), Rec("6", "http://c.example/"), Rec("5", "http://A.example/"),
        Rec("5", "http://b.example/", "other"), Rec("55", "http://d.example/")});
  Script().PressEsc().Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"http://A.example/", "http://b.example/", "http://b.example/"}));
  const auto* d = ui().LastDialog(IDD_URLSRECORDEDVIEW);
  EXPECT_EQ(d->caption, "Morvidex QV stored forms....");
  EXPECT_FALSE(d->shown.closeBox);
  EXPECT_EQ(d->shown.Find(IDC_FORMS_LIST)->caret, 0);
  ExpectBoxes({});
}

// What the dialog does with the URL table it finds when it opens.
TEST_F(StoredFormsTest, MissingEmptyForeignAndDamagedTables) {
  struct Case {
    const char* name;
    bool exists;
    std::string bytes;
    INT_PTR result;
    std::vector<Box> boxes;
    std::vector<std::string> listed;
    bool logged;
  };
  const Box kParseError{"Error while parsing Morvidex QV url database", "Morvidex Error...", MB_ICONERROR};
  const std::string good = url_test::Sealed(Rec("5", "http://a.example/"));
  const std::vector<Case> cases = {
      {"no table", false, "", DIALOG_CANCELLED, {kNoUrls}, {}, true},
      {"empty table", true, "", IDOK, {kNoUrls}, {}, false},
      {"only others' urls", true, url_test::Table({Rec("6", "http://c.example/")}), IDOK, {kNoUrls}, {}, false},
      {"damaged after a good record", true, good + url_test::kCutRecord, DIALOG_CANCELLED, {kParseError}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui().ClearRecord();
    std::filesystem::remove(TablePath());
    std::filesystem::remove(sandbox().DataFile(kLogFileName));
    if (c.exists) WriteFileBytes(TablePath(), c.bytes);
    AnswerOk(c.boxes);
    // A dialog that ends while it opens is never shown.
    if (c.result == IDOK) Script().Click(IDOK);
    EXPECT_EQ(Run(), c.result);
    ExpectBoxes(c.boxes);
    if (c.result == IDOK) {
      EXPECT_EQ(Listed(), c.listed);
    }
    EXPECT_EQ(Logged(kNoTableLog), c.logged);
    if (c.exists) {
      EXPECT_EQ(TableBytes(), c.bytes);
    }
  }
}

TEST_F(StoredFormsTest, ARecordThatDoesNotDecipherEndsTheListingButTheDialogStays) {
  const Box kDecodeError{"Failure while Morvidex attempted to decode stored data!", "Morvidex Error...",
                         MB_ICONERROR};
  // Flags too long for their token do not decipher into a record.
  Seed({Rec("5", "http://b.example/"), Rec("5", "http://c.example/", "l", "p", std::string(45, '1')),
        Rec("5", "http://a.example/")});
  AnswerOk({kDecodeError});
  Script().Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  ExpectBoxes({kDecodeError});
  EXPECT_EQ(Listed(), std::vector<std::string>{"http://b.example/"});
}

TEST_F(StoredFormsTest, AnExpiredSessionAsksForALogonBeforeAnythingIsListed) {
  WriteUsers("01012020101010");
  Seed({Rec("5", "http://a.example/")});
  // The session check says so, then the logon dialog comes.
  ui().AnswerBox(IDOK, kLoggedOut.text);
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Click(IDCANCEL);
  EXPECT_EQ(Run(), DIALOG_CANCELLED);
  ExpectBoxes({kLoggedOut});
  EXPECT_TRUE(Logged("Info - User did not log on after 3 retries or canceled the logon screen!!!!\n"));
  EXPECT_EQ(ui().LastDialog(IDD_URLSRECORDEDVIEW), nullptr);

  // Logging on opens it, and marks the user logged on now.
  ui().ClearRecord();
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Type(IDC_GLOBAL_LOGIN, "ann").Type(IDC_GLOBAL_PASSWORD, "pw").Click(IDOK);
  Script().Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(Listed(), std::vector<std::string>{"http://a.example/"});
  EXPECT_EQ(Users()[1].status, "ON");
  EXPECT_EQ(Users()[1].timestamp, kNow);
}

TEST_F(StoredFormsTest, SelectAllAndClearSelection) {
  Seed({Rec("5", "http://a.example/"), Rec("5", "http://b.example/"), Rec("5", "http://c.example/")});
  Script()
      .Click(IDC_FORMS_SELECT_ALL)
      .Run([](HWND dlg) { EXPECT_EQ(ListSelection(dlg, IDC_FORMS_LIST), (std::vector<int>{0, 1, 2})); })
      .Click(IDC_FORMS_CLEAR_SELECTION)
      .Run([](HWND dlg) { EXPECT_EQ(ListSelection(dlg, IDC_FORMS_LIST), std::vector<int>{}); })
      .Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
}

// --- Delete Selected ---

TEST_F(StoredFormsTest, DeleteDoesNothingWithoutASelectionAPasswordOrAYes) {
  Seed({Rec("5", "http://a.example/"), Rec("5", "http://b.example/")});
  const std::string before = TableBytes();
  Script()
      .Click(IDC_FORMS_DELETE)  // nothing selected: not even the password is asked
      .Select(IDC_FORMS_LIST, 1)
      .Click(IDC_FORMS_DELETE)  // the password prompt cancelled
      .Run([](HWND dlg) { EXPECT_EQ(ListSelection(dlg, IDC_FORMS_LIST), std::vector<int>{}); })
      .Select(IDC_FORMS_LIST, 1)
      .Click(IDC_FORMS_DELETE)  // No to the question
      .Click(IDOK);
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Click(IDCANCEL);
  Reauthenticate();
  ui().AnswerBox(IDNO, DeleteQuestion(1).text);
  EXPECT_EQ(Run(), IDOK);
  ExpectBoxes({DeleteQuestion(1)});
  EXPECT_EQ(TableBytes(), before);
  EXPECT_EQ(LeftListed(), (std::vector<std::string>{"http://a.example/", "http://b.example/"}));
  // The logon dialog showed ann's login, read-only.
  const auto logons = DialogsOf(IDD_GREPGLOBALIDENTITY);
  ASSERT_EQ(logons.size(), 2u);
  EXPECT_EQ(logons[0]->shown.Find(IDC_GLOBAL_LOGIN)->text, "ann");
  EXPECT_TRUE(logons[0]->shown.Find(IDC_GLOBAL_LOGIN)->readOnly);
}

// Both records of a URL stored twice go, one per rewrite; the other users'
// and other URLs' records stay byte for byte.
TEST_F(StoredFormsTest, DeleteRemovesEachSelectedRecordAndNothingElse) {
  const Plain a = Rec("5", "http://a.example/");
  const Plain bobs = Rec("6", "http://b.example/");
  Seed({Rec("5", "http://b.example/"), a, bobs, Rec("5", "http://b.example/", "second")});
  Script()
      .Select(IDC_FORMS_LIST, 1)
      .AddToSelection(IDC_FORMS_LIST, 2)
      .Click(IDC_FORMS_DELETE)
      .Click(IDOK);
  Reauthenticate();
  ui().AnswerBox(IDYES, DeleteQuestion(2).text);
  EXPECT_EQ(Run(), IDOK);
  ExpectBoxes({DeleteQuestion(2)});
  EXPECT_EQ(LeftListed(), std::vector<std::string>{"http://a.example/"});
  EXPECT_EQ(TableBytes(), url_test::Table({a, bobs}));
}

// The delete waits on a box between two removals (the first URL's record
// did not decipher, and the user ignores it); meanwhile another process
// stores a record. The second removal keeps it.
TEST_F(StoredFormsTest, ARecordStoredWhileTheDeleteWaitsOnABoxSurvives) {
  const Plain a = Rec("5", "http://a.example/");
  const Plain b = Rec("5", "http://b.example/");
  Seed({a, b});
  const std::string ignoreQuestion =
      "Morvidex QV encountered an unexpected error while trying to delete url:\n\"http://b.example/\"\nDo you want "
      "to ignore this url and continue ?";
  Script().Click(IDC_FORMS_SELECT_ALL).Click(IDC_FORMS_DELETE).Click(IDOK);
  Reauthenticate();
  ui().AnswerBox({IDYES, DeleteQuestion(2).text,
                  [] { platform::crypt::FailStep(platform::crypt::Step::Decrypt, NTE_FAIL, 1); }});
  ui().AnswerBox(IDOK, url_test::kDecodeError.text);
  ui().AnswerBox({IDYES, ignoreQuestion, [] {
                    testing_support::ChildProcess other([] {
                      CLittleBigDataBase elsewhere;
                      EXPECT_EQ(elsewhere.StoreUrlRecord("5", "http://new.example/", "n", "p", 0, STORE_QUIET,
                                                         STORE_KIND_PAGE),
                                S_OK);
                    });
                    EXPECT_TRUE(other.Wait());
                  }});
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(Records(), (std::vector<Plain>{b, {"5", "http://new.example/", "n", "p", kNow, "0"}}));
  EXPECT_EQ(LeftListed(), std::vector<std::string>{b.url});
}

// A record whose key is a URL of 3000 bytes goes, and not the record of
// the URL's first 2799 bytes.
TEST_F(StoredFormsTest, DeleteTakesALongUrlUnderItsOwnText) {
  const std::string longUrl = "http://long.example/" + std::string(2980, 'x');
  const Plain cut = Rec("5", longUrl.substr(0, 2799), "cut");
  Seed({cut, Rec("5", longUrl)});
  Script().Select(IDC_FORMS_LIST, longUrl).Click(IDC_FORMS_DELETE).Click(IDOK);
  Reauthenticate();
  ui().AnswerBox(IDYES, DeleteQuestion(1).text);
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(Records(), std::vector<Plain>{cut});
  EXPECT_EQ(LeftListed(), std::vector<std::string>{cut.url});
}

// The second removal cannot be written: the first stays done and its item
// gone, the second's record and item stay.
TEST_F(StoredFormsTest, AFailedWriteLeavesTheTableAsItWasBeforeThatRemoval) {
  const Plain a = Rec("5", "http://a.example/");
  const Plain b = Rec("5", "http://b.example/");
  Seed({a, b});
  static int commits = 0;
  commits = 0;
  platform::SetBeforeRenameHookForTesting([](const std::string& temp, const std::string&) {
    // The new table vanishes before it can take the old one's place.
    if (++commits == 2) std::filesystem::remove(temp);
  });
  // Counted from the delete on: the dialog's opening rewrote the user table.
  Script().Click(IDC_FORMS_SELECT_ALL).Run([](HWND) { commits = 0; }).Click(IDC_FORMS_DELETE).Click(IDOK);
  Reauthenticate();
  ui().AnswerBox(IDYES, DeleteQuestion(2).text);
  ui().AnswerBox(IDOK, kDeleteFailed.text);
  EXPECT_EQ(Run(), IDOK);
  platform::SetBeforeRenameHookForTesting(nullptr);
  ExpectBoxes({DeleteQuestion(2), kDeleteFailed});
  EXPECT_EQ(Records(), std::vector<Plain>{a});
  EXPECT_EQ(LeftListed(), std::vector<std::string>{a.url});
  EXPECT_TRUE(Logged("Error - Could not update/write to url database in low level!\n"));

  // A table that can be read but not rewritten at all: from the question
  // on, one file at a time can be open, and a rewrite needs more.
  ui().ClearRecord();
  const std::string before = ReadFileBytes(TablePath());
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  Script().Click(IDC_FORMS_SELECT_ALL).Click(IDC_FORMS_DELETE).Click(IDOK);
  Reauthenticate();
  ui().AnswerBox({IDYES, DeleteQuestion(1).text, [&] {
                    const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
                    ASSERT_GE(lowest, 0);
                    close(lowest);
                    rlimit one = files;
                    one.rlim_cur = static_cast<rlim_t>(lowest) + 1;
                    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &one), 0);
                  }});
  ui().AnswerBox({IDOK, kDeleteFailed.text, [&] { setrlimit(RLIMIT_NOFILE, &files); }});
  EXPECT_EQ(Run(), IDOK);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  EXPECT_EQ(ReadFileBytes(TablePath()), before);
  EXPECT_EQ(LeftListed(), std::vector<std::string>{a.url});
  EXPECT_TRUE(Logged("Error - Could not update/write to url database!\n"));

  // A link in the table's place is a table that cannot be read, as it is
  // one that cannot be written: the one it points to stays as it is.
  ui().ClearRecord();
  const std::string real = sandbox().DataFile("real.cdb");
  std::filesystem::rename(TablePath(), real);
  std::filesystem::create_symlink(real, TablePath());
  AnswerOk({kNoUrls});
  EXPECT_EQ(Run(), DIALOG_CANCELLED);
  ExpectBoxes({kNoUrls});
  EXPECT_EQ(ReadFileBytes(real), before);
  EXPECT_TRUE(std::filesystem::is_symlink(TablePath()));
}

// The table is damaged before its records under the open dialog; its clear
// question is answered Yes, and the cleared table is never written back.
TEST_F(StoredFormsTest, ATableClearedAfterTheDamageQuestionStaysCleared) {
  const Plain a = Rec("5", "http://a.example/");
  const Plain b = Rec("5", "http://b.example/");
  Seed({a, b});
  const std::string damaged = "x\t\n" + url_test::Table({a, b});
  const std::string ignoreQuestion =
      "Morvidex QV encountered an unexpected error while trying to delete url:\n\"http://b.example/\"\nDo you want "
      "to ignore this url and continue ?";
  Script()
      .Run([&](HWND) { WriteFileBytes(TablePath(), damaged); })
      .Click(IDC_FORMS_SELECT_ALL)
      .Click(IDC_FORMS_DELETE)
      .Click(IDOK);
  Reauthenticate();
  ui().AnswerBox(IDYES, DeleteQuestion(2).text);
  ui().AnswerBox(IDOK, url_test::kRemoveDamaged.text);
  ui().AnswerBox(IDYES, url_test::kClearQuestion.text);
  ui().AnswerBox(IDYES, ignoreQuestion);
  EXPECT_EQ(Run(), IDOK);
  ExpectBoxes({DeleteQuestion(2),
               {url_test::kRemoveDamaged.text, url_test::kRemoveDamaged.caption, url_test::kRemoveDamaged.style},
               {url_test::kClearQuestion.text, url_test::kClearQuestion.caption, url_test::kClearQuestion.style},
               {ignoreQuestion, "Morvidex Warning...", MB_YESNO | MB_ICONQUESTION}});
  EXPECT_EQ(TableBytes(), "");
  // b stays listed (ignored); a found nothing in the cleared table and left.
  EXPECT_EQ(LeftListed(), std::vector<std::string>{b.url});
}

TEST_F(StoredFormsTest, DeleteOfATableThatVanishedEndsTheDialog) {
  Seed({Rec("5", "http://a.example/")});
  const Box kNoTable{"It appears that there are no urls currently stored in your Morvidex url table!",
                     "Morvidex Information...", MB_ICONINFORMATION};
  Script()
      .Run([&](HWND) { std::filesystem::remove(TablePath()); })
      .Select(IDC_FORMS_LIST, 0)
      .Click(IDC_FORMS_DELETE);
  Reauthenticate();
  ui().AnswerBox(IDYES, DeleteQuestion(1).text);
  ui().AnswerBox(IDOK, kNoTable.text);
  EXPECT_EQ(Run(), DIALOG_CANCELLED);
  ExpectBoxes({DeleteQuestion(1), kNoTable});
  EXPECT_TRUE(Logged(kNoTableLog));
  EXPECT_FALSE(testing_support::FileExists(TablePath()));
}

// More than 4500 selected items: each action says so and does nothing
// else (Export with the platform's default title).
TEST_F(StoredFormsTest, TooManySelectedItems) {
  Seed({Rec("5", "http://a.example/")});
  const std::string before = TableBytes();
  auto fill = [](HWND dlg) {
    HWND list = GetDlgItem(dlg, IDC_FORMS_LIST);
    for (int i = 0; i < 4501; ++i) {
      const std::string url = "http://x.example/" + std::to_string(i);
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(url.c_str()));
    }
    SendMessageA(list, LB_SETSEL, TRUE, -1);
  };
  Script()
      .Run(fill)
      .Click(IDC_FORMS_DELETE)
      .Run([](HWND dlg) { SendMessageA(GetDlgItem(dlg, IDC_FORMS_LIST), LB_SETSEL, TRUE, -1); })
      .Click(IDC_FORMS_EXPORT)
      .Click(IDOK);
  Reauthenticate();
  ui().AnswerBox(IDOK, kTooMany.text);
  ui().AnswerBox(IDOK, kTooMany.text);
  EXPECT_EQ(Run(), IDOK);
  ExpectBoxes({kTooMany, {kTooMany.text, "Error", MB_ICONEXCLAMATION}});
  EXPECT_TRUE(ui().FileDialogs().empty());
  EXPECT_EQ(TableBytes(), before);
}

// --- Export Selected ---

TEST_F(StoredFormsTest, ExportSelectedChecksThePathWithoutEmptyingAnEarlierExport) {
  Seed({Rec("5", "http://a.example/"), Rec("5", "http://b.example/")});
  const std::string path = sandbox().DataFile("old.mqv");
  WriteFileBytes(path, "an earlier export");
  Script()
      .Click(IDC_FORMS_EXPORT)  // nothing selected: no file dialog
      .Select(IDC_FORMS_LIST, 0)
      .Click(IDC_FORMS_EXPORT)  // the file dialog cancelled
      .Click(IDC_FORMS_EXPORT)  // the export's password prompt cancelled
      .Click(IDOK);
  ui().OnFileDialog("Export selection to file ...").Cancel().Choose(path);
  ui().AnswerBox(IDYES, path + " already exists.\nDo you want to replace it?");
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Click(IDCANCEL);
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(ReadFileBytes(path), "an earlier export");
  ASSERT_EQ(ui().FileDialogs().size(), 2u);
  const auto& request = ui().FileDialogs()[0].request;
  EXPECT_EQ(request.kind, platform::ui::FileDialogRequest::Kind::kSave);
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].description, "Morvidex File (*.mqv)");
  EXPECT_EQ(request.filters[0].patterns, "*.mqv");
  EXPECT_EQ(ui().BoxTexts().size(), 1u);
}

TEST_F(StoredFormsTest, ExportSelectedWritesTheSelectedRecordsOnly) {
  const Plain a = Rec("5", "http://a.example/");
  const Plain b = Rec("5", "http://b.example/");
  Seed({a, b, Rec("6", "http://a.example/")});
  const std::string path = sandbox().DataFile("chosen");
  Script().Select(IDC_FORMS_LIST, 1).Click(IDC_FORMS_EXPORT).Click(IDOK);
  ui().OnFileDialog().Choose(path);
  Reauthenticate();
  ui().OnDialog(IDD_EXPORTIFPASSWDPROTECT).Click(IDOK);
  ui().AnswerBox(IDOK, "Export file was completed successfully !\nTotal Urls exported: \t1");
  EXPECT_EQ(Run(), IDOK);
  // The default extension was added; the file holds b's URL field as the
  // table has it, and not a's.
  const std::string bytes = ReadFileBytes(path + ".mqv");
  EXPECT_NE(bytes.find(SealedUrl(b)), std::string::npos);
  EXPECT_EQ(bytes.find(SealedUrl(a)), std::string::npos);
  EXPECT_EQ(std::filesystem::status(path + ".mqv").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(StoredFormsTest, ExportSelectedFailuresOfThePathAndTheFileDialog) {
  Seed({Rec("5", "http://a.example/")});
  const Box kCannotCreate{"Selective Export error: Could not create export file !", "Morvidex Error...",
                          MB_ICONERROR};
  const Box kErrorCode{"Selective Export error code 3003", "Morvidex Warning...", MB_ICONERROR};
  const std::string folder = sandbox().DataFile("folder.mqv");
  std::filesystem::create_directory(folder);
  Script().Select(IDC_FORMS_LIST, 0).Click(IDC_FORMS_EXPORT).Click(IDC_FORMS_EXPORT).Click(IDOK);
  // A path the file dialog takes but no file can be made at: a directory
  // in its place would open that folder, so a dangling link stands for it.
  const std::string dangling = sandbox().DataFile("dangling.mqv");
  std::filesystem::create_symlink(sandbox().DataFile("nowhere/x"), dangling);
  ui().OnFileDialog().Choose(dangling).Fail(FNERR_BUFFERTOOSMALL);
  ui().AnswerBox(IDOK, kCannotCreate.text);
  ui().AnswerBox(IDOK, kErrorCode.text);
  EXPECT_EQ(Run(), IDOK);
  ExpectBoxes({kCannotCreate, kErrorCode});
}

}  // namespace

namespace {

// Three wrong passwords leave the dialog's user as it was: the next action
// asks for ann's password again and works.
TEST_F(StoredFormsTest, ARefusedReauthenticationKeepsTheUserForTheNextTry) {
  const Plain b = Rec("5", "http://b.example/");
  Seed({Rec("5", "http://a.example/"), b});
  const std::string refused = "No such user found in Morvidex Database...";
  Script()
      .Select(IDC_FORMS_LIST, 0)
      .Click(IDC_FORMS_DELETE)
      .Select(IDC_FORMS_LIST, 0)
      .Click(IDC_FORMS_DELETE)
      .Click(IDOK);
  for (int i = 0; i < 3; ++i) {
    Reauthenticate("wrong");
    ui().AnswerBox(IDOK, refused);
  }
  Reauthenticate();
  ui().AnswerBox(IDYES, DeleteQuestion(1).text);
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(Records(), std::vector<Plain>{b});
  EXPECT_EQ(DialogsOf(IDD_GREPGLOBALIDENTITY).back()->shown.Find(IDC_GLOBAL_LOGIN)->text, "ann");
}

}  // namespace
