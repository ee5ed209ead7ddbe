// New users: the new-user dialog's rules and template, the offer of the
// Windows account name, taken logins, the new record, a failed store, and
// the way in from the session check.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "database/registerglobaliddlg.h"
#include "platform/crypt/wincrypt.h"
#include "platform/system/accounts.h"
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

namespace {

using namespace user_test;
using platform::ui::DialogScript;

// The box texts below serve twice: they go to AnswerBox with the scripted answer, and ExpectBox
// compares them with the recorded box. They must match the program's wording exactly, down to the
// blank before the exclamation mark.
constexpr char kCreated[] = "New User was created successfully !";
constexpr char kNotCreated[] = "Morvidex was unable to create the specified user!";
constexpr char kTaken[] = "Another user is already registered with the specified login";
// The account name is written into this text, so it holds only for the account that
// WithTesterAccount sets up.
constexpr char kOfferTester[] =
    "Would you like the new user to have the same\nlogin name as the current Windows account (tester)?";
constexpr char kUserSearchDamaged[] =
    "Error while Morvidex was searching its user database...Database may belong to an older Morvidex version or is "
    "corrupt!";

// Skips the typing step for empty text, so the field is left untouched. Returns the same script
// either way, so calls can be chained.
DialogScript& TypeInto(DialogScript& script, int id, const std::string& text) {
  return text.empty() ? script : script.Type(id, text);
}

// --- the dialog's rules ---

class NewUserDialogTest : public testing_support::SandboxTest {};

// Each row breaks one rule, or two at once to pin down which is checked first. The order that
// results is: empty login, empty password, reserved word, login length, password length,
// confirmation. For example, "none" with an empty password is refused for the password, and a
// login of 41 with a password of 41 is refused for the login. Only the exact spelling "none" is
// reserved.
TEST_F(NewUserDialogTest, RulesInTheirOrder) {
  const std::string l40(40, 'l');
  const std::string p40(40, 'p');
  const struct {
    const char* name;
    std::string login, password, confirmation;
    const char* refusal;  // nullptr: accepted
    const char* caption;
  } cases[] = {
      {"both empty: only the login is named", "", "", "", "Login field cannot be empty!", "Morvidex Notification !"},
      {"empty login", "", "pw", "pw", "Login field cannot be empty!", "Morvidex Notification !"},
      {"empty password and confirmation", "bob", "", "", "Password field cannot be empty!", "Morvidex Notification !"},
      {"empty password before the reserved word", "none", "", "", "Password field cannot be empty!",
       "Morvidex Notification !"},
      {"none", "none", "pw", "pw", "Login name cannot be \"none\". This is a reserved Morvidex QV keyword.",
       "Morvidex Notification !"},
      {"None", "None", "pw", "pw", nullptr, nullptr},
      {"NONE", "NONE", "pw", "pw", nullptr, nullptr},
      {"login of 40", l40, "pw", "pw", nullptr, nullptr},
      {"login of 41", l40 + "l", "pw", "pw", "Login name cannot exceed 40 characters!", "Morvidex Notification !"},
      {"login of 41 before a password of 41", l40 + "l", p40 + "p", p40 + "p",
       "Login name cannot exceed 40 characters!", "Morvidex Notification !"},
      {"password of 40", "bob", p40, p40, nullptr, nullptr},
      {"password of 41", "bob", p40 + "p", p40 + "p", "User password cannot exceed 40 characters!",
       "Morvidex Notification !"},
      {"long password before a wrong confirmation", "bob", p40 + "p", "x", "User password cannot exceed 40 characters!",
       "Morvidex Notification !"},
      {"empty confirmation", "bob", "pw", "", "Passwords do not match...", "Morvidex Warning !"},
      {"confirmation in other letter case", "bob", "pw", "PW", "Passwords do not match...", "Morvidex Warning !"},
      {"blanks are kept", " b o b ", " p ", " p ", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the boxes and dialogs of the previous case, so that Boxes() holds this case's boxes
    // alone and index 0 below is the right one.
    ui().ClearRecord();
    CRegisterGlobalIdDlg dlg;
    HWND dialogWindow = nullptr;
    // The script only runs inside DoModal, so the window handle is caught there by reference and
    // compared with the box's owner afterwards.
    DialogScript& script = ui().OnDialog(IDD_REGISTERGLOBALID).Run([&](HWND h) { dialogWindow = h; });
    TypeInto(script, IDC_GLOBAL_LOGIN, c.login);
    TypeInto(script, IDC_NEW_PASSWORD, c.password);
    TypeInto(script, IDC_NEW_PASSWORD_VERIFY, c.confirmation);
    script.Click(IDOK);
    if (c.refusal != nullptr) {
      // A refusal box leaves the dialog open, so the script goes on after it: look at the members,
      // then cancel. Without the final Cancel nothing in the script would end the dialog.
      ui().AnswerBox(IDOK, c.refusal);
      // Still open, the members cleared, the fields as typed.
      script.Run([&](HWND) {
        EXPECT_STREQ(dlg.m_szLogin, "");
        EXPECT_STREQ(dlg.m_szPassword, "");
        EXPECT_STREQ(dlg.m_szPasswordVerify, "");
      });
      script.Click(IDCANCEL);
    }
    const INT_PTR result = dlg.DoModal(nullptr, 0);
    if (c.refusal == nullptr) {
      EXPECT_EQ(result, DIALOG_ACCEPTED);
      EXPECT_TRUE(ui().Boxes().empty());
      EXPECT_EQ(dlg.m_szLogin, c.login);
      EXPECT_EQ(dlg.m_szPassword, c.password);
      EXPECT_EQ(dlg.m_szPasswordVerify, c.confirmation);
      continue;
    }
    // The result comes from the scripted Cancel, not from the refusal itself, which does not end
    // the dialog.
    EXPECT_EQ(result, DIALOG_CANCELLED);
    ASSERT_EQ(ui().Boxes().size(), 1u);
    const auto& box = ui().Boxes()[0];
    EXPECT_EQ(box.caption, c.caption);
    // The whole style is compared, and MB_OK is zero, so this also means a box with just an OK
    // button.
    EXPECT_EQ(box.style, MB_ICONEXCLAMATION);
    EXPECT_EQ(box.owner, dialogWindow);
    // The fields as they stood when the dialog closed: a refusal empties the members but must not
    // wipe what the person typed.
    const auto& ended = ui().LastDialog(IDD_REGISTERGLOBALID)->ended;
    EXPECT_EQ(ended.Find(IDC_GLOBAL_LOGIN)->text, c.login);
    EXPECT_EQ(ended.Find(IDC_NEW_PASSWORD)->text, c.password);
    EXPECT_EQ(ended.Find(IDC_NEW_PASSWORD_VERIFY)->text, c.confirmation);
    EXPECT_STREQ(dlg.m_szLogin, "");
  }
}

// The proposed login travels as the LPARAM of DoModal. Two backspaces turn "tester" into "test",
// and the accepted member must hold the edited text, not the proposal.
TEST_F(NewUserDialogTest, AProposedLoginIsEditableAndTheFocusGoesToThePassword) {
  char proposed[] = "tester";
  ui().OnDialog(IDD_REGISTERGLOBALID)
      .Backspace(IDC_GLOBAL_LOGIN, 2)
      .Type(IDC_NEW_PASSWORD, "pw")
      .Type(IDC_NEW_PASSWORD_VERIFY, "pw")
      .PressEnter();
  CRegisterGlobalIdDlg dlg;
  EXPECT_EQ(dlg.DoModal(nullptr, reinterpret_cast<LPARAM>(proposed)), DIALOG_ACCEPTED);
  EXPECT_STREQ(dlg.m_szLogin, "test");
  // This is the dialog as first shown, before the scripted keys, so it still has the full
  // "tester".
  const auto& shown = ui().LastDialog(IDD_REGISTERGLOBALID)->shown;
  EXPECT_EQ(shown.Find(IDC_GLOBAL_LOGIN)->text, "tester");
  EXPECT_FALSE(shown.Find(IDC_GLOBAL_LOGIN)->readOnly);
  EXPECT_EQ(shown.focusId, IDC_NEW_PASSWORD);
}

// The members are filled while the dialog is already up, right before Esc. If they are empty
// afterwards, it was the cancel path that emptied them and not some earlier initialisation.
TEST_F(NewUserDialogTest, CancelClearsTheMembers) {
  CRegisterGlobalIdDlg dlg;
  ui().OnDialog(IDD_REGISTERGLOBALID)
      .Run([&](HWND) {
        std::strcpy(dlg.m_szLogin, "x");
        std::strcpy(dlg.m_szPassword, "y");
        std::strcpy(dlg.m_szPasswordVerify, "y");
      })
      .PressEsc();
  EXPECT_EQ(dlg.DoModal(nullptr, 0), DIALOG_CANCELLED);
  EXPECT_STREQ(dlg.m_szLogin, "");
  EXPECT_STREQ(dlg.m_szPassword, "");
  EXPECT_STREQ(dlg.m_szPasswordVerify, "");
  // With no proposed login the focus starts in the login field; compare the test above, where it
  // starts in the password field.
  const auto& shown = ui().LastDialog(IDD_REGISTERGLOBALID)->shown;
  EXPECT_EQ(shown.caption, "Morvidex New User Form");
  EXPECT_EQ(shown.focusId, IDC_GLOBAL_LOGIN);
  EXPECT_TRUE(shown.Find(IDC_NEW_PASSWORD)->password);
  EXPECT_TRUE(shown.Find(IDC_NEW_PASSWORD_VERIFY)->password);
}

// Checks the template as data, without opening a dialog. It has no sandbox fixture, so it
// registers the program's resources itself.
TEST(DatabaseDialogTemplates, NewUserDialogTemplate) {
  RegisterProgramResources();
  const auto t = platform::ui::FindDialogTemplate(nullptr, IDD_REGISTERGLOBALID);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->caption, "Morvidex New User Form");
  EXPECT_EQ(t->cx, 228);
  EXPECT_EQ(t->cy, 116);
  EXPECT_EQ(t->fontName, "MS Shell Dlg");
  EXPECT_EQ(t->fontSize, 8);
  // Compared with the full mask rather than with zero, because WS_CAPTION is made of two bits and
  // a test for "not zero" would pass with just one of them.
  EXPECT_EQ(t->style & (WS_POPUP | WS_CAPTION | DS_MODALFRAME), WS_POPUP | WS_CAPTION | DS_MODALFRAME);
  // Without a system menu the caption has no close button.
  EXPECT_EQ(t->style & WS_SYSMENU, 0u);

  const DWORD editStyle = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  const auto* login = t->Item(IDC_GLOBAL_LOGIN);
  const auto* password = t->Item(IDC_NEW_PASSWORD);
  const auto* confirmation = t->Item(IDC_NEW_PASSWORD_VERIFY);
  const auto* submit = t->Item(IDOK);
  const auto* cancel = t->Item(IDCANCEL);
  // Everything below dereferences these pointers, so a missing control has to stop the test here.
  ASSERT_TRUE(login && password && confirmation && submit && cancel);
  // ES_PASSWORD is part of the mask but not of the expected value, so the login must not hide its
  // text, while the two password fields must.
  EXPECT_EQ(login->style & (editStyle | ES_PASSWORD), editStyle);
  EXPECT_EQ(password->style & (editStyle | ES_PASSWORD), editStyle | ES_PASSWORD);
  EXPECT_EQ(confirmation->style & (editStyle | ES_PASSWORD), editStyle | ES_PASSWORD);
  EXPECT_EQ(submit->text, "Submit");
  // The low four bits of a button's style hold its type; the other bits are masked off before the
  // comparison.
  EXPECT_EQ(submit->style & 0xF, static_cast<DWORD>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(cancel->text, "Cancel");

  // The labels, right-aligned, each to the left of its edit.
  std::vector<const platform::ui::DialogItemTemplate*> labels;
  const platform::ui::DialogItemTemplate* frame = nullptr;
  // The labels all carry IDC_STATIC and cannot be told apart by id, so they are collected by class
  // in template order. The loop below relies on that order to pair labels[i] with edits[i]. Group
  // boxes are of class "Button" too and are recognised by their type bits.
  for (const auto& item : t->items) {
    if (item.className == "Static") labels.push_back(&item);
    if (item.className == "Button" && (item.style & 0xF) == BS_GROUPBOX) frame = &item;
  }
  ASSERT_EQ(labels.size(), 3u);
  ASSERT_NE(frame, nullptr);
  const char* texts[] = {"Morvidex Login", "Morvidex Password", "Confirm Password"};
  const platform::ui::DialogItemTemplate* edits[] = {login, password, confirmation};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(texts[i]);
    EXPECT_EQ(labels[i]->text, texts[i]);
    EXPECT_EQ(labels[i]->id, IDC_STATIC);
    EXPECT_EQ(labels[i]->style & 0xF, static_cast<DWORD>(SS_RIGHT));
    EXPECT_LE(labels[i]->x + labels[i]->cx, edits[i]->x);
    // Two vertical spans overlap when each begins above the other's end. This accepts a label that
    // sits a little higher or lower than its edit, as long as they share a row.
    EXPECT_TRUE(labels[i]->y < edits[i]->y + edits[i]->cy && edits[i]->y < labels[i]->y + labels[i]->cy);
    // Each edit must begin at or below the bottom of the one before it, so the rows do not
    // overlap. The first one has no predecessor.
    if (i > 0) {
      EXPECT_LE(edits[i - 1]->y + edits[i - 1]->cy, edits[i]->y);
    }
  }
  EXPECT_LE(confirmation->y + confirmation->cy, submit->y);
  EXPECT_EQ(submit->y, cancel->y);
  EXPECT_LE(submit->x + submit->cx, cancel->x);
  // Every other control must lie wholly within the group box, and the group box within the dialog.
  // The streamed text names the control that does not.
  for (const auto& item : t->items) {
    if (&item == frame) continue;
    EXPECT_TRUE(item.x >= frame->x && item.y >= frame->y && item.x + item.cx <= frame->x + frame->cx &&
                item.y + item.cy <= frame->y + frame->cy)
        << item.text;
  }
  EXPECT_LE(frame->x + frame->cx, t->cx);
  EXPECT_LE(frame->y + frame->cy, t->cy);
}

// --- creating users ---

class NewUserTest : public UserTableFixture {
 protected:
  void SetUp() override {
    UserTableFixture::SetUp();
    // No Windows account to offer unless a test asks for one.
    platform::system::SetAccountsForTesting({});
  }
  // Replaces the empty account list from SetUp. The time given is 3600 * 1000 milliseconds, one
  // hour, before the sandbox clock.
  void WithTesterAccount() {
    platform::system::SetAccountsForTesting(
        {{testing_support::Sandbox::kTesterUid, "tester", sandbox().clock().NowUtcMilliseconds() - 3600 * 1000}});
  }
  // Only queues the script; it is played when CreateNewUser opens the dialog. The password goes
  // into both fields so that the confirmation matches, and the script is returned so that a test
  // can add steps.
  DialogScript& Fill(const std::string& login, const std::string& password) {
    DialogScript& script = ui().OnDialog(IDD_REGISTERGLOBALID);
    TypeInto(script, IDC_GLOBAL_LOGIN, login);
    return script.Type(IDC_NEW_PASSWORD, password).Type(IDC_NEW_PASSWORD_VERIFY, password).Click(IDOK);
  }
  // The single record the table should hold for a new user.
  void ExpectOneNewUser(const std::string& login, const std::string& password) {
    // The id is not known in advance, so it is checked for its range and then used to build the
    // expected record. The ASSERT leaves only this helper when it fails, not the calling test.
    const auto users = Users();
    ASSERT_EQ(users.size(), 1u);
    // Text that is no number gives 0 here, which the lower bound then catches.
    const int id = std::atoi(users[0].id.c_str());
    EXPECT_GE(id, 1);
    EXPECT_LE(id, 100000);
    EXPECT_EQ(users[0], NewUser(users[0].id, login, password));
  }
};

// Covers both ways to call CreateNewUser: with a have-users value, which success sets from 2 to 1,
// and with a null pointer, where the local variable is never passed and stays 2.
TEST_F(NewUserTest, TheNewUserIsStoredOffWithDefaultProfile) {
  for (bool withFlag : {true, false}) {
    SCOPED_TRACE(withFlag ? "with flag" : "without flag");
    // Both rounds create "carol", so without removing the table the second round would find the
    // login taken.
    std::filesystem::remove(TablePath());
    ui().ClearRecord();
    Fill("carol", "pw");
    ui().AnswerBox(IDOK, kCreated);
    int noUsers = 2;
    EXPECT_EQ(db().CreateNewUser(withFlag ? &noUsers : nullptr), S_OK);
    EXPECT_EQ(noUsers, withFlag ? 1 : 2);
    ASSERT_EQ(ui().Boxes().size(), 1u);
    ExpectBox(0, kCreated, "Morvidex Information !", MB_ICONINFORMATION);
    ExpectOneNewUser("carol", "pw");
    EXPECT_EQ(ui().LastDialog(IDD_REGISTERGLOBALID)->shown.Find(IDC_GLOBAL_LOGIN)->text, "");
  }
  // The password typed in either round must not turn up in the log.
  EXPECT_EQ(LogText().find("pw"), std::string::npos);
  EXPECT_EQ(logonFlag_, 7);
}

// The sequence is dialog, box, dialog. Cancelling the second dialog is no error: the call still
// returns S_OK, and only the untouched value 2 and the unchanged table show that nobody was added.
TEST_F(NewUserTest, ATakenLoginAsksAgainAndCancelAddsNothing) {
  WriteTable({NewUser("5", "ann", "a")});
  const std::string before = Table();
  Fill("ann", "pw");
  ui().AnswerBox(IDOK, kTaken);
  ui().OnDialog(IDD_REGISTERGLOBALID).Click(IDCANCEL);
  int noUsers = 2;
  EXPECT_EQ(db().CreateNewUser(&noUsers), S_OK);
  EXPECT_EQ(noUsers, 2);
  ASSERT_EQ(ui().Boxes().size(), 1u);
  ExpectBox(0, kTaken, "Morvidex Notification !", MB_ICONINFORMATION);
  ASSERT_EQ(ui().Dialogs().size(), 2u);
  // The refused "ann" is not carried over; without a proposed account name the second dialog
  // starts empty.
  EXPECT_EQ(ui().Dialogs()[1].shown.Find(IDC_GLOBAL_LOGIN)->text, "");
  EXPECT_EQ(Table(), before);
}

// Logins are compared with regard to letter case, so "Ann" can stand next to "ann". The new record
// comes after the existing one.
TEST_F(NewUserTest, ALoginThatDiffersInLetterCaseIsFree) {
  WriteTable({NewUser("5", "ann", "a")});
  Fill("Ann", "pw");
  ui().AnswerBox(IDOK, kCreated);
  EXPECT_EQ(db().CreateNewUser(nullptr), S_OK);
  const auto users = Users();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[1].login, "Ann");
}

TEST_F(NewUserTest, TheWindowsAccountNameIsOfferedAndStandsInEveryAttempt) {
  WithTesterAccount();
  WriteTable({NewUser("5", "ann", "a")});
  // The offer is answered once, before the first dialog, and holds for the later attempt as well.
  // That makes three boxes in all: the offer, the taken login and the success.
  ui().AnswerBox(IDYES, kOfferTester);
  // The proposed name can be replaced; after a taken login it is back.
  ui().OnDialog(IDD_REGISTERGLOBALID)
      .Replace(IDC_GLOBAL_LOGIN, "ann")
      .Type(IDC_NEW_PASSWORD, "pw")
      .Type(IDC_NEW_PASSWORD_VERIFY, "pw")
      .Click(IDOK);
  ui().AnswerBox(IDOK, kTaken);
  // Types no login, so the stored "tester" can only come from the proposal.
  ui().OnDialog(IDD_REGISTERGLOBALID).Type(IDC_NEW_PASSWORD, "pw").Type(IDC_NEW_PASSWORD_VERIFY, "pw").Click(IDOK);
  ui().AnswerBox(IDOK, kCreated);
  EXPECT_EQ(db().CreateNewUser(nullptr), S_OK);

  ASSERT_EQ(ui().Boxes().size(), 3u);
  ExpectBox(0, kOfferTester, "Morvidex Question !", MB_YESNO | MB_ICONQUESTION);
  ASSERT_EQ(ui().Dialogs().size(), 2u);
  for (const auto& dialog : ui().Dialogs()) {
    const auto* login = dialog.shown.Find(IDC_GLOBAL_LOGIN);
    EXPECT_EQ(login->text, "tester");
    EXPECT_FALSE(login->readOnly);
    EXPECT_EQ(dialog.shown.focusId, IDC_NEW_PASSWORD);
  }
  const auto users = Users();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[1], NewUser(users[1].id, "tester", "pw"));
}

// The offer needs an account whose name is not yet stored as a login. A stored "tester" suppresses
// it, a stored "Tester" does not. Each round cancels the dialog, since only its opening state
// matters here.
TEST_F(NewUserTest, TheOfferDependsOnTheAccountAndTheStoredLogins) {
  const struct {
    const char* name;
    bool account;
    std::vector<User> stored;
    int answer;  // 0: no offer
    const char* shownLogin;
  } cases[] = {
      {"declined", true, {}, IDNO, ""},
      {"the name is taken", true, {NewUser("5", "tester", "t")}, 0, ""},
      {"a name in other letter case is no match", true, {NewUser("5", "Tester", "t")}, IDYES, "tester"},
      {"no account", false, {}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().ClearRecord();
    std::filesystem::remove(TablePath());
    if (!c.stored.empty()) WriteTable(c.stored);
    if (c.account) {
      WithTesterAccount();
    } else {
      // SetUp runs once for the whole test, not once per case, so an account from an earlier round
      // has to be taken away again.
      platform::system::SetAccountsForTesting({});
    }
    if (c.answer != 0) ui().AnswerBox(c.answer, kOfferTester);
    ui().OnDialog(IDD_REGISTERGLOBALID).Click(IDCANCEL);
    EXPECT_EQ(db().CreateNewUser(nullptr), S_OK);
    EXPECT_EQ(ui().Boxes().size(), c.answer != 0 ? 1u : 0u);
    const auto& shown = ui().LastDialog(IDD_REGISTERGLOBALID)->shown;
    EXPECT_EQ(shown.Find(IDC_GLOBAL_LOGIN)->text, c.shownLogin);
    // The focus follows the proposal: on the password when a login is filled in, otherwise on the
    // login.
    EXPECT_EQ(shown.focusId, *c.shownLogin != '\0' ? IDC_NEW_PASSWORD : IDC_GLOBAL_LOGIN);
  }
}

TEST_F(NewUserTest, TheDialogSitsCentredOnTheActiveWindow) {
  HWND browser = testing_support::MakeActiveBrowserWindow();
  ASSERT_NE(browser, nullptr);
  // The position has to be checked from within the script, because the dialog's window exists only
  // while the dialog runs.
  ui().OnDialog(IDD_REGISTERGLOBALID).Run([&](HWND dlg) { testing_support::ExpectCentredOn(dlg, browser); }).PressEsc();
  EXPECT_EQ(db().CreateNewUser(nullptr), S_OK);
  EXPECT_EQ(ui().Dialogs().size(), 1u);
  DestroyWindow(browser);
}

// The store fails (here the cipher cannot derive its key): the failure box,
// never the success box, and the have-users value stays as it was.
TEST_F(NewUserTest, AFailedStoreIsReported) {
  // The failure is set through a free function and not on the fixture, so it is lifted below as
  // soon as the call has returned.
  platform::crypt::FailStep(platform::crypt::Step::DeriveKey, NTE_BAD_KEY, -1);
  Fill("carol", "pw");
  ui().AnswerBox(IDOK, kNotCreated);
  int noUsers = 2;
  EXPECT_EQ(db().CreateNewUser(&noUsers), S_OK);
  platform::crypt::ClearFailures();
  EXPECT_EQ(noUsers, 2);
  ASSERT_EQ(ui().Boxes().size(), 1u);
  ExpectBox(0, kNotCreated, "Morvidex Error !", MB_ICONERROR);
  EXPECT_TRUE(Table().empty());
  EXPECT_EQ(LogText().find("pw"), std::string::npos);
}

// A lookup that meets a damaged table counts as a free login; the store
// then meets the damage too, unless the table was cleared.
TEST_F(NewUserTest, ADamagedTableIsAFreeLoginForTheStoreToRefuse) {
  // The garbage sits between two good records, so the damage is in the middle of the table, not at
  // its end.
  const std::string damaged =
      TableBytes({NewUser("5", "ann", "a")}) + "garbage\n" + TableBytes({NewUser("6", "bob", "b")});
  // Keeping the table gives five boxes: damage and question from the lookup, the same pair from
  // the store, then the failure. Clearing it at the first question gives three: damage, question,
  // success.
  for (int clear : {IDNO, IDYES}) {
    SCOPED_TRACE(clear == IDYES ? "cleared" : "kept");
    ui().ClearRecord();
    testing_support::WriteFileBytes(TablePath(), damaged);
    Fill("carol", "pw");
    ui().AnswerBox(IDOK, kUserSearchDamaged);
    ui().AnswerBox(clear);
    if (clear == IDNO) {
      ui().AnswerBox(IDOK, kUserSearchDamaged);
      ui().AnswerBox(IDNO);
      ui().AnswerBox(IDOK, kNotCreated);
    } else {
      ui().AnswerBox(IDOK, kCreated);
    }
    int noUsers = 2;
    EXPECT_EQ(db().CreateNewUser(&noUsers), S_OK);
    if (clear == IDNO) {
      EXPECT_EQ(noUsers, 2);
      // A refused store must leave the damaged file as it was, byte for byte.
      EXPECT_EQ(Table(), damaged);
    } else {
      EXPECT_EQ(noUsers, 1);
      // Clearing drops the whole table, including the intact "ann" and "bob", so the new user is
      // the only record left.
      ExpectOneNewUser("carol", "pw");
    }
  }
}

// A table that ends in a stray byte would swallow the new record: the user
// is not created, and never with the success box.
TEST_F(NewUserTest, ARecordThatWouldNotReadBackIsNotCreated) {
  testing_support::WriteFileBytes(TablePath(), "x");
  Fill("carol", "pw");
  ui().AnswerBox(IDOK, kUserSearchDamaged);
  ui().AnswerBox(IDNO);
  ui().AnswerBox(IDOK, kNotCreated);
  int noUsers = 2;
  EXPECT_EQ(db().CreateNewUser(&noUsers), S_OK);
  EXPECT_EQ(ui().Boxes().size(), 3u);
  EXPECT_EQ(noUsers, 2);
  EXPECT_EQ(Table(), "x");
}

// Whether process pid is queued for a lock that another process holds.
bool WaitsForALock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    // A lock that is held has no arrow, so its words move up by one: "1: FLOCK ADVISORY WRITE 123
    // ..." puts "FLOCK" into arrow, and the comparison with "->" rejects the line.
    std::string number, arrow, kind, mode, access;
    long owner = 0;
    // A queued request reads "<n>: -> FLOCK ADVISORY WRITE <pid> ...".
    if (fields >> number >> arrow >> kind >> mode >> access >> owner && arrow == "->" && owner == pid) return true;
  }
  return false;
}

// Two processes create the same login at once. The test holds the data
// directory's lock until both have checked the login and wait to write,
// so both checks find it free: the check under the lock must refuse one.
TEST_F(NewUserTest, TwoProcessesCreatingTheSameLoginGiveOneUserAndOneRefusal) {
  WriteTable({NewUser("5", "ann", "a")});
  const int dir = open(sandbox().DataDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  // Taken before the fork, so neither child can write before the other has made its first check.
  ASSERT_EQ(flock(dir, LOCK_EX), 0);
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child's descriptor shares the parent's lock. Closing this copy does not release it,
      // because the parent still has its own open.
      close(dir);
      Fill("carol", "pw");
      // Given without a text, because a child cannot know whether it will see the success or the
      // refusal. The dialog queued next is used only by the refused child, which is asked again
      // and then cancels.
      ui().AnswerBox(IDOK);
      ui().OnDialog(IDD_REGISTERGLOBALID).Click(IDCANCEL);
      db().CreateNewUser(nullptr);
      const auto texts = ui().BoxTexts();
      const std::size_t dialogs = ui().Dialogs().size();
      // The exit code carries the outcome to the parent: 0 for created after one dialog, 1 for
      // refused and asked again, 9 for anything else. _exit ends the child without running the
      // exit handlers it inherited from the test program.
      if (texts == std::vector<std::string>{kCreated} && dialogs == 1) _exit(0);
      if (texts == std::vector<std::string>{kTaken} && dialogs == 2) _exit(1);
      _exit(9);
    }
  }
  // Both are past their checks once both wait for the lock.
  bool queued = false;
  // Polls until both children are queued. Releasing the lock earlier could let one finish before
  // the other checks, and the refusal would then come from the ordinary first check.
  while (!queued) {
    queued = WaitsForALock(children[0]) && WaitsForALock(children[1]);
    int status = 0;
    // With WNOHANG waitpid gives 0 while a child is still running. Any other result means that it
    // ended or cannot be waited for, and the loop would never finish. The lock is released first,
    // because FAIL returns from the test.
    if (!queued && (waitpid(children[0], &status, WNOHANG) != 0 || waitpid(children[1], &status, WNOHANG) != 0)) {
      flock(dir, LOCK_UN);
      close(dir);
      FAIL() << "a child ended before it waited for the lock";
    }
    sched_yield();
  }
  flock(dir, LOCK_UN);
  close(dir);
  std::vector<int> results;
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    results.push_back(WEXITSTATUS(status));
  }
  // Which child wins is left open, so the codes are sorted: one 0 and one 1, in whatever order
  // they came.
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<int>{0, 1}));
  const auto users = Users();
  // The existing "ann" and a single "carol"; a third record would mean that both children had
  // stored theirs.
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[1].login, "carol");
}

// Dialogs are looked up in a module that holds a single template with another id, so the new-user
// dialog cannot be found. The call then behaves as after Cancel: S_OK, the value unchanged, no box
// and no table file.
TEST_F(NewUserTest, ADialogThatCannotBeShownCountsAsCancel) {
  RegisterProgramResources();
  HINSTANCE other = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x7b000));
  platform::ui::DialogTemplate unrelated;
  unrelated.id = 1;
  platform::ui::RegisterDialogTemplate(other, unrelated);
  platform::ui::SetResourceModule(other);
  int noUsers = 2;
  const HRESULT hr = db().CreateNewUser(&noUsers);
  // Reset before the checks, so that the changed module does not outlast the one call that needs
  // it.
  platform::ui::SetResourceModule(nullptr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(noUsers, 2);
  EXPECT_TRUE(ui().Boxes().empty());
  EXPECT_FALSE(testing_support::FileExists(TablePath()));
}

// The session check finds no users at all and the person agrees to register
// one: the new user is stored but not logged on.
TEST_F(NewUserTest, TheSessionCheckLeadsIntoTheNewUserDialog) {
  constexpr char kRegisterQuestion[] =
      "Morvidex has found no users in its database. Would you register one valid user now ?";
  // Both rounds agree to register; they differ in whether the dialog is then filled in or
  // cancelled.
  for (bool register_ : {true, false}) {
    SCOPED_TRACE(register_ ? "registered" : "cancelled");
    std::filesystem::remove(TablePath());
    ui().ClearRecord();
    ui().AnswerBox(IDYES, kRegisterQuestion);
    if (register_) {
      Fill("dora", "pw");
      ui().AnswerBox(IDOK, kCreated);
    } else {
      ui().OnDialog(IDD_REGISTERGLOBALID).Click(IDCANCEL);
    }
    // The starting values are chosen so that a change shows: loggedOn begins as true and must come
    // back false, and a cancelled dialog must turn the 1 into 2.
    int noUsers = 1;
    bool loggedOn = true;
    char userId[kFieldBufferSize] = {};
    EXPECT_EQ(db().GetLoggedOnUserId(userId, loggedOn, 1, &noUsers), S_OK);
    EXPECT_FALSE(loggedOn);
    // Index 0, because the question has to come before any box of the new-user dialog.
    ExpectBox(0, kRegisterQuestion, "Morvidex Question...", MB_YESNO | MB_ICONQUESTION);
    if (register_) {
      EXPECT_EQ(noUsers, 1);
      ExpectOneNewUser("dora", "pw");
    } else {
      EXPECT_EQ(noUsers, 2);
      EXPECT_FALSE(testing_support::FileExists(TablePath()));
    }
  }
}

}  // namespace
