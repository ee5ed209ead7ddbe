// The export: the file byte for byte, the selection, the user's password,
// dialog 105's answers, and every way an export ends without one, on a new
// file and on an earlier export.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exchange/tests/exchange_test_util.h"
#include "platform/crypt/wincrypt.h"
#include "platform/system/fileapi.h"
#include "platform/system/version.h"
#include "platform/ui/controls/listbox.h"
#include "testing/dialog_checks.h"

namespace {

using namespace exchange_test;
using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Two records of one user and one of another. kMail and kBobs share their URL, so only the owner
// can tell them apart, and the enciphered password of kAwkward contains bytes that also serve as
// separators.
const Plain kMail = Rec(kAlice, "https://mail.example.test/login", "alice", "s3cret", "1", kNow);
const Plain kAwkward = Rec(kAlice, "https://bank.example.test/", "al", kAwkwardPassword, "0", kOldStamp);
const Plain kBobs = Rec(kBob, "https://mail.example.test/login", "bob", "bobs");

class ExportTest : public ExchangeFixture {
 protected:
  // A file made as the callers make it before they export.
  std::string NewExportFile(const std::string& name = "stored.mqv") {
    const std::string path = ExportPath(name);
    // OPEN_ALWAYS creates the file when it is missing and keeps the content of one that exists.
    // The share mode of 0 shuts out other opens, so the handle is closed before the path is
    // returned.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    return path;
  }
};

// Exports the same table twice to one path, first without a password and then with one, and
// compares the whole file each time.
TEST_F(ExportTest, TheFileIsTheHeaderAndTheUsersRecordsAsStoredWithoutTheirOwner) {
  // The golden bytes of the record alone, as a second writer would put them.
  EXPECT_EQ(testing_support::Hex(ExportedOf(kMail)),
            testing_support::Hex(Unhex("33 31 09 35 09 36 09 31 36 09 86 3c 7a c6 b4 06 58 f8 8d d8 2a eb 13 29 df 85 27 62 62 "
                               "d3 26 96 6c cf ed 5e bf 60 a5 71 90 09 8f 24 67 d5 a2 09 9d 7b 6d c4 a2 48 09 de 71 "
                               "3e 85 f5 0c 45 e1 d0 8e 73 b2 0d 7f ae d5 09 0a")));
  // Bob's record stands between Alice's two, so the export has to step over it and go on.
  Seed({kMail, kBobs, kAwkward});
  // Kept to show that an export only reads the table.
  const std::string table = TableBytes();

  const std::string path = NewExportFile();
  ScriptUnprotected();
  ui().AnswerBox(IDOK);
  ASSERT_EQ(Export(kAlice, path), S_OK);
  // Compared as hex because the records hold NUL, TAB and LF bytes, which would make a failure
  // message unreadable.
  EXPECT_EQ(testing_support::Hex(ReadFileBytes(path)),
            testing_support::Hex(kUnprotectedHeader + ExportedOf(kMail) + ExportedOf(kAwkward)));
  ExpectExchangeBoxes({ExportedBox(2)});
  EXPECT_EQ(TableBytes(), table);

  ui().ClearRecord();
  ScriptProtected("pw");
  ui().AnswerBox(IDOK);
  ASSERT_EQ(Export(kAlice, path), S_OK);
  // Only the header differs from the first file; a password on the file leaves the bytes of the
  // records as they were. The exact match also shows that the second export replaced the first
  // instead of adding to it.
  EXPECT_EQ(testing_support::Hex(ReadFileBytes(path)),
            testing_support::Hex(kProtectedPwHeader + ExportedOf(kMail) + ExportedOf(kAwkward)));
  ExpectExchangeBoxes({ExportedBox(2)});
}

TEST_F(ExportTest, ASelectionExportsTheUsersRecordsOfTheSelectedUrlsWholeAndTwiceStoredOnesTwice) {
  // A URL longer than any list text buffer, and one equal to its beginning:
  // a text cut short would pick the wrong one.
  const std::string longUrl = "https://long.example.test/" + std::string(3000, 'x');
  const Plain longOne = Rec(kAlice, longUrl, "l", "p");
  // The long URL has 3026 characters and this is its first 2799, which is what a 2800-byte buffer
  // would keep of it.
  const Plain prefix = Rec(kAlice, longUrl.substr(0, 2799), "l", "p");
  const Plain twiceA = Rec(kAlice, "https://twice.example.test/", "first", "p1");
  const Plain twiceB = Rec(kAlice, "https://twice.example.test/", "second", "p2");
  const Plain bobOnly = Rec(kBob, "https://bob.example.test/", "b", "p");
  const Plain notSelected = Rec(kAlice, "https://other.example.test/", "o", "p");
  // The file must follow this order of the table, not that of the list: twiceA comes out before
  // longOne and twiceB after it.
  Seed({twiceA, prefix, bobOnly, longOne, notSelected, twiceB});

  HWND browser = testing_support::MakeActiveBrowserWindow();
  // LBS_EXTENDEDSEL allows several selected items. Without LBS_SORT the items keep the order in
  // which they are added, and the indexes below rely on that.
  HWND list = CreateWindowExA(0, WC_LISTBOXA, "", WS_CHILD | LBS_EXTENDEDSEL, 0, 0, 200, 100, browser, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  // The doubled URL is listed once but stands for two records, and the shortened URL is not listed
  // at all.
  for (const std::string& url : {twiceA.url, bobOnly.url, longUrl, notSelected.url}) {
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(url.c_str()));
  }
  // Selects the doubled URL, Bob's URL and the long one; item 3 stays unselected.
  for (int item : {0, 1, 2}) SendMessageA(list, LB_SETSEL, TRUE, item);

  const std::string path = NewExportFile();
  ScriptUnprotected();
  ui().AnswerBox(IDOK);
  ASSERT_EQ(Export(kAlice, path, EXPORT_SELECTED, list), S_OK);
  // Three records come from three selected URLs: two for the first, none for Bob's because Alice
  // does not own it, and one for the long URL.
  EXPECT_EQ(testing_support::Hex(ReadFileBytes(path)),
            testing_support::Hex(kUnprotectedHeader + ExportedOf(twiceA) + ExportedOf(longOne) + ExportedOf(twiceB)));
  ExpectExchangeBoxes({ExportedBox(3)});

  // All of the user's records, the same URL twice among them.
  ui().ClearRecord();
  ScriptUnprotected();
  ui().AnswerBox(IDOK);
  ASSERT_EQ(Export(kAlice, path), S_OK);
  EXPECT_EQ(ReadFileBytes(path), kUnprotectedHeader + ExportedOf(twiceA) + ExportedOf(prefix) + ExportedOf(longOne) +
                                     ExportedOf(notSelected) + ExportedOf(twiceB));

  // A selection none of whose URLs the user has.
  ui().ClearRecord();
  // Index -1 addresses all items, so this clears the selection before Bob's URL alone is selected.
  SendMessageA(list, LB_SETSEL, FALSE, -1);
  SendMessageA(list, LB_SETSEL, TRUE, 1);
  const std::string fresh = NewExportFile("fresh.mqv");
  ScriptUnprotected();
  ui().AnswerBox(IDOK);
  ASSERT_EQ(Export(kAlice, fresh, EXPORT_SELECTED, list), S_OK);
  ExpectExchangeBoxes({kNothingToExport});
  // The empty file made beforehand is removed when there is nothing to put into it, although the
  // call returns S_OK.
  EXPECT_FALSE(FileExists(fresh));
  // The list box is a child of this window and is destroyed with it.
  DestroyWindow(browser);
}

// Every end without an export, on the empty file the caller just made and
// on an earlier export at the same path.
TEST_F(ExportTest, AnExportThatEndsWithoutWritingLeavesAnEarlierExportAsItWas) {
  const std::string earlier = kUnprotectedHeader + ExportedOf(kMail);
  // In its case below this record follows a good one, so the failure comes when the export has
  // already met a record it could use.
  const std::string undecipherable = Sealed(Rec(kAlice, "https://x.example.test/", "l", "p", "0",
                                                std::string(45, '1')));
  struct Case {
    const char* name;
    std::string table;  // "-" for no table
    bool dialogAnswered;  // dialog 105 continues
    std::vector<Box> boxes;
    HRESULT result;
    // Only the cancel row sets this; in the other rows the export itself must remove the empty
    // file.
    bool newFileStays;  // the empty file is left (a cancel)
    bool failCipher = false;
    bool failRename = false;
  };
  const Case cases[] = {
      {"Cancel Export", Table({kMail}), false, {}, S_OK, true},
      {"no URL table", "-", true, {kNoUrls}, E_FAIL, false},
      {"damaged table", Sealed(kMail) + kCutRecord, true, {kExportTableDamaged}, E_FAIL, false},
      {"a record does not decipher", Sealed(kMail) + undecipherable, true, {kExportDecode}, E_FAIL, false},
      {"nothing of the user's", Table({kBobs}), true, {kNothingToExport}, S_OK, false},
      {"an empty table", "", true, {kNothingToExport}, S_OK, false},
      {"the header does not encipher", Table({kMail}), true, {kExportWrite}, E_FAIL, false, true},
      {"the file cannot be replaced", Table({kMail}), true, {kExportWrite}, E_FAIL, false, false, true},
  };
  for (const auto& c : cases) {
    // Each row runs twice, because the two starting points have different rules: an earlier export
    // must survive byte for byte, while a new empty file is removed unless the user cancelled.
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (existing ? ", earlier export" : ", new file"));
      ui().ClearRecord();
      if (c.table == "-") {
        // Later rows are not affected, since each of them writes the table again.
        std::filesystem::remove(TablePath());
      } else {
        WriteFileBytes(TablePath(), c.table);
      }
      const std::string path = existing ? ExportPath("earlier.mqv") : NewExportFile("new.mqv");
      if (existing) WriteFileBytes(path, earlier);
      if (c.dialogAnswered) {
        ScriptUnprotected();
      } else {
        ui().OnDialog(IDD_EXPORTIFPASSWDPROTECT).Click(IDCANCEL);
      }
      // Each answer names the text it expects, and the full boxes are compared after the export.
      for (const auto& b : c.boxes) ui().AnswerBox(IDOK, b.text);
      if (c.failCipher) platform::crypt::FailStep(platform::crypt::Step::Encrypt, NTE_FAIL, -1);
      if (c.failRename) {
        // The hook deletes the temporary file just before it would be renamed over the target, so
        // the rename has nothing to move and fails.
        platform::SetBeforeRenameHookForTesting(
            [](const std::string& temp, const std::string&) { std::filesystem::remove(temp); });
      }
      EXPECT_EQ(Export(kAlice, path), c.result);
      // Both injected failures are lifted after every run, including runs that set none, so that
      // they cannot reach the next one.
      platform::crypt::ClearFailures();
      platform::SetBeforeRenameHookForTesting(nullptr);
      ExpectExchangeBoxes(c.boxes);
      if (existing) {
        EXPECT_EQ(ReadFileBytes(path), earlier);
      } else {
        // A cancel is the one ending that leaves the caller's new file, and the next check wants
        // it still empty.
        EXPECT_EQ(FileExists(path), c.newFileStays);
        if (c.newFileStays) {
          EXPECT_EQ(ReadFileBytes(path), "");
        }
      }
    }
  }
  // The log is searched once after all rows; the row without a URL table is the one this message
  // belongs to.
  EXPECT_NE(Log().find("Error 0x02 - Could not export from url table! Such table appears not to exist!\n"),
            std::string::npos);
}

TEST_F(ExportTest, ANewFileIsTheOwnersAloneAndTheFileCannotBeOpenedFailsQuietly) {
  Seed({kMail});
  // No file made beforehand: the export makes it.
  const std::string path = ExportPath("made.mqv");
  const mode_t old = umask(0);
  ScriptUnprotected();
  ui().AnswerBox(IDOK);
  const HRESULT hr = Export(kAlice, path);
  umask(old);
  ASSERT_EQ(hr, S_OK);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // One that replaces an earlier file is so too, whatever that one allowed.
  for (const mode_t before : {0644, 0666, 0600}) {
    SCOPED_TRACE(before);
    ui().ClearRecord();
    WriteFileBytes(path, "an earlier file");
    ASSERT_EQ(chmod(path.c_str(), before), 0);
    ScriptUnprotected();
    ui().AnswerBox(IDOK);
    ASSERT_EQ(Export(kAlice, path), S_OK);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_NE(ReadFileBytes(path), "an earlier file");
  }

  // A folder in the file's place.
  ui().ClearRecord();
  const std::string folder = ExportPath("folder.mqv");
  std::filesystem::create_directory(folder);
  ScriptUnprotected();
  EXPECT_EQ(Export(kAlice, folder), E_FAIL);
  ExpectExchangeBoxes({});
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(ExportTest, AnUnreadableVersionIsWrittenAsInvalidAndNoImportTakesIt) {
  Seed({kMail});
  // Without a version the export still succeeds, and the marker text goes into the header instead.
  platform::system::SetModuleFileVersion(std::nullopt);
  const std::string path = NewExportFile();
  ScriptUnprotected();
  ui().AnswerBox(IDOK);
  ASSERT_EQ(Export(kAlice, path), S_OK);
  // The version is put back before the import, so the refusal can come only from what the file
  // says.
  platform::system::ResetModuleFileVersion();
  EXPECT_EQ(ReadFileBytes(path), Header("INVALIDVERSION", "NO", "LetTheCodeSpeak") + ExportedOf(kMail));

  ui().ClearRecord();
  const std::string table = TableBytes();
  ui().AnswerBox(IDOK);
  // The refused import still returns S_OK; the box and the unchanged table are what show that
  // nothing was taken.
  EXPECT_EQ(Import(kBob, path), S_OK);
  ExpectExchangeBoxes({kIncompatible});
  EXPECT_EQ(TableBytes(), table);
}

// --- the user's password, asked before anything is exported ---

TEST_F(ExportTest, TheUserProvesThePasswordFirstUnlessTheCallerHasJustCertifiedThem) {
  Seed({kMail});
  struct Case {
    const char* name;
    // The number of entries is also the number of logon dialogs: a right password or a cancel ends
    // the asking early, and the third wrong one ends it for good.
    std::vector<std::string> typed;  // one logon attempt each; "" cancels
    bool exported;
  };
  // "bpw" is Bob's valid password. It counts as wrong here because the logon is tied to Alice.
  const Case cases[] = {
      {"right at once", {"apw"}, true},
      {"right at the third attempt", {"x", "bpw", "apw"}, true},
      {"cancelled", {""}, false},
      {"three wrong passwords", {"x", "y", "bpw"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().ClearRecord();
    const std::string path = NewExportFile(std::string(c.name) + ".mqv");
    std::vector<Box> boxes;
    for (const std::string& typed : c.typed) {
      auto& logon = ui().OnDialog(IDD_GREPGLOBALIDENTITY);
      if (typed.empty()) {
        // A cancelled logon brings no box, so nothing is added to the expected ones.
        logon.Click(IDCANCEL);
        continue;
      }
      logon.Run([](HWND dlg) {
        // The user's own login, read-only: nobody else can stand in.
        char login[64] = {};
        GetDlgItemTextA(dlg, IDC_GLOBAL_LOGIN, login, sizeof login);
        EXPECT_STREQ(login, "alice");
      });
      logon.Type(IDC_GLOBAL_PASSWORD, typed).Click(IDOK);
      // Every wrong password is followed by a box, which has to be answered before the next logon
      // dialog comes.
      if (typed != "apw") {
        ui().AnswerBox(IDOK, kNoSuchUser.text);
        boxes.push_back(kNoSuchUser);
      }
    }
    if (c.exported) {
      ScriptUnprotected();
      ui().AnswerBox(IDOK);
      boxes.push_back(ExportedBox(1));
    }
    // The last argument is left out here, whereas the fixture's Export passes TRUE for a user
    // already certified; that is why the logon appears. Cancelled and failed logons return S_OK as
    // well, so the file has to show the difference.
    EXPECT_EQ(db().ExportUrls(kAlice, path.c_str(), EXPORT_ALL, nullptr), S_OK);
    ExpectExchangeBoxes(boxes);
    // Without the proof the caller's file stays in place and empty.
    EXPECT_EQ(ReadFileBytes(path), c.exported ? kUnprotectedHeader + ExportedOf(kMail) : "");
    // Dialog 105 comes only after the password.
    EXPECT_EQ(ui().LastDialog(IDD_EXPORTIFPASSWDPROTECT) != nullptr, c.exported);
  }

  // A user the table does not hold cannot prove anything.
  ui().ClearRecord();
  const std::string path = NewExportFile("nobody.mqv");
  // An unknown user ID fails with E_FAIL before any dialog is shown, unlike a user who gives wrong
  // passwords.
  EXPECT_EQ(db().ExportUrls("999", path.c_str(), EXPORT_ALL, nullptr), E_FAIL);
  EXPECT_TRUE(ui().Dialogs().empty());
  EXPECT_EQ(ReadFileBytes(path), "");
}

}  // namespace

namespace {

// A dialog that fails to open is treated as if the user had cancelled: S_OK, no box, and the
// caller's file left empty.
TEST_F(ExportTest, ADialogThatCannotBeShownCancelsTheExport) {
  Seed({kMail});
  const std::string path = NewExportFile();
  // A module of templates that holds no dialog 105.
  HINSTANCE elsewhere = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x7e570));
  // Registers one unrelated template under this module handle, so that a lookup there finds a
  // module but not the dialog.
  platform::ui::RegisterDialogTemplate(elsewhere, platform::ui::DialogTemplate{.id = 1, .caption = "", .items = {}});
  platform::ui::SetResourceModule(elsewhere);
  const HRESULT hr = Export(kAlice, path);
  // Undone before the checks, so that later dialogs find the program's own templates again.
  platform::ui::SetResourceModule(nullptr);
  EXPECT_EQ(hr, S_OK);
  ExpectExchangeBoxes({});
  // Never a protected header without a password.
  EXPECT_EQ(ReadFileBytes(path), "");
}

}  // namespace
