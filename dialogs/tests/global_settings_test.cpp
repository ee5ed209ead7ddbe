// The global options dialog: what it shows, the time fields, OK's rules and
// the file it writes, the default user's logon questions and the log
// buttons.

#include "dialogs/global_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "database/dialog_results.h"
#include "database/file_names.h"
#include "database/log_writer.h"
#include "database/registerglobaliddlg.h"
#include "dialogs/tests/dialog_test_util.h"
#include "platform/ui/controls/button.h"
#include "resources/resource.h"
#include "resources/resource_options.h"

namespace {

using dialog_test::Box;
using dialog_test::ConfigText;
using dialog_test::LoggedOn;
using platform::ui::DialogScript;
using user_test::NewUser;
using user_test::User;

// Tests the options dialog through its effects. A test queues the user's actions with Options and
// the replies with AnswerBox, then Run opens the dialog and plays them, and the checks read the
// configuration file, the user table, the log and the recorded boxes. All queueing must come
// before Run, which returns only when the dialog has ended. SetUp stores three users who are not
// logged on and a multi-user configuration with the timeout 0130, hours 01 and minutes 30.
// Choosing a default user who is not logged on can bring up the logon dialog, which then needs a
// script of its own.
constexpr UINT kExclamation = MB_ICONEXCLAMATION;
constexpr char kFiftyNine[] = "The minutes field cannot take values larger than 59";
constexpr char kThirtyMinutes[] = "The timeout interval cannot be lower than 30 minutes! Please correct this!";
constexpr char kNoUsers[] = "No users were found in Morvidex database!";
constexpr char kNoDefault[] = "No default user was selected. Switching to multiple user mode...";
constexpr char kMismatch[] =
    "The currently logged user does not match with the default set user.\n"
    "You will have to logout and relogin as the default user.\n"
    "Do you want to do this now?";
constexpr char kLogoutQuestion[] = "Are you sure you want to logout Morvidex ?";
constexpr char kNoLogonLog[] = "Info - User did not log on after 3 retries or canceled the logon screen!!!!\n";

const Box kFiftyNineBox{kFiftyNine, "Morvidex Warning...", kExclamation};

class GlobalSettingsTest : public dialog_test::DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    // Stored out of alphabetical order, so that the sorting of the dialog's list can be seen.
    WriteTable({NewUser("5", "carol", "pc"), NewUser("6", "alice", "pa"), NewUser("7", "Bob", "pb")});
    WriteConfig(ConfigText(0, "none", "0130"));
  }
  DialogScript& Options() { return ui().OnDialog(IDD_GLOBALSETTINGS); }
  // Builds a new dialog object for each call, so a test that runs it twice sees the configuration
  // file read again. Returns the id that ended the dialog.
  INT_PTR Run() {
    CGlobalSettings dlg;
    dlg.SetParams(browser_, &logonFlag_);
    return dlg.DoModal(::GetActiveWindow());
  }
  // Dereferences the last record unchecked, so it needs a Run before it.
  const platform::ui::DialogRecord& Shown() { return *ui().LastDialog(IDD_GLOBALSETTINGS); }
};

// --- the time fields ---

struct TimeCase {
  const char* name;
  std::function<void(DialogScript&)> steps;  // on hours "01", minutes "30"
  bool enter;                                // OK by Enter in the field last used, else by a click
  // The timeout expected in the file, hours followed by two digits of minutes: "0159" is 01 and
  // 59.
  const char* written;
  std::vector<Box> boxes;
};

TEST_F(GlobalSettingsTest, TimeFieldsAreArmedByAClickNormalisedOnLeavingAndHeldToTheirRules) {
  // Each case starts from 01 and 30. A click arms a full field, and the first key then empties it
  // and is dropped: "72" leaves 2, padded to 02, hence 0230, and "945" in the minutes leaves 45,
  // hence 0145. A lone "7" leaves the hours empty, which become 00. Tab selects the text instead,
  // so there the 7 is kept and becomes 07.
  const TimeCase cases[] = {
      {"a click into a full field: the first key empties it and is lost",
       [](DialogScript& s) { s.Click(IDC_OPTIONS_HOURS).Type(IDC_OPTIONS_HOURS, "7"); }, false, "0030", {}},
      {"a click, then keys: the first empties, the next go in",
       [](DialogScript& s) { s.Click(IDC_OPTIONS_HOURS).Type(IDC_OPTIONS_HOURS, "72"); }, false, "0230", {}},
      {"Tab into the field selects it: the key replaces it",
       [](DialogScript& s) { s.Tab().Type(IDC_OPTIONS_HOURS, "7"); }, false, "0730", {}},
      {"a deletion first: typing never empties",
       [](DialogScript& s) { s.Click(IDC_OPTIONS_HOURS).Backspace(IDC_OPTIONS_HOURS).Type(IDC_OPTIONS_HOURS, "5"); },
       false, "0530", {}},
      {"a click into the minutes field, then keys",
       [](DialogScript& s) { s.Click(IDC_OPTIONS_MINUTES).Type(IDC_OPTIONS_MINUTES, "945"); }, false, "0145", {}},
      {"an empty field left becomes 00",
       [](DialogScript& s) { s.ClearText(IDC_OPTIONS_HOURS).Click(IDC_OPTIONS_MINUTES); }, false, "0030", {}},
      {"minutes above 59 left by a click on OK become 59",
       [](DialogScript& s) { s.Replace(IDC_OPTIONS_MINUTES, "75"); }, false, "0159", {kFiftyNineBox}},
      {"minutes above 59 left by Enter become 59",
       [](DialogScript& s) { s.Replace(IDC_OPTIONS_MINUTES, "75"); }, true, "0159", {kFiftyNineBox}},
      {"one digit left by Enter becomes two", [](DialogScript& s) { s.Replace(IDC_OPTIONS_MINUTES, "5").Tab().ShiftTab(); },
       true, "0105", {}},
      {"00:30 is the shortest accepted",
       [](DialogScript& s) { s.Replace(IDC_OPTIONS_HOURS, "0").Replace(IDC_OPTIONS_MINUTES, "30"); }, true, "0030",
       {}},
      {"any hour but 0 passes whatever the minutes",
       [](DialogScript& s) { s.Replace(IDC_OPTIONS_MINUTES, "0"); }, false, "0100", {}},
      {"01:29 is accepted", [](DialogScript& s) { s.Replace(IDC_OPTIONS_MINUTES, "29"); }, true, "0129", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The OK of the previous case has saved its own time, so the starting value is written again.
    WriteConfig(ConfigText(0, "none", "0130"));
    ui().ClearRecord();
    DialogScript& script = Options();
    c.steps(script);
    // The two ways to OK differ in the focus: a click takes it out of the field first, while Enter
    // leaves it there. The padding and the limit of 59 must hold for both.
    if (c.enter) {
      script.PressEnter();
    } else {
      script.Click(IDOK);
    }
    for (const auto& box : c.boxes) ui().AnswerBox(IDOK, box.text);
    EXPECT_EQ(Run(), IDOK);
    // Compares the whole file, so a change to any of the other settings fails as well.
    EXPECT_EQ(Config(), ConfigText(0, "none", c.written));
    EXPECT_EQ(Boxes(), c.boxes);
  }
}

TEST_F(GlobalSettingsTest, BelowThirtyMinutesOkIsRefusedWithTheFocusOnTheHours) {
  const std::string before = Config();
  ui().AnswerBox(IDOK, kThirtyMinutes);
  HWND focus = nullptr;
  HWND hours = nullptr;
  // One minute short of the limit, which 00:30 just meets in the cases above.
  Options()
      .Replace(IDC_OPTIONS_HOURS, "00")
      .Replace(IDC_OPTIONS_MINUTES, "29")
      .Click(IDOK)
      .Run([&](HWND dlg) {
        // Read inside the script, while the refused dialog is still open; after Run the handles
        // are only compared with each other.
        focus = GetFocus();
        hours = GetDlgItem(dlg, IDC_OPTIONS_HOURS);
      })
      .CloseBox();
  // IDCANCEL comes from the close box, which shows that the refused OK did not end the dialog.
  EXPECT_EQ(Run(), IDCANCEL);
  EXPECT_EQ(focus, hours);
  EXPECT_EQ(Boxes(), (std::vector<Box>{{kThirtyMinutes, "Morvidex Error...", kExclamation}}));
  EXPECT_EQ(Config(), before);
}

// A stored hour part of any length is shown whole and written back as it
// was by an OK that did not touch it.
TEST_F(GlobalSettingsTest, AStoredTimeoutIsShownAndWrittenBackUnchanged) {
  // The last two digits are the minutes and all before them the hours, so "1234567" splits into
  // 12345 and 67. Only short hours are padded: "100" is shown as 01 and 00 and written as "0100".
  // The last value is the largest a signed 32-bit integer holds.
  struct Case {
    const char* stored;
    const char* hours;
    const char* minutes;
    const char* written;
  } cases[] = {
      {"100", "01", "00", "0100"},
      {"0045", "00", "45", "0045"},
      {"1234567", "12345", "67", "1234567"},
      {"2147483647", "21474836", "47", "2147483647"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Both disable flags are set, so the comparison of the file also shows that OK keeps them
    // instead of writing 0.
    WriteConfig(ConfigText(0, "none", c.stored, 1, 1));
    Options().PressEnter();
    EXPECT_EQ(Run(), IDOK);
    const auto& shown = Shown().shown;
    EXPECT_EQ(shown.Find(IDC_OPTIONS_HOURS)->text, c.hours);
    EXPECT_EQ(shown.Find(IDC_OPTIONS_MINUTES)->text, c.minutes);
    EXPECT_EQ(Config(), ConfigText(0, "none", c.written, 1, 1));
  }
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(GlobalSettingsTest, WhatItShowsOnOpening) {
  WriteConfig(ConfigText(1, "carol", "0130", 1, 0));
  HWND dialog = nullptr;
  Options().Run([&](HWND dlg) { dialog = dlg; testing_support::ExpectCentredOn(dlg, browser_); }).PressEsc();
  EXPECT_EQ(Run(), IDCANCEL);
  const auto& shown = Shown().shown;
  EXPECT_EQ(shown.caption, "Morvidex QV Options...");
  EXPECT_TRUE(shown.closeBox);
  EXPECT_EQ(shown.Find(IDC_OPTIONS_SINGLE_USER)->checked, BST_CHECKED);
  EXPECT_EQ(shown.Find(IDC_OPTIONS_DISABLE_MORVIDEX)->checked, BST_CHECKED);
  EXPECT_EQ(shown.Find(IDC_OPTIONS_DISABLE_CONTEXT)->checked, BST_UNCHECKED);
  const auto* users = shown.Find(IDC_OPTIONS_DEFAULT_USER);
  // The order ignores case: by character codes "Bob" would stand before "alice".
  EXPECT_EQ(users->items, (std::vector<std::string>{"alice", "Bob", "carol"}));
  EXPECT_EQ(users->selected, (std::vector<int>{2}));
  EXPECT_TRUE(users->enabled);
  EXPECT_EQ(shown.focusId, IDC_OPTIONS_SINGLE_USER);
  // Shows that the step ran, and with it the check that the dialog is centred.
  EXPECT_NE(dialog, nullptr);
}

// "none", or a login that differs in case, selects the first login; the
// list can be used only in single-user mode.
TEST_F(GlobalSettingsTest, AnUnknownDefaultUserSelectsTheFirstLoginAndTheListFollowsSingleUserMode) {
  // The table has "carol" in small letters, so "CAROL" matches no login and the selection falls on
  // index 0, alice.
  for (const char* defaultUser : {"none", "CAROL"}) {
    SCOPED_TRACE(defaultUser);
    WriteConfig(ConfigText(0, defaultUser, "0100"));
    bool enabledAfterCheck = false;
    // The snapshot used below is from the opening, before the box is checked, so the enabled state
    // afterwards has to be read in a step.
    Options()
        .Check(IDC_OPTIONS_SINGLE_USER)
        .Run([&](HWND dlg) { enabledAfterCheck = IsWindowEnabled(GetDlgItem(dlg, IDC_OPTIONS_DEFAULT_USER)); })
        .Click(IDCANCEL);
    EXPECT_EQ(Run(), IDCANCEL);
    const auto* users = Shown().shown.Find(IDC_OPTIONS_DEFAULT_USER);
    EXPECT_EQ(users->selected, (std::vector<int>{0}));
    EXPECT_FALSE(users->enabled);
    EXPECT_TRUE(enabledAfterCheck);
  }
  // Cancel has saved nothing: the file still holds what the last round of the loop wrote, with
  // single-user mode off.
  EXPECT_EQ(Config(), ConfigText(0, "CAROL", "0100"));
}

TEST_F(GlobalSettingsTest, AMissingConfigurationShowsTheDefaultsAndOkWritesItWhole) {
  // The dialog is run twice without a file. The first run ends with Cancel and must not create
  // one; the second ends with OK and must write every setting.
  std::filesystem::remove(ConfigPath());
  const Box unreadable{"Failed to read Morvidex QV configuration file", "Morvidex Warning...", MB_ICONERROR};
  ui().AnswerBox(IDOK, unreadable.text);
  Options().Click(IDCANCEL);
  EXPECT_EQ(Run(), IDCANCEL);
  EXPECT_FALSE(testing_support::FileExists(ConfigPath()));

  ui().AnswerBox(IDOK, unreadable.text);
  Options().Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  const auto& shown = Shown().shown;
  EXPECT_EQ(shown.Find(IDC_OPTIONS_HOURS)->text, "01");
  EXPECT_EQ(shown.Find(IDC_OPTIONS_MINUTES)->text, "00");
  EXPECT_EQ(shown.Find(IDC_OPTIONS_SINGLE_USER)->checked, BST_UNCHECKED);
  EXPECT_EQ(Config(), ConfigText(0, "none", "0100"));
  // One box for each run, as the file is still missing at the second opening.
  EXPECT_EQ(Boxes(), (std::vector<Box>{unreadable, unreadable}));
}

TEST_F(GlobalSettingsTest, SingleUserModeWithoutUsersFallsBackToMultiUser) {
  // An empty table leaves the list without a login to choose.
  testing_support::WriteFileBytes(TablePath(), "");
  ui().AnswerBox(IDOK, kNoUsers);
  ui().AnswerBox(IDOK, kNoDefault);
  Options().Check(IDC_OPTIONS_SINGLE_USER).Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(Boxes(), (std::vector<Box>{{kNoUsers, "Morvidex Information...", MB_ICONINFORMATION},
                                       {kNoDefault, "Morvidex Warning", MB_ICONINFORMATION}}));
  // Although the box was checked, single-user mode is written as 0 with "none" as the user; the
  // timeout is kept.
  EXPECT_EQ(Config(), ConfigText(0, "none", "0130"));
}

TEST_F(GlobalSettingsTest, TheLoggedOnDefaultUserIsChosenWithoutAQuestion) {
  // Bob is logged on with the sandbox's current time, so his session is valid and he already is
  // the user about to be chosen.
  WriteTable({NewUser("5", "carol", "pc"), LoggedOn("7", "Bob", "pb")});
  const std::string table = Table();
  Options().Check(IDC_OPTIONS_SINGLE_USER).Select(IDC_OPTIONS_DEFAULT_USER, "Bob").Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  EXPECT_TRUE(ui().Boxes().empty());
  EXPECT_EQ(Config(), ConfigText(1, "Bob", "0130"));
  // The unchanged bytes show that no second logon was recorded for him.
  EXPECT_EQ(Table(), table);
}

// Another user logged on: the question, then the logout (with its own
// confirmation) and the default user's logon.
TEST_F(GlobalSettingsTest, AnotherLoggedOnUserIsAskedToMakeWayForTheDefaultUser) {
  // The logout's own answer does not decide whether the logon follows; only the answer to the
  // first question does. That is why declining the logout and then logging on leaves both users
  // on.
  struct Case {
    const char* name;
    int switchAnswer;
    int logoutAnswer;  // 0: not asked
    bool logonShown;
    bool logOn;        // the default user's password given in the logon dialog
    const char* aliceStatus;
    const char* bobStatus;
  } cases[] = {
      {"No: nothing more", IDNO, 0, false, false, "ON", "OFF"},
      {"Yes, logout confirmed, logon given", IDYES, IDYES, true, true, "OFF", "ON"},
      {"Yes, logout declined: the logon follows all the same", IDYES, IDNO, true, false, "ON", "OFF"},
      {"Yes, logout declined, logon given: two users on", IDYES, IDNO, true, true, "ON", "ON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTable({LoggedOn("6", "alice", "pa"), NewUser("7", "Bob", "pb")});
    // A line left in the log by an earlier case would be taken for this one's in the last check.
    std::filesystem::remove(sandbox().DataFile(kLogFileName));
    ui().ClearRecord();
    // Queued in the order in which the boxes appear: the question about the default user, then the
    // logout's confirmation.
    ui().AnswerBox(c.switchAnswer, kMismatch);
    if (c.logoutAnswer != 0) ui().AnswerBox(c.logoutAnswer, kLogoutQuestion);
    if (c.logonShown) {
      auto& logon = ui().OnDialog(IDD_GREPGLOBALIDENTITY);
      if (c.logOn) {
        // Only the password is typed, since the login is filled in and read-only.
        logon.Type(IDC_GLOBAL_PASSWORD, "pb").Click(IDOK);
      } else {
        logon.Click(IDCANCEL);
      }
    }
    Options().Check(IDC_OPTIONS_SINGLE_USER).Select(IDC_OPTIONS_DEFAULT_USER, "Bob").Click(IDOK);
    EXPECT_EQ(Run(), IDOK);

    // Bob is stored as the default user in every case, even after a No or a cancelled logon.
    EXPECT_EQ(Config(), ConfigText(1, "Bob", "0130"));
    ASSERT_FALSE(ui().Boxes().empty());
    EXPECT_EQ(Boxes()[0], (Box{kMismatch, "Morvidex Question...", MB_YESNO | MB_ICONQUESTION}));
    const auto* logon = ui().LastDialog(IDD_GREPGLOBALIDENTITY);
    ASSERT_EQ(logon != nullptr, c.logonShown);
    if (logon != nullptr) {
      EXPECT_EQ(logon->shown.Find(IDC_GLOBAL_LOGIN)->text, "Bob");
      EXPECT_TRUE(logon->shown.Find(IDC_GLOBAL_LOGIN)->readOnly);
    }
    const auto users = Users();
    ASSERT_EQ(users.size(), 2u);
    // Looked up by login and not by position, because a record that changes can move within the
    // table.
    for (const auto& u : users) EXPECT_EQ(u.status, u.login == "alice" ? c.aliceStatus : c.bobStatus) << u.login;
    // True only for the case where the logon appears and is cancelled. In the others the line must
    // be absent, including the one where no logon is shown.
    const bool declined = c.logonShown && !c.logOn;
    EXPECT_EQ(LogText().find(kNoLogonLog) != std::string::npos, declined) << LogText();
  }
}

TEST_F(GlobalSettingsTest, WithNobodyLoggedOnTheDefaultUserIsAskedToLogOn) {
  // Nobody in SetUp's table is logged on, so there is no question about switching and no logout,
  // only the logon.
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Type(IDC_GLOBAL_PASSWORD, "pa").Click(IDOK);
  Options().Check(IDC_OPTIONS_SINGLE_USER).Select(IDC_OPTIONS_DEFAULT_USER, "alice").Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  EXPECT_TRUE(ui().Boxes().empty());
  EXPECT_EQ(ui().LastDialog(IDD_GREPGLOBALIDENTITY)->shown.Find(IDC_GLOBAL_LOGIN)->text, "alice");
  for (const auto& u : Users()) {
    if (u.login == "alice") {
      EXPECT_EQ(u.status, "ON");
      // The logon time is the sandbox clock's, which makes an exact comparison possible.
      EXPECT_EQ(u.timestamp, dialog_test::kNow);
    } else {
      EXPECT_EQ(u.status, "OFF") << u.login;
    }
  }
  EXPECT_EQ(Config(), ConfigText(1, "alice", "0130"));
}

// Texts of the list are read whole, however long a hand-made table's login.
TEST_F(GlobalSettingsTest, ALongLoginIsListedAndChosenWhole) {
  const std::string longLogin = "z" + std::string(149, 'l');
  WriteTable({NewUser("5", "alice", "pa"), NewUser("8", longLogin, "pz")});
  WriteConfig(ConfigText(0, "none", "0130"));
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Click(IDCANCEL);
  Options().Check(IDC_OPTIONS_SINGLE_USER).Select(IDC_OPTIONS_DEFAULT_USER, longLogin).Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(Shown().shown.Find(IDC_OPTIONS_DEFAULT_USER)->items, (std::vector<std::string>{"alice", longLogin}));
  EXPECT_EQ(ui().LastDialog(IDD_GREPGLOBALIDENTITY)->shown.Find(IDC_GLOBAL_LOGIN)->text, longLogin);
  EXPECT_EQ(Config(), ConfigText(1, "\"" + longLogin + "\"", "0130"));
}

// Whatever login the new-user dialog took is written as the default user,
// read back as it was: the program stays switched on, the options select
// that login again and the logon dialog offers it as it is.
TEST_F(GlobalSettingsTest, AnyLoginTheNewUserDialogTakesServesAsTheDefaultUser) {
  const std::string logins[] = {std::string(40, 'L'), "John Smith", " lead", "trail ", "a=b",
                                "Zo\xC3\xAB \xC3\x85", "#x"};
  for (const auto& login : logins) {
    SCOPED_TRACE("[" + login + "]");
    WriteTable({NewUser("5", "alice", "pa")});
    WriteConfig(ConfigText(0, "none", "0130"));
    ui().ClearRecord();
    ui().OnDialog(IDD_REGISTERGLOBALID)
        .Type(IDC_GLOBAL_LOGIN, login)
        .Type(IDC_NEW_PASSWORD, "pw")
        .Type(IDC_NEW_PASSWORD_VERIFY, "pw")
        .Click(IDOK);
    {
      CRegisterGlobalIdDlg newUser;
      ASSERT_EQ(newUser.DoModal(nullptr, 0), DIALOG_ACCEPTED);
      ASSERT_EQ(std::string(newUser.m_szLogin), login);
      ASSERT_EQ(db().AddGlobalUser(newUser.m_szLogin, newUser.m_szPassword, nullptr), S_OK);
    }

    ui().OnDialog(IDD_GREPGLOBALIDENTITY).Type(IDC_GLOBAL_PASSWORD, "pw").Click(IDOK);
    Options().Check(IDC_OPTIONS_SINGLE_USER).Select(IDC_OPTIONS_DEFAULT_USER, login).Click(IDOK);
    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(ui().LastDialog(IDD_GREPGLOBALIDENTITY)->shown.Find(IDC_GLOBAL_LOGIN)->text, login);
    bool disabled = true;
    EXPECT_EQ(db().IsMorvidexDisabled(disabled), S_OK);
    EXPECT_FALSE(disabled);

    Options().PressEsc();
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(Shown().shown.Find(IDC_OPTIONS_DEFAULT_USER)->text, login);

    // The next logon offers the default user, and that user can log on.
    ui().OnDialog(IDD_GREPGLOBALIDENTITY).Type(IDC_GLOBAL_PASSWORD, "pw").Click(IDOK);
    char userId[kFieldBufferSize] = {};
    bool certified = false;
    EXPECT_EQ(db().CertifyUser(userId, &certified, nullptr, 1), S_OK);
    EXPECT_TRUE(certified);
    const auto& logon = ui().LastDialog(IDD_GREPGLOBALIDENTITY)->shown;
    EXPECT_EQ(logon.Find(IDC_GLOBAL_LOGIN)->text, login);
    EXPECT_TRUE(logon.Find(IDC_GLOBAL_LOGIN)->readOnly);
    EXPECT_EQ(Boxes(), std::vector<Box>{});
  }
}

// The options dialog with a default-user list that refuses some logins, as
// a list out of room does (CB_ERRSPACE) or one that fails otherwise (CB_ERR).
class RefusingListOptions : public CGlobalSettings {
 public:
  BEGIN_MSG_MAP(RefusingListOptions)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitFirst)
    CHAIN_MSG_MAP(CGlobalSettings)
  END_MSG_MAP()

  static inline std::set<std::string> refused;
  static inline LRESULT refusal = CB_ERRSPACE;

 private:
  static LRESULT ListProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == CB_ADDSTRING && lParam != 0 && refused.count(reinterpret_cast<const char*>(lParam)) != 0) {
      return refusal;
    }
    return CallWindowProcA(previous, h, msg, wParam, lParam);
  }
  LRESULT OnInitFirst(UINT, WPARAM, LPARAM, BOOL& handled) {
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(GetDlgItem(IDC_OPTIONS_DEFAULT_USER), GWLP_WNDPROC,
                                                           reinterpret_cast<LONG_PTR>(&ListProc)));
    handled = FALSE;  // the dialog's own initialisation follows
    return 0;
  }
  static inline WNDPROC previous = nullptr;
};

TEST_F(GlobalSettingsTest, LoginsTheListRefusedAreReportedAsNotShown) {
  const Box notAll{"Not all users could be shown in the default user form field!", "Morvidex Warning...",
                   MB_ICONEXCLAMATION};
  const struct Case {
    const char* name;
    std::set<std::string> refused;
    LRESULT refusal;
    std::vector<std::string> shown;
    std::vector<Box> boxes;
  } cases[] = {
      {"none refused", {}, CB_ERRSPACE, {"alice", "Bob", "carol"}, {}},
      {"one out of room", {"Bob"}, CB_ERRSPACE, {"alice", "carol"}, {notAll}},
      {"one failed", {"alice"}, CB_ERR, {"Bob", "carol"}, {notAll}},
      {"all refused: users there are, only not shown", {"alice", "Bob", "carol"}, CB_ERRSPACE, {}, {notAll}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().ClearRecord();
    RefusingListOptions::refused = c.refused;
    RefusingListOptions::refusal = c.refusal;
    for (const auto& box : c.boxes) ui().AnswerBox(IDOK, box.text);
    Options().PressEsc();
    RefusingListOptions dlg;
    dlg.SetParams(browser_, &logonFlag_);
    EXPECT_EQ(dlg.DoModal(::GetActiveWindow()), IDCANCEL);
    EXPECT_EQ(Shown().shown.Find(IDC_OPTIONS_DEFAULT_USER)->items, c.shown);
    EXPECT_EQ(Boxes(), c.boxes);
  }
  RefusingListOptions::refused.clear();
}

TEST_F(GlobalSettingsTest, AFailedWriteSaysSoAndStillEndsWithOk) {
  std::filesystem::remove(ConfigPath());
  // A directory under the file's name makes both the reading at the opening and the writing at OK
  // fail, hence the two boxes.
  std::filesystem::create_directory(ConfigPath());
  ui().AnswerBox(IDOK, "Failed to read Morvidex QV configuration file");
  ui().AnswerBox(IDOK, "Failed to update Morvidex configuration file. Please try again!");
  Options().Click(IDOK);
  // The dialog ends with IDOK although nothing was saved, so the result alone does not tell a
  // caller that the settings were stored.
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(Boxes().back(),
            (Box{"Failed to update Morvidex configuration file. Please try again!", "Morvidex Error...", MB_ICONERROR}));
}

// The log buttons act at once; Cancel undoes nothing of them.
TEST_F(GlobalSettingsTest, TheLogButtonsActAtOnce) {
  const std::string config = Config();
  // Puts a known text into the log, so that a log kept after No can be told from one cleared after
  // Yes.
  WriteLogMessage("Info - something\n", LOG_PLAIN);
  // The same question comes twice, once for each click on the clear button: the first is answered
  // No, the second Yes.
  ui().AnswerBox(IDNO, "Are you sure you want to clear Morvidex log file ?");
  ui().AnswerBox(IDYES, "Are you sure you want to clear Morvidex log file ?");
  ui().AnswerBox(IDOK, "Morvidex log file was reset!");
  std::string logAfterNo;
  Options()
      .Click(IDC_OPTIONS_CLEAR_LOG)
      .Run([&](HWND) { logAfterNo = LogText(); })
      .Click(IDC_OPTIONS_CLEAR_LOG)
      .Click(IDC_OPTIONS_VIEW_LOG)
      .Click(IDCANCEL);
  EXPECT_EQ(Run(), IDCANCEL);
  EXPECT_EQ(logAfterNo, "Info - something\n");
  // The log stays empty although the dialog ended with Cancel, while the configuration keeps its
  // old bytes.
  EXPECT_EQ(LogText(), "");
  EXPECT_EQ(Config(), config);
  EXPECT_EQ(Boxes(), (std::vector<Box>{
                         {"Are you sure you want to clear Morvidex log file ?", "Morvidex Question",
                          MB_YESNO | MB_ICONQUESTION},
                         {"Are you sure you want to clear Morvidex log file ?", "Morvidex Question",
                          MB_YESNO | MB_ICONQUESTION},
                         {"Morvidex log file was reset!", "Morvidex Information", MB_ICONINFORMATION},
                     }));
  // Asserted first, as the next line reads the call at index 0. The log's path must be the last
  // argument of the command.
  ASSERT_EQ(sandbox().launcher().calls.size(), 1u);
  EXPECT_EQ(sandbox().launcher().calls[0].back(), sandbox().DataFile(kLogFileName));

  // From here on the launcher reports failure, and the view button must answer with a box instead
  // of ending the dialog.
  sandbox().launcher().succeed = false;
  ui().ClearRecord();
  ui().AnswerBox(IDOK, "Could not open Morvidex log file due to an unknown error!");
  Options().Click(IDC_OPTIONS_VIEW_LOG).Click(IDCANCEL);
  EXPECT_EQ(Run(), IDCANCEL);
  EXPECT_EQ(Boxes(), (std::vector<Box>{{"Could not open Morvidex log file due to an unknown error!",
                                        "Morvidex Error...", MB_ICONERROR}}));
}

}  // namespace
