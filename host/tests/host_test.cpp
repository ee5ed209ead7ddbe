#include "host/host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <vector>

#include "platform/browser/fetch.h"
#include "platform/browser/tests/fake_objects.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/windowing/keyboard.h"
#include "testing/loopback_server.h"
#include "testing/test_environment.h"

namespace {

using platform::browser::FetchMethod;
using platform::browser::RecordingFetcher;

// Owns one host, made when Browser is first called, so that a test can set up its pages before.
// Tests that need a fresh host for a case make their own over the same out_.
class HostTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    platform::browser::SetFetcher(&pages_);
  }
  void TearDown() override {
    // The host goes first, while the fetcher and the sandbox it works with are still in place.
    host_.reset();
    platform::browser::SetFetcher(nullptr);
    SandboxTest::TearDown();
  }
  // input counts on the call that makes the host; later calls return the same host, whatever they
  // pass.
  host::Host& Browser(host::LineInput* input = nullptr) {
    if (!host_) host_ = std::make_unique<host::Host>(out_, input);
    return *host_;
  }
  // What the command said.
  std::string Say(const std::string& command) {
    // Emptied first, so the result holds this command's text alone. Execute must return true here,
    // so quit cannot go through Say.
    out_.str("");
    EXPECT_TRUE(Browser().Execute(command)) << command;
    return out_.str();
  }

  RecordingFetcher pages_;
  std::ostringstream out_;
  // Declared after out_, which it writes to, so that it would also be destroyed before it.
  std::unique_ptr<host::Host> host_;
};

TEST_F(HostTest, ViewOfAPage) {
  struct Case {
    const char* what;
    std::string body;
    std::string contentType;
    std::string view;
  };
  // In the first case the password is s, é and cret: seven bytes in UTF-8 but six characters, and
  // the mask shows six stars. Its literal is split after \xa9 because c is a hex digit and would
  // be read into the escape. In the second case the controls are numbered on across the forms and
  // past them, 1 to 4, with the hidden one passed over.
  const std::vector<Case> cases = {
      {"a login form, the password masked",
       "<title>Sign in</title><form name=f method=post action=/go><input name=u value=bob>"
       "<input type=password name=p value='s\xc3\xa9" "cret'><input type=submit value=OK></form>",
       "text/html",
       "Window 1: https://a.test/  \"Sign in\"\n"
       "  Form 1 \"f\" (POST https://a.test/go):\n"
       "    1. text u = \"bob\"\n"
       "    2. password p = \"******\"\n"
       "    3. submit = \"OK\"\n"},
      {"two forms numbered on, hidden inputs left out, controls outside forms, links",
       "<form action=x><input type=hidden name=h value=1><input type=checkbox name=c checked></form>"
       "<form><textarea name=t>a\nb</textarea><button>Go</button></form>"
       "<input name=lone disabled><a href=next.html>Next  page</a><a name=anchor>no link</a>",
       "text/html; charset=utf-8",
       "Window 1: https://a.test/\n"
       "  Form 1 (GET https://a.test/x):\n"
       "    1. checkbox c = \"checked\"\n"
       "  Form 2 (GET https://a.test/):\n"
       "    2. textarea t = \"a b\"\n"
       "    3. button:submit = \"Go\"\n"
       "  Outside forms:\n"
       "    4. text lone = \"\" (disabled)\n"
       "  Links:\n"
       "    1. \"Next page\" -> next.html\n"},
      {"the page's texts cannot command the terminal",
       "<title>&#x1b;]0;owned&#x7;</title><input name='n\tx\ny'><a href='a\tb'>&#x1b;[2J</a>", "text/html",
       "Window 1: https://a.test/  \"\\x1b]0;owned\\x07\"\n"
       "  Outside forms:\n"
       "    1. text n\\tx\\ny = \"\"\n"
       "  Links:\n"
       "    1. \"\\x1b[2J\" -> a\\tb\n"},
      {"a page that is not HTML", "<form><input></form>", "text/plain", "Window 1: https://a.test/\n"},
  };
  for (const Case& c : cases) {
    pages_.SetPage("https://a.test/", c.body, c.contentType);
    // A new host for each case, so its window is number 1 again.
    host::Host browser(out_);
    out_.str("");
    browser.NewWindow("https://a.test/");
    EXPECT_EQ(out_.str(), c.view) << c.what;
  }
}

// A person's mistakes: one line each, and the host goes on.
TEST_F(HostTest, MistakesGiveOneLineAndTheHostGoesOn) {
  pages_.SetPage("https://a.test/", "<form><input name=a><input type=checkbox name=b></form><a href=x>x</a>");
  struct Case {
    const char* command;
    const char* said;
  };
  const std::vector<Case> beforeAnyPage = {
      {"type 1 x", "No page is shown"},
      {"click 1", "No page is shown"},
      {"reload", "No page is shown"},
      {"back", "There is no page before"},
      {"ctrl+2", "No window is open"},
      {"close", "No window is open"},
  };
  for (const Case& c : beforeAnyPage) {
    const std::string said = Say(c.command);
    EXPECT_NE(said.find(c.said), std::string::npos) << c.command << ": " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.command << ": " << said;
  }
  Say("open https://a.test/");
  const std::vector<Case> onAPage = {
      {"frobnicate", "Unknown command: frobnicate"},
      {"ctrl+alt+q", "Unknown command"},
      {"type", "N is the number of a control (1 to 2)"},
      {"type 0 x", "N is the number of a control"},
      {"type 3 x", "N is the number of a control"},
      {"type x1 x", "N is the number of a control"},
      {"type 2 x", "Control 2 takes no text"},
      {"type 1", "give the text after the number"},
      {"click 99999999999999999999", "N is the number of a control"},
      {"enter 7", "N is the number of a control"},
      {"follow 2", "N is the number of a link (1 to 1)"},
      {"window 9", "there is no window 9"},
      {"open", "open URL: give one address"},
      {"open https://missing.test/", "Cannot load https://missing.test/"},
      {"open \x1b[2J", "Cannot load \\x1b[2J"},
  };
  for (const Case& c : onAPage) {
    const std::string said = Say(c.command);
    EXPECT_NE(said.find(c.said), std::string::npos) << c.command << ": " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.command << ": " << said;
  }
  // The page is still the one shown, and works.
  EXPECT_NE(Say("show").find("Window 1: https://a.test/"), std::string::npos);
  EXPECT_EQ(Say("type 1 fine"), "Changed: 1 a = \"fine\"\n");
  EXPECT_NE(Say("show").find("text a = \"fine\""), std::string::npos);
  EXPECT_FALSE(Browser().Execute("quit"));
}

// A command that changes the page's controls without loading a page says
// what it changed, in one line: passwords masked, page text escaped.
TEST_F(HostTest, ACommandThatChangesControlsNamesThem) {
  pages_.SetPage("https://a.test/",
                 "<form><input name='u\tx'><input type=password name=p><input type=checkbox>"
                 "<input type=radio name=r value=1><input type=radio name=r value=2 checked></form>");
  Browser().NewWindow("https://a.test/");
  struct Case {
    const char* command;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"type 1 bob\x1b[2J", "Changed: 1 u\\tx = \"bob\\x1b[2J\"\n"},
      {"type 1 bob\x1b[2J", ""},
      {"type 2 hunter2", "Changed: 2 p = \"*******\"\n"},
      {"type 2 hunter3", "Changed: 2 p = \"*******\"\n"},
      {"click 3", "Changed: 3 checkbox = \"checked\"\n"},
      {"click 3", "Changed: 3 checkbox = \"unchecked\"\n"},
      {"click 4", "Changed: 4 r = \"checked\", 5 r = \"unchecked\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Say(c.command), c.said) << c.command;
  EXPECT_EQ(Say("show").find("hunter"), std::string::npos);
}

TEST_F(HostTest, EnterSendsTheFormAfterItsOnsubmitAndShowsTheResponse) {
  struct Case {
    const char* what;
    std::string form;
  };
  const std::vector<Case> cases = {
      {"with a submit button", "<form method=post action=done><input name=u><input type=submit name=s value=Go>"},
      {"without one", "<form method=post action=done><input name=u>"},
  };
  for (const Case& c : cases) {
    // The recording goes on from case to case, so the index 1 below needs an empty list.
    pages_.requests.clear();
    pages_.SetPage("https://a.test/login", c.form);
    pages_.SetPage("https://a.test/done", "<title>Done</title>");
    host::Host browser(out_);
    browser.NewWindow("https://a.test/login");
    browser.Execute("type 1 alice");
    // The page's onsubmit sees the form first and may still change it.
    auto* form = browser.Current()->document->Forms().Item(0);
    std::vector<std::string> order;
    // The handler changes the field after the typing and before the sending; alice2 in the body
    // proves that the form's data is gathered after the handler ran.
    form->AttachEvent("onsubmit", this, [&](const platform::browser::Event&) {
      order.push_back("onsubmit");
      browser.Controls()[0]->AsInput()->SetValue("alice2");
    });
    out_.str("");
    browser.Execute("enter 1");

    ASSERT_EQ(pages_.requests.size(), 2u) << c.what;
    const auto& sent = pages_.requests[1];
    EXPECT_EQ(order, std::vector<std::string>{"onsubmit"}) << c.what;
    EXPECT_EQ(sent.method, FetchMethod::kPost) << c.what;
    EXPECT_EQ(sent.url, "https://a.test/done") << c.what;
    // Eight characters are compared, the length of u=alice2, so what a submit button may add does
    // not matter.
    EXPECT_EQ(sent.body.substr(0, 8), "u=alice2") << c.what;
    EXPECT_EQ(sent.contentType, "application/x-www-form-urlencoded") << c.what;
    EXPECT_EQ(out_.str(), "Window 1: https://a.test/done  \"Done\"\n") << c.what;
  }
}

TEST_F(HostTest, FollowBackReloadAndGetForms) {
  pages_.SetPage("https://a.test/", "<a href='/b?x=1'>b</a><form action=/find><input name=q value='a b'></form>");
  pages_.SetPage("https://a.test/b?x=1", "<title>B</title>");
  pages_.SetPage("https://a.test/find?q=a+b", "<title>Found</title>");
  Browser().NewWindow("https://a.test/");
  Say("follow 1");
  EXPECT_EQ(Say("reload"), "Window 1: https://a.test/b?x=1  \"B\"\n");
  EXPECT_NE(Say("back").find("Window 1: https://a.test/\n"), std::string::npos);
  // The first back used up the history: reload had added no entry to it.
  EXPECT_EQ(Say("back"), "There is no page before this one.\n");
  // The space in the field becomes a plus in the query, so the page set up under q=a+b is found.
  EXPECT_EQ(Say("enter 1"), "Window 1: https://a.test/find?q=a+b  \"Found\"\n");
  std::vector<std::string> urls;
  for (const auto& request : pages_.requests) urls.push_back(request.url);
  // Five requests in the order of the commands: reload and the back that worked fetch again, and
  // the back that was refused fetches nothing.
  EXPECT_EQ(urls, (std::vector<std::string>{"https://a.test/", "https://a.test/b?x=1", "https://a.test/b?x=1",
                                            "https://a.test/", "https://a.test/find?q=a+b"}));
  EXPECT_EQ(pages_.requests[1].referrer, "https://a.test/");
}

// A script error raised by command: with no handler that takes it, the
// browser's own box asks whether scripts go on.
TEST_F(HostTest, AScriptErrorShowsTheBrowsersBoxAndItsAnswerCounts) {
  pages_.SetPage("https://a.test/", "<title>A</title>");
  Browser().NewWindow("https://a.test/");
  // The answer is queued before the command, which shows the box and needs it at once.
  ui().AnswerBox(IDYES);
  EXPECT_EQ(Say("script-error 'x' is undefined"), "Scripts go on running on this page.\n");
  ui().AnswerBox(IDNO);
  // Without a text the command still raises an error and shows a box, the second one counted
  // below.
  EXPECT_EQ(Say("script-error"), "Scripts stop on this page.\n");
  ASSERT_EQ(ui().BoxTexts().size(), 2u);
  EXPECT_NE(ui().BoxTexts()[0].find("'x' is undefined"), std::string::npos);
}

// A form or link in a frame loads its page into that frame alone; the
// numbers run on over the frames as shown.
TEST_F(HostTest, FramesAreShownAndLoadTheirOwnPages) {
  pages_.SetPage("https://a.test/", "<title>Top</title><input name=top><iframe src=/inner></iframe><a href=/x>x</a>");
  pages_.SetPage("https://a.test/inner", "<form action=/sent><input name=q value=1></form><a href=/other>o</a>");
  pages_.SetPage("https://a.test/sent?q=2", "<p>thanks</p><a href=/inner>again</a>");
  pages_.SetPage("https://a.test/other", "<title>Other</title>");
  Browser().NewWindow("https://a.test/");
  // Numbers run over the window, not the page: the top page has control 1 and link 1, and the
  // frame goes on with control 2 and link 2.
  EXPECT_EQ(Say("show"),
            "Window 1: https://a.test/  \"Top\"\n"
            "  Outside forms:\n"
            "    1. text top = \"\"\n"
            "  Links:\n"
            "    1. \"x\" -> /x\n"
            "  Frame 1: https://a.test/inner\n"
            "  Form 1 (GET https://a.test/sent):\n"
            "    2. text q = \"1\"\n"
            "  Links:\n"
            "    2. \"o\" -> /other\n");
  Say("type 1 kept");
  Say("type 2 2");
  // The text typed into the top page is still there after the frame's form was sent, which shows
  // that the top page was not loaded again.
  EXPECT_EQ(Say("enter 2"),
            "Window 1: https://a.test/  \"Top\"\n"
            "  Outside forms:\n"
            "    1. text top = \"kept\"\n"
            "  Links:\n"
            "    1. \"x\" -> /x\n"
            "  Frame 1: https://a.test/sent?q=2\n"
            "  Links:\n"
            "    2. \"again\" -> /inner\n");
  // The frame's own address, not that of the page around it.
  EXPECT_EQ(pages_.requests.back().referrer, "https://a.test/inner");
  Say("follow 2");
  EXPECT_NE(Say("show").find("Frame 1: https://a.test/inner\n"), std::string::npos);
  // Loads inside a frame, here a form and a link, leave the window without an earlier page to go
  // back to.
  EXPECT_EQ(Say("back"), "There is no page before this one.\n");
}

// The parser's time grows with the square of the nesting: a page nested past
// the limit is refused with one line, and one at the limit is shown as ever.
TEST_F(HostTest, APageNestedTooDeepIsRefusedWithOneLine) {
  const auto nested = [](int depth) {
    std::string html;
    for (int i = 0; i < depth; ++i) html += "<div>";
    return html + "<form action=/in><input name=user><input type=password name=pass></form>";
  };
  // html, body, the divs and the form: 512 levels.
  pages_.SetPage("https://a.test/deep", nested(508));
  pages_.SetPage("https://a.test/deeper", nested(509));
  pages_.SetPage("https://a.test/far", nested(400000));
  EXPECT_EQ(Say("open https://a.test/deep"),
            "Window 1: https://a.test/deep\n"
            "  Form 1 (GET https://a.test/in):\n"
            "    1. text user = \"\"\n"
            "    2. password pass = \"\"\n");
  for (const char* url : {"https://a.test/deeper", "https://a.test/far"}) {
    EXPECT_EQ(Say(std::string("open ") + url),
              std::string("Cannot load ") + url + ": the page nests its elements more than 512 deep\n");
  }
  // The page shown before stays.
  EXPECT_NE(Say("show").find("Window 1: https://a.test/deep\n"), std::string::npos);
  // A frame nested too deep stays empty, and its page still shows.
  pages_.SetPage("https://a.test/framed", "<input name=top><iframe src=/deeper></iframe>");
  EXPECT_EQ(Say("open https://a.test/framed"),
            "Window 1: https://a.test/framed\n"
            "  Outside forms:\n"
            "    1. text top = \"\"\n"
            "  Frame 1: https://a.test/deeper\n");
}

// A page that sends its form twice in one go is gone once the first
// response is shown: the second sending comes from nowhere and goes nowhere.
TEST_F(HostTest, OnlyAPageStillShownSendsItsForm) {
  pages_.SetPage("https://a.test/", "<form method=post action=/done><input name=u><input type=submit></form>");
  pages_.SetPage("https://a.test/done", "<title>Done</title>");
  Browser().NewWindow("https://a.test/");
  auto* form = Browser().Current()->document->Forms().Item(0)->AsForm();
  // The handler submits the form itself, which shows the response; the sending that would follow
  // the handler then comes from a page no longer shown. So there are two requests, the page and
  // one POST, and not three.
  form->AttachEvent("onsubmit", this, [form](const platform::browser::Event&) { form->Submit(); });
  EXPECT_EQ(Say("enter 1"), "Window 1: https://a.test/done  \"Done\"\n");
  EXPECT_EQ(pages_.requests.size(), 2u);
}

TEST_F(HostTest, WindowsOpenSwitchAndClose) {
  pages_.SetPage("https://a.test/", "<title>A</title>");
  pages_.SetPage("https://b.test/", "<title>B</title>");
  Browser().NewWindow("https://a.test/");
  EXPECT_EQ(Say("new https://b.test/"), "Window 2: https://b.test/  \"B\"\n");
  EXPECT_EQ(GetForegroundWindow(), Browser().Current()->hwnd);
  EXPECT_EQ(Say("window 1"), "Window 1: https://a.test/  \"A\"\n");
  EXPECT_EQ(GetForegroundWindow(), Browser().Current()->hwnd);
  // Kept by value, because Current is another window after close.
  HWND first = Browser().Current()->hwnd;
  EXPECT_EQ(Say("close"), "Window 1 closed.\nWindow 2: https://b.test/  \"B\"\n");
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(Browser().WindowCount(), 1u);
  // Closing does not renumber: the window left is still 2, and 1 names nothing.
  EXPECT_EQ(Say("window 1"), "window N: there is no window 1.\n");
}

// Whatever the person does loads through the window's browser object, which
// tells its listeners of each page as a helper would hear it.
TEST_F(HostTest, PagesLoadThroughTheWindowsBrowserAndItsEvents) {
  pages_.SetPage("https://a.test/", "<a href=/b>b</a><form method=post action=/done><input name=u></form>");
  pages_.SetPage("https://a.test/b", "<title>B</title>");
  pages_.SetPage("https://a.test/done", "<title>Done</title>");
  // Opened without an address, so that the first page heard comes from the open command, after the
  // sink is connected.
  host::BrowserWindow& window = Browser().NewWindow();
  ASSERT_NE(window.browser, nullptr);
  EXPECT_EQ(window.hwnd, window.browser->Window());
  auto sink = browser_test::Make<browser_test::CEventSink>();
  DWORD cookie = 0;
  ASSERT_EQ(AtlAdvise(window.browser->Browser(), sink->GetUnknown(), DIID_DWebBrowserEvents2, &cookie), S_OK);

  for (const char* command : {"open https://a.test/", "follow 1", "back", "reload", "enter 1"}) Say(command);
  std::vector<std::string> heard;
  for (const auto& call : sink->Main()) {
    EXPECT_EQ(call.object, window.browser->EventObject());
    heard.push_back(std::to_string(call.dispid) + " " + call.url);
  }
  // Each page gives a pair, 252 and then 259, with the same address. Link, history, reload and
  // form look alike to a listener.
  const std::vector<std::string> expected = {
      "252 https://a.test/",  "259 https://a.test/",  "252 https://a.test/b",    "259 https://a.test/b",
      "252 https://a.test/",  "259 https://a.test/",  "252 https://a.test/",     "259 https://a.test/",
      "252 https://a.test/done", "259 https://a.test/done"};
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(window.document, window.browser->CurrentDocument());
  EXPECT_EQ(pages_.requests.back().method, FetchMethod::kPost);

  // A page that does not load leaves the one shown, and the browser says so
  // to its listeners.
  sink->calls.clear();
  const std::string said = Say("open https://missing.test/");
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  bool error = false;
  for (const auto& call : sink->calls) error = error || call.dispid == 271;
  EXPECT_TRUE(error);
  // The failed load must leave both pointers on the document that was shown before.
  EXPECT_EQ(window.document, window.browser->CurrentDocument());
  EXPECT_NE(Say("show").find("Window 1: https://a.test/done"), std::string::npos);
  // Disconnected by hand, since the host lives on until TearDown, after the test has dropped its
  // own sink pointer.
  AtlUnadvise(window.browser->Browser(), DIID_DWebBrowserEvents2, cookie);
}

// A right click names what is under the pointer: the menu's kind follows it.
TEST_F(HostTest, MenuRightClicksWhatItNames) {
  pages_.SetPage("https://a.test/", "<form><input name=u><button>b</button></form><a href=/x><img src=i></a><a href=/y>y</a>");
  host::BrowserWindow& window = Browser().NewWindow("https://a.test/");
  CComPtr<browser_test::FakeUIHandler> handler = new browser_test::FakeUIHandler();
  CComQIPtr<ICustomDoc> custom(static_cast<IUnknown*>(window.browser->DocumentDispatch()));
  ASSERT_TRUE(custom);
  ASSERT_EQ(custom->SetUIHandler(handler), S_OK);
  struct Case {
    const char* command;
    DWORD kind;
  };
  // The numbers are the ones show prints, and the word's case does not matter, as LINK 2 checks. A
  // button counts as a control, and link 1 is an anchor though it holds nothing but an image.
  for (const Case& c : {Case{"menu", CONTEXT_MENU_DEFAULT}, Case{"menu input 1", CONTEXT_MENU_CONTROL},
                        Case{"menu input 2", CONTEXT_MENU_CONTROL}, Case{"menu link 1", CONTEXT_MENU_ANCHOR},
                        Case{"menu LINK 2", CONTEXT_MENU_ANCHOR}}) {
    handler->calls.clear();
    EXPECT_EQ(Say(c.command), "") << c.command;
    std::vector<std::string> menus;
    // Calls of other kinds are passed over; among the rest there must be exactly one menu, of the
    // right kind.
    for (const auto& call : handler->calls) {
      if (call.rfind("ShowContextMenu", 0) == 0) menus.push_back(call);
    }
    EXPECT_EQ(menus, std::vector<std::string>{"ShowContextMenu " + std::to_string(c.kind)}) << c.command;
  }
  handler->calls.clear();
  // A missing number, one past the end, zero, a wrong word and a number too many: one line each,
  // and the handler hears nothing.
  for (const char* wrong : {"menu input", "menu input 3", "menu link 0", "menu page 1", "menu link 1 2"}) {
    const std::string said = Say(wrong);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << wrong << ": " << said;
  }
  EXPECT_TRUE(handler->calls.empty());
  // The document lets go of the handler here, before the test's own reference ends.
  custom->SetUIHandler(nullptr);
}

// Globals, because a hook procedure is a plain function with no place for a pointer to the test.
// The test empties g_keys before it sets the hook.
HWND g_foregroundAtKey = nullptr;
std::vector<std::pair<UINT, bool>> g_keys;
// Records presses, not releases, with the state of Control at that moment: a negative GetKeyState
// means the key is down. The call to the next hook passes the key on, so that recording does not
// swallow it.
LRESULT RecordingHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && (lParam & KF_UP_BIT) == 0) {
    g_keys.emplace_back(static_cast<UINT>(wParam), GetKeyState(VK_CONTROL) < 0);
    g_foregroundAtKey = GetForegroundWindow();
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(HostTest, KeysReachTheHooksWithTheWindowInTheForeground) {
  pages_.SetPage("https://a.test/", "<title>A</title>");
  pages_.SetPage("https://b.test/", "<title>B</title>");
  Browser().NewWindow("https://a.test/");
  HWND first = Browser().Current()->hwnd;
  HWND second = Browser().NewWindow("https://b.test/").hwnd;
  Say("window 1");
  // Something else came to the front meanwhile; the key still goes to the
  // window the commands are for.
  ASSERT_TRUE(SetForegroundWindow(second));
  g_keys.clear();
  HHOOK hook = SetWindowsHookExA(WH_KEYBOARD, RecordingHook, reinterpret_cast<HINSTANCE>(0x400000), 0);
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(Say("ctrl+2"), "");
  // The current window, 1, was brought back to the front before the key was sent.
  EXPECT_EQ(g_foregroundAtKey, first);
  EXPECT_EQ(Say("F5"), "");
  EXPECT_EQ(Say("shift+a"), "");
  UnhookWindowsHookEx(hook);
  // The modifier itself is a key too.
  std::vector<std::pair<UINT, bool>> withoutModifiers;
  for (const auto& key : g_keys) {
    if (key.first != VK_CONTROL && key.first != VK_SHIFT) withoutModifiers.push_back(key);
  }
  // Letters arrive as their virtual key, the capital, so shift+a gives A. The flag stands for
  // Control, which is why Shift leaves it false.
  EXPECT_EQ(withoutModifiers, (std::vector<std::pair<UINT, bool>>{{'2', true}, {VK_F5, false}, {'A', false}}));
}

// Gives out prepared lines in order and notes for each whether it was asked for as a secret.
// Returns false once the list is empty, as at the end of input.
class LinesForTest final : public host::LineInput {
 public:
  explicit LinesForTest(std::deque<std::string> lines) : lines_(std::move(lines)) {}
  bool ReadLine(std::string& line, const std::string&) override { return Next(line, false); }
  bool ReadSecret(std::string& line, const std::string&) override { return Next(line, true); }
  bool Interactive() const override { return true; }
  std::vector<bool> secret;

 private:
  bool Next(std::string& line, bool isSecret) {
    if (lines_.empty()) return false;
    line = lines_.front();
    lines_.pop_front();
    secret.push_back(isSecret);
    return true;
  }
  std::deque<std::string> lines_;
};

TEST_F(HostTest, TypeAloneAsksForTheTextWithoutEcho) {
  pages_.SetPage("https://a.test/", "<form><input type=password name=p></form>");
  // type 1 has no text, so the next line is asked for as a secret and taken as the text, not as a
  // command. Reading stops at quit, which leaves the last line in the list: four entries in
  // secret, the second true.
  LinesForTest input({"type 1", "hunter2", "show", "quit", "never read"});
  Browser(&input).NewWindow("https://a.test/");
  out_.str("");
  Browser().Run(input);
  EXPECT_EQ(input.secret, (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(Browser().Controls()[0]->AsInput()->Value(), "hunter2");
  EXPECT_EQ(out_.str().find("hunter2"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("password p = \"*******\""), std::string::npos) << out_.str();
}

// A page that redirects to a scheme that is never loaded: the line names
// the page asked for and where it was sent.
TEST_F(HostTest, ARefusedRedirectNamesBothAddresses) {
  platform::browser::SetFetcher(nullptr);
  testing_support::LoopbackServer server;
  server.SetReply("/mail", testing_support::LoopbackReply::Redirect(302, "mailto:alice@example.test"));
  Browser().NewWindow();
  EXPECT_EQ(Say("open " + server.Url("/mail")),
            "Cannot load " + server.Url("/mail") + ": only http and https addresses can be loaded, not "
            "mailto:alice@example.test, where " + server.Url("/mail") + " redirects\n");
}

// The demo site served on loopback, driven by a script as the program reads
// one: the form posts to the second page, which is shown.
TEST_F(HostTest, ScriptAgainstTheDemoSiteOnLoopback) {
  platform::browser::SetFetcher(nullptr);
  testing_support::LoopbackServer server(HV_DEMO_SITE);
  // The program reads a script through the terminal, as the dialogs do.
  const std::string script = "type 1 alice\ntype 2 s3cret\nshow\nenter 2\nfollow 1\nquit\n";
  std::FILE* in = fmemopen(const_cast<char*>(script.data()), script.size(), "r");
  char* prompts = nullptr;
  std::size_t promptsSize = 0;
  std::FILE* echo = open_memstream(&prompts, &promptsSize);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(echo, nullptr);
  std::ostringstream transcript;
  {
    host::TerminalInput lines(in, echo, echo, true);
    host::Host browser(transcript, &lines);
    browser.NewWindow(server.Url("/"));
    browser.Run(lines);
  }
  std::fclose(in);
  std::fclose(echo);
  const std::string typed(prompts, promptsSize);
  std::free(prompts);
  // The password input's text is echoed masked, as the view shows it.
  EXPECT_NE(typed.find("[1]> type 1 alice\n"), std::string::npos) << typed;
  EXPECT_NE(typed.find("[1]> type 2 ******\n"), std::string::npos) << typed;
  EXPECT_EQ(typed.find("s3cret"), std::string::npos) << typed;
  const std::string text = transcript.str();
  EXPECT_NE(text.find("2. password password = \"******\""), std::string::npos) << text;
  EXPECT_NE(text.find("Window 1: " + server.Url("/welcome.html") + "  \"Example Mail - Inbox\""), std::string::npos)
      << text;
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].path, "/welcome.html");
  EXPECT_EQ(requests[1].body, "login=alice&password=s3cret");
  EXPECT_EQ(requests[2].method, "GET");
  EXPECT_EQ(requests[2].path, "/index.html");
}

}  // namespace
