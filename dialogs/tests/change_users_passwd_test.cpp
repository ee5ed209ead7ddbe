// The change-password dialog's rules on what was typed, and the change of
// the logged-on user's password.

#include "dialogs/change_users_passwd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/dialog_results.h"
#include "database/log_writer.h"
#include "dialogs/tests/dialog_test_util.h"
#include "resources/resource_options.h"

namespace {

using dialog_test::Box;
using dialog_test::LoggedOn;
using platform::ui::DialogScript;
using user_test::NewUser;
using user_test::User;

// Tests the password change at two levels: the dialog alone, run with DoModal for its rules on the
// three fields, and ChangeUsersPassword, which shows the dialog and then updates the user table.
// Attempt queues the typing and the click on OK, and AnswerBox queues the replies to message
// boxes; both must come before the call that opens the dialog. The outcome is read from the
// recorded boxes, the dialog's members and the bytes of the table. The constants are the box texts
// expected.
constexpr char kOldEmpty[] = "Old Password field cannot be empty!";
constexpr char kNewEmpty[] = "Password field cannot be empty!";
constexpr char kTooLong[] = "User password cannot exceed 40 characters!";
constexpr char kMismatch[] = "New and verification password do not match...";
constexpr char kAbort[] =
    "User failed to present a valid previous password. Morvidex will abort the password update operation...";
constexpr char kDone[] = "The password update operation completed successfully!";

// An empty text adds no step at all, so the field stays as the dialog opened it. This is how the
// cases below get their empty fields.
DialogScript& TypeInto(DialogScript& script, int id, const std::string& text) {
  return text.empty() ? script : script.Type(id, text);
}

class ChangePasswordTest : public dialog_test::DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    // Bob's record is there so that a test can offer a password that is valid, but for another
    // user.
    WriteTable({LoggedOn("5", "ann", "Old-pw"), NewUser("6", "bob", "bobs-pw")});
  }
  // Returns the script after the click on OK, so a caller that expects a refusal can append the
  // step that closes the dialog.
  DialogScript& Attempt(const std::string& oldPassword, const std::string& password, const std::string& verify) {
    DialogScript& script = ui().OnDialog(IDD_CHANGEUSERSPASSWD);
    TypeInto(script, IDC_PASSWD_OLD, oldPassword);
    TypeInto(script, IDC_PASSWD_NEW, password);
    TypeInto(script, IDC_PASSWD_VERIFY, verify);
    return script.Click(IDOK);
  }
};

// One dialog per case, ended by the case's typing or cancelled after its box.
TEST_F(ChangePasswordTest, TheRulesOnWhatWasTyped) {
  // The longest password accepted; one more "p" makes the 41 characters that are refused.
  const std::string forty(40, 'p');
  // Some cases break several rules at once and so fix which one is reported. With all fields empty
  // only the old password's box appears, and 41 characters against "x" give the length box, not
  // the mismatch.
  struct Case {
    const char* name;
    std::string oldPassword, password, verify;
    const char* refusal;  // nullptr: accepted
    const char* caption;
  } cases[] = {
      {"all empty", "", "", "", kOldEmpty, "Morvidex Notification !"},
      {"old empty, the others filled", "", "n", "n", kOldEmpty, "Morvidex Notification !"},
      {"new empty", "o", "", "n", kNewEmpty, "Morvidex Notification !"},
      {"confirmation empty", "o", "n", "", kNewEmpty, "Morvidex Notification !"},
      {"41 characters, confirmed", "o", forty + "p", forty + "p", kTooLong, "Morvidex Notification !"},
      {"41 characters beat a mismatch", "o", forty + "p", "x", kTooLong, "Morvidex Notification !"},
      {"confirmation differs in case", "o", "Secret", "secret", kMismatch, "Morvidex Warning !"},
      {"confirmation is a prefix", "o", "secret", "secre", kMismatch, "Morvidex Warning !"},
      {"40 characters, confirmed", "o", forty, forty, nullptr, nullptr},
      {"the old password again, with no length rule of its own", std::string(300, 'o'), std::string(300, 'o').substr(0, 40),
       std::string(40, 'o'), nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the boxes of the previous case, so that Boxes() below holds those of this one alone.
    ui().ClearRecord();
    DialogScript& script = Attempt(c.oldPassword, c.password, c.verify);
    if (c.refusal != nullptr) {
      ui().AnswerBox(IDOK, c.refusal);
      // A refused OK leaves the dialog open, so the script needs this second click to end it. The
      // result DIALOG_CANCELLED then shows that OK itself did not.
      script.Click(IDCANCEL);
    }
    CChangeUsersPasswd dlg;
    const INT_PTR result = dlg.DoModal(browser_);
    if (c.refusal != nullptr) {
      EXPECT_EQ(result, DIALOG_CANCELLED);
      EXPECT_EQ(Boxes(), (std::vector<Box>{{c.refusal, c.caption, MB_ICONEXCLAMATION}}));
      // The fields keep what was typed; the members are emptied.
      const auto& ended = ui().LastDialog(IDD_CHANGEUSERSPASSWD)->ended;
      EXPECT_EQ(ended.Find(IDC_PASSWD_NEW)->text, c.password);
      EXPECT_STREQ(dlg.m_szPassword, "");
      EXPECT_STREQ(dlg.m_szOldPassword, "");
    } else {
      EXPECT_EQ(result, DIALOG_ACCEPTED);
      EXPECT_TRUE(ui().Boxes().empty());
      // In the last case this is a text of 300 characters, which must arrive uncut although the
      // new password may have no more than 40.
      EXPECT_EQ(dlg.m_szOldPassword, c.oldPassword);
      EXPECT_EQ(dlg.m_szPassword, c.password);
      EXPECT_EQ(dlg.m_szPasswordVerify, c.verify);
    }
  }
}

TEST_F(ChangePasswordTest, CancelEscAndTheCloseBoxEndWithCancelled) {
  for (int how = 0; how < 3; ++how) {
    // Something is typed first, so that the empty member checked after DoModal shows that a
    // cancelled dialog does not hand over its text.
    DialogScript& script = ui().OnDialog(IDD_CHANGEUSERSPASSWD).Type(IDC_PASSWD_OLD, "x");
    if (how == 0) script.Click(IDCANCEL);
    if (how == 1) script.PressEsc();
    if (how == 2) script.CloseBox();
    CChangeUsersPasswd dlg;
    EXPECT_EQ(dlg.DoModal(browser_), DIALOG_CANCELLED) << how;
    EXPECT_STREQ(dlg.m_szOldPassword, "");
  }
  const auto& shown = ui().LastDialog(IDD_CHANGEUSERSPASSWD)->shown;
  EXPECT_EQ(shown.caption, "Change Morvidex QV user's Password...");
  EXPECT_TRUE(shown.closeBox);
  for (int id : {IDC_PASSWD_OLD, IDC_PASSWD_NEW, IDC_PASSWD_VERIFY}) EXPECT_TRUE(shown.Find(id)->password) << id;
  EXPECT_TRUE(ui().Boxes().empty());
}

// Only the logged-on user's own stored password, whole and in its case,
// lets the new one be stored.
TEST_F(ChangePasswordTest, TheOldPasswordMustBeTheUsersOwn) {
  const std::string table = Table();
  // Near misses of ann's "Old-pw": another case, one character short, a trailing space, and the
  // password of bob.
  for (const char* oldPassword : {"old-pw", "Old-p", "Old-pw ", "bobs-pw"}) {
    SCOPED_TRACE(oldPassword);
    ui().ClearRecord();
    Attempt(oldPassword, "new-pw", "new-pw");
    ui().AnswerBox(IDOK, kAbort);
    // A refused password still returns S_OK; the box alone tells of it. E_FAIL is what an
    // unreadable table gives, in the last test.
    EXPECT_EQ(ChangeUsersPassword(db(), user_test::kOwner, "5"), S_OK);
    EXPECT_EQ(Boxes(), (std::vector<Box>{{kAbort, "Morvidex Warning!", MB_ICONERROR}}));
    EXPECT_EQ(Table(), table);
  }
  // A user that is gone has no password to present.
  ui().ClearRecord();
  Attempt("Old-pw", "new-pw", "new-pw");
  ui().AnswerBox(IDOK, kAbort);
  // No record has the id 99. The answer is the same box and the same S_OK as for a wrong password.
  EXPECT_EQ(ChangeUsersPassword(db(), user_test::kOwner, "99"), S_OK);
  EXPECT_EQ(Table(), table);
}

TEST_F(ChangePasswordTest, TheNewPasswordIsStoredWithStatusProfileAndLogonKept) {
  WriteTable({LoggedOn("5", "ann", "Old-pw"), NewUser("6", "bob", "bobs-pw")});
  Attempt("Old-pw", "new-pw", "new-pw");
  ui().AnswerBox(IDOK, kDone);
  // The comparison of whole records below covers the status ON, the profile 101 and the logon time
  // that LoggedOn gave ann, not just the new password.
  EXPECT_EQ(ChangeUsersPassword(db(), user_test::kOwner, "5"), S_OK);
  EXPECT_EQ(Boxes(), (std::vector<Box>{{kDone, "Morvidex Information...", MB_ICONINFORMATION}}));
  // The changed record moves to the end of the table.
  EXPECT_EQ(Users(), (std::vector<User>{NewUser("6", "bob", "bobs-pw"), LoggedOn("5", "ann", "new-pw")}));
  // The box must belong to the window handed to ChangeUsersPassword.
  EXPECT_EQ(ui().Boxes()[0].owner, user_test::kOwner);
}

TEST_F(ChangePasswordTest, CancelChangesNothingAndSaysNothing) {
  const std::string table = Table();
  // The right old password is typed, so it is the Cancel alone that keeps the table as it was.
  ui().OnDialog(IDD_CHANGEUSERSPASSWD).Type(IDC_PASSWD_OLD, "Old-pw").Click(IDCANCEL);
  EXPECT_EQ(ChangeUsersPassword(db(), user_test::kOwner, "5"), S_OK);
  EXPECT_TRUE(ui().Boxes().empty());
  EXPECT_EQ(Table(), table);
}

TEST_F(ChangePasswordTest, AnUnreadableUserTableChangesNothing) {
  // The user is found only past the damage.
  const std::string damaged = user_test::TableBytes({NewUser("6", "bob", "bobs-pw")}) + "garbage\n" +
                              user_test::TableBytes({LoggedOn("5", "ann", "Old-pw")});
  testing_support::WriteFileBytes(TablePath(), damaged);
  Attempt("Old-pw", "new-pw", "new-pw");
  // The table's own boxes (damaged, clear it?) come first.
  ui().AnswerBox(IDOK);
  // Declines the clearing of the table. With a Yes the damaged bytes could not be expected
  // unchanged at the end.
  ui().AnswerBox(IDNO);
  ui().AnswerBox(IDOK, "Morvidex encountered an error and could not search user database...");
  EXPECT_EQ(ChangeUsersPassword(db(), user_test::kOwner, "5"), E_FAIL);
  // Only the last box is compared, since the ones before it come from reading the damaged table.
  EXPECT_EQ(Boxes().back(), (Box{"Morvidex encountered an error and could not search user database...",
                                 "Morvidex Warning!", MB_ICONERROR}));
  EXPECT_EQ(Table(), damaged);
}

}  // namespace
