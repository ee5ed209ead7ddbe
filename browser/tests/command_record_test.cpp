// Recording the login and password of a form: on the user's command and
// automatically when a login form is submitted.

#include <string>
#include <vector>

#include "browser/html_event_handler.h"
#include "browser/tests/command_fixture.h"
#include "database/file_names.h"
#include "database/profile_bits.h"
#include "platform/browser/call_switches.h"

namespace {

using namespace command_test;

constexpr char kLogin[] = "https://a.test/login";
constexpr char kOther[] = "https://b.test/other";

class CommandRecord : public CommandFixture {
 protected:
  void ShowLogin(const std::string& forms) {
    Serve(kLogin, Page(forms));
    Show(kLogin);
  }
  // Which way a record was asked for.
  enum class Way { kCommand, kSubmit };
  HRESULT RecordBy(Way way) {
    if (way == Way::kCommand) return Record();
    Click("send");
    return S_OK;
  }
};

TEST_F(CommandRecord, AUserRecordStoresTheFormsLoginUnderThePageUrl) {
  LogOn(PROFILE_DEFAULTS);
  ShowLogin(kTextPasswordSubmit);
  Type("ann", "pw1");
  helper->m_nLogonFlag = 1;
  Answer(kUpdated);
  EXPECT_EQ(Record(), S_OK);
  ExpectBoxes({kUpdated});
  EXPECT_EQ(Urls(), (std::vector<Plain>{Stored(kLogin, "ann", "pw1")}));
  EXPECT_EQ(helper->m_nLogonFlag, 1);
  // A second record asks before it replaces.
  Type("ann", "pw2");
  Answer(kUpdateQuestion, IDYES);
  Answer(kUpdated);
  EXPECT_EQ(Record(), S_OK);
  EXPECT_EQ(Urls(), (std::vector<Plain>{Stored(kLogin, "ann", "pw2")}));
}

// A submit asks before it appends and never replaces.
TEST_F(CommandRecord, ASubmitAppendsAfterAskingAndNeverReplaces) {
  LogOn(PROFILE_DEFAULTS);
  ShowLogin(kTextPasswordSubmit);
  Type("ann", "pw1");
  Answer(kAppendQuestion, IDYES);
  Answer(kUpdated);
  Click("send");
  ExpectBoxes({kAppendQuestion, kUpdated});
  EXPECT_EQ(Urls(), (std::vector<Plain>{Stored(kLogin, "ann", "pw1")}));
  // Its handler went with it; the page's next load attaches another.
  EXPECT_EQ(Named("send").Form()->AttachedCount("onsubmit"), 0u);
  EXPECT_EQ(helper->m_pSubmitHandler, nullptr);
  ShowLogin(kTextPasswordSubmit);
  Type("ann", "pw2");
  Click("send");
  ExpectBoxes({kAppendQuestion, kUpdated});
  EXPECT_EQ(Urls(), (std::vector<Plain>{Stored(kLogin, "ann", "pw1")}));
}

TEST_F(CommandRecord, ASubmitRecordsOnlyWithItsProfileBit) {
  LogOn(PROFILE_DEFAULTS & ~PROFILE_AUTO_RECORD);
  ShowLogin(kTextPasswordSubmit);
  Type("ann", "pw1");
  helper->m_nLogonFlag = 1;
  Click("send");
  ExpectBoxes({});
  EXPECT_EQ(helper->m_nLogonFlag, 0);
  EXPECT_FALSE(testing_support::FileExists(UrlTablePath()));
}

// A form with a text input after the password: the question first; No
// abandons the record. Asked on a submit as well.
TEST_F(CommandRecord, AFormWithMoreInputsAsksBeforeRecording) {
  LogOn(PROFILE_DEFAULTS);
  for (Way way : {Way::kCommand, Way::kSubmit}) {
    SCOPED_TRACE(way == Way::kCommand ? "command" : "submit");
    ui().ClearRecord();
    ShowLogin(kTextPasswordText);
    Type("ann", "pw1");
    Answer(kMoreInputs, IDNO);
    Answer(kAbandoned);
    EXPECT_EQ(RecordBy(way), S_OK);
    ExpectBoxes({kMoreInputs, kAbandoned});
    EXPECT_FALSE(testing_support::FileExists(UrlTablePath()));
  }
  ui().ClearRecord();
  ShowLogin(kTextPasswordText);
  Type("ann", "pw1");
  Answer(kMoreInputs, IDYES);
  Answer(kUpdated);
  EXPECT_EQ(Record(), S_OK);
  ExpectBoxes({kMoreInputs, kUpdated});
  EXPECT_EQ(Urls(), (std::vector<Plain>{Stored(kLogin, "ann", "pw1")}));
}

// Password-first forms cannot be recorded, also not automatically.
TEST_F(CommandRecord, PasswordFirstFormsGiveTheStructureBox) {
  const std::string forms[] = {
      "<form action='/go'><input type='password' name='pass'><input type='submit' name='send'></form>",
      "<form action='/go'><input type='password' name='pass'><input name='user'><input type='submit' name='send'>"
      "</form>",
  };
  LogOn(PROFILE_DEFAULTS);
  for (const std::string& form : forms) {
    for (Way way : {Way::kCommand, Way::kSubmit}) {
      SCOPED_TRACE(form + (way == Way::kCommand ? " command" : " submit"));
      ui().ClearRecord();
      ShowLogin(form);
      Input("pass").SetValue("pw1");
      helper->m_nLogonFlag = 1;
      Answer(kBadStructure);
      EXPECT_EQ(RecordBy(way), S_OK);
      ExpectBoxes({kBadStructure});
      EXPECT_EQ(helper->m_nLogonFlag, 1);
    }
  }
  EXPECT_FALSE(testing_support::FileExists(UrlTablePath()));
}

// A missing login or password: the user is told, an automatic record says
// nothing; nothing is stored either way.
TEST_F(CommandRecord, AMissingValueIsNotStored) {
  struct Case {
    std::string login, password;
  };
  const Case cases[] = {{"", "pw1"}, {"ann", ""}, {"", ""}};
  LogOn(PROFILE_DEFAULTS);
  for (const Case& c : cases) {
    for (Way way : {Way::kCommand, Way::kSubmit}) {
      SCOPED_TRACE("'" + c.login + "' '" + c.password + (way == Way::kCommand ? "' command" : "' submit"));
      ui().ClearRecord();
      ShowLogin(kTextPasswordSubmit);
      Type(c.login, c.password);
      const std::vector<Box> boxes = way == Way::kCommand ? std::vector<Box>{kNotFilled} : std::vector<Box>{};
      Answer(boxes);
      EXPECT_EQ(RecordBy(way), S_OK);
      ExpectBoxes(boxes);
    }
  }
  EXPECT_FALSE(testing_support::FileExists(UrlTablePath()));
}

// A value the page hands back as a NULL string is the empty text: missing.
TEST_F(CommandRecord, ANullStringValueCountsAsMissing) {
  LogOn(PROFILE_DEFAULTS);
  for (const std::string& field : {std::string("user"), std::string("pass")}) {
    SCOPED_TRACE(field);
    ui().ClearRecord();
    ShowLogin(kTextPasswordSubmit);
    Type("ann", "pw1");
    platform::browser::SetOutcome(Named(field), platform::browser::Call::GetAttribute,
                                  platform::browser::Outcome::Null);
    Answer(kNotFilled);
    EXPECT_EQ(Record(), S_OK);
    ExpectBoxes({kNotFilled});
  }
  EXPECT_FALSE(testing_support::FileExists(UrlTablePath()));
}

TEST_F(CommandRecord, AValueThatCannotBeReadFailsTheRecord) {
  LogOn(PROFILE_DEFAULTS);
  ShowLogin(kTextPasswordSubmit);
  Type("ann", "pw1");
  std::filesystem::remove(sandbox.DataFile(kLogFileName));
  platform::browser::SetOutcome(Named("pass"), platform::browser::Call::GetAttribute,
                                platform::browser::Outcome::Fail);
  helper->m_nLogonFlag = 1;
  EXPECT_EQ(Record(), E_FAIL);
  EXPECT_EQ(helper->m_nLogonFlag, 1);
  EXPECT_EQ(LogText(), std::string(kLogLine) + "Error - Could not recall text for a specific form element...\n");
  ExpectBoxes({});
}

// Another page loads while the question waits: the login read from the
// first page is filed under the first page's URL.
TEST_F(CommandRecord, APageLoadedWhileABoxWaitsDoesNotChangeTheUrlRecordedUnder) {
  LogOn(PROFILE_DEFAULTS);
  Serve(kOther, Page(kTextPasswordSubmit));
  for (Way way : {Way::kCommand, Way::kSubmit}) {
    SCOPED_TRACE(way == Way::kCommand ? "command" : "submit");
    ui().ClearRecord();
    std::filesystem::remove(UrlTablePath());
    ShowLogin(kTextPasswordText);
    Type("ann", "pw1");
    ui().AnswerBox({IDYES, kMoreInputs.text, [this] {
                      ShowNow(kOther);
                      Type("bob", "pw2");
                    }});
    if (way == Way::kSubmit) Answer(kAppendQuestion, IDYES);
    Answer(kUpdated);
    EXPECT_EQ(RecordBy(way), S_OK);
    ASSERT_STREQ(helper->m_szPageUrl, kOther);
    EXPECT_EQ(Urls(), (std::vector<Plain>{Stored(kLogin, "ann", "pw1")}));
  }
}

// Of two login forms, the one submitted is recorded, and only its handler
// goes; the other form still records when it is sent.
TEST_F(CommandRecord, TheSubmittedFormIsRecorded) {
  LogOn(PROFILE_DEFAULTS);
  ShowLogin("<form action='/one' method='post'><input name='user'><input type='password' name='pass'>"
            "<input type='submit' name='send1'></form>"
            "<form action='/two' method='post'><input name='user2'><input type='password' name='pass2'>"
            "<input type='submit' name='send2'></form>");
  ASSERT_NE(helper->m_Candidates[1].GetKind(), FORM_KIND_FREE);
  CHtmlEventHandler* second = helper->m_pSubmitHandler;
  ASSERT_NE(second, nullptr);
  Type("ann", "pw1");
  Input("user2").SetValue("bob");
  Input("pass2").SetValue("pw2");

  Answer(kAppendQuestion, IDYES);
  Answer(kUpdated);
  Click("send2");
  ExpectBoxes({kAppendQuestion, kUpdated});
  EXPECT_EQ(Urls(), (std::vector<Plain>{Stored(kLogin, "bob", "pw2")}));
  EXPECT_EQ(Named("send2").Form()->AttachedCount("onsubmit"), 0u);
  EXPECT_EQ(Named("send1").Form()->AttachedCount("onsubmit"), 1u);
  EXPECT_EQ(helper->m_pSubmitHandler, nullptr);

  // The first form's own handler is still there: its submit is recorded,
  // but the page's URL has a record now, and a submit never replaces one.
  ui().ClearRecord();
  Click("send1");
  ExpectBoxes({});
  EXPECT_EQ(Named("send1").Form()->AttachedCount("onsubmit"), 0u);
  EXPECT_EQ(Urls(), (std::vector<Plain>{Stored(kLogin, "bob", "pw2")}));
}

}  // namespace
