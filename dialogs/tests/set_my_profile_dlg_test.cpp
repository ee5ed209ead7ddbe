// The user preferences dialog: the profile check boxes and their save, the
// logon checks, export and import of the exchange file, and the ways to the
// other dialogs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/dialog_results.h"
#include "database/profile_bits.h"
#include "dialogs/set_my_profile_dlg.h"
#include "dialogs/tests/forms_fixture.h"
#include "resources/resource_options.h"

namespace {

using namespace forms_test;
using platform::ui::DialogScript;

// Runs the preferences dialog against a user table holding ann as user 5 and bob as user 6. A test
// writes the table with a session timestamp and a profile number, queues the scripts and box
// answers, and calls Run, which plays them during the modal loop. The profile is a sum of bits,
// one for each check box, and most checks compare the number written back. The buttons that need
// the user check the session first, so a script that makes it expire midway brings up the logon
// dialog before the button's own work.
const Box kUpdateFailed{"Morvidex could not update User profile!", "Morvidex Warning...", MB_ICONERROR};
constexpr char kUpdateFailedLog[] = "Error - Morvidex could not update User profile!!!\n";
constexpr char kNoLogonLog[] = "Info - User did not log on after 3 retries or canceled the logon screen!!!!\n";
// CheckedAtOpening and the restore-defaults step collect the checked boxes in this order, and the
// expected lists are compared element by element, so they must follow it too.
constexpr int kBoxes[] = {IDC_PROFILE_AUTO_SUBMIT,       IDC_PROFILE_NEVER_EXPIRES, IDC_PROFILE_SMART_URLS,
                          IDC_PROFILE_NO_SMART_QUESTION, IDC_PROFILE_AUTO_RECALL,   IDC_PROFILE_AUTO_RECORD};

class PreferencesTest : public FormsFixture {
 protected:
  INT_PTR Run() {
    CSetMyProfileDlg dlg;
    // The dialog gets the address of the fixture's flag, so what it writes there can be read after
    // it has closed.
    dlg.SetParams(browser(), &openerFlag_);
    return dlg.DoModal(browser());
  }
  DialogScript& Script() { return ui().OnDialog(IDD_SETMYPROFILE); }
  // Reads the table afresh on each call, so it also shows what a save has written while the dialog
  // is still open.
  user_test::User UserById(const std::string& id) {
    for (const auto& u : Users()) {
      if (u.id == id) return u;
    }
    // A fatal assertion needs a function returning void, so this records a failure and hands back
    // an empty user.
    ADD_FAILURE() << "no user " << id;
    return {};
  }
  // The boxes checked when the dialog appeared.
  std::vector<int> CheckedAtOpening() {
    std::vector<int> out;
    // This is the state recorded at opening; later clicks do not show in it. Steps that need the
    // current state ask the window itself.
    const auto& shown = ui().LastDialog(IDD_SETMYPROFILE)->shown;
    for (int id : kBoxes) {
      if (shown.Find(id)->checked == BST_CHECKED) out.push_back(id);
    }
    return out;
  }
  // Starts at a value other than 0, so that a clearing by the dialog can be seen.
  int openerFlag_ = 7;
};

// What a stored profile shows, and what OK without any change writes back:
// bit 16 and bits above 128 go, 128 stays, a text that is no number is 0.
TEST_F(PreferencesTest, TheProfileBitsShownAndWrittenBack) {
  struct Case {
    std::string stored;
    std::vector<int> checked;
    bool noQuestionEnabled;
    std::string written;
  };
  // 101 is 64 + 32 + 4 + 1, where 1 is auto submit and 4 is smart matching. 229 is the same plus
  // 128, so it checks the same boxes. 1000 lacks the 4, so its no-question box is checked but
  // disabled, and what is written back is 128 + 64 + 32 + 8 = 232.
  const std::vector<Case> cases = {
      {"101",
       {IDC_PROFILE_AUTO_SUBMIT, IDC_PROFILE_SMART_URLS, IDC_PROFILE_NO_SMART_QUESTION, IDC_PROFILE_AUTO_RECORD},
       true,
       "101"},
      {"16", {}, false, "0"},
      {"17", {IDC_PROFILE_AUTO_SUBMIT}, false, "1"},
      {"229",
       {IDC_PROFILE_AUTO_SUBMIT, IDC_PROFILE_SMART_URLS, IDC_PROFILE_NO_SMART_QUESTION, IDC_PROFILE_AUTO_RECORD},
       true,
       "229"},
      // 512 + 256 + 128 + 64 + 32 + 8
      {"1000", {IDC_PROFILE_NO_SMART_QUESTION, IDC_PROFILE_AUTO_RECALL, IDC_PROFILE_AUTO_RECORD}, false, "232"},
      {"abc", {}, false, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ui().ClearRecord();
    // Rewrites both users, so a case does not start from the profile the previous one saved.
    WriteUsers(kNow, c.stored);
    Script().Click(IDOK);
    EXPECT_EQ(Run(), DIALOG_ACCEPTED);
    EXPECT_EQ(CheckedAtOpening(), c.checked);
    EXPECT_EQ(ui().LastDialog(IDD_SETMYPROFILE)->shown.Find(IDC_PROFILE_NO_SMART_QUESTION)->enabled,
              c.noQuestionEnabled);
    EXPECT_EQ(UserById("5").profile, c.written);
    // Saving user 5 must leave the other record exactly as it was created.
    EXPECT_EQ(UserById("6"), user_test::NewUser("6", "bob", "secret"));
    ExpectBoxes({});
  }
  const auto* d = ui().LastDialog(IDD_SETMYPROFILE);
  EXPECT_EQ(d->caption, "Morvidex User Preferences...");
  EXPECT_TRUE(d->shown.closeBox);
}

TEST_F(PreferencesTest, TheNoQuestionBoxKeepsItsStateWhileSmartMatchingIsOff) {
  Script()
      .Uncheck(IDC_PROFILE_SMART_URLS)
      .Run([](HWND dlg) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_PROFILE_NO_SMART_QUESTION)));
        EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_PROFILE_NO_SMART_QUESTION), BST_CHECKED);
      })
      .Click(IDOK);
  EXPECT_EQ(Run(), DIALOG_ACCEPTED);
  // Only the smart-matching bit is lost. The disabled box is still read at the save, which gives 1
  // + 32 + 64 = 97.
  EXPECT_EQ(UserById("5").profile, std::to_string(PROFILE_AUTO_SUBMIT | PROFILE_NO_SMART_QUESTION |
                                                  PROFILE_AUTO_RECORD));
}

TEST_F(PreferencesTest, RestoreDefaultsThenCancelWritesNothing) {
  WriteUsers(kNow, "10");
  // Taken after the profile was set to 10, so the comparison at the end covers only what the
  // dialog itself does.
  const std::string before = ReadFileBytes(UserTablePath());
  Script()
      .Click(IDC_PROFILE_RESTORE_DEFAULTS)
      .Run([](HWND dlg) {
        std::vector<int> checked;
        for (int id : kBoxes) {
          if (IsDlgButtonChecked(dlg, id) == BST_CHECKED) checked.push_back(id);
        }
        // The boxes are the defaults now, yet the table must still hold 10: restoring changes the
        // window, and only OK or Apply saves.
        EXPECT_EQ(checked, (std::vector<int>{IDC_PROFILE_AUTO_SUBMIT, IDC_PROFILE_SMART_URLS,
                                             IDC_PROFILE_NO_SMART_QUESTION, IDC_PROFILE_AUTO_RECORD}));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_PROFILE_NO_SMART_QUESTION)));
      })
      .Click(IDCANCEL);
  EXPECT_EQ(Run(), DIALOG_CANCELLED);
  EXPECT_EQ(ReadFileBytes(UserTablePath()), before);
}

// Dropping "never expires" ends the session: the next button that needs
// the user asks for a logon; given up, the dialog ends with 3.
TEST_F(PreferencesTest, ApplyWithoutNeverExpiresEndsTheSession) {
  WriteUsers(kNow, std::to_string(PROFILE_DEFAULTS | PROFILE_SESSION_NEVER_EXPIRES));
  Script()
      .Uncheck(IDC_PROFILE_NEVER_EXPIRES)
      .Click(IDC_PROFILE_APPLY)
      .Run([&](HWND) {
        // Runs between the two presses of Apply: the first has saved and ended the session without
        // closing the dialog. A timestamp of -1 is also how a user who is not logged on is written
        // in the test where nobody is.
        EXPECT_EQ(UserById("5").profile, "101");
        EXPECT_EQ(UserById("5").timestamp, "-1");
      })
      .Click(IDC_PROFILE_APPLY);
  AnswerOk({kLoggedOut});
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Click(IDCANCEL);
  EXPECT_EQ(Run(), DIALOG_CANCELLED);
  ExpectBoxes({kLoggedOut});
  EXPECT_TRUE(Logged(kNoLogonLog));
}

TEST_F(PreferencesTest, AddingAutoSubmitClearsTheOpenersLogonFlag) {
  // 100 is the default 101 without the 1 of auto submit, so checking that one box gives 101.
  WriteUsers(kNow, "100");
  Script().Check(IDC_PROFILE_AUTO_SUBMIT).Click(IDOK);
  EXPECT_EQ(Run(), DIALOG_ACCEPTED);
  EXPECT_EQ(UserById("5").profile, "101");
  EXPECT_EQ(openerFlag_, 0);
}

// ann's session expires while the dialog is open and bob logs on at the
// save: bob's profile is not given ann's check boxes.
TEST_F(PreferencesTest, ASaveWritesOnlyTheUserWhoseProfileIsShown) {
  WriteUsers(kNow, "17");
  Script()
      .Run([&](HWND) { WriteUsers("01012020101010", "17"); })
      .Click(IDC_PROFILE_APPLY)
      .Click(IDCANCEL);
  AnswerOk({kLoggedOut});
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Type(IDC_GLOBAL_LOGIN, "bob").Type(IDC_GLOBAL_PASSWORD, "secret").Click(IDOK);
  AnswerOk({kUpdateFailed});
  EXPECT_EQ(Run(), DIALOG_CANCELLED);
  ExpectBoxes({kLoggedOut, kUpdateFailed});
  EXPECT_EQ(UserById("6").profile, "101");
  // Bob's logon itself succeeds; just the save after it is refused.
  EXPECT_EQ(UserById("6").status, "ON");
  // Had the save gone to ann instead, her 17 would have become 1, as in the table of profiles
  // above.
  EXPECT_EQ(UserById("5").profile, "17");
  EXPECT_TRUE(Logged(kUpdateFailedLog));
}

TEST_F(PreferencesTest, NobodyLoggedOnAndTheLogonGivenUp) {
  WriteUsers("-1");
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Click(IDCANCEL);
  EXPECT_EQ(Run(), DIALOG_CANCELLED);
  // The logon comes before the preferences dialog, which is therefore not opened at all.
  EXPECT_EQ(ui().LastDialog(IDD_SETMYPROFILE), nullptr);
  EXPECT_TRUE(Logged(kNoLogonLog));
}

// --- export and import ---

TEST_F(PreferencesTest, ExportChecksThePathWithoutEmptyingAnEarlierExport) {
  Seed({Rec("5", "http://a.example/")});
  const std::string path = sandbox().DataFile("old.mqv");
  WriteFileBytes(path, "an earlier export");
  Script()
      .Click(IDC_PROFILE_EXPORT)  // cancelled in the file dialog
      .Click(IDC_PROFILE_EXPORT)  // the export's password prompt cancelled
      .Run([&](HWND dlg) { EXPECT_EQ(ItemText(dlg, IDC_PROFILE_EXPORT_PATH), path); })
      .Click(IDCANCEL);
  ui().OnFileDialog("Export to file ...").Cancel().Choose(path);
  ui().AnswerBox(IDYES, path + " already exists.\nDo you want to replace it?");
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Click(IDCANCEL);
  EXPECT_EQ(Run(), DIALOG_CANCELLED);
  // The user agreed to replace the file, but trying whether the path can be written must not
  // truncate it before the export really starts.
  EXPECT_EQ(ReadFileBytes(path), "an earlier export");
  EXPECT_EQ(ui().BoxTexts().size(), 1u);
}

// After an expired session the logon check has just asked for the
// password: the export does not ask a second time.
TEST_F(PreferencesTest, ExportAfterALogonAsksForThePasswordOnce) {
  Seed({Rec("5", "http://a.example/"), Rec("5", "http://b.example/")});
  const std::string path = sandbox().DataFile("all.mqv");
  // The session expires while the dialog is open, so the press of Export has to go through the
  // logon first.
  Script().Run([&](HWND) { WriteUsers("01012020101010"); }).Click(IDC_PROFILE_EXPORT).Click(IDOK);
  AnswerOk({kLoggedOut});
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Type(IDC_GLOBAL_LOGIN, "ann").Type(IDC_GLOBAL_PASSWORD, "pw").Click(IDOK);
  ui().OnFileDialog().Choose(path);
  ui().OnDialog(IDD_EXPORTIFPASSWDPROTECT).Click(IDOK);
  const Box kDone{"Export file was completed successfully !\nTotal Urls exported: \t2", "Morvidex Information...",
                  MB_ICONINFORMATION};
  AnswerOk({kDone});
  EXPECT_EQ(Run(), DIALOG_ACCEPTED);
  ExpectBoxes({kLoggedOut, kDone});
  // The one prompt is the logon; a second one would be the export's own.
  EXPECT_EQ(DialogsOf(IDD_GREPGLOBALIDENTITY).size(), 1u);
  EXPECT_GT(ReadFileBytes(path).size(), 0u);
}

TEST_F(PreferencesTest, ExportAndImportFailuresOfTheFileDialogsAndThePath) {
  const Box kCannotCreate{"Browse Export error: Could not create export file !", "Morvidex Error...", MB_ICONERROR};
  const Box kExportCode{"Browse Export error code 3003", "Morvidex Warning...", MB_ICONERROR};
  const Box kImportCode{"Browse Import error code ffff", "Morvidex Warning...", MB_ICONERROR};
  const std::string dangling = sandbox().DataFile("dangling.mqv");
  // The link's target lies in a directory that does not exist, so creating a file through it fails
  // although the link's own directory is there.
  std::filesystem::create_symlink(sandbox().DataFile("nowhere/x"), dangling);
  Script()
      .Click(IDC_PROFILE_EXPORT)
      .Run([](HWND dlg) { EXPECT_EQ(ItemText(dlg, IDC_PROFILE_EXPORT_PATH), ""); })
      .Click(IDC_PROFILE_EXPORT)
      .Click(IDC_PROFILE_IMPORT)  // cancelled: nothing shown
      .Click(IDC_PROFILE_IMPORT)
      .Click(IDCANCEL);
  // The boxes print the common dialog's error code in hexadecimal without a prefix:
  // FNERR_BUFFERTOOSMALL as 3003 and CDERR_DIALOGFAILURE as ffff.
  ui().OnFileDialog("Export to file ...").Choose(dangling).Fail(FNERR_BUFFERTOOSMALL);
  ui().OnFileDialog("Select a Morvidex file ...").Cancel().Fail(CDERR_DIALOGFAILURE);
  AnswerOk({kCannotCreate, kExportCode, kImportCode});
  EXPECT_EQ(Run(), DIALOG_CANCELLED);
  ExpectBoxes({kCannotCreate, kExportCode, kImportCode});
  // Two export dialogs came first, so index 2 is the first import dialog, the one that was
  // cancelled.
  const auto& open = ui().FileDialogs()[2].request;
  ASSERT_EQ(open.filters.size(), 2u);
  EXPECT_EQ(open.filters[1].description, "All Files(*.*)");
  EXPECT_EQ(open.filters[1].patterns, "*.*");
}

// --- the other dialogs ---

TEST_F(PreferencesTest, ManageFormsAndChangePasswordOpenTheirDialogsAndComeBack) {
  Seed({Rec("5", "http://a.example/")});
  // The final OK is played only if the preferences dialog is still there after both others have
  // closed, one by OK and one by Cancel.
  Script().Click(IDC_PROFILE_MANAGE_FORMS).Click(IDC_PROFILE_CHANGE_PASSWORD).Click(IDOK);
  ui().OnDialog(IDD_URLSRECORDEDVIEW).Click(IDOK);
  ui().OnDialog(IDD_CHANGEUSERSPASSWD).Click(IDCANCEL);
  EXPECT_EQ(Run(), DIALOG_ACCEPTED);
  EXPECT_EQ(ui().LastDialog(IDD_URLSRECORDEDVIEW)->shown.Find(IDC_FORMS_LIST)->items,
            std::vector<std::string>{"http://a.example/"});
  ExpectBoxes({});
}

}  // namespace
