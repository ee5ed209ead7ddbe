// Toolbar bands: created through the host's factory when ShowBrowserBar
// asks for one, sited, read, placed and shown; their site's window, focus
// notices and browser service; and how they go when the window closes.

#include <gtest/gtest.h>

#include "platform/browser/tests/fake_objects.h"
#include "platform/browser/web_browser.h"
#include "testing/test_environment.h"

namespace {

using platform::browser::BrowserWindow;

// The factory compares this with GuidToString's text, so it must be spelled the way that function
// writes it.
constexpr char kBandClass[] = "{6A1E3C55-0B7D-4F2A-9C11-5E8D2B7F4A90}";

// A band that records what the browser asks of it.
class CFakeBand : public CComObjectRootEx<CComSingleThreadModel>, public IObjectWithSite, public IDeskBand {
 public:
  // IOleWindow is reached through IDeskBand, which inherits it by way of IDockingWindow.
  BEGIN_COM_MAP(CFakeBand)
    COM_INTERFACE_ENTRY(IObjectWithSite)
    COM_INTERFACE_ENTRY(IDeskBand)
    COM_INTERFACE_ENTRY(IDockingWindow)
    COM_INTERFACE_ENTRY2(IOleWindow, IDeskBand)
  END_COM_MAP()

  STDMETHOD(SetSite)(IUnknown* site) override {
    // The NULL call gets a name of its own so that a test can tell the site being taken away from
    // the site being given.
    calls.push_back(site != nullptr ? "SetSite" : "SetSite(NULL)");
    site_ = site;
    return S_OK;
  }
  STDMETHOD(GetSite)(REFIID riid, void** ppv) override {
    // The out pointer is cleared before failing, so the caller is not left with a stale value.
    if (!site_) {
      *ppv = nullptr;
      return E_FAIL;
    }
    return site_->QueryInterface(riid, ppv);
  }
  STDMETHOD(GetWindow)(HWND* phwnd) override {
    // The window is made on the first call and kept. SetSite has to come before that, or parent
    // stays null for a WS_CHILD window.
    if (window_ == nullptr) {
      // As a band makes it: a child of its site's window.
      HWND parent = nullptr;
      if (CComQIPtr<IOleWindow> site{static_cast<IUnknown*>(site_)}) site->GetWindow(&parent);
      window_ = CreateWindowExA(0, "HvBrowserPane", "band", WS_CHILD, 0, 0, 100, 20, parent, nullptr, nullptr,
                                nullptr);
    }
    *phwnd = window_;
    return S_OK;
  }
  STDMETHOD(ContextSensitiveHelp)(BOOL) override { return E_NOTIMPL; }
  STDMETHOD(ShowDW)(BOOL show) override {
    calls.push_back(show ? "ShowDW(TRUE)" : "ShowDW(FALSE)");
    return S_OK;
  }
  STDMETHOD(CloseDW)(DWORD) override {
    calls.emplace_back("CloseDW");
    return S_OK;
  }
  STDMETHOD(ResizeBorderDW)(LPCRECT, IUnknown*, BOOL) override { return E_NOTIMPL; }
  STDMETHOD(GetBandInfo)(DWORD, DWORD, DESKBANDINFO* info) override {
    calls.emplace_back("GetBandInfo");
    // Read on the way in: it holds the fields the browser asked for, which the first test checks.
    mask = info->dwMask;
    info->ptMinSize = {120, 22};
    info->ptActual = {300, 22};
    const char16_t title[] = u"Toolbar";
    // The array's end takes in the terminating null, so eight characters are copied for the seven
    // of "Toolbar".
    std::copy(std::begin(title), std::end(title), info->wszTitle);
    info->dwModeFlags = DBIMF_USECHEVRON | DBIMF_BREAK;
    return S_OK;
  }

  std::vector<std::string> calls;
  DWORD mask = 0;
  CComPtr<IUnknown> site_;
  HWND window_ = nullptr;
};

// Each test gets a window whose factory makes a CFakeBand. The fixture holds its own reference to
// the band, so the recorded calls can still be read after the window has closed and let the band
// go.
class BandSiteTest : public testing::Test {
 protected:
  BandSiteTest() {
    browser.SetBandFactory([this](REFCLSID clsid, IUnknown** out) -> HRESULT {
      ++created;
      EXPECT_EQ(platform::com::GuidToString(clsid), kBandClass);
      band = browser_test::Make<CFakeBand>();
      // QueryInterface gives the browser a reference of its own, separate from the one in band.
      return band->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
    });
  }
  HRESULT Show(VARIANT show) {
    CComVariant clsid(kBandClass);
    return browser.Browser()->ShowBrowserBar(&clsid, &show, nullptr);
  }

  testing_support::Sandbox sandbox;
  BrowserWindow browser;
  CComPtr<CComObject<CFakeBand>> band;
  int created = 0;
};

// Follows one band through show, hide, show again and close, checking the recorded calls at each
// stage.
TEST_F(BandSiteTest, ShowBrowserBarCreatesTheBandOnceAndAnyNonzeroShowValueShowsIt) {
  CComVariant five;
  // The variant is filled by hand because CComVariant(true) would hold VARIANT_TRUE, which is -1;
  // the 5 shows that a value other than the two standard ones counts as true.
  five.vt = VT_BOOL;
  five.boolVal = 5;
  ASSERT_EQ(Show(five), S_OK);
  ASSERT_EQ(created, 1);
  // The whole list is compared, so order matters: the band has its site before it is asked for its
  // info, and is shown last. GetWindow is not recorded and does not appear here.
  EXPECT_EQ(band->calls, (std::vector<std::string>{"SetSite", "GetBandInfo", "ShowDW(TRUE)"}));
  // Masking with the four bits lets the browser ask for further fields without failing the test.
  EXPECT_EQ(band->mask & (DBIM_MINSIZE | DBIM_ACTUAL | DBIM_TITLE | DBIM_MODEFLAGS),
            DBIM_MINSIZE | DBIM_ACTUAL | DBIM_TITLE | DBIM_MODEFLAGS);
  ASSERT_EQ(browser.Bands().size(), 1u);
  const auto& entry = browser.Bands()[0];
  EXPECT_EQ(entry.info.ptMinSize.x, 120);
  EXPECT_EQ(platform::com::ToUtf8(entry.info.wszTitle), "Toolbar");
  EXPECT_EQ(entry.info.dwModeFlags, DBIMF_USECHEVRON | DBIMF_BREAK);
  EXPECT_EQ(GetParent(entry.window), browser.ToolbarArea()) << "made under the site's window, shown in the toolbar area";
  // CFakeBand has no IInputObject in its COM map, so the entry has none to hold.
  EXPECT_FALSE(entry.inputObject);

  CComVariant hide;
  hide.vt = VT_BOOL;
  hide.boolVal = 0;
  EXPECT_EQ(Show(hide), S_OK);
  EXPECT_EQ(Show(five), S_OK);
  EXPECT_EQ(created, 1) << "the window's band is shown again, not created again";
  EXPECT_EQ(band->calls.back(), "ShowDW(TRUE)");
  // The hide and the second show are the last two calls, so neither SetSite nor GetBandInfo was
  // repeated between them.
  EXPECT_EQ(band->calls[band->calls.size() - 2], "ShowDW(FALSE)");

  // At close: CloseDW, then the site goes.
  browser.Close();
  EXPECT_EQ(std::vector<std::string>(band->calls.end() - 2, band->calls.end()),
            (std::vector<std::string>{"CloseDW", "SetSite(NULL)"}));
}

// Asks the site for each interface a band uses, then changes the site's answers and asks again,
// both through pointers already held and through new queries.
TEST_F(BandSiteTest, TheSiteGivesItsWindowFocusNoticesAndTheBrowserThroughItsCommandTarget) {
  CComVariant show(true);
  ASSERT_EQ(Show(show), S_OK);
  CComQIPtr<IOleWindow> window(static_cast<IUnknown*>(band->site_));
  CComQIPtr<IInputObjectSite> input(static_cast<IUnknown*>(band->site_));
  CComQIPtr<IOleCommandTarget> target(static_cast<IUnknown*>(band->site_));
  ASSERT_NE(window, nullptr);
  ASSERT_NE(input, nullptr);
  ASSERT_NE(target, nullptr);
  HWND hwnd = nullptr;
  EXPECT_EQ(window->GetWindow(&hwnd), S_OK);
  EXPECT_EQ(hwnd, browser.BandSiteWindow());
  EXPECT_EQ(input->OnFocusChangeIS(band->GetUnknown(), TRUE), S_OK);
  ASSERT_EQ(browser.Site().FocusChanges().size(), 1u);

  CComQIPtr<IServiceProvider> services(static_cast<IUnknown*>(target));
  ASSERT_NE(services, nullptr);
  CComPtr<IWebBrowser2> found;
  ASSERT_EQ(services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&found)), S_OK);
  // IsEqualObject compares the IUnknown of both sides, so it holds even where the interface
  // pointers differ.
  EXPECT_TRUE(found.IsEqualObject(browser.Browser()));
  CComPtr<IWebBrowser2> none;
  // The interface is one the browser has, but the service id is not known to the site, so the
  // request is refused.
  EXPECT_EQ(services->QueryService(IID_IUnknown, IID_IWebBrowser2, reinterpret_cast<void**>(&none)), E_NOINTERFACE);

  // The sites other browsers give.
  browser.Site().SetAnswers({false, false, false});
  // The pointer taken earlier still answers S_OK, but the handle is no window. A band therefore
  // has to check the handle as well as the result.
  EXPECT_EQ(window->GetWindow(&hwnd), S_OK);
  EXPECT_FALSE(IsWindow(hwnd));
  CComQIPtr<IInputObjectSite> gone(static_cast<IUnknown*>(band->site_));
  EXPECT_EQ(gone, nullptr);
  EXPECT_EQ(services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&none)),
            E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // Members not named here take their defaults, which is why IInputObjectSite is answered again
  // below while the other two interfaces are refused.
  browser.Site().SetAnswers({.oleWindow = false, .commandTarget = false});
  CComQIPtr<IOleWindow> noWindow(static_cast<IUnknown*>(band->site_));
  EXPECT_EQ(noWindow, nullptr);
  CComQIPtr<IOleCommandTarget> noTarget(static_cast<IUnknown*>(band->site_));
  EXPECT_EQ(noTarget, nullptr);
  CComQIPtr<IInputObjectSite> stillInput(static_cast<IUnknown*>(band->site_));
  EXPECT_NE(stillInput, nullptr);
  browser.Close();
}

TEST_F(BandSiteTest, ABarThatCannotBeCreatedOrNamedLeavesTheWindowWithoutIt) {
  browser.SetBandFactory([](REFCLSID, IUnknown** out) -> HRESULT {
    *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  });
  CComVariant show(true);
  EXPECT_EQ(Show(show), CLASS_E_CLASSNOTAVAILABLE);
  CComVariant notAClass("toolbar");
  // The factory set above would have given CLASS_E_CLASSNOTAVAILABLE, so E_INVALIDARG shows that
  // the text itself was turned down.
  EXPECT_EQ(browser.Browser()->ShowBrowserBar(&notAClass, &show, nullptr), E_INVALIDARG);
  EXPECT_TRUE(browser.Bands().empty());
}

}  // namespace
