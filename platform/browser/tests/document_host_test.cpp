// The document host: the client site and its default handler, a custom UI
// handler held by the document until it unloads, the handler's methods
// called where the browser would, context menus and script errors.

#include <gtest/gtest.h>

#include "platform/browser/tests/fake_objects.h"
#include "platform/browser/web_browser.h"
#include "platform/ui/services/browser_menus.h"
#include "platform/ui/services/messagebox.h"
#include "testing/test_environment.h"

namespace {

using browser_test::FakeUIHandler;
using browser_test::RefCount;
using platform::browser::BrowserCall;
using platform::browser::Outcome;

// Each test starts with one small page loaded from an in-memory page loader into a BrowserWindow,
// and a FakeUIHandler that notes the calls it gets as strings in `calls`. A test sets the handler
// on the current document through CustomDoc, triggers something on the window and compares `calls`
// with the expected names. The handler belongs to a document, not to the window, so a test that
// navigates has to set it again on the new page. Menu choices and message box answers go to the
// sandbox before the call that shows the menu or box.
constexpr char kTop[] = "https://mail.example.test/";

class DocumentHostTest : public testing::Test {
 protected:
  // The loader has to be set and hold the page before LoadNow asks for it. The markup has an id
  // for each kind of element the right-click test needs. The handler is created here but not set,
  // so a test begins with the client site's own handler.
  DocumentHostTest() {
    platform::browser::SetPageLoader(&pages);
    pages.Add(kTop, R"(<p id="text">hi <a href="/x" id="link">go</a> <img id="pic" src="i.png">
                       <table><tr><td id="cell">c</td></tr></table>
                       <form><input id="field"></form>)");
    EXPECT_TRUE(browser.LoadNow(kTop));
    handler = new FakeUIHandler();
  }
  // Closing here, in the destructor's body, happens while the handler, the page loader and the
  // sandbox still exist; the members are destroyed only afterwards.
  ~DocumentHostTest() override { browser.Close(); }

  // Asks the document that is current at the time of the call, so after a navigation the result
  // belongs to the new page. CComQIPtr turns a failed query into null, which one test relies on.
  CComPtr<ICustomDoc> CustomDoc() {
    CComQIPtr<ICustomDoc> custom(static_cast<IUnknown*>(browser.DocumentDispatch()));
    return custom;
  }
  // Searches the current document in tree order and gives null when no element has the id. The
  // pointer belongs to that document, so it should not be kept across a navigation.
  platform::browser::Element* ById(const std::string& id) {
    for (auto* e : browser.CurrentDocument()->All()) {
      if (e->GetAttribute("id") == id) return e;
    }
    return nullptr;
  }

  // The order of these members matters: they are destroyed from last to first, so the handler's
  // reference goes first, then the browser, then the loader it reads pages from, and the sandbox
  // last.
  testing_support::Sandbox sandbox;
  platform::browser::TextPageLoader pages;
  platform::browser::BrowserWindow browser;
  CComPtr<FakeUIHandler> handler;
};

TEST_F(DocumentHostTest, TheDocumentHoldsItsUIHandlerUntilItUnloads) {
  CComQIPtr<IOleObject> object(static_cast<IUnknown*>(browser.DocumentDispatch()));
  ASSERT_NE(object, nullptr);
  CComPtr<IOleClientSite> site;
  ASSERT_EQ(object->GetClientSite(&site), S_OK);
  CComQIPtr<IDocHostUIHandler> defaultHandler(static_cast<IUnknown*>(site));
  CComQIPtr<IOleCommandTarget> defaultTarget(static_cast<IUnknown*>(site));
  EXPECT_NE(defaultHandler, nullptr);
  EXPECT_NE(defaultTarget, nullptr);

  // Counts are compared with this starting value, so the test does not depend on how many
  // references the fixture itself holds.
  const ULONG before = RefCount(handler->Identity());
  ASSERT_EQ(CustomDoc()->SetUIHandler(handler), S_OK);
  EXPECT_EQ(RefCount(handler->Identity()), before + 1);
  EXPECT_EQ(browser.ActiveUIHandler().p, static_cast<IDocHostUIHandler*>(handler));
  // Loading the next page unloads this one: the handler hears HideUI and
  // is let go.
  browser.Reload();
  // The reload is carried out here, so the checks on the count and on the last call have to follow
  // it.
  platform::browser::RunPendingNavigations();
  EXPECT_EQ(RefCount(handler->Identity()), before);
  EXPECT_EQ(handler->calls.back(), "HideUI");
  // The pointer taken from the first page's client site is still the active handler after the
  // reload, so the default handler outlives a page while a custom one does not.
  EXPECT_EQ(browser.ActiveUIHandler().p, defaultHandler.p);
}

TEST_F(DocumentHostTest, ClientSitesAndDocumentsCanLackTheirInterfacesOrFail) {
  // The site itself is still handed out after this; only the queries for its UI handler and its
  // command target fail.
  browser.ClientSite().SetAnswers(false, false);
  CComQIPtr<IOleObject> object(static_cast<IUnknown*>(browser.DocumentDispatch()));
  CComPtr<IOleClientSite> site;
  ASSERT_EQ(object->GetClientSite(&site), S_OK);
  CComQIPtr<IDocHostUIHandler> noHandler(static_cast<IUnknown*>(site));
  CComQIPtr<IOleCommandTarget> noTarget(static_cast<IUnknown*>(site));
  EXPECT_EQ(noHandler, nullptr);
  EXPECT_EQ(noTarget, nullptr);

  browser.SetOutcome(BrowserCall::GetClientSite, Outcome::Fail);
  EXPECT_EQ(object->GetClientSite(&site), E_FAIL);
  EXPECT_EQ(site, nullptr);
  // Unlike Fail, Null reports S_OK and still leaves the pointer null, so a caller has to check the
  // pointer as well as the result.
  browser.SetOutcome(BrowserCall::GetClientSite, Outcome::Null);
  EXPECT_EQ(object->GetClientSite(&site), S_OK);
  EXPECT_EQ(site, nullptr);

  const ULONG before = RefCount(handler->Identity());
  browser.SetOutcome(BrowserCall::SetUIHandler, Outcome::Fail);
  EXPECT_EQ(CustomDoc()->SetUIHandler(handler), E_FAIL);
  EXPECT_EQ(RefCount(handler->Identity()), before) << "a refused handler is not held";
  // From here on CustomDoc() gives null, so this step comes after the ones that call SetUIHandler
  // through it.
  browser.SetOutcome(BrowserCall::CustomDoc, Outcome::Fail);
  EXPECT_EQ(CustomDoc(), nullptr);
}

TEST_F(DocumentHostTest, TheHandlerIsAskedWhereTheBrowserWould) {
  CustomDoc()->SetUIHandler(handler);
  // The address asked for below has no page in the loader. The navigation succeeds only because
  // the handler's TranslateUrl replaces it with this one, which is added next.
  handler->translateTo = "https://mail.example.test/moved";
  pages.Add("https://mail.example.test/moved", "<p>moved");
  browser.Navigate("https://mail.example.test/asked");
  platform::browser::RunPendingNavigations();
  ASSERT_FALSE(handler->calls.empty());
  // Only the first call is compared, since the handler goes on to hear about the old page's
  // unloading.
  EXPECT_EQ(handler->calls.front(), "TranslateUrl https://mail.example.test/asked");
  EXPECT_EQ(browser.CurrentDocument()->Url(), "https://mail.example.test/moved");

  // The new document shows with the client site's handler; a custom one
  // set now hears the keys the document window gets.
  handler->calls.clear();
  CustomDoc()->SetUIHandler(handler);
  // S_OK means the handler used up the key, and KeyToDocument then returns true; S_FALSE gives
  // false. The handler is asked both times, and notes the key codes: '1' is 49 and '2' is 50.
  handler->acceleratorAnswer = S_OK;
  EXPECT_TRUE(browser.KeyToDocument('1'));
  handler->acceleratorAnswer = S_FALSE;
  EXPECT_FALSE(browser.KeyToDocument('2'));
  EXPECT_EQ(handler->calls, (std::vector<std::string>{"TranslateAccelerator 49", "TranslateAccelerator 50"}));

  // Shown with a handler set before DocumentComplete finishes: it is asked
  // for the host's information and whether it shows the UI.
  handler->calls.clear();
  browser.Browser()->Navigate(CComBSTR("https://mail.example.test/moved"), nullptr, nullptr, nullptr, nullptr);
  auto sink = browser_test::Make<browser_test::CEventSink>();
  DWORD cookie = 0;
  AtlAdvise(browser.Browser(), sink->GetUnknown(), DIID_DWebBrowserEvents2, &cookie);
  // The event arrives when the new document is already the current one, so CustomDoc() reaches the
  // new page and not the one being left. Setting the handler before running the navigations would
  // put it on the old page.
  sink->onEvent = [&](const browser_test::CEventSink::Call& c) {
    if (c.dispid == DISPID_DOCUMENTCOMPLETE) CustomDoc()->SetUIHandler(handler);
  };
  handler->showUIAnswer = S_OK;
  platform::browser::RunPendingNavigations();
  const std::vector<std::string> shown{"GetOptionKeyPath", "GetHostInfo", "ShowUI", "GetDropTarget", "GetExternal",
                                       "UpdateUI"};
  // The page being left had the same handler, so `calls` may begin with what it heard there. Only
  // the last six entries are compared, and this check keeps the iterator arithmetic below from
  // starting before the beginning.
  ASSERT_GE(handler->calls.size(), shown.size());
  EXPECT_EQ(std::vector<std::string>(handler->calls.end() - static_cast<long>(shown.size()), handler->calls.end()),
            shown);
  // By answering S_OK to ShowUI the handler says that the host supplies the UI, so the browser
  // leaves out its own.
  EXPECT_FALSE(browser.ShowsOwnUI());
  // The sink's callback uses the fixture and local variables by reference, so it is disconnected
  // as soon as it is no longer needed.
  AtlUnadvise(browser.Browser(), DIID_DWebBrowserEvents2, cookie);

  // Switching to the window, resizing it and copying from the page.
  handler->calls.clear();
  browser.Activate();
  browser.Resize(640, 480);
  EXPECT_NE(browser.Copy(), nullptr);
  // Activate accounts for the first two calls, Resize for ResizeBorder and Copy for
  // FilterDataObject, in the order they were made above.
  EXPECT_EQ(handler->calls, (std::vector<std::string>{"OnFrameWindowActivate", "OnDocWindowActivate", "ResizeBorder",
                                                      "FilterDataObject"}));
  EXPECT_EQ(GetForegroundWindow(), browser.Window());
}

TEST_F(DocumentHostTest, ARightClickAsksForTheKindOfMenuUnderThePointer) {
  CustomDoc()->SetUIHandler(handler);
  // A null id stands for a click on the page itself, outside any element. Plain text gives the
  // same default kind, while a link, picture, table cell and input field each have their own.
  const std::pair<const char*, DWORD> cases[] = {
      {nullptr, CONTEXT_MENU_DEFAULT}, {"text", CONTEXT_MENU_DEFAULT}, {"link", CONTEXT_MENU_ANCHOR},
      {"pic", CONTEXT_MENU_IMAGE},     {"cell", CONTEXT_MENU_TABLE},   {"field", CONTEXT_MENU_CONTROL},
  };
  for (const auto& [id, kind] : cases) {
    handler->calls.clear();
    // The handler's S_OK is passed back as the result and keeps the browser from showing a menu,
    // which the last line of the test confirms.
    EXPECT_EQ(browser.RightClick(id != nullptr ? ById(id) : nullptr, POINT{10, 20}), S_OK);
    ASSERT_EQ(handler->calls.size(), 1u);
    EXPECT_EQ(handler->calls[0], "ShowContextMenu " + std::to_string(kind)) << (id ? id : "page");
  }
  // The command target given names the document window and answers the
  // document view's commands.
  CComQIPtr<IOleWindow> window(handler->menuTarget);
  // The target comes from the last click in the loop, the one on the field. The same object
  // answers for both interfaces.
  CComQIPtr<IOleCommandTarget> target(handler->menuTarget);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(target, nullptr);
  HWND hwnd = nullptr;
  EXPECT_EQ(window->GetWindow(&hwnd), S_OK);
  EXPECT_EQ(hwnd, browser.DocumentWindow());
  CComVariant encoding;
  ASSERT_EQ(target->Exec(&CGID_ShellDocView, SHDVID_GETMIMECSETMENU, 0, nullptr, &encoding), S_OK);
  ASSERT_EQ(encoding.vt, VT_INT_PTR);
  // The menu handle travels as an integer inside the variant, so it is converted back by hand. The
  // caller owns the submenu and destroys it.
  HMENU submenu = reinterpret_cast<HMENU>(static_cast<std::intptr_t>(encoding.llVal));
  EXPECT_TRUE(IsMenu(submenu));
  DestroyMenu(submenu);
  CComVariant menuIn;
  menuIn.vt = VT_INT_PTR;
  menuIn.llVal = 1;
  // This command reads the menu from the in argument and the kind of menu from the out argument.
  // With a null group the same command number is refused, so the number alone does not select it.
  CComVariant kindOut(static_cast<int>(CONTEXT_MENU_CONTROL));
  EXPECT_EQ(target->Exec(&CGID_ShellDocView, SHDVID_ADDMENUEXTENSIONS, 0, &menuIn, &kindOut), S_OK);
  EXPECT_EQ(target->Exec(nullptr, SHDVID_ADDMENUEXTENSIONS, 0, &menuIn, &kindOut), OLECMDERR_E_UNKNOWNGROUP);
  EXPECT_TRUE(sandbox.ui().Menus().empty()) << "the handler showed the menu";
}

TEST_F(DocumentHostTest, WithoutAHandlersMenuTheBrowserShowsItsOwnAndCarriesOutTheChoice) {
  // The default handler (S_FALSE), and a custom one that declines.
  for (bool custom : {false, true}) {
    if (custom) {
      handler->contextMenuAnswer = S_FALSE;
      CustomDoc()->SetUIHandler(handler);
    }
    // RightClick shows the menu and acts on the choice before it returns, so the choice is queued
    // first, once for each pass.
    sandbox.ui().OnMenu().Choose(platform::ui::kBrowserCopy);
    EXPECT_EQ(browser.RightClick(ById("link"), POINT{5, 6}), S_FALSE);
    ASSERT_NE(sandbox.ui().LastMenu(), nullptr);
    EXPECT_EQ(sandbox.ui().LastMenu()->owner, browser.DocumentWindow());
    EXPECT_NE(sandbox.ui().LastMenu()->Item(platform::ui::kBrowserOpenLink), nullptr) << "the link's menu";
    ASSERT_FALSE(browser.DocumentCommands().empty());
    EXPECT_EQ(browser.DocumentCommands().back(), platform::ui::kBrowserCopy);
  }
}

TEST_F(DocumentHostTest, AScriptErrorShowsTheBoxUnlessTheHandlerSaysItHandledIt) {
  struct Case {
    const char* what;
    bool custom;
    // When false, the fake does not offer IOleCommandTarget, so the browser has no way to ask it
    // about the error.
    bool commandTarget;
    // The result and the answer are set separately, because the box is left out only when the call
    // succeeds and the answer is a true boolean.
    HRESULT hr;
    CComVariant answer;
    bool box;
  };
  // Only the first row suppresses the box. The -1 row shows that the variant's type counts: it has
  // the same value as VARIANT_TRUE but is an integer. A true answer with a failed call does not
  // count either.
  const Case cases[] = {
      {"handled", true, true, S_OK, CComVariant(true), false},
      {"answered false", true, true, S_OK, CComVariant(false), true},
      {"answered not a bool", true, true, S_OK, CComVariant(-1), true},
      {"failed with true", true, true, E_FAIL, CComVariant(true), true},
      {"not supported", true, true, OLECMDERR_E_NOTSUPPORTED, CComVariant(), true},
      {"handler without target", true, false, S_OK, CComVariant(true), true},
      {"client site's", false, true, S_OK, CComVariant(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CComPtr<FakeUIHandler> h = new FakeUIHandler();
    h->commandTarget = c.commandTarget;
    h->execAnswer = c.hr;
    h->scriptErrorAnswer = c.answer;
    // Passing null goes back to the client site's handler. Each pass replaces the handler left by
    // the one before on the same document.
    CustomDoc()->SetUIHandler(c.custom ? static_cast<IDocHostUIHandler*>(h) : nullptr);
    // The sandbox keeps the boxes of earlier cases, so each case checks how far the count grows.
    const std::size_t boxes = sandbox.ui().Boxes().size();
    if (c.box) sandbox.ui().AnswerBox(IDYES);
    // True means that scripts go on. It results both from a handled error and from IDYES in the
    // box, so the count of boxes is what tells the cases apart.
    EXPECT_TRUE(browser.RaiseScriptError("'x' is undefined"));
    EXPECT_EQ(sandbox.ui().Boxes().size(), boxes + (c.box ? 1 : 0));
    if (c.custom && c.commandTarget) {
      EXPECT_EQ(h->calls.front(), "Exec 40");
    }
  }
  // The person's answer decides whether scripts go on.
  CustomDoc()->SetUIHandler(nullptr);
  sandbox.ui().AnswerBox(IDNO);
  EXPECT_FALSE(browser.RaiseScriptError("boom"));
  EXPECT_NE(sandbox.ui().Boxes().back().text.find("boom"), std::string::npos);
}

}  // namespace
