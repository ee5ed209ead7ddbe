// The program's main job from end to end: the host on a fresh data
// directory, the module loaded from the build tree through the registry as
// the browser loads it, a person's commands, and what they leave in the
// boxes, the log and the table files. The test program also links the
// system's code, only to read and prepare the tables the way the program
// writes them; the module it loads keeps its own objects.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "database/config_file.h"
#include "database/file_names.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/profile_bits.h"
#include "database/url_entry.h"
#include "host/first_run.h"
#include "host/host.h"
#include "platform/browser/fetch.h"
#include "platform/ui/services/messagebox.h"
#include "resources/resource.h"
#include "testing/system/url_table.h"
#include "testing/test_environment.h"

namespace {

constexpr char kSite[] = "https://mail.example.test";
constexpr char kLoginPage[] = "https://mail.example.test/";

constexpr char kRegisterQuestion[] =
    "Morvidex has found no users in its database. Would you register one valid user now ?";
constexpr char kSameNameQuestion[] =
    "Would you like the new user to have the same\nlogin name as the current Windows account (tester)?";
constexpr char kCreated[] = "New User was created successfully !";
constexpr char kUpdated[] = "Morvidex Database was updated successfully...";
constexpr char kAppendQuestion[] =
    "Morvidex has found no pertinent record in its database.\nShould Morvidex append this log on info to its "
    "database ?";
constexpr char kRecallDisabled[] =
    "Cannot recall data since Morvidex is disabled ! Try enabling Morvidex through Internet Explorer context menu !";

// The real fetcher, serving the local sites, with every request noted.
class NotingFetcher : public platform::browser::Fetcher {
 public:
  platform::browser::FetchResponse Fetch(const platform::browser::FetchRequest& request) override {
    requests.push_back(request);
    return platform::browser::RealFetcher().Fetch(request);
  }
  // "GET url" or "POST url body", in order.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& r : requests) {
      out.push_back(r.method == platform::browser::FetchMethod::kPost ? "POST " + r.url + " " + r.body
                                                                        : "GET " + r.url);
    }
    return out;
  }
  std::vector<platform::browser::FetchRequest> requests;
};

struct Record {
  std::string url, login, password;
  bool operator==(const Record&) const = default;
};

void PrintTo(const Record& r, std::ostream* os) { *os << "{" << r.url << ", " << r.login << ", " << r.password << "}"; }

class DemoTest : public testing::Test {
 protected:
  DemoTest() : sandbox_(false) {}

  void SetUp() override {
    std::ostringstream setup;
    ASSERT_TRUE(host::FirstRun(sandbox_.DataDir(), HV_BUILT_MODULE, setup)) << setup.str();
    ASSERT_NE(setup.str().find("Registered the module"), std::string::npos) << setup.str();
    std::string error;
    ASSERT_TRUE(platform::browser::RealFetcher().AddSite(kSite, HV_DEMO_SITE, error)) << error;
    platform::browser::SetFetcher(&fetcher_);
  }
  void TearDown() override {
    if (host_) host_->Quit();
    host_.reset();
  }

  platform::ui::ScriptedBackend& ui() { return sandbox_.ui(); }
  host::Host& Host() {
    if (!host_) host_ = std::make_unique<host::Host>(out_);
    return *host_;
  }
  void Run(const std::string& command) { EXPECT_TRUE(Host().Execute(command)) << command; }
  std::string Url() { return Host().Current()->browser->CurrentDocument()->Url(); }
  std::string Value(std::size_t control) {
    auto* input = Host().Controls().at(control - 1)->AsInput();
    return input != nullptr ? input->Value() : "?";
  }
  std::string Log() { return testing_support::ReadFileBytes(sandbox_.DataFile(kLogFileName)); }

  // The person registers alice (not as the account's name) and logs on.
  void ScriptFirstUser() {
    ui().AnswerBox(IDYES, kRegisterQuestion);
    ui().AnswerBox(IDNO, kSameNameQuestion);
    ui().OnDialog(IDD_REGISTERGLOBALID)
        .Type(IDC_GLOBAL_LOGIN, "alice")
        .Type(IDC_NEW_PASSWORD, "pw1234")
        .Type(IDC_NEW_PASSWORD_VERIFY, "pw1234")
        .Click(IDOK);
    ui().AnswerBox(IDOK, kCreated);
    ui().OnDialog(IDD_GREPGLOBALIDENTITY).Type(IDC_GLOBAL_LOGIN, "alice").Type(IDC_GLOBAL_PASSWORD, "pw1234").Click(IDOK);
  }
  // alice records her login on the login page with Ctrl+2.
  void RecordFirstLogin() {
    Run("open " + std::string(kLoginPage));
    Run("type 1 alice@example.test");
    Run("type 2 s3cret");
    ScriptFirstUser();
    ui().AnswerBox(IDOK, kUpdated);
    Run("ctrl+2");
  }

  // The URL records of the table, deciphered.
  std::vector<Record> Records() {
    CLittleBigDataBase db;
    std::vector<Record> out;
    for (const auto& r : url_test::DecodeTable(db, testing_support::ReadFileBytes(db.m_szUrlDbPath))) {
      out.push_back({r.url, r.login, r.password});
    }
    return out;
  }
  // Gives alice other profile bits, as her preferences would.
  void SetProfile(int profile) {
    CLittleBigDataBase db;
    CGlobalUserEntry alice;
    bool found = false;
    ASSERT_EQ(db.FindUserByLogin("alice", alice, found), S_OK);
    ASSERT_TRUE(found);
    ASSERT_EQ(db.UpdateGlobalUser(alice.m_szUserId, alice.m_szPassword, alice.m_szStatus,
                                  std::to_string(profile).c_str(), alice.m_szTimestamp),
              S_OK);
  }

  testing_support::Sandbox sandbox_;
  std::ostringstream out_;
  NotingFetcher fetcher_;
  std::unique_ptr<host::Host> host_;
};

TEST_F(DemoTest, FirstUserRecordsWithCtrl2AndRecallsWithCtrl1) {
  // Nobody is registered yet: the page load's quiet recall asks nothing.
  Host().NewWindow(kLoginPage);
  EXPECT_TRUE(ui().Shown().empty()) << testing::PrintToString(ui().Shown());

  RecordFirstLogin();
  EXPECT_EQ(ui().Shown(), (std::vector<std::string>{"box: " + std::string(kRegisterQuestion),
                                                    "box: " + std::string(kSameNameQuestion),
                                                    "dialog 216: Morvidex New User Form", "box: " + std::string(kCreated),
                                                    "dialog 9: Morvidex User Validation...",
                                                    "box: " + std::string(kUpdated)}));
  EXPECT_EQ(Records(), (std::vector<Record>{{kLoginPage, "alice@example.test", "s3cret"}}));
  for (const auto& box : ui().Boxes()) EXPECT_EQ(box.owner, Host().Current()->hwnd) << box.text;

  // The default profile has no automatic recall: a reload fills nothing.
  ui().ClearRecord();
  Run("reload");
  EXPECT_EQ(Value(1), "");
  EXPECT_EQ(Value(2), "");
  // Ctrl+1 fills the form and, with auto-submit, sends it; the submit that
  // follows a recall records nothing.
  fetcher_.requests.clear();
  Run("ctrl+1");
  EXPECT_EQ(Url(), "https://mail.example.test/welcome.html");
  ASSERT_EQ(fetcher_.requests.size(), 1u);
  EXPECT_EQ(fetcher_.requests[0].body, "login=alice%40example.test&password=s3cret");
  EXPECT_TRUE(ui().Shown().empty()) << testing::PrintToString(ui().Shown());
  EXPECT_EQ(Records().size(), 1u);
  EXPECT_NE(Log().find("Information - No database found...Creating a new database...!"), std::string::npos) << Log();
}

// A site whose login fails and whose login page comes straight back: the
// automatic recall sends it only every other time, so a refused login does
// not loop; a page in between starts again.
TEST_F(DemoTest, AutomaticRecallSubmitsEveryOtherTimeTheLoginPageComesBack) {
  const std::string site = sandbox_.Root() + "/retry";
  std::filesystem::create_directories(site);
  testing_support::WriteFileBytes(site + "/index.html",
                                  "<title>Sign in</title><form method=post action=index.html>"
                                  "<input name=user><input type=password name=pass><input type=submit></form>"
                                  "<a href=help.html>Help</a>");
  testing_support::WriteFileBytes(site + "/help.html", "<title>Help</title><p>No forms here.");
  std::string error;
  ASSERT_TRUE(platform::browser::RealFetcher().AddSite("https://retry.example.test", site, error)) << error;
  constexpr char kRetry[] = "https://retry.example.test/index.html";

  Host().NewWindow(kRetry);
  Run("type 1 alice");
  Run("type 2 wrong");
  ScriptFirstUser();
  ui().AnswerBox(IDOK, kUpdated);
  Run("ctrl+2");
  SetProfile(PROFILE_DEFAULTS | PROFILE_AUTO_RECALL);
  ui().ClearRecord();

  // The load's automatic recall fills the form and sends it; the page that
  // comes back is only filled, so the person sees the refused login once.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    fetcher_.requests.clear();
    Run("reload");
    EXPECT_EQ(fetcher_.Lines(), (std::vector<std::string>{"GET " + std::string(kRetry),
                                                          "POST " + std::string(kRetry) + " user=alice&pass=wrong"}));
    EXPECT_EQ(Value(1), "alice");
    EXPECT_EQ(Value(2), "wrong");
  }
  EXPECT_TRUE(ui().Shown().empty()) << testing::PrintToString(ui().Shown());
}

TEST_F(DemoTest, SendingANewLoginRecordsItAfterAsking) {
  Host().NewWindow(kLoginPage);
  RecordFirstLogin();
  ui().ClearRecord();
  Run("open https://mail.example.test/index.html");
  Run("type 1 bob");
  Run("type 2 hunter2");
  ui().AnswerBox(IDYES, kAppendQuestion);
  ui().AnswerBox(IDOK, kUpdated);
  Run("enter 2");
  EXPECT_EQ(Url(), "https://mail.example.test/welcome.html");
  EXPECT_EQ(Records(), (std::vector<Record>{{kLoginPage, "alice@example.test", "s3cret"},
                                            {"https://mail.example.test/index.html", "bob", "hunter2"}}));
}

TEST_F(DemoTest, ASimilarUrlIsRecalledAfterTheQuestion) {
  Host().NewWindow(kLoginPage);
  RecordFirstLogin();
  // Similar URLs, with the question.
  SetProfile(PROFILE_SMART_URLS);
  ui().ClearRecord();
  Run("open https://mail.example.test/index.html?from=inbox");
  ui().AnswerBox(IDYES);
  Run("ctrl+1");
  ASSERT_EQ(ui().Boxes().size(), 1u);
  EXPECT_EQ(ui().Boxes()[0].caption, "Morvidex Smart Url Processing...");
  EXPECT_EQ(Value(1), "alice@example.test");
  EXPECT_EQ(Value(2), "s3cret");
  EXPECT_EQ(Url(), "https://mail.example.test/index.html?from=inbox") << "no auto-submit in this profile";
}

// A recall that fills the form without sending it loads no page: the host
// names the controls it filled, the password as the view masks it.
TEST_F(DemoTest, ARecallWithoutSubmitNamesTheControlsItFilled) {
  Host().NewWindow(kLoginPage);
  RecordFirstLogin();
  SetProfile(PROFILE_DEFAULTS & ~PROFILE_AUTO_SUBMIT);
  Run("reload");
  ui().ClearRecord();
  fetcher_.requests.clear();
  out_.str("");
  Run("ctrl+1");
  EXPECT_TRUE(fetcher_.requests.empty());
  EXPECT_EQ(out_.str(), "Changed: 1 login = \"alice@example.test\", 2 password = \"******\"\n");
  // Nothing changes the second time: nothing is said.
  out_.str("");
  Run("ctrl+1");
  EXPECT_EQ(out_.str(), "");
  // The toolbar's Recall is the same command; only what it changed is named.
  Run("type 1 someone");
  out_.str("");
  Run("toolbar 2");
  EXPECT_EQ(out_.str(), "Changed: 1 login = \"alice@example.test\"\n");
  EXPECT_TRUE(ui().Shown().empty()) << testing::PrintToString(ui().Shown());
}

TEST_F(DemoTest, TheDisabledProgramSearchesNoFormsAndSaysSoOnCommand) {
  Host().NewWindow(kLoginPage);
  RecordFirstLogin();
  CLittleBigDataBase db;
  ASSERT_EQ(db.ToggleMorvidexDisabled(), S_OK);
  ui().ClearRecord();
  Run("reload");
  EXPECT_NE(Log().find("Info - Morvidex is disabled. No form searching done..\n"), std::string::npos) << Log();
  ui().AnswerBox(IDOK, kRecallDisabled);
  Run("ctrl+1");
  EXPECT_EQ(Value(1), "");
  ASSERT_EQ(ui().Boxes().size(), 1u);
  EXPECT_EQ(ui().Boxes()[0].caption, "Morvidex Warning...");
}

// A box of the command lets the window load another page; the login read
// from the first page is still filed under the first page's address.
TEST_F(DemoTest, APageLoadedWhileABoxIsOpenDoesNotTakeTheLogin) {
  Host().NewWindow(kLoginPage);
  RecordFirstLogin();
  ui().ClearRecord();
  Run("open https://mail.example.test/index.html");
  Run("type 1 carol");
  Run("type 2 pa55");
  platform::ui::ScriptedBackend::BoxAnswer answer;
  answer.button = IDYES;
  answer.expectText = kAppendQuestion;
  answer.whileOpen = [&] {
    ASSERT_TRUE(Host().Current()->browser->LoadNow("https://mail.example.test/welcome.html"));
  };
  ui().AnswerBox(answer);
  ui().AnswerBox(IDOK, kUpdated);
  Run("enter 2");
  const auto records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1], (Record{"https://mail.example.test/index.html", "carol", "pa55"}));
}

}  // namespace

// The program's band in the window: the host lists its buttons, and Record
// and Recall run the window's own command, as Ctrl+2 and Ctrl+1 do.
TEST_F(DemoTest, TheToolbarsRecordAndRecallButtonsReachTheWindowsHelper) {
  Host().NewWindow(kLoginPage);
  EXPECT_EQ(out_.str().find("cannot be"), std::string::npos) << out_.str();
  out_.str("");
  Run("toolbar");
  EXPECT_EQ(out_.str(),
            "Toolbar:\n"
            "    1. \"Record\"\n"
            "    2. \"Recall\"\n"
            "    3. \"Advanced...\" (menu)\n"
            "    4. \"Favorites...\" (menu)\n"
            "    5. \"Help...\" (menu)\n");

  Run("type 1 alice@example.test");
  Run("type 2 s3cret");
  ScriptFirstUser();
  ui().AnswerBox(IDOK, kUpdated);
  Run("toolbar 1");
  EXPECT_EQ(Records(), (std::vector<Record>{{kLoginPage, "alice@example.test", "s3cret"}}));

  Run("reload");
  ASSERT_EQ(Value(1), "");
  fetcher_.requests.clear();
  Run("toolbar 2");
  EXPECT_EQ(Url(), "https://mail.example.test/welcome.html");
  ASSERT_EQ(fetcher_.requests.size(), 1u);
  EXPECT_EQ(fetcher_.requests[0].body, "login=alice%40example.test&password=s3cret");
}

// A favorite marked in the manager opens from the Favorites menu.
TEST_F(DemoTest, AFavoriteMarkedInTheManagerOpensFromTheMenu) {
  RecordFirstLogin();
  ui().ClearRecord();
  ui().OnMenu().ChooseText("Manage Favorite Urls...");
  ui().OnDialog(131).Select(251, kLoginPage).Click(252).Click(IDOK);
  Run("toolbar 4");
  Run("open https://mail.example.test/welcome.html");
  ui().OnMenu().ChooseText(kLoginPage);
  fetcher_.requests.clear();
  Run("toolbar 4");
  EXPECT_EQ(Url(), kLoginPage);
  EXPECT_TRUE(ui().Boxes().empty()) << testing::PrintToString(ui().BoxTexts());
}
