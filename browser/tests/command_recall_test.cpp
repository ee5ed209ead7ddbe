// Recalling a login into the page's first login form, and submitting it.

#include <string>
#include <vector>

#include "browser/tests/command_fixture.h"
#include "database/file_names.h"
#include "database/profile_bits.h"
#include "platform/browser/call_switches.h"

namespace {

using namespace command_test;

constexpr char kLogin[] = "https://a.test/login";

class CommandRecall : public CommandFixture {
 protected:
  CommandRecall() { SeedUrls({url_test::Rec(kUserId, kLogin, "ann", "pw1")}); }
  void ShowLogin(const std::string& forms) {
    Serve(kLogin, Page(forms));
    Show(kLogin);
  }
};

TEST_F(CommandRecall, FillsTheLoginAndPasswordWithoutSubmittingUnlessAsked) {
  LogOn(PROFILE_DEFAULTS & ~PROFILE_AUTO_SUBMIT);
  ShowLogin(kTextPasswordSubmit);
  helper->m_nLogonFlag = 1;
  EXPECT_EQ(Recall(), S_OK);
  EXPECT_EQ(Input("user").Value(), "ann");
  EXPECT_EQ(Input("pass").Value(), "pw1");
  EXPECT_EQ(helper->m_bJustRecalled, 1);
  EXPECT_EQ(helper->m_nLogonFlag, 1);
  EXPECT_TRUE(Sent().empty());
  ExpectBoxes({});
}

// A user's recall that finds nothing: the database's box; a page load's
// finds nothing quietly.
TEST_F(CommandRecall, NoRecordForThePage) {
  LogOn(PROFILE_AUTO_RECALL | PROFILE_AUTO_SUBMIT);
  SeedUrls({url_test::Rec(kUserId, "https://b.test/elsewhere")});
  ShowLogin(kTextPasswordSubmit);
  Answer(kNotFound);
  helper->m_nLogonFlag = 1;
  EXPECT_EQ(Recall(), S_OK);
  EXPECT_EQ(helper->DoFormCommand(1, 1, 0), S_OK);
  ExpectBoxes({kNotFound});
  EXPECT_EQ(Input("user").Value(), "");
  EXPECT_EQ(helper->m_bJustRecalled, 0);
  EXPECT_EQ(helper->m_nLogonFlag, 1);
}

// Page loads with auto-submit: a login page that keeps coming back is
// submitted every other time, by its submit button (whose onsubmit record
// the recall skips), its image button or its submit().
TEST_F(CommandRecall, PageLoadsSubmitEveryOtherTime) {
  struct Case {
    std::string form;
    std::string sent;
  };
  // The forms post back to the login page, as a refused login does.
  const std::string inputs = "<input name='user'><input type='password' name='pass'>";
  const Case cases[] = {
      {"<form action='/login' method='post'>" + inputs + "<input type='submit' name='send'></form>",
       "user=ann&pass=pw1&send="},
      {"<form action='/login' method='post'><input type='image' name='img' src='i.png'>" + inputs + "</form>",
       "img.x=0&img.y=0&user=ann&pass=pw1"},
      {"<form action='/login' method='post'>" + inputs + "</form>", "user=ann&pass=pw1"},
  };
  LogOn(PROFILE_AUTO_RECALL | PROFILE_AUTO_SUBMIT | PROFILE_AUTO_RECORD);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    Serve(kLogin, Page(c.form));
    helper->m_nLogonFlag = 0;
    const std::vector<std::string> post = {std::string("POST ") + kLogin + " " + c.sent};
    Show(kLogin);
    EXPECT_EQ(Sent(), post);  // the response is the login page again
    EXPECT_EQ(helper->m_nLogonFlag, 1);

    ASSERT_EQ(ProcessPage(), S_OK);
    EXPECT_EQ(Input("user").Value(), "ann");
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(helper->m_nLogonFlag, 0);

    ASSERT_EQ(ProcessPage(), S_OK);
    EXPECT_EQ(Sent(), post);
    EXPECT_EQ(helper->m_nLogonFlag, 1);
  }
  ExpectBoxes({});
}

// A page in between that ends the command early starts the alternation
// again: the next load of the login page submits.
TEST_F(CommandRecall, APageInBetweenResetsTheAlternation) {
  const std::string inBetween[] = {"https://a.test/news", "file:///home/ann/login.html"};
  LogOn(PROFILE_AUTO_RECALL | PROFILE_AUTO_SUBMIT);
  Serve("https://a.test/news", Page("<p>news</p>"));
  Serve("file:///home/ann/login.html", Page(kTextPasswordSubmit));
  ShowLogin(kTextPasswordSubmit);
  EXPECT_EQ(Sent().size(), 1u);
  for (const std::string& url : inBetween) {
    SCOPED_TRACE(url);
    Show(kLogin);
    EXPECT_TRUE(Sent().empty());  // the second load only fills
    Show(kLogin);
    EXPECT_EQ(Sent().size(), 1u);
    Show(url);
    EXPECT_EQ(helper->m_nLogonFlag, 0);
    EXPECT_TRUE(Sent().empty());
    Show(kLogin);
    EXPECT_EQ(Sent().size(), 1u);
  }
  ExpectBoxes({});
}

// A user's recall submits a password-only form every time, whatever the
// toggle holds, and leaves the toggle alone.
TEST_F(CommandRecall, AUserRecallSubmitsAPasswordOnlyFormWhateverTheToggle) {
  LogOn(PROFILE_AUTO_SUBMIT);
  ShowLogin(kPasswordOnly);
  for (int flag : {1, 0, 1}) {
    SCOPED_TRACE(flag);
    helper->m_nLogonFlag = flag;
    EXPECT_EQ(Recall(), S_OK);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"GET https://a.test/go?pass=pw1"}));
    EXPECT_EQ(helper->m_nLogonFlag, flag);
    Show(kLogin);
  }
}

// Forms with a text input after the password are filled but never sent;
// a form that begins with its password gets no login.
TEST_F(CommandRecall, FormsWithMoreInputsAreNeverSubmitted) {
  struct Case {
    std::string forms;
    std::string text;   // a text input of the form
    std::string value;  // what it holds afterwards
  };
  const Case cases[] = {{kTextPasswordText, "user", "ann"}, {kPasswordText, "code", ""}};
  LogOn(PROFILE_AUTO_SUBMIT);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forms);
    ShowLogin(c.forms);
    EXPECT_EQ(Recall(), S_OK);
    EXPECT_EQ(Input("pass").Value(), "pw1");
    EXPECT_EQ(Input(c.text).Value(), c.value);
    EXPECT_TRUE(Sent().empty());
  }
  ExpectBoxes({});
}

// Without a submit element the form's own image button is clicked.
TEST_F(CommandRecall, TheFormsOwnImageButtonIsClicked) {
  LogOn(PROFILE_AUTO_SUBMIT);
  ShowLogin("<form name='f' action='/go' method='post'><input type='image' name='img' src='go.png'>"
            "<input name='user'><input type='password' name='pass'></form>");
  ASSERT_EQ(helper->m_Candidates[0].GetSubmitIndex(), -1);
  EXPECT_EQ(Recall(), S_OK);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"POST https://a.test/go img.x=0&img.y=0&user=ann&pass=pw1"}));
}

// An image button of another form is never clicked, even when that form
// has the same name, method and action: the filled form is sent itself.
TEST_F(CommandRecall, AnotherFormsImageButtonIsNotClicked) {
  const std::string forms[] = {
      // Both without name, method and action.
      "<form><input name='q'><input type='image' name='find' src='f.png'></form>"
      "<form><input name='user'><input type='password' name='pass'></form>",
      "<form name='f' action='/go' method='post'><input name='q'><input type='image' name='find' src='f.png'></form>"
      "<form name='f' action='/go' method='post'><input name='user'><input type='password' name='pass'></form>",
  };
  const std::vector<std::string> sent[] = {{"GET https://a.test/login?user=ann&pass=pw1"},
                                           {"POST https://a.test/go user=ann&pass=pw1"}};
  LogOn(PROFILE_AUTO_SUBMIT);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ShowLogin(forms[i]);
    EXPECT_EQ(Recall(), S_OK);
    EXPECT_EQ(Sent(), sent[i]);
  }
}

// An image button whose click fails is passed over; the form's submit()
// sends it then.
TEST_F(CommandRecall, AFailingImageClickFallsBackToSubmit) {
  LogOn(PROFILE_AUTO_SUBMIT);
  ShowLogin("<form action='/go' method='post'><input type='image' name='img' src='go.png'>"
            "<input name='user'><input type='password' name='pass'></form>");
  platform::browser::SetOutcome(Named("img"), platform::browser::Call::Click, platform::browser::Outcome::Fail);
  EXPECT_EQ(Recall(), S_OK);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"POST https://a.test/go user=ann&pass=pw1"}));
}

// The submit that a recall sets off records nothing; the next one records
// again.
TEST_F(CommandRecall, TheSubmitAfterARecallRecordsNothingAndTheNextOneRecords) {
  // The record was stored under a similar URL, so the page's own URL has
  // none and a new one can be appended.
  SeedUrls({url_test::Rec(kUserId, "https://a.test/login?from=mail", "ann", "pw1")});
  LogOn(PROFILE_AUTO_RECORD | PROFILE_SMART_URLS | PROFILE_NO_SMART_QUESTION);
  ShowLogin(kTextPasswordSubmit);
  EXPECT_EQ(Recall(), S_OK);
  ASSERT_EQ(Input("user").Value(), "ann");
  Click("send");
  ExpectBoxes({});
  EXPECT_EQ(helper->m_bJustRecalled, 0);
  Answer(kAppendQuestion, IDYES);
  Answer(kUpdated);
  Click("send");
  ExpectBoxes({kAppendQuestion, kUpdated});
  EXPECT_EQ(Urls(), (std::vector<Plain>{url_test::Rec(kUserId, "https://a.test/login?from=mail", "ann", "pw1"),
                                        Stored(kLogin, "ann", "pw1")}));
}

// A recall that submits by clicking the submit button sets the form's
// handler off at once: that record is skipped as well.
TEST_F(CommandRecall, AnAutoSubmitByClickRecordsNothing) {
  LogOn(PROFILE_AUTO_SUBMIT | PROFILE_AUTO_RECORD);
  ShowLogin(kTextPasswordSubmit);
  EXPECT_EQ(Recall(), S_OK);
  EXPECT_EQ(helper->m_bJustRecalled, 0);
  EXPECT_EQ(Sent().size(), 1u);
  ExpectBoxes({});
}

// A failing step ends the recall with its log line and starts the toggle
// again.
TEST_F(CommandRecall, FailuresOfTheFormOperationsAreLogged) {
  using platform::browser::Call;
  using platform::browser::Outcome;
  struct Case {
    std::string element;
    Call call;
    Outcome outcome;
    std::string line;
  };
  const Case cases[] = {
      {"user", Call::SetAttribute, Outcome::Fail, "Error - Could not fill in with text a specific form object...\n"},
      {"pass", Call::SetAttribute, Outcome::Fail, "Error - Could not fill in with text a specific form object...\n"},
      {"send", Call::Click, Outcome::Fail, "Error - Could not submit form element by clicking a submit button...\n"},
  };
  LogOn(PROFILE_AUTO_SUBMIT);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ShowLogin(kTextPasswordSubmit);
    std::filesystem::remove(sandbox.DataFile(kLogFileName));
    platform::browser::SetOutcome(Named(c.element), c.call, c.outcome);
    helper->m_nLogonFlag = 1;
    EXPECT_EQ(Recall(), E_FAIL);
    EXPECT_EQ(helper->m_nLogonFlag, 0);
    EXPECT_EQ(LogText(), std::string(kLogLine) + c.line);
    EXPECT_TRUE(Sent().empty());
  }
}

}  // namespace
