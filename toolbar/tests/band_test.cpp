// The band object: its band information, the interfaces it answers, how it
// takes a site (and every site it refuses), and that nothing it made
// outlives it.

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/controls/image.h"
#include "platform/ui/controls/imagelist.h"
#include "platform/ui/services/menu.h"
#include "toolbar/tests/toolbar_fixture.h"

namespace toolbar_test {
namespace {

using platform::browser::BandSite;

// Reads a reference count without changing it: with 1 reference held, AddRef makes 2 and Release
// returns 1.
ULONG Refs(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// Stops at the NUL, so it also depends on GetBandInfo having copied one. The characters are
// converted one at a time because WCHAR and wchar_t need not be the same type here.
std::wstring Title(const DESKBANDINFO& info) {
  std::wstring out;
  for (const WCHAR* p = info.wszTitle; *p != 0; ++p) out.push_back(static_cast<wchar_t>(*p));
  return out;
}

class BandTest : public BandFixture {
 protected:
  // A record every field of which shows whether it was written.
  static DESKBANDINFO Untouched(DWORD mask) {
    // The filler makes each 32-bit field 0x5A5A5A5A, a value GetBandInfo does not write, so a
    // changed field stands out. The mask is set after the fill, which would overwrite it.
    DESKBANDINFO info;
    std::memset(&info, 0x5A, sizeof info);
    info.dwMask = mask;
    return info;
  }
  IUnknown* Site() { return browser.Site().Identity(); }
};

// A null record is no error: the id and mode are stored before the pointer is looked at.
TEST_F(BandTest, BandInformationWithoutARecordKeepsIdAndMode) {
  auto made = MakeBand();
  EXPECT_EQ(made->GetBandInfo(7, 3, nullptr), S_OK);
  EXPECT_EQ(made->m_dwBandId, 7u);
  EXPECT_EQ(made->m_dwViewMode, 3u);
}

// Asks for one field at a time and compares the whole record with an untouched one, then asks for
// everything at once and checks the values.
TEST_F(BandTest, EachMaskBitFillsOnlyItsField) {
  ShowBand();
  int buttonsWidth = 0;
  for (const auto& b : platform::ui::SnapshotToolbar(toolbar).buttons) buttonsWidth += b.rect.right - b.rect.left;
  // Guards the width check further down, which would hold trivially with 0 on both sides.
  ASSERT_GT(buttonsWidth, 0);
  const DESKBANDINFO blank = Untouched(0);
  struct Case {
    const char* name;
    DWORD mask;
  };
  for (const Case& c : {Case{"min", DBIM_MINSIZE}, Case{"max", DBIM_MAXSIZE}, Case{"integral", DBIM_INTEGRAL},
                        Case{"actual", DBIM_ACTUAL}, Case{"title", DBIM_TITLE}, Case{"mode", DBIM_MODEFLAGS},
                        Case{"background", DBIM_BKCOLOR}}) {
    SCOPED_TRACE(c.name);
    DESKBANDINFO info = Untouched(c.mask);
    ASSERT_EQ(band->GetBandInfo(0, DBIF_VIEWMODE_NORMAL, &info), S_OK);
    auto same = [&](const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; };
    // Each line compares two truths: the field was asked for, and the field changed. It fails both
    // when a requested field is left alone and when another one is written.
    EXPECT_EQ(c.mask == DBIM_MINSIZE, !same(&info.ptMinSize, &blank.ptMinSize, sizeof info.ptMinSize));
    EXPECT_EQ(c.mask == DBIM_MAXSIZE, !same(&info.ptMaxSize, &blank.ptMaxSize, sizeof info.ptMaxSize));
    EXPECT_EQ(c.mask == DBIM_INTEGRAL, !same(&info.ptIntegral, &blank.ptIntegral, sizeof info.ptIntegral));
    EXPECT_EQ(c.mask == DBIM_ACTUAL, !same(&info.ptActual, &blank.ptActual, sizeof info.ptActual));
    EXPECT_EQ(c.mask == DBIM_TITLE, !same(info.wszTitle, blank.wszTitle, sizeof info.wszTitle));
    EXPECT_EQ(c.mask == DBIM_MODEFLAGS, info.dwModeFlags != blank.dwModeFlags);
    EXPECT_EQ(info.crBkgnd, blank.crBkgnd);
    // The background bit is the one GetBandInfo takes out of the mask, which tells the caller to
    // use the default colour; crBkgnd itself stays as it was.
    EXPECT_EQ(info.dwMask, c.mask == DBIM_BKCOLOR ? 0u : c.mask);
  }

  DESKBANDINFO all = Untouched(DBIM_MINSIZE | DBIM_MAXSIZE | DBIM_INTEGRAL | DBIM_ACTUAL | DBIM_TITLE |
                               DBIM_MODEFLAGS | DBIM_BKCOLOR);
  ASSERT_EQ(band->GetBandInfo(2, 0, &all), S_OK);
  EXPECT_EQ(all.dwMask, DBIM_MINSIZE | DBIM_MAXSIZE | DBIM_INTEGRAL | DBIM_ACTUAL | DBIM_TITLE | DBIM_MODEFLAGS);
  EXPECT_EQ(all.ptMinSize.x, 20);
  EXPECT_EQ(all.ptMinSize.y, 22);
  EXPECT_EQ(all.ptMaxSize.x, 0);
  EXPECT_EQ(all.ptMaxSize.y, -1);
  EXPECT_EQ(all.ptIntegral.x, 0);
  EXPECT_EQ(all.ptIntegral.y, 0);
  // The expected width comes from the toolbar snapshot, while GetBandInfo adds up the rectangles
  // it asks the window for, so two separate routes must agree.
  EXPECT_EQ(all.ptActual.x, buttonsWidth);
  EXPECT_EQ(all.ptActual.y, 22);
  EXPECT_EQ(Title(all), L"Morvidex QV ");
  // DBIMF_USECHEVRON is 0x80 and DBIMF_BREAK 0x100, together 0x180.
  EXPECT_EQ(all.dwModeFlags, 0x180u);
  EXPECT_EQ(all.crBkgnd, blank.crBkgnd);
}

// A band that was never sited has no toolbar window, so the sum stays 0, while the height is a
// constant and is still given.
TEST_F(BandTest, ActualWidthBeforeTheButtonsIsZero) {
  auto made = MakeBand();
  DESKBANDINFO info = Untouched(DBIM_ACTUAL);
  ASSERT_EQ(made->GetBandInfo(0, 0, &info), S_OK);
  EXPECT_EQ(info.ptActual.x, 0);
  EXPECT_EQ(info.ptActual.y, 22);
}

TEST_F(BandTest, AnswersItsInterfacesAndNotTheInputObject) {
  auto made = MakeBand();
  IUnknown* identity = made->GetUnknown();
  for (const IID* iid : {&IID_IUnknown, &IID_IDeskBand, &IID_IDockingWindow, &IID_IOleWindow, &IID_IObjectWithSite,
                         &IID_IMorvidexQV_ToolBar, &IID_IDispatch, &IID_IProvideClassInfo}) {
    SCOPED_TRACE(platform::com::GuidToString(*iid));
    CComPtr<IUnknown> asked;
    ASSERT_EQ(identity->QueryInterface(*iid, reinterpret_cast<void**>(&asked)), S_OK);
    // Two interface pointers of one object may differ, so the comparison goes by COM identity.
    EXPECT_TRUE(asked.IsEqualObject(identity));
  }
  for (const IID* iid : {&IID_IInputObject, &IID_IOleCommandTarget, &IID_IInputObjectSite}) {
    // Starting from a pointer that is not null shows that a refused query clears the result.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(identity->QueryInterface(*iid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
  }
}

// The out values start as 1, so finding null afterwards proves they were written and not just left
// alone.
TEST_F(BandTest, WindowAndSiteBeforeAnySite) {
  auto made = MakeBand();
  HWND window = reinterpret_cast<HWND>(1);
  EXPECT_EQ(made->GetWindow(&window), S_OK);
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(made->GetWindow(nullptr), E_INVALIDARG);
  void* site = reinterpret_cast<void*>(1);
  EXPECT_EQ(made->GetSite(IID_IUnknown, &site), E_FAIL);
  EXPECT_EQ(site, nullptr);
  EXPECT_EQ(made->GetSite(IID_IUnknown, nullptr), E_POINTER);
  const int windows = platform::ui::WindowCount();
  EXPECT_EQ(made->SetSite(nullptr), S_OK);
  // Taking the site away from a band that has none must not create windows as a side effect.
  EXPECT_EQ(platform::ui::WindowCount(), windows);
}

TEST_F(BandTest, EverySiteItRefusesOrTakesWithoutABrowser) {
  struct Case {
    const char* name;
    BandSite::Answers answers;
    HRESULT result;
    bool windowsMade;
    bool siteHeld;
    bool browserGiven;
  };
  // Each row takes one answer away from a site that is otherwise whole. The rows follow the order
  // in which SetSite asks, so the three flags turn true one after another.
  const Case cases[] = {
      {"no window at all", {.oleWindow = false}, E_FAIL, false, false, false},
      {"a handle that is no window", {.realWindow = false}, E_FAIL, false, false, false},
      {"no input object site", {.inputObjectSite = false}, E_FAIL, true, false, false},
      {"no command target", {.commandTarget = false}, S_OK, true, true, false},
      {"no browser service", {.browserService = false}, S_OK, true, true, false},
      {"a whole site", {}, S_OK, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    browser.Site().SetAnswers(c.answers);
    auto made = MakeBand();
    // Counted anew for each row, after the band is made, so only what SetSite adds is measured.
    const int windows = platform::ui::WindowCount();
    EXPECT_EQ(made->SetSite(Site()), c.result);
    // The two windows are the reflection window and the toolbar.
    EXPECT_EQ(platform::ui::WindowCount(), windows + (c.windowsMade ? 2 : 0));
    CComPtr<IUnknown> site;
    EXPECT_EQ(made->GetSite(IID_IUnknown, reinterpret_cast<void**>(&site)), c.siteHeld ? S_OK : E_FAIL);
    if (c.siteHeld) {
      EXPECT_TRUE(site.IsEqualObject(Site()));
    }
    IWebBrowser2* held = made->m_wndReflection.GetToolbar().m_pBrowser;
    EXPECT_EQ(held != nullptr, c.browserGiven);
    if (held != nullptr) {
      EXPECT_TRUE(CComPtr<IUnknown>(held).IsEqualObject(browser.Browser()));
    }
    if (c.windowsMade) {
      EXPECT_EQ(GetParent(made->m_wndReflection.m_hWnd), browser.BandSiteWindow());
    }
    // Gives the site back before the next row changes its answers.
    made->SetSite(nullptr);
  }
}

// Sites one band four times, the first time refused, and expects the windows of that first attempt
// to serve throughout.
TEST_F(BandTest, SitingAgainKeepsOneSetOfWindows) {
  auto made = MakeBand();
  const int windows = platform::ui::WindowCount();
  // Refused after the windows were made, which gives the later calls something to reuse.
  browser.Site().SetAnswers({.inputObjectSite = false});
  EXPECT_EQ(made->SetSite(Site()), E_FAIL);
  HWND reflection = made->m_wndReflection.m_hWnd;
  HWND shown = made->m_wndReflection.GetToolbar().m_hWnd;
  browser.Site().SetAnswers({});
  EXPECT_EQ(made->SetSite(Site()), S_OK);
  EXPECT_EQ(made->SetSite(Site()), S_OK);
  EXPECT_EQ(platform::ui::WindowCount(), windows + 2);
  EXPECT_EQ(made->m_wndReflection.m_hWnd, reflection);
  EXPECT_EQ(made->m_wndReflection.GetToolbar().m_hWnd, shown);
  // A toolbar filled a second time would show 10 buttons.
  EXPECT_EQ(platform::ui::SnapshotToolbar(shown).buttons.size(), 5u);

  // Another site window: the same windows move under it.
  HWND other = CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 100, 20, browser.Window(), nullptr, nullptr, nullptr);
  CComPtr<platform::browser::BandSite> second(new platform::browser::BandSite(other, browser.Browser()));
  EXPECT_EQ(made->SetSite(second->Identity()), S_OK);
  EXPECT_EQ(made->m_wndReflection.m_hWnd, reflection);
  EXPECT_EQ(GetParent(reflection), other);
  made->SetSite(nullptr);
  made.Release();
  // Only the test's own pointer is left, so the band gave back every reference it took on the
  // second site.
  EXPECT_EQ(Refs(second->Identity()), 1u);
}

// Hiding and showing must act on the window GetWindow reports, and closing must not destroy it.
TEST_F(BandTest, ShownAndHiddenIsTheSameToolbarWindow) {
  ShowBand();
  EXPECT_TRUE(IsWindowVisible(toolbar));
  EXPECT_EQ(band->CloseDW(0), S_OK);
  EXPECT_FALSE(IsWindowVisible(toolbar));
  EXPECT_EQ(band->m_bShown, FALSE);
  EXPECT_EQ(band->ShowDW(TRUE), S_OK);
  EXPECT_TRUE(IsWindowVisible(toolbar));
  HWND window = nullptr;
  EXPECT_EQ(band->GetWindow(&window), S_OK);
  EXPECT_EQ(window, toolbar);
  EXPECT_EQ(band->ResizeBorderDW(nullptr, nullptr, FALSE), E_NOTIMPL);
  EXPECT_EQ(band->ContextSensitiveHelp(TRUE), S_OK);
  EXPECT_EQ(band->m_bContextHelp, TRUE);
}

// After placement the two windows have different parents. The reflection window was made without
// WS_VISIBLE and stays hidden under the site while the toolbar shows elsewhere.
TEST_F(BandTest, TheBrowserPlacesTheToolbarAndTheReflectionWindowStaysUnderTheSite) {
  ShowBand();
  EXPECT_EQ(GetParent(toolbar), browser.ToolbarArea());
  EXPECT_EQ(GetParent(band->m_wndReflection.m_hWnd), browser.BandSiteWindow());
  EXPECT_FALSE(IsWindowVisible(band->m_wndReflection.m_hWnd));
  ASSERT_EQ(browser.Bands().size(), 1u);
  EXPECT_FALSE(browser.Bands()[0].inputObject);
}

// Takes all counts before the band exists and compares them at two points: references must be back
// once the site is taken away, windows and images only after the last release.
TEST_F(BandTest, AfterTheLastReleaseEverythingItMadeIsGone) {
  IUnknown* site = Site();
  const ULONG siteRefs = Refs(site);
  const ULONG browserRefs = Refs(browser.Browser());
  const int windows = platform::ui::WindowCount();
  const int imageLists = platform::ui::ImageListCount();
  const int images = platform::ui::ImageHandleCount();
  const int menus = platform::ui::MenuCount();

  // What the browser does with a band over a window's life.
  auto made = MakeBand();
  ASSERT_EQ(made->SetSite(site), S_OK);
  HWND shown = nullptr;
  ASSERT_EQ(made->GetWindow(&shown), S_OK);
  // Moved away as the browser does, the toolbar no longer goes down with the reflection window and
  // needs its own destructor to destroy it.
  SetParent(shown, browser.ToolbarArea());
  ASSERT_EQ(made->ShowDW(TRUE), S_OK);
  // Proves that references were really taken; otherwise the later return to the old counts would
  // show nothing.
  EXPECT_GT(Refs(site), siteRefs);
  EXPECT_GT(Refs(browser.Browser()), browserRefs);
  EXPECT_EQ(platform::ui::ImageListCount(), imageLists + 1);
  // The icons went into the image list.
  EXPECT_EQ(platform::ui::ImageHandleCount(), images);

  ASSERT_EQ(made->CloseDW(0), S_OK);
  ASSERT_EQ(made->SetSite(nullptr), S_OK);
  EXPECT_EQ(Refs(site), siteRefs);
  EXPECT_EQ(Refs(browser.Browser()), browserRefs);
  // The windows go with the band, not with its site.
  EXPECT_TRUE(IsWindow(shown));
  EXPECT_EQ(platform::ui::SnapshotToolbar(shown).buttons.size(), 5u);

  made.Release();
  EXPECT_FALSE(IsWindow(shown));
  EXPECT_EQ(platform::ui::WindowCount(), windows);
  EXPECT_EQ(platform::ui::ImageListCount(), imageLists);
  EXPECT_EQ(platform::ui::ImageHandleCount(), images);
  EXPECT_EQ(platform::ui::MenuCount(), menus);
}

// The image list is still there while the toolbar window goes.
WNDPROC g_toolbarProc = nullptr;
// -1 marks that the hook has not run, which no real image count can be mistaken for.
int g_imagesAtDestroy = -1;
// Stands in front of the toolbar's window procedure. During WM_DESTROY the window can still answer
// messages, so the list is asked for and counted there, and then everything goes on to the
// procedure that was replaced.
LRESULT WatchDestroy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    auto list = reinterpret_cast<HIMAGELIST>(SendMessageA(hwnd, TB_GETIMAGELIST, 0, 0));
    g_imagesAtDestroy = ImageList_GetImageCount(list);
  }
  return CallWindowProcA(g_toolbarProc, hwnd, message, wParam, lParam);
}

TEST_F(BandTest, TheToolbarWindowGoesBeforeItsImages) {
  // In the browser's toolbar area, which outlives the band.
  auto made = MakeBand();
  ASSERT_EQ(made->SetSite(Site()), S_OK);
  HWND shown = made->m_wndReflection.GetToolbar().m_hWnd;
  SetParent(shown, browser.ToolbarArea());
  // The old procedure is kept in a global because a window procedure has no other way to receive
  // it here. The swap comes after OnCreate has filled the toolbar, so only the end of the window
  // is watched.
  g_toolbarProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(shown, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchDestroy)));
  g_imagesAtDestroy = -1;
  ASSERT_EQ(made->SetSite(nullptr), S_OK);
  made.Release();
  EXPECT_FALSE(IsWindow(shown));
  // One image for each button. The 1 and 6 given to ImageList_Create are only room, not images, so
  // they do not count here.
  EXPECT_EQ(g_imagesAtDestroy, 5);
}

}  // namespace
}  // namespace toolbar_test
