#pragma once
// The record and recall command on a browser window: pages served as text,
// a user logged on with a chosen profile, the URL table seeded and read back
// without the program's writers, and page processing run the way the
// window's final document-complete event runs it.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "browser/tests/helper_fixture.h"
#include "platform/browser/html_document.h"
#include "platform/ui/services/messagebox.h"
#include "testing/box_checks.h"
#include "testing/system/url_table.h"
#include "testing/system/user_table.h"

namespace command_test {

using url_test::Plain;

using testing_support::kNow;  // the sandbox clock
inline constexpr char kUserId[] = "5";

inline constexpr char kLogLine[] = "09/03/2026  07:05:03 :: ";

using testing_support::Box;

const Box kRecallDisabled{
    "Cannot recall data since Morvidex is disabled ! Try enabling Morvidex through Internet Explorer context menu !",
    "Morvidex Warning...", MB_ICONINFORMATION};
const Box kRecordDisabled{
    "Cannot record data since Morvidex is disabled ! Try enabling Morvidex through Internet Explorer context menu !",
    "Morvidex Warning...", MB_ICONINFORMATION};
const Box kNoForm{"No valid form found !", "Morvidex Warning...", MB_ICONINFORMATION};
const Box kNoWebUrl{"This page does not have a valid url (http://.....)!", "Morvidex Warning...", MB_ICONINFORMATION};
const Box kBadStructure{"The form does not appear to have a valid structure. Recording failed !", "Morvidex Warning",
                        MB_ICONINFORMATION};
const Box kMoreInputs{"The form has more input boxes than it should. Shall we continue recording ? ",
                      "Morvidex Question", MB_YESNO | MB_ICONQUESTION};
const Box kAbandoned{"Recording was abandoned !", "Morvidex Information", MB_ICONINFORMATION};
const Box kNotFilled{"The form fields are not filled correctly", "Morvidex Warning", MB_ICONINFORMATION};
const Box kUnknown{"Issued Unknown command", "Morvidex Warning", MB_ICONINFORMATION};
const Box kNotCertified{"Could not certify user!!!!", "Morvidex Information", MB_ICONINFORMATION};
const Box kRegisterQuestion{"Morvidex has found no users in its database. Would you register one valid user now ?",
                            "Morvidex Question...", MB_YESNO | MB_ICONQUESTION};
// The database's own boxes.
using url_test::kAppendQuestion;
using url_test::kNotFound;
using url_test::kUpdated;
using url_test::kUpdateQuestion;

// A page holding the given forms.
inline std::string Page(const std::string& forms) { return "<html><body>" + forms + "</body></html>"; }

// Forms of each kind; their inputs are named "user" and "pass".
inline const std::string kTextPasswordSubmit =
    "<form action='/go' method='post'><input name='user'><input type='password' name='pass'>"
    "<input type='submit' name='send'></form>";
inline const std::string kTextPasswordText =
    "<form action='/go'><input name='user'><input type='password' name='pass'><input name='code'>"
    "<input type='submit' name='send'></form>";
inline const std::string kPasswordOnly = "<form action='/go'><input type='password' name='pass'></form>";
inline const std::string kPasswordText =
    "<form action='/go'><input type='password' name='pass'><input name='code'></form>";

class CommandFixture : public helper_test::HelperFixture {
 protected:
  CommandFixture() {
    // The window's events are not needed here: the tests run page
    // processing themselves where the window's last event would.
    helper->m_spWebBrowser2 = browser.Browser();
    helper->m_hWndBrowser = browser.Window();
    sandbox.ui().SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
  }

  platform::ui::ScriptedBackend& ui() { return sandbox.ui(); }

  // --- users ---
  std::string UserTablePath() { return sandbox.DataFile("morvidexGP.cdb"); }
  // Ann ("5") logged on now, with the profile bits given.
  void LogOn(int profile) {
    testing_support::WriteFileBytes(
        UserTablePath(), user_test::TableBytes({{kUserId, "ann", "pw", "ON", std::to_string(profile), kNow}}));
  }
  // Ann is a user, but nobody is logged on.
  void LoggedOff() {
    testing_support::WriteFileBytes(UserTablePath(), user_test::TableBytes({user_test::NewUser(kUserId, "ann", "pw")}));
  }

  // --- the URL table ---
  std::string UrlTablePath() { return g_BhoDataBase.m_szUrlDbPath; }
  void SeedUrls(const std::vector<Plain>& records) {
    testing_support::WriteFileBytes(UrlTablePath(), url_test::Table(records));
  }
  // Every record, deciphered; a damaged table fails the test.
  std::vector<Plain> Urls() {
    return url_test::DecodeTable(g_BhoDataBase, testing_support::ReadFileBytes(UrlTablePath()));
  }
  static Plain Stored(const std::string& url, const std::string& login, const std::string& password) {
    return {kUserId, url, login, password, kNow, "0"};
  }

  // --- pages ---
  void Serve(const std::string& url, const std::string& body) { pages.Add(url, body); }
  // What the window's final document-complete event does: the slots and
  // the URL cleared, then page processing.
  HRESULT ProcessPage() {
    for (auto& slot : helper->m_Candidates) slot.Reset();
    std::memset(helper->m_szPageUrl, 0, sizeof helper->m_szPageUrl);
    return helper->HandleHtmlPage(0);
  }
  // Loads a page and processes it (the automatic recall included).
  void Show(const std::string& url) {
    Load(url);
    ASSERT_EQ(ProcessPage(), S_OK);
  }
  // The same, at once, from inside a box.
  void ShowNow(const std::string& url) {
    ASSERT_TRUE(browser.LoadNow(url));
    ASSERT_EQ(ProcessPage(), S_OK);
  }

  platform::browser::Document& Doc() { return *browser.CurrentDocument(); }
  // The first element of the document named so.
  platform::browser::Element& Named(const std::string& name, platform::browser::Document* in = nullptr) {
    for (platform::browser::Element* e : (in != nullptr ? *in : Doc()).All()) {
      if (e->GetAttribute("name") == name) return *e;
    }
    ADD_FAILURE() << "no element named " << name;
    throw std::runtime_error("no element named " + name);
  }
  platform::browser::InputElement& Input(const std::string& name, platform::browser::Document* in = nullptr) {
    return *Named(name, in).AsInput();
  }
  void Type(const std::string& login, const std::string& password) {
    Input("user").SetValue(login);
    Input("pass").SetValue(password);
  }
  // Runs what was queued (forms sent) and gives the requests it made, as
  // "METHOD url body".
  std::vector<std::string> Sent() {
    const std::size_t before = pages.Requests().size();
    platform::browser::RunPendingNavigations();
    std::vector<std::string> out;
    for (std::size_t i = before; i < pages.Requests().size(); ++i) {
      const auto& r = pages.Requests()[i];
      out.push_back(r.method + " " + r.url + (r.body.empty() ? "" : " " + r.body));
    }
    return out;
  }
  // A click on a page's submit button: its form's onsubmit handlers run
  // first.
  void Click(const std::string& name) { Named(name).Click(); }

  // --- the command ---
  HRESULT Recall() { return helper->DoFormCommand(1, 0, 1); }
  HRESULT Record() { return helper->DoFormCommand(2, 0, 1); }

  void ExpectBoxes(const std::vector<Box>& expected) { testing_support::ExpectBoxes(ui(), expected, browser.Window()); }
  // The answer to the next box, which must show that text.
  void Answer(const Box& box, int button = IDOK) { ui().AnswerBox(button, box.text); }
  void Answer(const std::vector<Box>& boxes) {
    for (const Box& box : boxes) Answer(box);
  }
};

}  // namespace command_test
