// The command's refusals: the program disabled, pages it cannot work on,
// nobody logged on, and commands it does not know.

#include <string>
#include <vector>

#include "browser/tests/command_fixture.h"
#include "database/profile_bits.h"
#include "resources/resource.h"

namespace {

using namespace command_test;

constexpr char kLogin[] = "https://a.test/login";

class CommandRefusals : public CommandFixture {
 protected:
  void Disable() {
    CGlobalSettingsInfo settings;
    settings.m_bDisableMorvidex = 1;
    ASSERT_EQ(g_BhoDataBase.WriteGlobalSettings(settings), S_OK);
  }
  // A filled kind-2 login form at url.
  void ShowFilledLogin(const std::string& url) {
    Serve(url, Page(kTextPasswordSubmit));
    Show(url);
    Type("ann", "pw1");
  }
};

// Disabled: the box names what was asked, whatever nQuiet says; any other
// command gets none. The toggle of page-load recalls starts again.
TEST_F(CommandRefusals, DisabledShowsTheBoxOfTheCommandWhateverTheQuietValue) {
  struct Case {
    int command, quiet, trigger;
    std::vector<Box> boxes;
  };
  const Case cases[] = {
      {1, 0, 1, {kRecallDisabled}}, {2, 0, 1, {kRecordDisabled}}, {1, 1, 0, {kRecallDisabled}},
      {2, 2, 2, {kRecordDisabled}}, {2, 1, 2, {kRecordDisabled}}, {3, 0, 1, {}},
  };
  Disable();
  LogOn(PROFILE_DEFAULTS);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << "," << c.quiet << "," << c.trigger);
    ui().ClearRecord();
    helper->m_nLogonFlag = 1;
    Answer(c.boxes);
    EXPECT_EQ(helper->DoFormCommand(c.command, c.quiet, c.trigger), S_OK);
    ExpectBoxes(c.boxes);
    EXPECT_EQ(helper->m_nLogonFlag, 0);
  }
}

// A configuration that cannot be read counts as disabled.
TEST_F(CommandRefusals, AnUnreadableConfigurationCountsAsDisabled) {
  std::filesystem::remove(g_BhoDataBase.m_szConfigPath);
  Answer(kRecordDisabled);
  EXPECT_EQ(Record(), S_OK);
  ExpectBoxes({kRecordDisabled});
}

// A page scanned while the program was enabled, then the program switched
// off: its form's submit says so, whatever the profile.
TEST_F(CommandRefusals, SubmittingAFormScannedBeforeDisablingShowsTheRecordBox) {
  LogOn(0);
  ShowFilledLogin(kLogin);
  Disable();
  Answer(kRecordDisabled);
  Click("send");
  ExpectBoxes({kRecordDisabled});
  EXPECT_FALSE(testing_support::FileExists(UrlTablePath()));
}

// The scheme is compared case-sensitively; only web pages are recorded.
TEST_F(CommandRefusals, OnlyHttpAndHttpsPagesAreRecorded) {
  struct Case {
    std::string url;
    bool accepted;
  };
  const Case cases[] = {
      {"http://a.test/login", true},    {"https://a.test/login", true}, {"HTTP://a.test/login", false},
      {"HTTPS://a.test/login", false},  {"Https://a.test/login", false}, {"file:///home/ann/login.html", false},
      {"ftp://a.test/login", false},    {"http:/a.test/login", false},
  };
  LogOn(PROFILE_DEFAULTS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    ui().ClearRecord();
    std::filesystem::remove(UrlTablePath());
    ShowFilledLogin(c.url);
    const std::vector<Box> boxes = c.accepted ? std::vector<Box>{kUpdated} : std::vector<Box>{kNoWebUrl};
    Answer(boxes);
    helper->m_nLogonFlag = 1;
    EXPECT_EQ(Record(), S_OK);
    ExpectBoxes(boxes);
    if (c.accepted) {
      EXPECT_EQ(Urls(), (std::vector<Plain>{Stored(c.url, "ann", "pw1")}));
      EXPECT_EQ(helper->m_nLogonFlag, 1);
    } else {
      EXPECT_FALSE(testing_support::FileExists(UrlTablePath()));
      EXPECT_EQ(helper->m_nLogonFlag, 0);
    }
  }
}

// The submit of a form on a page that is not a web page: the handler's
// quiet value 2 does not hide the box.
TEST_F(CommandRefusals, SubmittingOnANonWebPageShowsTheUrlBox) {
  LogOn(PROFILE_DEFAULTS);
  ShowFilledLogin("file:///home/ann/login.html");
  Answer(kNoWebUrl);
  Click("send");
  ExpectBoxes({kNoWebUrl});
  EXPECT_FALSE(testing_support::FileExists(UrlTablePath()));
}

// No login form: only nQuiet 1 hides the box.
TEST_F(CommandRefusals, APageWithoutLoginFormGivesTheNoFormBoxUnlessQuiet) {
  struct Case {
    int command, quiet, trigger;
    bool box;
  };
  const Case cases[] = {{1, 0, 1, true}, {2, 0, 1, true}, {1, 1, 0, false}, {2, 2, 2, true}, {2, 1, 1, false}};
  LogOn(PROFILE_DEFAULTS);
  Serve(kLogin, Page("<form action='/find'><input name='q'><input type='submit'></form>"));
  Show(kLogin);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << "," << c.quiet << "," << c.trigger);
    ui().ClearRecord();
    const std::vector<Box> boxes = c.box ? std::vector<Box>{kNoForm} : std::vector<Box>{};
    Answer(boxes);
    helper->m_nLogonFlag = 1;
    EXPECT_EQ(helper->DoFormCommand(c.command, c.quiet, c.trigger), S_OK);
    ExpectBoxes(boxes);
    EXPECT_EQ(helper->m_nLogonFlag, 0);
  }
}

// Automatic recall and record with nobody logged on: no dialog, no box.
TEST_F(CommandRefusals, AutomaticCommandsWithNobodyLoggedOnDoNothing) {
  LoggedOff();
  ShowFilledLogin(kLogin);
  helper->m_nLogonFlag = 1;
  EXPECT_EQ(helper->DoFormCommand(1, 1, 0), S_OK);
  EXPECT_EQ(helper->m_nLogonFlag, 0);
  helper->m_nLogonFlag = 1;
  Click("send");
  EXPECT_EQ(helper->m_nLogonFlag, 0);
  ExpectBoxes({});
  EXPECT_TRUE(ui().Dialogs().empty());
  EXPECT_FALSE(testing_support::FileExists(UrlTablePath()));
}

// An empty user table and a user's command: the offer to register a first
// user; after No the command ends without a word.
TEST_F(CommandRefusals, DecliningToRegisterAFirstUserEndsTheCommandSilently) {
  testing_support::WriteFileBytes(UserTablePath(), "");
  ShowFilledLogin(kLogin);
  helper->m_nLogonFlag = 1;
  Answer(kRegisterQuestion, IDNO);
  EXPECT_EQ(Record(), S_OK);
  ExpectBoxes({kRegisterQuestion});
  EXPECT_TRUE(ui().Dialogs().empty());
  EXPECT_EQ(helper->m_nLogonFlag, 1);
  EXPECT_FALSE(testing_support::FileExists(UrlTablePath()));
}

// Nobody logged on and a user's command: the logon dialog; the command
// goes on with the user who logged on.
TEST_F(CommandRefusals, AUserCommandLogsOnFirst) {
  LoggedOff();
  ShowFilledLogin(kLogin);
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Type(IDC_GLOBAL_LOGIN, "ann").Type(IDC_GLOBAL_PASSWORD, "pw").Click(IDOK);
  Answer(kUpdated);
  EXPECT_EQ(Record(), S_OK);
  ExpectBoxes({kUpdated});
  EXPECT_EQ(Urls(), (std::vector<Plain>{Stored(kLogin, "ann", "pw1")}));
}

// A page that loads while the logon dialog is open brings its own URL:
// the command works on that page, and a page that is not a web page is
// refused.
TEST_F(CommandRefusals, APageLoadedDuringTheLogonIsCheckedAgain) {
  LoggedOff();
  Serve("file:///home/ann/login.html", Page(kTextPasswordSubmit));
  ShowFilledLogin(kLogin);
  ui().OnDialog(IDD_GREPGLOBALIDENTITY)
      .Run([this](HWND) {
        ShowNow("file:///home/ann/login.html");
        Type("ann", "pw2");
      })
      .Type(IDC_GLOBAL_LOGIN, "ann")
      .Type(IDC_GLOBAL_PASSWORD, "pw")
      .Click(IDOK);
  Answer(kNoWebUrl);
  helper->m_nLogonFlag = 1;
  EXPECT_EQ(Record(), S_OK);
  ExpectBoxes({kNoWebUrl});
  EXPECT_EQ(helper->m_nLogonFlag, 0);
  EXPECT_FALSE(testing_support::FileExists(UrlTablePath()));
}

TEST_F(CommandRefusals, ALogonCancelledEndsTheCommandWithAFailure) {
  LoggedOff();
  ShowFilledLogin(kLogin);
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Click(IDCANCEL);
  helper->m_nLogonFlag = 1;
  EXPECT_EQ(Recall(), E_FAIL);
  EXPECT_EQ(helper->m_nLogonFlag, 0);
  ExpectBoxes({});
  EXPECT_EQ(LogText(),
            std::string(kLogLine) + "Info - User did not log on after 3 retries or canceled the logon screen!!!!\n");
}

// A command that is neither recall nor record is refused once everything
// else has been checked.
TEST_F(CommandRefusals, AnUnknownCommandIsNamedUnlessQuiet) {
  LogOn(PROFILE_DEFAULTS);
  ShowFilledLogin(kLogin);
  helper->m_nLogonFlag = 1;
  Answer(kUnknown);
  EXPECT_EQ(helper->DoFormCommand(7, 0, 1), S_OK);
  EXPECT_EQ(helper->DoFormCommand(7, 1, 1), S_OK);
  ExpectBoxes({kUnknown});
  EXPECT_EQ(helper->m_nLogonFlag, 1);
  EXPECT_FALSE(testing_support::FileExists(UrlTablePath()));
}

}  // namespace
