// Logon and certification through the logon dialog, the dialog itself and
// its template, and the logout.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/config_file.h"
#include "database/global_user_entry.h"
#include "database/grepglobalidentitydlg.h"
#include "database/littlebigdatabase.h"
#include "platform/crypt/wincrypt.h"
#include "platform/ui/services/dialog_resource.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/backends/scripted_backend.h"
#include "platform/ui/controls/static_control.h"
#include "resources/resource.h"
#include "resources/resources.h"
#include "testing/dialog_checks.h"
#include "testing/system/user_table.h"
#include "testing/test_environment.h"
#include "database/dialog_results.h"
#include "database/file_names.h"

namespace {

using namespace user_test;
using platform::ui::DialogScript;

constexpr char kNoSuchUser[] = "No such user found in Morvidex Database...";
constexpr char kSearchFailed[] = "Morvidex encountered an error and could not search user database...";
constexpr char kUpdateFailed[] = "Morvidex could not update user logon information...";
constexpr char kUpdateFailedLog[] = "Error - Morvidex could not update user logon information...\n";
constexpr char kUserSearchDamaged[] =
    "Error while Morvidex was searching its user database...Database may belong to an older Morvidex version or is "
    "corrupt!";
constexpr char kUsersClearQuestion[] = "Would you like to clear the Morvidex Users Database and start over ?";
// The clock of the sandbox as a timestamp text.
constexpr char kNow[] = "09032026070503";

// Types a text unless it is empty (an empty field is left alone).
DialogScript& TypeInto(DialogScript& script, int id, const std::string& text) {
  // Leaving a field alone differs from typing nothing into it, because a login already standing
  // there stays. The script is returned so that calls can be chained.
  return text.empty() ? script : script.Type(id, text);
}

// A table of two users, ann ("5") and bob ("6"), and default options.
class LogonFixture : public UserTableFixture {
 protected:
  // Readable options are written for every test, because a logon without them shows an extra error
  // box. The tests that count boxes rely on this.
  void SetUp() override {
    UserTableFixture::SetUp();
    WriteTable({NewUser("5", "ann", "pw"), NewUser("6", "bob", "secret")});
    ASSERT_EQ(db().WriteGlobalSettings(CGlobalSettingsInfo()), S_OK);
  }
  // Replaces the options written by SetUp. An empty default user is written as well, and a later
  // logon then reports the options file with a box of its own.
  void WriteOptions(BYTE singleUser, const char* defaultUser) {
    CGlobalSettingsInfo settings;
    settings.m_bDisableMultiuser = singleUser;
    std::snprintf(settings.m_szDefaultUser, sizeof settings.m_szDefaultUser, "%s", defaultUser);
    ASSERT_EQ(db().WriteGlobalSettings(settings), S_OK);
  }
  // One attempt in the logon dialog; the refusal box that follows it is
  // scripted as well when `refused`.
  DialogScript& Attempt(const std::string& login, const std::string& password, bool refused) {
    // Each call queues the script for one showing of the dialog, so the order of the Attempt calls
    // is the order of the attempts. All of them have to be queued before the logon starts.
    DialogScript& script = ui().OnDialog(IDD_GREPGLOBALIDENTITY);
    TypeInto(script, IDC_GLOBAL_LOGIN, login);
    TypeInto(script, IDC_GLOBAL_PASSWORD, password);
    script.Click(IDOK);
    // The same text is expected for an unknown login and for a wrong password, so the person
    // cannot tell which of the two was wrong.
    if (refused) ui().AnswerBox(IDOK, kNoSuchUser);
    return script;
  }
  // The count is exact, so an unexpected box of another kind fails the check as well.
  void ExpectRefusals(std::size_t count) {
    ASSERT_EQ(ui().Boxes().size(), count);
    for (std::size_t i = 0; i < count; ++i) ExpectBox(i, kNoSuchUser, "Morvidex Information", MB_ICONINFORMATION);
  }
};

// --- both logon operations ---

enum class Operation { kLogOn, kCertify };

// The starting values are ones that a refused logon must overwrite: a test that expects false
// would notice if the operation never wrote the result.
struct Outcome {
  HRESULT hr = E_UNEXPECTED;
  bool loggedOn = true;
  std::string userId;
};

// Every TEST_P on this fixture runs twice, once through LogOnUser and once through CertifyUser, so
// its expectations have to hold for both.
class LogonTest : public LogonFixture, public ::testing::WithParamInterface<Operation> {
 protected:
  // Hides the different outputs of the two operations: LogOnUser fills a whole record, CertifyUser
  // only a user id. The id is taken from the record only after a logon, while the other buffer
  // starts zeroed and reads as empty if nothing is written.
  Outcome Logon(const char* presetLogin, int markOn) {
    Outcome out;
    if (GetParam() == Operation::kLogOn) {
      entry_ = std::make_unique<CGlobalUserEntry>();
      out.hr = db().LogOnUser(entry_.get(), &out.loggedOn, presetLogin, markOn);
      if (out.loggedOn) out.userId = entry_->m_szUserId;
    } else {
      char userId[kFieldBufferSize] = {};
      out.hr = db().CertifyUser(userId, &out.loggedOn, presetLogin, markOn);
      out.userId = userId;
    }
    return out;
  }
  std::unique_ptr<CGlobalUserEntry> entry_;
};

INSTANTIATE_TEST_SUITE_P(BothOperations, LogonTest, ::testing::Values(Operation::kLogOn, Operation::kCertify),
                         [](const auto& p) { return p.param == Operation::kLogOn ? "LogOnUser" : "CertifyUser"; });

TEST_P(LogonTest, TheThirdAttemptMaySucceedAfterTwoRefusals) {
  const std::string before = Table();
  Attempt("ann", "wrong", true);
  Attempt("nobody", "pw", true);
  Attempt("bob", "secret", false);
  const Outcome out = Logon(nullptr, 0);
  EXPECT_EQ(out.hr, S_OK);
  EXPECT_TRUE(out.loggedOn);
  EXPECT_EQ(out.userId, "6");
  // The logon flag becomes 0 after a logon. The tests without a logon expect it to keep the value
  // 7.
  EXPECT_EQ(logonFlag_, 0);
  ExpectRefusals(2);
  EXPECT_EQ(ui().Dialogs().size(), 3u);
  EXPECT_EQ(Table(), before);
}

TEST_P(LogonTest, ThreeRefusalsEndWithoutLogon) {
  const std::string before = Table();
  // Types pw0, pw1 and pw2, none of which is the stored "pw". After the third refusal the logon
  // has to end by itself, as no fourth dialog is scripted.
  for (int i = 0; i < 3; ++i) Attempt("ann", "pw" + std::to_string(i), true);
  // The mark is requested here, so the unchanged table shows that refused attempts never reach it.
  const Outcome out = Logon(nullptr, 1);
  EXPECT_EQ(out.hr, S_OK);
  EXPECT_FALSE(out.loggedOn);
  EXPECT_EQ(logonFlag_, 7);
  ExpectRefusals(3);
  EXPECT_EQ(ui().Dialogs().size(), 3u);
  EXPECT_EQ(Table(), before);
}

TEST_P(LogonTest, ACancelEndsAtOnceEvenWithTheRightPasswordTyped) {
  for (bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc" : "Cancel button");
    ui().ClearRecord();
    Attempt("ann", "wrong", true);
    // Scripted by hand, because Attempt would press Submit. The typed pair is valid, so only the
    // cancel can be the reason that nobody is logged on.
    DialogScript& second = ui().OnDialog(IDD_GREPGLOBALIDENTITY).Type(IDC_GLOBAL_LOGIN, "ann");
    second.Type(IDC_GLOBAL_PASSWORD, "pw");
    if (esc) {
      second.PressEsc();
    } else {
      second.Click(IDCANCEL);
    }
    const Outcome out = Logon(nullptr, 1);
    EXPECT_EQ(out.hr, S_OK);
    EXPECT_FALSE(out.loggedOn);
    EXPECT_EQ(logonFlag_, 7);
    ExpectRefusals(1);
    ASSERT_EQ(ui().Dialogs().size(), 2u);
    EXPECT_EQ(ui().Dialogs()[1].result, DIALOG_CANCELLED);
    // The record of "ann" is still first and still off; a mark would have moved it to the end.
    EXPECT_EQ(Users()[0].status, "OFF");
  }
}

// Each of these uses up an attempt with the one refusal text.
TEST_P(LogonTest, RefusedLoginsAndPasswords) {
  struct Case {
    const char* name;
    const char* login;
    const char* password;
  } cases[] = {
      {"both empty", "", ""},
      {"empty password", "ann", ""},
      {"empty login", "", "pw"},
      {"login in other letter case", "Ann", "pw"},
      {"password in other letter case", "ann", "PW"},
      {"login with a blank behind", "ann ", "pw"},
      {"another user's password", "ann", "secret"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().ClearRecord();
    Attempt(c.login, c.password, true);
    // Cancelling the second dialog ends the run early. That a second dialog appears at all shows
    // that the refusal used up one attempt and did not stop the logon.
    ui().OnDialog(IDD_GREPGLOBALIDENTITY).Click(IDCANCEL);
    const Outcome out = Logon(nullptr, 1);
    EXPECT_EQ(out.hr, S_OK);
    EXPECT_FALSE(out.loggedOn);
    ExpectRefusals(1);
    EXPECT_EQ(ui().Dialogs().size(), 2u);
  }
  // One check behind the loop covers all cases, since a single logon among them would have left 0
  // here.
  EXPECT_EQ(logonFlag_, 7);
}

TEST_P(LogonTest, APresetLoginIsShownReadOnlyInEveryAttempt) {
  // The person tries to type another login over it: the field takes nothing.
  Attempt("ann", "pw", true);
  Attempt("", "secret", false);
  const Outcome out = Logon("bob", 0);
  EXPECT_EQ(out.hr, S_OK);
  EXPECT_TRUE(out.loggedOn);
  EXPECT_EQ(out.userId, "6");
  ExpectRefusals(1);
  ASSERT_EQ(ui().Dialogs().size(), 2u);
  // Both snapshots are examined: the login must be there when the dialog opens and still be there
  // when it closes, after the attempt to type over it.
  for (const auto& dialog : ui().Dialogs()) {
    const auto* login = dialog.shown.Find(IDC_GLOBAL_LOGIN);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->text, "bob");
    EXPECT_TRUE(login->readOnly);
    EXPECT_EQ(dialog.shown.focusId, IDC_GLOBAL_PASSWORD);
    EXPECT_EQ(dialog.ended.Find(IDC_GLOBAL_LOGIN)->text, "bob");
  }
}

TEST_P(LogonTest, TheDefaultUserStandsInTheLoginFieldOnlyInSingleUserMode) {
  struct Case {
    const char* name;
    BYTE singleUser;
    const char* defaultUser;
    const char* preset;
    const char* shownLogin;  // "" for an empty, editable field
    bool corruptOptionsBox;  // the options file lacks the default user
  } cases[] = {
      {"single user with a default user", 1, "bob", nullptr, "bob", false},
      {"single user with none", 1, "none", nullptr, "", false},
      {"single user with None (a login)", 1, "None", nullptr, "None", false},
      {"single user without a default user", 1, "", nullptr, "", true},
      {"several users", 0, "bob", nullptr, "", false},
      {"a preset login goes first", 1, "bob", "ann", "ann", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().ClearRecord();
    WriteOptions(c.singleUser, c.defaultUser);
    if (c.corruptOptionsBox) ui().AnswerBox(IDOK);
    ui().OnDialog(IDD_GREPGLOBALIDENTITY).PressEsc();
    const Outcome out = Logon(c.preset, 1);
    EXPECT_EQ(out.hr, S_OK);
    EXPECT_FALSE(out.loggedOn);
    const auto* dialog = ui().LastDialog(IDD_GREPGLOBALIDENTITY);
    ASSERT_NE(dialog, nullptr);
    const auto* login = dialog->shown.Find(IDC_GLOBAL_LOGIN);
    const bool preset = *c.shownLogin != '\0';
    EXPECT_EQ(login->text, c.shownLogin);
    EXPECT_EQ(login->readOnly, preset);
    // The focus goes to the first field the person can fill in: the password when the login is
    // fixed, otherwise the login.
    EXPECT_EQ(dialog->shown.focusId, preset ? IDC_GLOBAL_PASSWORD : IDC_GLOBAL_LOGIN);
  }
}

TEST_P(LogonTest, OnlyTheDefaultUserCanLogOnInSingleUserMode) {
  WriteOptions(1, "bob");
  Attempt("ann", "pw", true);  // the login field keeps "bob"
  Attempt("", "secret", false);
  const Outcome out = Logon(nullptr, 0);
  EXPECT_TRUE(out.loggedOn);
  EXPECT_EQ(out.userId, "6");
  ExpectRefusals(1);
}

TEST_P(LogonTest, UnreadableOptionsGiveOneErrorBoxAndNoDefaultUser) {
  // Removes the options that SetUp wrote. The logon reports this once and goes on as if there were
  // no default user, so the login can be typed.
  std::filesystem::remove(sandbox().DataFile(kConfigFileName));
  ui().AnswerBox(IDOK, "Morvidex could not read configuration information...");
  Attempt("ann", "pw", false);
  const Outcome out = Logon(nullptr, 0);
  EXPECT_EQ(out.hr, S_OK);
  EXPECT_TRUE(out.loggedOn);
  ASSERT_EQ(ui().Boxes().size(), 1u);
  ExpectBox(0, "Morvidex could not read configuration information...", "Morvidex Error!", MB_ICONERROR);
  EXPECT_EQ(ui().LastDialog(IDD_GREPGLOBALIDENTITY)->shown.Find(IDC_GLOBAL_LOGIN)->text, "");
}

TEST_P(LogonTest, WithoutMarkTheTableStaysAsItWas) {
  // The raw bytes are compared, so even rewriting the same records in another order would be
  // noticed.
  const std::string before = Table();
  Attempt("ann", "pw", false);
  const Outcome out = Logon(nullptr, 0);
  EXPECT_EQ(out.hr, S_OK);
  EXPECT_TRUE(out.loggedOn);
  EXPECT_EQ(out.userId, "5");
  EXPECT_EQ(logonFlag_, 0);
  EXPECT_TRUE(ui().Boxes().empty());
  EXPECT_EQ(Table(), before);
}

TEST_P(LogonTest, TheMarkSetsOnWithTheTimeAndMovesTheRecordToTheEnd) {
  Attempt("ann", "pw", false);
  const Outcome out = Logon(nullptr, 1);
  EXPECT_EQ(out.hr, S_OK);
  EXPECT_TRUE(out.loggedOn);
  EXPECT_EQ(out.userId, "5");
  EXPECT_EQ(logonFlag_, 0);
  EXPECT_TRUE(ui().Boxes().empty());
  // The table began with ann before bob. Marking takes ann's record out and appends it with the
  // new status and time, so bob is now first; the profile "101" is kept.
  EXPECT_EQ(Users(), (std::vector<User>{NewUser("6", "bob", "secret"), {"5", "ann", "pw", "ON", "101", kNow}}));
}

TEST_P(LogonTest, AFailedMarkIsReportedAndTheUserCountsAsLoggedOn) {
  const std::string before = Table();
  // Encryption keeps failing until ClearFailures is called. Searching the table only needs
  // decryption, so the password check succeeds and just the writing of the mark fails.
  platform::crypt::FailStep(platform::crypt::Step::Encrypt, NTE_BAD_KEY, -1);
  Attempt("ann", "pw", false);
  ui().AnswerBox(IDOK, kUpdateFailed);
  const Outcome out = Logon(nullptr, 1);
  platform::crypt::ClearFailures();
  EXPECT_EQ(out.hr, S_OK);
  EXPECT_TRUE(out.loggedOn);
  EXPECT_EQ(logonFlag_, 0);
  ASSERT_EQ(ui().Boxes().size(), 1u);
  ExpectBox(0, kUpdateFailed, "Morvidex Warning!", MB_ICONERROR);
  EXPECT_EQ(Table(), before);
  const std::string log = LogText();
  EXPECT_NE(log.find(std::string(kStamp) + kUpdateFailedLog), std::string::npos) << log;
  // The failure is logged, but the typed password may not appear anywhere in the log.
  EXPECT_EQ(log.find("pw"), std::string::npos) << log;
}

TEST_P(LogonTest, ADamagedTableEndsTheLogonWithAWarning) {
  // The damage lies between the two records, so the search for "bob" meets it before reaching him.
  const std::string damaged =
      TableBytes({NewUser("5", "ann", "pw")}) + "garbage\n" + TableBytes({NewUser("6", "bob", "secret")});
  testing_support::WriteFileBytes(TablePath(), damaged);
  // Passed as not refused, because a search that fails is answered by three other boxes and not by
  // the refusal text.
  Attempt("bob", "secret", false);
  ui().AnswerBox(IDOK, kUserSearchDamaged);
  // Answering No keeps the damaged table, which the byte comparison at the end relies on.
  ui().AnswerBox(IDNO, kUsersClearQuestion);
  ui().AnswerBox(IDOK, kSearchFailed);
  const Outcome out = Logon(nullptr, 1);
  EXPECT_EQ(out.hr, E_FAIL);
  EXPECT_FALSE(out.loggedOn);
  EXPECT_EQ(logonFlag_, 7);
  ASSERT_EQ(ui().Boxes().size(), 3u);
  ExpectBox(2, kSearchFailed, "Morvidex Warning!", MB_ICONERROR);
  // A failed search ends the logon at once; it does not count as a refused attempt that could be
  // repeated.
  EXPECT_EQ(ui().Dialogs().size(), 1u);
  EXPECT_EQ(Table(), damaged);
}

TEST_P(LogonTest, WithoutATableEveryLoginIsUnknown) {
  std::filesystem::remove(TablePath());
  // A missing table is treated like an empty one: the login is refused without an error, and the
  // search must not create the file.
  Attempt("ann", "pw", true);
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Click(IDCANCEL);
  const Outcome out = Logon(nullptr, 1);
  EXPECT_EQ(out.hr, S_OK);
  EXPECT_FALSE(out.loggedOn);
  ExpectRefusals(1);
  EXPECT_FALSE(testing_support::FileExists(TablePath()));
}

// The dialog cannot be shown at all (its template is missing): no login
// was typed, so it ends as a cancel would.
TEST_P(LogonTest, ADialogThatCannotBeShownCountsAsCancel) {
  RegisterProgramResources();
  HINSTANCE other = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x7a000));
  platform::ui::DialogTemplate unrelated;
  unrelated.id = 1;
  // The module chosen for resources holds just this one template, so looking up the logon dialog
  // in it finds nothing.
  platform::ui::RegisterDialogTemplate(other, unrelated);
  platform::ui::SetResourceModule(other);
  const Outcome out = Logon(nullptr, 1);
  // The module setting is global. Left in place, it would keep later tests from finding their
  // dialogs.
  platform::ui::SetResourceModule(nullptr);
  EXPECT_EQ(out.hr, S_OK);
  EXPECT_FALSE(out.loggedOn);
  EXPECT_EQ(logonFlag_, 7);
  EXPECT_TRUE(ui().Boxes().empty());
  EXPECT_TRUE(ui().Dialogs().empty());
}

TEST_P(LogonTest, TheDialogSitsCentredOnTheActiveWindow) {
  HWND browser = testing_support::MakeActiveBrowserWindow();
  ASSERT_NE(browser, nullptr);
  // The position is checked from inside the script, while the dialog is open; once the logon
  // returns there is no window left to measure.
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Run([&](HWND dlg) { testing_support::ExpectCentredOn(dlg, browser); }).PressEsc();
  Logon(nullptr, 1);
  DestroyWindow(browser);
}

// --- what only one of them does ---

TEST_F(LogonFixture, LogOnUserHandsOutTheRecordOfTheUser) {
  Attempt("ann", "pw", false);
  auto entry = std::make_unique<CGlobalUserEntry>();
  bool loggedOn = false;
  EXPECT_EQ(db().LogOnUser(entry.get(), &loggedOn, nullptr, 1), S_OK);
  EXPECT_TRUE(loggedOn);
  // The flag tells the caller that the record is filled. It is 1 here and has to be 0 after a
  // refused logon.
  EXPECT_EQ(entry->GetFoundFlag(), 1);
  // As it was found, before the mark.
  EXPECT_EQ((User{entry->m_szUserId, entry->m_szLogin, entry->m_szPassword, entry->m_szStatus, entry->m_szProfile,
                  entry->m_szTimestamp}),
            NewUser("5", "ann", "pw"));
}

TEST_F(LogonFixture, LogOnUserKeepsNoStoredPasswordAfterAWrongOne) {
  Attempt("ann", "wrong", true);
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Click(IDCANCEL);
  auto entry = std::make_unique<CGlobalUserEntry>();
  bool loggedOn = true;
  EXPECT_EQ(db().LogOnUser(entry.get(), &loggedOn, nullptr, 1), S_OK);
  EXPECT_FALSE(loggedOn);
  EXPECT_EQ(entry->GetFoundFlag(), 0);
  // The login "ann" exists, so the search did meet her record. The caller's entry must
  // nevertheless not carry her stored password after a wrong one was typed.
  EXPECT_STREQ(entry->m_szPassword, "");
}

TEST_F(LogonFixture, AnOwnerWithoutLogonFlagIsFine) {
  // With a null flag pointer there is nothing to set to 0, and the logon must still succeed and
  // mark the user.
  db().SetOwner(kOwner, nullptr);
  Attempt("bob", "secret", false);
  char userId[kFieldBufferSize] = {};
  bool certified = false;
  EXPECT_EQ(db().CertifyUser(userId, &certified, nullptr, 1), S_OK);
  EXPECT_TRUE(certified);
  EXPECT_STREQ(userId, "6");
  EXPECT_EQ(Users().back().status, "ON");
}

// --- the dialog on its own ---

class LogonDialogTest : public testing_support::SandboxTest {};

TEST_F(LogonDialogTest, SubmitTakesTheTextsAndCancelClearsThem) {
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Type(IDC_GLOBAL_LOGIN, "a b").Type(IDC_GLOBAL_PASSWORD, "p w").PressEnter();
  CGrepGlobalIdentityDlg submitted;
  EXPECT_EQ(submitted.DoModal(nullptr, 0), DIALOG_ACCEPTED);
  EXPECT_STREQ(submitted.m_szLogin, "a b");
  EXPECT_STREQ(submitted.m_szPassword, "p w");

  CGrepGlobalIdentityDlg cancelled;
  ui().OnDialog(IDD_GREPGLOBALIDENTITY)
      .Type(IDC_GLOBAL_LOGIN, "x")
      .Type(IDC_GLOBAL_PASSWORD, "y")
      .Run([&](HWND) {
        std::strcpy(cancelled.m_szLogin, "x");
        std::strcpy(cancelled.m_szPassword, "y");
      })
      .Click(IDCANCEL);
  EXPECT_EQ(cancelled.DoModal(nullptr, 0), DIALOG_CANCELLED);
  EXPECT_STREQ(cancelled.m_szLogin, "");
  EXPECT_STREQ(cancelled.m_szPassword, "");
}

TEST_F(LogonDialogTest, ALongTextIsCutToTheBuffer) {
  const std::string longLogin(5000, 'l');
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Type(IDC_GLOBAL_LOGIN, longLogin).Type(IDC_GLOBAL_PASSWORD, "p").Click(IDOK);
  CGrepGlobalIdentityDlg dlg;
  EXPECT_EQ(dlg.DoModal(nullptr, 0), DIALOG_ACCEPTED);
  // The text is cut one character short of the buffer size, which leaves the last byte for the
  // NUL. The dialog is still accepted.
  EXPECT_EQ(std::string(dlg.m_szLogin), longLogin.substr(0, kFieldBufferSize - 1));
}

TEST_F(LogonDialogTest, ThePasswordFieldMasksItsText) {
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Type(IDC_GLOBAL_PASSWORD, "hidden").PressEsc();
  CGrepGlobalIdentityDlg dlg;
  EXPECT_EQ(dlg.DoModal(nullptr, 0), DIALOG_CANCELLED);
  EXPECT_STREQ(dlg.m_szPassword, "");
  const auto& ended = ui().LastDialog(IDD_GREPGLOBALIDENTITY)->ended;
  EXPECT_EQ(ended.caption, "Morvidex User Validation...");
  // The six letters of "hidden" appear as six asterisks. The mask concerns only what is shown, and
  // the buffer is empty because the dialog was left with Esc.
  EXPECT_EQ(ended.Find(IDC_GLOBAL_PASSWORD)->ShownText(), "******");
  EXPECT_FALSE(ended.Find(IDC_GLOBAL_LOGIN)->password);
}

// The layout the template promises: labels left of their edits, login above
// password, Submit left of Cancel below them, a frame around everything.
TEST(DatabaseDialogTemplates, LogonDialogTemplate) {
  RegisterProgramResources();
  const auto t = platform::ui::FindDialogTemplate(nullptr, IDD_GREPGLOBALIDENTITY);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->caption, "Morvidex User Validation...");
  EXPECT_EQ(t->cx, 207);
  EXPECT_EQ(t->cy, 114);
  EXPECT_EQ(t->fontName, "MS Shell Dlg");
  EXPECT_EQ(t->fontSize, 8);
  // Masking with the wanted bits and comparing with the same bits requires all three to be set and
  // ignores the others.
  EXPECT_EQ(t->style & (WS_POPUP | WS_CAPTION | DS_MODALFRAME), WS_POPUP | WS_CAPTION | DS_MODALFRAME);
  // Without a system menu the title bar has no close button, so the person leaves by the two
  // buttons or the keyboard.
  EXPECT_EQ(t->style & WS_SYSMENU, 0u);

  const auto* login = t->Item(IDC_GLOBAL_LOGIN);
  const auto* password = t->Item(IDC_GLOBAL_PASSWORD);
  const auto* submit = t->Item(IDOK);
  const auto* cancel = t->Item(IDCANCEL);
  const auto* loginLabel = t->Item(IDC_GLOBAL_LOGIN_LABEL);
  const auto* passwordLabel = t->Item(IDC_GLOBAL_PASSWORD_LABEL);
  const auto* frame = t->Item(IDC_STATIC);
  // Checks all the pointers before the first of them is used, as an item missing from the template
  // would give null.
  ASSERT_TRUE(login && password && submit && cancel && loginLabel && passwordLabel && frame);
  const DWORD editStyle = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  EXPECT_EQ(login->className, "Edit");
  // The password bit is part of the mask but not of the expected value, so the login must lack it.
  // The next check demands it for the password field.
  EXPECT_EQ(login->style & (editStyle | ES_PASSWORD), editStyle);
  EXPECT_EQ(password->style & (editStyle | ES_PASSWORD), editStyle | ES_PASSWORD);
  EXPECT_EQ(submit->text, "Submit");
  // The low four bits of a button's style hold a single type number and not separate flags, so
  // they are compared as a whole.
  EXPECT_EQ(submit->style & 0xF, static_cast<DWORD>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(cancel->text, "Cancel");
  EXPECT_EQ(cancel->style & 0xF, static_cast<DWORD>(BS_PUSHBUTTON));
  EXPECT_EQ(loginLabel->text, "Morvidex Login");
  EXPECT_EQ(passwordLabel->text, "Morvidex Password");
  EXPECT_EQ(frame->style & 0xF, static_cast<DWORD>(BS_GROUPBOX));

  // The label has to end where the edit starts or before it, and their vertical ranges have to
  // overlap. A label at y 20 with height 8 and an edit at y 18 with height 12 pass, since 20 < 30
  // and 18 < 28.
  auto beside = [](const platform::ui::DialogItemTemplate& label, const platform::ui::DialogItemTemplate& edit) {
    return label.x + label.cx <= edit.x && label.y < edit.y + edit.cy && edit.y < label.y + label.cy;
  };
  EXPECT_TRUE(beside(*loginLabel, *login));
  EXPECT_TRUE(beside(*passwordLabel, *password));
  EXPECT_LE(login->y + login->cy, password->y);
  EXPECT_LE(password->y + password->cy, submit->y);
  EXPECT_EQ(submit->y, cancel->y);
  EXPECT_LE(submit->x + submit->cx, cancel->x);
  for (const auto& item : t->items) {
    // Touching the dialog's edge is allowed, crossing it is not. The item id is printed to tell
    // which one fails.
    EXPECT_LE(item.x + item.cx, t->cx) << item.id;
    EXPECT_LE(item.y + item.cy, t->cy) << item.id;
    if (&item == frame) continue;
    EXPECT_TRUE(item.x >= frame->x && item.y >= frame->y && item.x + item.cx <= frame->x + frame->cx &&
                item.y + item.cy <= frame->y + frame->cy)
        << item.id;
  }
}

// --- logout ---

class LogoutTest : public UserTableFixture {
 protected:
  // Queues the answer together with the expected question, so this has to come before LogoutUser
  // is called.
  void AnswerLogout(int answer) {
    ui().AnswerBox(answer, "Are you sure you want to logout Morvidex ?");
  }
  void ExpectLogoutQuestion() {
    ASSERT_FALSE(ui().Boxes().empty());
    ExpectBox(0, "Are you sure you want to logout Morvidex ?", "Morvidex Question...", MB_YESNO | MB_ICONQUESTION);
  }
};

TEST_F(LogoutTest, OnlyYesLogsOut) {
  // A user who is on is needed here; otherwise the table would stay unchanged whatever the answer
  // was.
  WriteTable({{"5", "ann", "pw", "ON", "101", kNow}});
  const std::string before = Table();
  AnswerLogout(IDNO);
  EXPECT_EQ(db().LogoutUser(), S_OK);
  EXPECT_EQ(ui().Boxes().size(), 1u);
  ExpectLogoutQuestion();
  EXPECT_EQ(Table(), before);
}

TEST_F(LogoutTest, TheFirstOnRecordGoesOffAndToTheEnd) {
  WriteTable({NewUser("4", "ann", "a"), {"5", "bob", "b", "ON", "3", kNow}, {"6", "carl", "c", "ON", "101", kNow}});
  AnswerLogout(IDYES);
  EXPECT_EQ(db().LogoutUser(), S_OK);
  EXPECT_EQ(ui().Boxes().size(), 1u);
  ExpectLogoutQuestion();
  // Only bob, the first record with "ON", is changed: he goes to the end with "OFF" and the
  // timestamp "-1" and keeps his profile "3". Carl stays logged on.
  EXPECT_EQ(Users(), (std::vector<User>{NewUser("4", "ann", "a"), {"6", "carl", "c", "ON", "101", kNow},
                                        {"5", "bob", "b", "OFF", "3", "-1"}}));
  // Logging out does not touch the logon flag; only the table changes.
  EXPECT_EQ(logonFlag_, 7);
}

TEST_F(LogoutTest, NobodyOnOrNoTableChangesNothingAndSaysNothing) {
  // The status comparison minds letter case, so bob with "on" does not count as logged on.
  WriteTable({NewUser("4", "ann", "a"), {"5", "bob", "b", "on", "101", kNow}});
  const std::string before = Table();
  AnswerLogout(IDYES);
  EXPECT_EQ(db().LogoutUser(), S_OK);
  EXPECT_EQ(Table(), before);

  std::filesystem::remove(TablePath());
  AnswerLogout(IDYES);
  EXPECT_EQ(db().LogoutUser(), S_OK);
  EXPECT_FALSE(testing_support::FileExists(TablePath()));
  // Two calls and two questions: neither the missing user nor the missing table added a box.
  EXPECT_EQ(ui().Boxes().size(), 2u);
}

TEST_F(LogoutTest, ADamagedTableIsOfferedForClearing) {
  // The record with "ON" stands behind the damage, so the walk has to cross the bad line to find
  // it and fails there.
  const std::string damaged = TableBytes({NewUser("4", "ann", "a")}) + "garbage\n" +
                              TableBytes({{"5", "bob", "b", "ON", "101", kNow}});
  const char* damageText =
      "Error while Morvidex was searching its user Database..Database may belong to an older Morvidex version or is "
      "corrupt!";
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
    ui().ClearRecord();
    testing_support::WriteFileBytes(TablePath(), damaged);
    AnswerLogout(IDYES);
    ui().AnswerBox(IDOK, damageText);
    ui().AnswerBox(answer, "Would you like to clear the Morvidex User Database and start over ?");
    // The logout fails with either answer, because even after clearing nobody was logged out. The
    // answer only decides whether the table is emptied.
    EXPECT_EQ(db().LogoutUser(), E_FAIL);
    ASSERT_EQ(ui().Boxes().size(), 3u);
    ExpectBox(1, damageText, "Morvidex Error...", MB_ICONERROR);
    ExpectBox(2, "Would you like to clear the Morvidex User Database and start over ?", "Morvidex Question...",
              MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(Table(), answer == IDYES ? "" : damaged);
  }
}

// The logout's own walk stops at the first "ON" record; the rewrite that
// logs the user out may not put the record behind the damage, where it could
// not be read back, so it is refused and reported.
TEST_F(LogoutTest, RecordsBehindTheFirstOnRecordAreNotLookedAt) {
  constexpr char kRemoveDamaged[] =
      "Error while Morvidex was searching its database...Database may belong to an older Morvidex version or is "
      "corrupt!";
  const std::string damaged = TableBytes({{"5", "bob", "b", "ON", "101", kNow}}) + "garbage\n";
  testing_support::WriteFileBytes(TablePath(), damaged);
  AnswerLogout(IDYES);
  ui().AnswerBox(IDOK, kRemoveDamaged);
  ui().AnswerBox(IDNO, kUsersClearQuestion);
  ui().AnswerBox(IDOK, kUpdateFailed);
  EXPECT_EQ(db().LogoutUser(), S_OK);
  // The question, the damage report, the offer to clear and the failed update make four boxes. The
  // logout still returns S_OK, as its own walk succeeded.
  EXPECT_EQ(ui().Boxes().size(), 4u);
  EXPECT_EQ(Table(), damaged);
}

TEST_F(LogoutTest, AFailedRewriteIsReported) {
  WriteTable({{"5", "bob", "b", "ON", "101", kNow}});
  const std::string before = Table();
  platform::crypt::FailStep(platform::crypt::Step::Encrypt, NTE_BAD_KEY, -1);
  AnswerLogout(IDYES);
  ui().AnswerBox(IDOK, kUpdateFailed);
  // The failure reaches the person through the box and the log, not through the return value. A
  // caller that relies on S_OK alone would miss it.
  EXPECT_EQ(db().LogoutUser(), S_OK);
  platform::crypt::ClearFailures();
  ASSERT_EQ(ui().Boxes().size(), 2u);
  ExpectBox(1, kUpdateFailed, "Morvidex Warning!", MB_ICONERROR);
  // The failed rewrite must leave the old table complete, with bob still on and not removed
  // halfway.
  EXPECT_EQ(Table(), before);
  EXPECT_NE(LogText().find(std::string(kStamp) + kUpdateFailedLog), std::string::npos);
}

}  // namespace
