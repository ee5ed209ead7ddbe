// The context menu as a whole: the browser's menu of each kind with the
// program's popup appended, the browser's items handed back to the document
// window, the failures that leave the menu to the browser, and a menu asked
// for while one is open.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "browser/tests/context_menu_fixture.h"
#include "database/file_names.h"
#include "platform/browser/document_host.h"
#include "platform/com/com_object.h"

namespace {

using context_menu_test::ContextMenuFixture;
using context_menu_test::kPopupTitle;
using context_menu_test::kRegisterQuestion;

constexpr char kNoCommandTargetLog[] = "Error - Could not create a valid interface IOleCommandTarget...\n";
constexpr char kNoOleWindowLog[] = "Error - Could not create a valid interface IOleWindow...\n";
constexpr char kNoMenuHandlerLog[] = "Error - Could not acquire a handler for Internet Explorer's Context Menu...\n";

// The browser's command target with one thing changed at a time.
class AlteredTarget final : public platform::browser::ComObject<IOleCommandTarget, IOleWindow> {
 public:
  explicit AlteredTarget(IUnknown* real) : real_(real), window_(real) {}

  bool answersWindow = true;
  HRESULT getWindowResult = S_OK;
  HRESULT encodingResult = S_OK;
  bool encodingAsI4 = false;  // the encoding output of another type
  HRESULT extensionsResult = S_OK;

  STDMETHOD(GetWindow)(HWND* phwnd) override {
    const HRESULT hr = window_->GetWindow(phwnd);
    return FAILED(getWindowResult) ? getWindowResult : hr;
  }
  STDMETHOD(ContextSensitiveHelp)(BOOL) override { return E_NOTIMPL; }
  STDMETHOD(QueryStatus)(const GUID* group, ULONG count, OLECMD commands[], OLECMDTEXT* text) override {
    return real_->QueryStatus(group, count, commands, text);
  }
  STDMETHOD(Exec)(const GUID* group, DWORD id, DWORD option, VARIANT* in, VARIANT* out) override {
    if (id == SHDVID_GETMIMECSETMENU) {
      if (FAILED(encodingResult)) return encodingResult;
      if (encodingAsI4) {
        out->vt = VT_I4;
        out->lVal = 1;
        return S_OK;
      }
    }
    const HRESULT hr = real_->Exec(group, id, option, in, out);
    if (id == SHDVID_ADDMENUEXTENSIONS && SUCCEEDED(hr)) return extensionsResult;
    return hr;
  }

 protected:
  IUnknown* Find(REFIID riid) override {
    if (riid == IID_IOleWindow && !answersWindow) return nullptr;
    return ComObject::Find(riid);
  }

 private:
  CComQIPtr<IOleCommandTarget> real_;
  CComQIPtr<IOleWindow> window_;
};

class ContextMenuTrackingTest : public ContextMenuFixture {
 protected:
  ContextMenuTrackingTest() { Users({On("5", "alice")}); }

  IUnknown* RealTarget() { return browser.MenuCommandTarget().Identity(); }
  HRESULT Show(DWORD kind, IUnknown* target, POINT* point) {
    return helper->ShowContextMenu(kind, point, target, nullptr);
  }
  HRESULT Show(DWORD kind = CONTEXT_MENU_DEFAULT) {
    POINT point{40, 50};
    return Show(kind, RealTarget(), &point);
  }
  platform::browser::Element* Link() {
    for (platform::browser::Element* e : browser.CurrentDocument()->All()) {
      if (e->Is("a")) return e;
    }
    return nullptr;
  }
  LONG_PTR DocumentProcNow() { return GetWindowLongPtrA(browser.DocumentWindow(), GWLP_WNDPROC); }
};

TEST_F(ContextMenuTrackingTest, EveryKindOfMenuGetsThePopupAtItsEndAndLeavesNothingBehind) {
  for (int kind = 0; kind < platform::ui::kBrowserContextKinds; ++kind) {
    SCOPED_TRACE(kind);
    ui().ClearRecord();
    ui().OnMenu().Dismiss();
    EXPECT_EQ(Show(static_cast<DWORD>(kind)), S_OK);
    const platform::ui::MenuRecord* menu = ui().LastMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->owner, browser.DocumentWindow());
    EXPECT_EQ(menu->point.x, 40);
    EXPECT_EQ(menu->point.y, 50);
    EXPECT_EQ(menu->flags, TPM_RETURNCMD | TPM_RIGHTBUTTON);
    const std::vector<std::string> labels = menu->shown.at(0).Labels();
    const platform::ui::MenuTemplate browserMenus = platform::ui::BrowserContextMenuTemplate();
    ASSERT_EQ(labels.size(), browserMenus.items[static_cast<std::size_t>(kind)].items.size() + 2);
    EXPECT_EQ(labels[labels.size() - 2], "-");
    EXPECT_EQ(labels.back(), kPopupTitle);
    // The encoding submenu where the kind has the item for it.
    if (const platform::ui::MenuItemView* encoding = menu->shown[0].Item(platform::ui::kBrowserEncoding)) {
      EXPECT_NE(encoding->submenu, nullptr);
    }
    // The dismissal goes to the document window, as any choice would.
    EXPECT_EQ(browser.DocumentCommands().back(), 0u);
    ExpectLeftAsFound();
  }
  EXPECT_EQ(browser.MenuCommandTarget().Commands().size(), 2u * platform::ui::kBrowserContextKinds);
}

TEST_F(ContextMenuTrackingTest, TheBrowsersItemsReachTheDocumentWindowAsCommands) {
  struct Case {
    const char* name;
    bool onLink;
    std::function<void(platform::ui::MenuScript&)> choose;
    UINT expected;
  };
  const std::vector<Case> cases = {
      {"Select All", false, [](auto& m) { m.Choose(platform::ui::kBrowserSelectAll); }, platform::ui::kBrowserSelectAll},
      {"Properties", false, [](auto& m) { m.ChooseText("Properties"); }, platform::ui::kBrowserProperties},
      {"an encoding", false, [](auto& m) { m.ChooseText("Encoding", "Auto-Select"); },
       platform::browser::kEncodingAutoSelect},
      {"Copy on a link", true, [](auto& m) { m.Choose(platform::ui::kBrowserCopy); }, platform::ui::kBrowserCopy},
      {"dismissed", false, [](auto& m) { m.Dismiss(); }, 0u},
      {"dismissed from the popup", false, [](auto& m) { m.Open(kPopupTitle).Dismiss(); }, 0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = browser.DocumentCommands().size();
    platform::ui::MenuScript& script = ui().OnMenu();
    // While the menu is open the document window's messages pass through
    // the program's procedure.
    script.Run([&](platform::ui::MenuRequest&) {
      EXPECT_EQ(DocumentProcNow(), reinterpret_cast<LONG_PTR>(&ContextMenuSubclassProc));
    });
    c.choose(script);
    EXPECT_EQ(browser.RightClick(c.onLink ? Link() : nullptr, POINT{40, 50}), S_OK);
    EXPECT_EQ(std::vector<UINT>(browser.DocumentCommands().begin() + static_cast<std::ptrdiff_t>(before),
                                browser.DocumentCommands().end()),
              std::vector<UINT>{c.expected});
    // One menu: the browser did not show its own after the program's.
    EXPECT_EQ(ui().PendingMenuScripts(), 0u);
    ExpectLeftAsFound();
  }
  EXPECT_EQ(ui().Menus().size(), cases.size());
}

TEST_F(ContextMenuTrackingTest, DisableContextLeavesTheBrowsersOwnMenu) {
  SetDisabled(false, true);
  ui().OnMenu()
      .Run([&](platform::ui::MenuRequest&) { EXPECT_EQ(DocumentProcNow(), documentProc); })
      .Choose(platform::ui::kBrowserSelectAll);
  EXPECT_EQ(RightClick(), S_FALSE);
  const platform::ui::MenuRecord* menu = ui().LastMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->shown[0].ItemByLabel(kPopupTitle), nullptr);
  EXPECT_EQ(browser.DocumentCommands().back(), platform::ui::kBrowserSelectAll);
  EXPECT_TRUE(browser.MenuCommandTarget().Commands().empty());
  ExpectLeftAsFound();
}

// Each failure leaves the menu to the browser: S_FALSE, nothing tracked,
// nothing subclassed, nothing kept.
TEST_F(ContextMenuTrackingTest, AFailureBeforeTrackingLeavesTheMenuToTheBrowser) {
  struct Case {
    const char* name;
    std::function<void(AlteredTarget&)> alter;
    bool nullTarget;
    bool nullPoint;
    DWORD kind;
    const char* log;  // nullptr: none
  };
  const auto same = [](AlteredTarget&) {};
  const std::vector<Case> cases = {
      {"no command target", same, true, false, CONTEXT_MENU_DEFAULT, kNoCommandTargetLog},
      {"a target without its window", [](AlteredTarget& t) { t.answersWindow = false; }, false, false,
       CONTEXT_MENU_DEFAULT, kNoOleWindowLog},
      {"no point", same, false, true, CONTEXT_MENU_DEFAULT, kNoMenuHandlerLog},
      {"no document window", [](AlteredTarget& t) { t.getWindowResult = E_FAIL; }, false, false, CONTEXT_MENU_DEFAULT,
       kNoMenuHandlerLog},
      {"a kind of menu the browser does not have", same, false, false, 12, nullptr},
      {"no encoding menu", [](AlteredTarget& t) { t.encodingResult = E_FAIL; }, false, false, CONTEXT_MENU_DEFAULT,
       nullptr},
      {"an encoding answer of another type", [](AlteredTarget& t) { t.encodingAsI4 = true; }, false, false,
       CONTEXT_MENU_DEFAULT, nullptr},
      {"the extensions failing", [](AlteredTarget& t) { t.extensionsResult = E_FAIL; }, false, false,
       CONTEXT_MENU_DEFAULT, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(sandbox.DataFile(kLogFileName));
    CComPtr<AlteredTarget> target = new AlteredTarget(RealTarget());
    c.alter(*target);
    POINT point{1, 2};
    EXPECT_EQ(Show(c.kind, c.nullTarget ? nullptr : target->Identity(), c.nullPoint ? nullptr : &point), S_FALSE);
    const std::string log = LogText();
    if (c.log != nullptr) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    } else {
      EXPECT_EQ(log, "");
    }
    ExpectLeftAsFound();
  }
  EXPECT_TRUE(ui().Menus().empty());
  EXPECT_TRUE(ui().Boxes().empty());
}

// A success of the extensions other than S_OK still means the menu was
// shown: the browser must not show its own after it.
TEST_F(ContextMenuTrackingTest, ATrackedMenuIsShownEvenWhenTheExtensionsAnsweredAnotherSuccess) {
  CComPtr<AlteredTarget> target = new AlteredTarget(RealTarget());
  target->extensionsResult = S_FALSE;
  ui().OnMenu().Dismiss();
  POINT point{1, 2};
  EXPECT_EQ(Show(CONTEXT_MENU_DEFAULT, target->Identity(), &point), S_OK);
  EXPECT_EQ(ui().Menus().size(), 1u);
  ExpectLeftAsFound();
}

// The register question runs a message loop of its own while the menu is
// open: a context menu asked for then is the browser's, and the open one
// keeps its globals.
TEST_F(ContextMenuTrackingTest, AMenuAskedForWhileOneIsOpenIsTheBrowsersAndTouchesNothing) {
  std::filesystem::remove(g_BhoDataBase.m_szGlobalDbPath);
  HMENU popupWhileOpen = nullptr;
  int nestedMenusShown = -1;
  ui().AnswerBox({IDNO, kRegisterQuestion, [&] {
                    popupWhileOpen = g_hContextPopupMenu;
                    EXPECT_NE(popupWhileOpen, nullptr);
                    EXPECT_EQ(g_pfnContextOldWndProc, reinterpret_cast<WNDPROC>(documentProc));
                    const std::size_t menus = ui().Menus().size();
                    // This window's helper, directly and through the browser.
                    EXPECT_EQ(Show(), S_FALSE);
                    EXPECT_EQ(RightClick(), S_FALSE);
                    nestedMenusShown = static_cast<int>(ui().Menus().size() - menus);
                    EXPECT_EQ(g_hContextPopupMenu, popupWhileOpen);
                    EXPECT_EQ(g_pfnContextOldWndProc, reinterpret_cast<WNDPROC>(documentProc));
                    EXPECT_EQ(DocumentProcNow(), reinterpret_cast<LONG_PTR>(&ContextMenuSubclassProc));
                  }});
  ui().OnMenu().Open(kPopupTitle).Choose(platform::ui::kBrowserSelectAll);
  EXPECT_EQ(RightClick(), S_OK);
  EXPECT_EQ(nestedMenusShown, 0);
  // The open menu went on as if nothing had been asked.
  EXPECT_EQ(PopupStates().at(0).enabled, false);
  EXPECT_EQ(browser.DocumentCommands().back(), platform::ui::kBrowserSelectAll);
  ExpectLeftAsFound();
}

// Whatever the global holds when tracking ends, the document window gets
// back the procedure it had.
TEST_F(ContextMenuTrackingTest, TheDocumentWindowGetsBackTheProcedureThisMenuReplaced) {
  ui().OnMenu()
      .Run([&](platform::ui::MenuRequest&) { g_pfnContextOldWndProc = &DefWindowProcA; })
      .Dismiss();
  EXPECT_EQ(Show(), S_OK);
  ExpectLeftAsFound();
}

}  // namespace
