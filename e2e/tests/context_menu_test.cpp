// The program's popup in the browser's context menu, through the host with
// the built module: what it offers in each state, each command reaching what
// it opens or changes, the browser's own items, the options that take the
// popup away, and a right-click while the popup's question is open. After
// every menu the document window has its own procedure again and no menu or
// library load is left over.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "database/config_file.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "host/first_run.h"
#include "host/host.h"
#include "platform/browser/fetch.h"
#include "platform/ui/services/browser_menus.h"
#include "platform/ui/services/library.h"
#include "platform/ui/services/messagebox.h"
#include "resources/resource.h"
#include "resources/resource_forms.h"
#include "resources/resource_menu.h"
#include "resources/resource_options.h"
#include "testing/test_environment.h"

namespace {

constexpr char kSite[] = "https://mail.example.test";
constexpr char kLoginPage[] = "https://mail.example.test/";
constexpr char kPopup[] = "Morvidex QV";

constexpr char kRegisterQuestion[] =
    "Morvidex has found no users in its database. Would you register one valid user now ?";
constexpr char kSameNameQuestion[] =
    "Would you like the new user to have the same\nlogin name as the current Windows account (tester)?";
constexpr char kCreated[] = "New User was created successfully !";
constexpr char kUpdated[] = "Morvidex Database was updated successfully...";
constexpr char kLogoutQuestion[] = "Are you sure you want to logout Morvidex ?";

struct Item {
  std::string label;
  bool enabled;
  bool operator==(const Item&) const = default;
};
void PrintTo(const Item& i, std::ostream* os) { *os << "{\"" << i.label << "\", " << (i.enabled ? "on" : "grey") << "}"; }

// The popup's items in their order, separators left out.
std::vector<Item> Items(bool recallRecord, bool preferences, Item logout, const char* toggle) {
  return {{"Recall Login/Pass (Ctrl+1)", recallRecord},
          {"Record Login/Pass (Ctrl+2)", recallRecord},
          {"User Preferences...", preferences},
          logout,
          {"Global Options...", true},
          {toggle, true},
          {"Create New User", true},
          {"Help...", true},
          {"About Morvidex...", true}};
}

class ContextMenuHostTest : public testing::Test {
 protected:
  ContextMenuHostTest() : sandbox_(false) {}

  void SetUp() override {
    std::ostringstream setup;
    ASSERT_TRUE(host::FirstRun(sandbox_.DataDir(), HV_BUILT_MODULE, setup)) << setup.str();
    std::string error;
    ASSERT_TRUE(platform::browser::RealFetcher().AddSite(kSite, HV_DEMO_SITE, error)) << error;
    platform::browser::SetFetcher(&platform::browser::RealFetcher());
    ui().SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
    window_ = &host_.emplace(out_).NewWindow(kLoginPage);
    documentProc_ = DocumentProc();
    menus_ = platform::ui::MenuCount();
    loads_ = platform::ui::LibraryLoadCount(platform::ui::BrowserResourceModule());
  }
  void TearDown() override {
    if (host_) host_->Quit();
    host_.reset();
  }

  platform::ui::ScriptedBackend& ui() { return sandbox_.ui(); }
  host::Host& Host() { return *host_; }
  platform::browser::BrowserWindow& Browser() { return *window_->browser; }
  void Run(const std::string& command) { EXPECT_TRUE(Host().Execute(command)) << command; }
  LONG_PTR DocumentProc() { return GetWindowLongPtrA(Browser().DocumentWindow(), GWLP_WNDPROC); }
  std::string Url() { return Browser().CurrentDocument()->Url(); }
  std::string Value(std::size_t control) {
    auto* input = Host().Controls().at(control - 1)->AsInput();
    return input != nullptr ? input->Value() : "?";
  }

  // Right-clicks the page and chooses a command of the popup.
  void Choose(UINT id) {
    ui().OnMenu().Choose(id);
    Run("menu");
  }
  // Right-clicks the page, opens the popup and closes the menu; the popup's
  // items as shown.
  std::vector<Item> Look() {
    ui().OnMenu().Open(kPopup).Dismiss();
    Run("menu");
    std::vector<Item> out;
    const platform::ui::MenuRecord* menu = ui().LastMenu();
    const platform::ui::MenuView* popup = menu != nullptr ? menu->Submenu(kPopup) : nullptr;
    if (popup == nullptr) return out;
    for (const auto& item : popup->items) {
      if (!item.separator) out.push_back({item.Label(), item.enabled});
    }
    return out;
  }

  // alice registers from the popup's question and logs on at Ctrl+2, which
  // records her login on the login page.
  void RegisterAndRecordAlice() {
    ui().AnswerBox(IDYES, kRegisterQuestion);
    ui().AnswerBox(IDNO, kSameNameQuestion);
    ui().OnDialog(IDD_REGISTERGLOBALID)
        .Type(IDC_GLOBAL_LOGIN, "alice")
        .Type(IDC_NEW_PASSWORD, "pw1234")
        .Type(IDC_NEW_PASSWORD_VERIFY, "pw1234")
        .Click(IDOK);
    ui().AnswerBox(IDOK, kCreated);
    EXPECT_EQ(Look(), Items(true, true, {"Logout  ...", false}, "Disable Morvidex"));
    Run("type 1 alice@example.test");
    Run("type 2 s3cret");
    ui().OnDialog(IDD_GREPGLOBALIDENTITY).Type(IDC_GLOBAL_LOGIN, "alice").Type(IDC_GLOBAL_PASSWORD, "pw1234").Click(IDOK);
    ui().AnswerBox(IDOK, kUpdated);
    Choose(ID_CONTEXT_RECORD);
    ui().ClearRecord();
  }

  // What every menu must leave.
  void ExpectLeftAsFound() {
    EXPECT_EQ(DocumentProc(), documentProc_);
    EXPECT_EQ(platform::ui::MenuCount(), menus_);
    EXPECT_EQ(platform::ui::LibraryLoadCount(platform::ui::BrowserResourceModule()), loads_);
  }
  void ExpectBoxesOwnedByTheWindow() {
    for (const auto& box : ui().Boxes()) EXPECT_EQ(box.owner, window_->hwnd) << box.text;
  }

  testing_support::Sandbox sandbox_;
  std::ostringstream out_;
  std::optional<host::Host> host_;
  host::BrowserWindow* window_ = nullptr;
  LONG_PTR documentProc_ = 0;
  int menus_ = 0;
  int loads_ = 0;
};

TEST_F(ContextMenuHostTest, ThePopupFollowsTheUsersTheSessionAndTheProgramsSwitch) {
  // Nobody registered: the question each time the popup opens.
  ui().AnswerBox(IDNO, kRegisterQuestion);
  EXPECT_EQ(Look(), Items(false, false, {"Logout...", false}, "Disable Morvidex"));
  ExpectLeftAsFound();

  RegisterAndRecordAlice();
  EXPECT_EQ(Look(), Items(true, true, {"Logout alice ...", true}, "Disable Morvidex"));
  ExpectLeftAsFound();

  // Disabled from the popup, and enabled again.
  Choose(ID_CONTEXT_TOGGLE_DISABLED);
  CLittleBigDataBase db;
  bool disabled = false;
  ASSERT_EQ(db.IsMorvidexDisabled(disabled), S_OK);
  EXPECT_TRUE(disabled);
  EXPECT_EQ(Look(), Items(false, true, {"Logout alice ...", true}, "Enable Morvidex"));
  Choose(ID_CONTEXT_TOGGLE_DISABLED);
  ASSERT_EQ(db.IsMorvidexDisabled(disabled), S_OK);
  EXPECT_FALSE(disabled);
  EXPECT_EQ(Look(), Items(true, true, {"Logout alice ...", true}, "Disable Morvidex"));
  EXPECT_TRUE(ui().Boxes().empty()) << testing::PrintToString(ui().BoxTexts());
  ExpectLeftAsFound();
}

TEST_F(ContextMenuHostTest, EachCommandReachesWhatItOpensOrChanges) {
  RegisterAndRecordAlice();

  // Recall fills the login page's form and, with the default profile, sends it.
  Run("reload");
  Choose(ID_CONTEXT_RECALL);
  EXPECT_EQ(Url(), "https://mail.example.test/welcome.html");

  // Record stores another page's login.
  Run("open https://mail.example.test/index.html");
  Run("type 1 bob");
  Run("type 2 hunter2");
  ui().AnswerBox(IDOK, kUpdated);
  Choose(ID_CONTEXT_RECORD);

  // The dialogs.
  struct Dialog {
    UINT command;
    int templateId;
    int closeWith;
    const char* questionFirst;
  };
  for (const Dialog& d : {Dialog{ID_CONTEXT_PREFERENCES, IDD_SETMYPROFILE, IDCANCEL, nullptr},
                          Dialog{ID_CONTEXT_GLOBAL_OPTIONS, IDD_GLOBALSETTINGS, IDCANCEL, nullptr},
                          Dialog{ID_CONTEXT_ABOUT, IDD_ABOUTMORVIDEX, IDOK, nullptr},
                          Dialog{ID_CONTEXT_NEW_USER, IDD_REGISTERGLOBALID, IDCANCEL, kSameNameQuestion}}) {
    SCOPED_TRACE(d.command);
    if (d.questionFirst != nullptr) ui().AnswerBox(IDNO, d.questionFirst);
    ui().OnDialog(d.templateId).Click(d.closeWith);
    Choose(d.command);
    ASSERT_NE(ui().LastDialog(d.templateId), nullptr);
    ExpectLeftAsFound();
  }

  // Help opens the help document the first run installed.
  Choose(ID_CONTEXT_HELP);
  ASSERT_EQ(sandbox_.shell().calls.size(), 1u);
  EXPECT_EQ(sandbox_.shell().calls[0].owner, window_->hwnd);
  EXPECT_NE(sandbox_.shell().calls[0].target.find(sandbox_.DataDir() + "Morvidex QV help."), std::string::npos)
      << sandbox_.shell().calls[0].target;

  // Logout asks first, then the session is over.
  ui().AnswerBox(IDYES, kLogoutQuestion);
  Choose(ID_CONTEXT_LOGOUT);
  EXPECT_EQ(Look(), Items(true, true, {"Logout  ...", false}, "Disable Morvidex"));

  EXPECT_EQ(ui().Shown(), (std::vector<std::string>{"box: " + std::string(kUpdated),
                                                    "dialog 217: Morvidex User Preferences...",
                                                    "dialog 126: Morvidex QV Options...",
                                                    "dialog 212: Regarding Draventis...",
                                                    "box: " + std::string(kSameNameQuestion),
                                                    "dialog 216: Morvidex New User Form",
                                                    "box: " + std::string(kLogoutQuestion)}));
  ExpectBoxesOwnedByTheWindow();
  ExpectLeftAsFound();
}

TEST_F(ContextMenuHostTest, TheBrowsersItemsAndTheDismissalGoToTheDocumentWindow) {
  ui().AnswerBox(IDNO, kRegisterQuestion);
  struct Case {
    const char* command;
    std::function<void(platform::ui::MenuScript&)> script;
    UINT sent;
  };
  const std::vector<Case> cases = {
      {"menu", [](auto& m) { m.Choose(platform::ui::kBrowserSelectAll); }, platform::ui::kBrowserSelectAll},
      {"menu link 1", [](auto& m) { m.Choose(platform::ui::kBrowserCopy); }, platform::ui::kBrowserCopy},
      {"menu input 1", [](auto& m) { m.ChooseText("Paste"); }, platform::ui::kBrowserPaste},
      {"menu", [](auto& m) { m.ChooseText("Encoding", "Unicode (UTF-8)"); }, 2296},
      {"menu", [](auto& m) { m.Dismiss(); }, 0},
      {"menu", [](auto& m) { m.Open(kPopup).Dismiss(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    c.script(ui().OnMenu());
    Run(c.command);
    ASSERT_FALSE(Browser().DocumentCommands().empty());
    EXPECT_EQ(Browser().DocumentCommands().back(), c.sent);
    ExpectLeftAsFound();
  }
  // The browser carries out its own: Refresh loads the page again.
  ui().OnMenu().Choose(platform::ui::kBrowserRefresh);
  Run("type 1 typed");
  Run("menu");
  EXPECT_EQ(Value(1), "");
  EXPECT_EQ(ui().Menus().size(), cases.size() + 1);
  ExpectLeftAsFound();
}

TEST_F(ContextMenuHostTest, DisableContextLeavesTheBrowsersMenuWithoutThePopup) {
  CLittleBigDataBase db;
  CGlobalSettingsInfo settings;
  settings.m_bDisableContext = 1;
  ASSERT_EQ(db.WriteGlobalSettings(settings), S_OK);
  ui().OnMenu().Choose(platform::ui::kBrowserSelectAll);
  Run("menu");
  const platform::ui::MenuRecord* menu = ui().LastMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->shown.at(0).ItemByLabel(kPopup), nullptr);
  EXPECT_EQ(Browser().DocumentCommands().back(), platform::ui::kBrowserSelectAll);
  ExpectLeftAsFound();
}

// The browser's items that the host does not carry out each say so in one
// line, in the program's menu and, with the popup switched off, in the
// browser's own; the Encoding item keeps its submenu either way.
TEST_F(ContextMenuHostTest, TheBrowsersItemsTheHostDoesNotCarryOutSaySo) {
  namespace ui_ids = platform::ui;
  struct Case {
    const char* command;
    UINT id;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"menu", ui_ids::kBrowserBack, "Back: there is no page before this one.\n"},
      {"menu", ui_ids::kBrowserForward, "Forward: this host keeps no pages to go forward to.\n"},
      {"menu", ui_ids::kBrowserSetBackground, "Set as Background: this host sets no background.\n"},
      {"menu", ui_ids::kBrowserSelectAll, "Select All: this host does not select text.\n"},
      {"menu", ui_ids::kBrowserAddFavorites, "Add to Favorites...: this host keeps no favorites of its own.\n"},
      {"menu", ui_ids::kBrowserViewSource, "View Source: this host does not show a page's source.\n"},
      {"menu", ui_ids::kBrowserPrint, "Print: this host does not print pages.\n"},
      {"menu", ui_ids::kBrowserProperties, "Properties: this host shows no properties.\n"},
      {"menu link 1", ui_ids::kBrowserSaveTarget, "Save Target As...: this host does not save pages.\n"},
      {"menu link 1", ui_ids::kBrowserCopy, "Copy: this host has no clipboard.\n"},
      {"menu link 1", ui_ids::kBrowserCopyShortcut, "Copy Shortcut: this host has no clipboard.\n"},
      {"menu input 1", ui_ids::kBrowserUndo, "Undo: this host keeps no edits to undo.\n"},
      {"menu input 1", ui_ids::kBrowserCut, "Cut: this host has no clipboard; type N TEXT changes a control.\n"},
      {"menu input 1", ui_ids::kBrowserPaste, "Paste: this host has no clipboard; type N TEXT changes a control.\n"},
      {"menu input 1", ui_ids::kBrowserDelete, "Delete: type N TEXT changes a control.\n"},
  };
  for (const bool popupOff : {false, true}) {
    SCOPED_TRACE(popupOff ? "the browser's own menu" : "the program's menu");
    CLittleBigDataBase db;
    CGlobalSettingsInfo settings;
    settings.m_bDisableContext = popupOff ? 1 : 0;
    ASSERT_EQ(db.WriteGlobalSettings(settings), S_OK);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.said);
      ui().OnMenu().Choose(c.id);
      out_.str("");
      Run(c.command);
      EXPECT_EQ(out_.str(), c.said);
      EXPECT_EQ(Url(), kLoginPage);
      ExpectLeftAsFound();
    }
    // Encoding opens its submenu, whose items the host names too.
    for (const char* encoding : {"Auto-Select", "Unicode (UTF-8)"}) {
      ui().OnMenu().ChooseText("Encoding", encoding);
      out_.str("");
      Run("menu");
      const platform::ui::MenuRecord* menu = ui().LastMenu();
      ASSERT_NE(menu, nullptr);
      const platform::ui::MenuItemView* item = menu->shown.at(0).Item(ui_ids::kBrowserEncoding);
      ASSERT_NE(item, nullptr);
      EXPECT_NE(item->submenu, nullptr);
      EXPECT_EQ(out_.str(), "Encoding: this host reads every page as UTF-8.\n");
      EXPECT_EQ(menu->shown.at(0).ItemByLabel(kPopup) == nullptr, popupOff);
      ExpectLeftAsFound();
    }
  }
  EXPECT_TRUE(ui().Boxes().empty()) << testing::PrintToString(ui().BoxTexts());
}

// The items the host can carry out: Open and Open in New Window follow the
// link under the pointer, and Back goes to the page before.
TEST_F(ContextMenuHostTest, OpenAndBackFromTheBrowsersMenuLoadTheirPages) {
  constexpr char kWelcome[] = "https://mail.example.test/welcome.html";
  ui().OnMenu().Choose(platform::ui::kBrowserOpenLink);
  out_.str("");
  Run("menu link 1");
  EXPECT_EQ(Url(), kWelcome);
  EXPECT_EQ(out_.str().rfind("Window 1: " + std::string(kWelcome), 0), 0u) << out_.str();

  ui().OnMenu().Choose(platform::ui::kBrowserBack);
  out_.str("");
  Run("menu");
  EXPECT_EQ(Url(), kLoginPage);
  EXPECT_EQ(out_.str().rfind("Window 1: " + std::string(kLoginPage), 0), 0u) << out_.str();
  // Back does not remember the page it left.
  ui().OnMenu().Choose(platform::ui::kBrowserBack);
  out_.str("");
  Run("menu");
  EXPECT_EQ(out_.str(), "Back: there is no page before this one.\n");

  ui().OnMenu().Choose(platform::ui::kBrowserOpenLinkNewWindow);
  out_.str("");
  Run("menu link 1");
  EXPECT_EQ(Host().WindowCount(), 2u);
  EXPECT_EQ(out_.str().rfind("Window 2: " + std::string(kWelcome), 0), 0u) << out_.str();
  EXPECT_EQ(Url(), kLoginPage);
  EXPECT_TRUE(ui().Boxes().empty()) << testing::PrintToString(ui().BoxTexts());
}

// The question runs while the menu is open; the person right-clicks the
// page again, and another window's page. Neither shows a menu (one is open)
// nor sends a command, and the open one goes on with its own state.
TEST_F(ContextMenuHostTest, ARightClickWhileTheRegisterQuestionIsOpenChangesNothing) {
  host::BrowserWindow& second = Host().NewWindow(kLoginPage);
  const LONG_PTR secondProc = GetWindowLongPtrA(second.browser->DocumentWindow(), GWLP_WNDPROC);
  Run("window 1");
  ui().AnswerBox({IDNO, kRegisterQuestion, [&] {
                    Run("menu");
                    RECT area{};
                    GetWindowRect(second.browser->DocumentWindow(), &area);
                    EXPECT_EQ(second.browser->RightClick(nullptr, POINT{area.left + 10, area.top + 10}), S_FALSE);
                  }});
  ui().OnMenu().Open(kPopup).Choose(platform::ui::kBrowserSelectAll);
  Run("menu");
  ASSERT_EQ(ui().Menus().size(), 1u);
  EXPECT_EQ(ui().Menus()[0].Submenu(kPopup)->Item(ID_CONTEXT_RECALL)->enabled, false);
  EXPECT_EQ(Browser().DocumentCommands().back(), platform::ui::kBrowserSelectAll);
  EXPECT_TRUE(second.browser->DocumentCommands().empty());
  EXPECT_EQ(ui().BoxTexts(), std::vector<std::string>{kRegisterQuestion});
  // The second window was the last to give the shared database object its
  // window; the question is the first one's.
  ExpectBoxesOwnedByTheWindow();
  EXPECT_EQ(GetWindowLongPtrA(second.browser->DocumentWindow(), GWLP_WNDPROC), secondProc);
  ExpectLeftAsFound();
}

}  // namespace
