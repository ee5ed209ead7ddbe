// The browser helper on its window: what siting does, which browser events
// make it process a page, the teardown at the window's end, and the table
// of the process's helpers.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/tests/site_fixture.h"
#include "platform/ui/windowing/window.h"

namespace {

using platform::browser::BrowserCall;
using platform::browser::BrowserWindow;
using platform::browser::ComObject;
using platform::browser::DispatchObject;
using platform::browser::Outcome;
using site_test::RegisterAsPageProcessingDoes;
using site_test::SiteFixture;

// The trailing slash matters: tests append frame names to this string, so that "a" gives the
// address of a.html beside the page.
constexpr char kTop[] = "https://mail.example.test/";

// CreateInstance hands out the object with a reference count of zero. The CComPtr made from the
// raw pointer on return takes the first reference, so the caller owns the helper and it dies with
// its last CComPtr. A failed creation is reported here but still returns a null pointer.
CComPtr<CComObject<Cmorvidex>> MakeHelper() {
  CComObject<Cmorvidex>* made = nullptr;
  EXPECT_EQ(CComObject<Cmorvidex>::CreateInstance(&made), S_OK);
  return made;
}

// A browser object that only notes what it is asked: ShowBrowserBar's
// arguments and get_HWND. It offers no events.
class RecordingBrowser final : public DispatchObject<IWebBrowser2> {
 public:
  STDMETHOD(get_Document)(IDispatch** ppDisp) override {
    *ppDisp = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(get_HWND)(LONG_PTR* pHWND) override {
    *pHWND = reinterpret_cast<LONG_PTR>(window);
    return S_OK;
  }
  STDMETHOD(get_Type)(BSTR*) override { return E_NOTIMPL; }
  STDMETHOD(get_LocationURL)(BSTR*) override { return E_NOTIMPL; }
  STDMETHOD(Navigate)(BSTR, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  // The variants belong to the caller and need not outlive the call, so their contents are copied
  // into a Bar. Calls are kept in order, and the result is S_OK whatever was passed.
  STDMETHOD(ShowBrowserBar)(VARIANT* clsid, VARIANT* show, VARIANT* size) override {
    Bar bar;
    // Any other type leaves clsid empty, which then fails the comparison in the test.
    if (clsid != nullptr && clsid->vt == VT_BSTR) bar.clsid = platform::com::BstrToUtf8(clsid->bstrVal);
    if (show != nullptr) {
      bar.showType = show->vt;
      // boolVal is read whatever the type says; the test checks showType beside it, so the number
      // alone does not pass.
      bar.show = show->boolVal;
    }
    bar.sizeGiven = size != nullptr;
    bars.push_back(bar);
    return S_OK;
  }

  // The defaults are values that the siting test does not expect, so a missing argument cannot
  // pass for a good one: show starts at -1, where the test wants 5 or 0.
  struct Bar {
    std::string clsid;
    VARTYPE showType = VT_EMPTY;
    VARIANT_BOOL show = -1;
    bool sizeGiven = false;
  };
  std::vector<Bar> bars;
  // A made-up handle that is merely stored and compared; there is no real window behind it.
  HWND window = reinterpret_cast<HWND>(0x1234);
};

// A valid COM object that does not offer IWebBrowser2, so a helper sited on it has no browser to
// find.
class NotABrowser final : public ComObject<IOleClientSite> {
 public:
  STDMETHOD(SaveObject)() override { return S_OK; }
  STDMETHOD(ShowObject)() override { return S_OK; }
};

// --- siting ---

TEST_F(SiteFixture, SitingShowsTheBandUnlessTheHostIsExplorer) {
  // The show value is compared exactly: outside Explorer the raw boolVal must be 5, not just
  // something nonzero, and inside Explorer it must be 0.
  struct Case {
    BYTE explorer;
    VARIANT_BOOL show;
  };
  for (const Case c : {Case{0, 5}, Case{1, 0}}) {
    SCOPED_TRACE(c.explorer);
    // Set before siting, because the ShowBrowserBar call made within SetSite depends on it.
    g_bHostIsExplorer = c.explorer;
    CComPtr<RecordingBrowser> fake(new RecordingBrowser());
    CComPtr<CComObject<Cmorvidex>> other = MakeHelper();
    EXPECT_EQ(other->SetSite(static_cast<IWebBrowser2*>(fake)), S_OK);
    // An assertion that stops the test, since the lines below index bars[0].
    ASSERT_EQ(fake->bars.size(), 1u);
    EXPECT_EQ(fake->bars[0].clsid, "{B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25}");
    EXPECT_EQ(fake->bars[0].showType, VT_BOOL);
    EXPECT_EQ(fake->bars[0].show, c.show);
    EXPECT_FALSE(fake->bars[0].sizeGiven);
    // The browser offers no events: the helper goes on without them.
    EXPECT_EQ(other->m_hWndBrowser, fake->window);
    EXPECT_EQ(other->m_dwBrowserCookie, 0u);
  }
}

TEST_F(SiteFixture, TheWindowMakesTheBandOnlyOutsideExplorer) {
  // Counts how often either window asks its factory for a band. It stays 0 after the first window
  // and reaches 1 with the second.
  int made = 0;
  // The factory refuses to make the band. The count of requests is what matters here, and siting
  // has to cope with the refusal.
  browser.SetBandFactory([&made](REFCLSID clsid, IUnknown** band) {
    EXPECT_EQ(clsid, CLSID_MorvidexQV_ToolBar);
    ++made;
    *band = nullptr;
    return E_FAIL;
  });
  g_bHostIsExplorer = 1;
  Site();
  EXPECT_EQ(made, 0) << "hiding a band the window lacks makes none";
  // Everything else works as in a browser window.
  EXPECT_EQ(helper->m_hWndBrowser, browser.Window());
  EXPECT_NE(helper->m_dwBrowserCookie, 0u);

  // The first helper stays sited while the flag changes. The second window has its own factory, so
  // the one count that follows comes from siting there.
  g_bHostIsExplorer = 0;
  BrowserWindow second;
  second.SetBandFactory([&made](REFCLSID, IUnknown** band) {
    ++made;
    *band = nullptr;
    return E_FAIL;
  });
  CComPtr<CComObject<Cmorvidex>> other = MakeHelper();
  other->SetSite(second.Browser());
  EXPECT_EQ(made, 1);
  second.Close();
}

TEST_F(SiteFixture, ASiteWithoutABrowserLeavesTheHelperInert) {
  // A stale handle is planted first. Finding null afterwards proves that SetSite clears the field,
  // not merely that nobody wrote to it.
  helper->m_hWndBrowser = reinterpret_cast<HWND>(0x99);
  CComPtr<NotABrowser> site(new NotABrowser());
  // A site without a browser is no error to the host: the result is S_OK and the helper simply
  // holds no browser, window or event connection.
  EXPECT_EQ(helper->SetSite(site), S_OK);
  EXPECT_EQ(helper->m_spWebBrowser2, nullptr);
  EXPECT_EQ(helper->m_hWndBrowser, nullptr);
  EXPECT_EQ(helper->m_dwBrowserCookie, 0u);
  // GetSite is the object library's, over a site that SetSite never keeps.
  CComPtr<IUnknown> got;
  EXPECT_EQ(helper->GetSite(IID_IUnknown, reinterpret_cast<void**>(&got)), E_FAIL);
  EXPECT_EQ(got, nullptr);
}

TEST_F(SiteFixture, AWindowThatCannotBeReadLeavesTheHelperWithoutOne) {
  // Two ways to have no handle: the call itself fails, or it yields a null window. Both must end
  // in the same state.
  for (const Outcome outcome : {Outcome::Fail, Outcome::Null}) {
    BrowserWindow window;
    window.SetOutcome(BrowserCall::GetHWND, outcome);
    CComPtr<CComObject<Cmorvidex>> other = MakeHelper();
    // As above, a leftover value shows that the failed read resets the handle instead of keeping
    // the old one.
    other->m_hWndBrowser = reinterpret_cast<HWND>(0x99);
    EXPECT_EQ(other->SetSite(window.Browser()), S_OK);
    EXPECT_EQ(other->m_hWndBrowser, nullptr);
    // It still hears its window.
    EXPECT_NE(other->m_dwBrowserCookie, 0u);
    EXPECT_EQ(other->m_nLogonFlag, 0);
    // Registered, it is never found: no window is not a window.
    RegisterAsPageProcessingDoes(other);
    // The registered helper carries a null handle, so a plain comparison would match it. The
    // lookup must refuse null before it compares.
    EXPECT_EQ(g_BrowserHelpers.FindByWindow(nullptr), nullptr);
    // The window's end still empties the table although the helper has no handle to be found by,
    // so teardown cannot depend on a lookup by window.
    window.Close();
    EXPECT_TRUE(g_BrowserHelpers.IsEmpty());
  }
}

TEST_F(SiteFixture, AFailedAdviseLeavesTheHelperDeafButSited) {
  // Must come before Site, because the helper connects to the browser's events while it is being
  // sited.
  browser.SetOutcome(BrowserCall::Advise, Outcome::Fail);
  pages.Add(kTop, "<p>page");
  // A nonzero value is planted so that the 0 expected below shows siting resets it, even when the
  // connection fails.
  helper->m_nLogonFlag = 3;
  Site();
  EXPECT_EQ(helper->m_dwBrowserCookie, 0u);
  EXPECT_EQ(helper->m_hWndBrowser, browser.Window());
  EXPECT_EQ(helper->m_nLogonFlag, 0);
  // The mark is set just before the load, so an unprocessed result can be put down to this load:
  // with no connection, its events never reach the helper.
  MarkUnprocessed(helper);
  Load(kTop);
  EXPECT_FALSE(WasProcessed(helper));
}

TEST_F(SiteFixture, SitingAgainKeepsOneConnection) {
  Site();
  // The same browser a second time: a helper that advised again without dropping or reusing the
  // first connection would show two sinks and handle each event twice.
  Site();
  EXPECT_EQ(browser.Events().SinkCount(), 1u);
  // Called directly while a connection exists, it reports success and adds no second sink.
  EXPECT_EQ(helper->ConnectBrowserEvents(0), S_OK);
  EXPECT_EQ(browser.Events().SinkCount(), 1u);

  // Sited on another window: the first one's events stop.
  BrowserWindow second;
  EXPECT_EQ(helper->SetSite(second.Browser()), S_OK);
  EXPECT_EQ(browser.Events().SinkCount(), 0u);
  EXPECT_EQ(second.Events().SinkCount(), 1u);
  EXPECT_EQ(helper->m_hWndBrowser, second.Window());
  second.Close();
}

// A host may pass null to part from an object, but here that call is no teardown. Cookie, browser,
// table entry and events all stay until the window itself closes.
TEST_F(SiteFixture, NoSiteChangesNothing) {
  pages.Add(kTop, "<p>page");
  Site();
  RegisterAsPageProcessingDoes(helper);
  // The cookie is compared with its earlier value and not just with 0, so a silent disconnect and
  // reconnect that gave a new cookie would show as well.
  const DWORD cookie = helper->m_dwBrowserCookie;
  EXPECT_EQ(helper->SetSite(nullptr), S_OK);
  EXPECT_EQ(helper->m_dwBrowserCookie, cookie);
  EXPECT_EQ(helper->m_spWebBrowser2, browser.Browser());
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(browser.Window()), helper);
  MarkUnprocessed(helper);
  Load(kTop);
  EXPECT_TRUE(WasProcessed(helper)) << "still advised";
  // Until the window ends.
  browser.Close();
  EXPECT_EQ(helper->m_dwBrowserCookie, 0u);
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(browser.Window()), nullptr);
}

// --- the page events ---

TEST_F(SiteFixture, AFramedPageIsProcessedOnceAfterItsLastEvent) {
  // The sources are relative to the page, so they resolve to the three addresses added on the next
  // line.
  pages.Add(kTop, R"(<iframe src="a.html"></iframe><iframe src="b.html"></iframe><iframe src="c.html"></iframe>)");
  for (const char* name : {"a", "b", "c"}) pages.Add(std::string(kTop) + name + ".html", "<p>frame");
  Site();
  // Recording starts before the load, so the whole run of events is captured from the page's first
  // one.
  Observe();
  Load(kTop);
  // 252 is NavigateComplete2 and 259 is DocumentComplete. The first 252 makes the window's own
  // object the pending one, and the frames' 252s do not replace it. The frames' 259s do not match
  // it, so nothing is processed until the last 259 names the same object.
  EXPECT_EQ(seen, (std::vector<std::string>{"252 top", "252 frame0", "252 frame1", "252 frame2", "259 frame0",
                                            "259 frame1", "259 frame2", "259 top processed"}));
  // Cleared once the page is processed. The next navigation then starts from nothing pending,
  // which lets a lone frame be taken up in the next test.
  EXPECT_EQ(helper->m_pTopFrameDisp, nullptr);
}

// With nothing pending after the first load, the frame's own NavigateComplete2 makes that frame
// the pending object. Its DocumentComplete then matches and triggers processing, although the
// window's own object sends no event.
TEST_F(SiteFixture, AFrameThatNavigatesAloneHasTheWholePageProcessedAgain) {
  pages.Add(kTop, R"(<iframe src="a.html"></iframe><iframe src="b.html"></iframe>)");
  pages.Add("https://mail.example.test/a.html", "<p>a");
  pages.Add("https://mail.example.test/b.html", "<p>b");
  pages.Add("https://mail.example.test/next.html", "<p>next");
  Site();
  Load(kTop);
  // Started after the first load, so the list holds the frame's two events alone.
  Observe();
  // Item counts from 0, so this is the second frame, b.html, which the log calls frame1.
  browser.NavigateFrame(*browser.CurrentDocument()->Frames().Item(1), "https://mail.example.test/next.html");
  platform::browser::RunPendingNavigations();
  EXPECT_EQ(seen, (std::vector<std::string>{"252 frame1", "259 frame1 processed"}));
}

TEST_F(SiteFixture, TheWindowsOwnPageTakesOverFromAFrameThatNeverCompleted) {
  pages.Add(kTop, R"(<iframe src="a.html"></iframe><iframe src="b.html"></iframe>)");
  pages.Add("https://mail.example.test/a.html", "<p>a");
  pages.Add("https://mail.example.test/b.html", "<p>b");
  pages.Add("https://mail.example.test/other", "<p>other");
  Site();
  Load(kTop);
  // The same object that the browser passes in this frame's events, so the pointer can be compared
  // with m_pTopFrameDisp. With nullptr instead of a frame, EventObject gives the window's own
  // object.
  IDispatch* const frame0 = browser.EventObject(browser.CurrentDocument()->Frames().Item(0));
  IDispatch* const frame1 = browser.EventObject(browser.CurrentDocument()->Frames().Item(1));
  // A frame starts loading on its own; another frame does not take its place.
  FireNavigation(DISPID_NAVIGATECOMPLETE2, frame0);
  FireNavigation(DISPID_NAVIGATECOMPLETE2, frame1);
  EXPECT_EQ(helper->m_pTopFrameDisp, frame0);
  // The window goes elsewhere before that frame completes.
  Observe();
  // The pending object goes from null to frame0, stays frame0 when frame1 reports, and becomes the
  // window's object on its 252. If the window could not take over, its 259 would be compared with
  // frame0 and the new page would never be processed.
  Load("https://mail.example.test/other");
  EXPECT_EQ(seen, (std::vector<std::string>{"252 top", "259 top processed"}));
}

TEST_F(SiteFixture, BrowserObjectsArriveByValueOrByReference) {
  Site();
  IDispatch* top = browser.EventObject(nullptr);
  // A by-reference variant holds the address of a pointer, so the pointer needs a variable that
  // lives through both events.
  IDispatch* held = top;
  VARIANT byDispatchRef;
  VariantInit(&byDispatchRef);
  byDispatchRef.vt = VT_BYREF | VT_DISPATCH;
  byDispatchRef.ppdispVal = &held;
  // The second form is one step deeper: the outer variant points to this one, which holds the
  // object by value.
  CComVariant inner(top);
  VARIANT byVariantRef;
  VariantInit(&byVariantRef);
  byVariantRef.vt = VT_BYREF | VT_VARIANT;
  byVariantRef.pvarVal = &inner;
  // Each form goes through a whole round: NavigateComplete2 makes the object pending, then
  // DocumentComplete must match it and clear it. The second pass therefore starts clean.
  for (const VARIANT& object : {byDispatchRef, byVariantRef}) {
    CComVariant url("https://mail.example.test/");
    {
      // Listed as the event declares them, object first and URL second. DISPPARAMS stores
      // arguments last first, so the URL is at index 0 and the object at index 1.
      platform::com::DispatchArguments args{object, url};
      browser.FireEvent(DISPID_NAVIGATECOMPLETE2, args.Params());
    }
    EXPECT_EQ(helper->m_pTopFrameDisp, top);
    MarkUnprocessed(helper);
    {
      platform::com::DispatchArguments args{object, url};
      browser.FireEvent(DISPID_DOCUMENTCOMPLETE, args.Params());
    }
    EXPECT_TRUE(WasProcessed(helper));
    EXPECT_EQ(helper->m_pTopFrameDisp, nullptr);
  }
}

// Two kinds of bad input are told apart: a missing parameter block is refused with E_INVALIDARG,
// while a block with missing or unusable arguments is answered with S_OK and changes nothing.
TEST_F(SiteFixture, EventsWithoutTheirArgumentsAreIgnored) {
  Site();
  RegisterAsPageProcessingDoes(helper);
  IDispatch* top = browser.EventObject(nullptr);
  EXPECT_EQ(helper->Invoke(DISPID_NAVIGATECOMPLETE2, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr,
                           nullptr),
            E_INVALIDARG);

  CComVariant number(7);
  // This is the real browser object, but its type is VT_UNKNOWN. The case shows that the variant's
  // type decides, not what the pointer could be queried for.
  CComVariant unknown(static_cast<IUnknown*>(top));
  CComVariant nullDispatch(static_cast<IDispatch*>(nullptr));
  CComVariant text("https://mail.example.test/");
  // The type is right but the address is null, so the helper has to test the reference before it
  // follows it.
  VARIANT nullRef;
  VariantInit(&nullRef);
  nullRef.vt = VT_BYREF | VT_DISPATCH;
  nullRef.ppdispVal = nullptr;
  VARIANT textRef;
  // The outer variant can be followed, but the inner one is a string, so the type must be checked
  // again after the step inwards.
  VariantInit(&textRef);
  textRef.vt = VT_BYREF | VT_VARIANT;
  textRef.pvarVal = &text;
  VARIANT emptyRef;
  // Here the inner variant itself is missing, so reading its type would follow a null pointer.
  VariantInit(&emptyRef);
  emptyRef.vt = VT_BYREF | VT_VARIANT;
  emptyRef.pvarVal = nullptr;
  struct Case {
    const char* what;
    std::function<std::unique_ptr<platform::com::DispatchArguments>()> make;
  };
  using Args = platform::com::DispatchArguments;
  // The lambdas build the arguments afresh for each event and take the variants above by
  // reference, so those must stay in scope until the loop ends.
  const Case cases[] = {
      {"no arguments", [] { return std::make_unique<Args>(); }},
      // The one argument stands where the URL would; the browser object
      // would be beyond it.
      {"one argument", [&] { return std::make_unique<Args>(std::initializer_list<VARIANT>{CComVariant(top)}); }},
      {"a number", [&] { return std::make_unique<Args>(std::initializer_list<VARIANT>{number, text}); }},
      {"an IUnknown", [&] { return std::make_unique<Args>(std::initializer_list<VARIANT>{unknown, text}); }},
      {"a NULL object", [&] { return std::make_unique<Args>(std::initializer_list<VARIANT>{nullDispatch, text}); }},
      {"a NULL reference", [&] { return std::make_unique<Args>(std::initializer_list<VARIANT>{nullRef, text}); }},
      {"a reference to text", [&] { return std::make_unique<Args>(std::initializer_list<VARIANT>{textRef, text}); }},
      {"a reference to nothing",
       [&] { return std::make_unique<Args>(std::initializer_list<VARIANT>{emptyRef, text}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const DISPID dispid : {DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE}) {
      auto args = c.make();
      EXPECT_EQ(helper->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, args->Params(), nullptr, nullptr, nullptr),
                S_OK);
      // Checked after both events: a NavigateComplete2 with a bad argument must not leave anything
      // pending.
      EXPECT_EQ(helper->m_pTopFrameDisp, nullptr);
    }
  }
  // A page named by the window, then a DocumentComplete that names nothing:
  // the page stays pending.
  FireNavigation(DISPID_NAVIGATECOMPLETE2, top);
  MarkUnprocessed(helper);
  {
    Args args{nullDispatch, text};
    EXPECT_EQ(helper->Invoke(DISPID_DOCUMENTCOMPLETE, IID_NULL, 0, DISPATCH_METHOD, args.Params(), nullptr, nullptr,
                             nullptr),
              S_OK);
  }
  // A null object must not count as a match for the pending page: it is neither processed nor
  // dropped, and a proper DocumentComplete could still finish it.
  EXPECT_FALSE(WasProcessed(helper));
  EXPECT_EQ(helper->m_pTopFrameDisp, top);
  // None of it tore the helper down.
  EXPECT_NE(helper->m_dwBrowserCookie, 0u);
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(browser.Window()), helper);
}

TEST_F(SiteFixture, WithoutParametersEveryEventIsRefused) {
  Site();
  RegisterAsPageProcessingDoes(helper);
  // The list includes the two events that end a window. Since the refusal comes before any look at
  // the event's id, not even these tear the helper down, as the checks after the loop show.
  for (const DISPID dispid : {DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE, DISPID_QUIT, DISPID_WINDOWCLOSING,
                              DISPID_DOWNLOADBEGIN, DISPID(12345)}) {
    EXPECT_EQ(helper->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
  }
  EXPECT_NE(helper->m_dwBrowserCookie, 0u);
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(browser.Window()), helper);
}

// --- the window's end ---

TEST_F(SiteFixture, QuitThenWindowClosingTearsDownOnce) {
  Site();
  RegisterAsPageProcessingDoes(helper);
  // A second registered helper keeps the table from being empty. A repeated teardown that removed
  // a wrong entry or took the hook would then be noticed.
  BrowserWindow second;
  CComPtr<CComObject<Cmorvidex>> other = MakeHelper();
  other->SetSite(second.Browser());
  RegisterAsPageProcessingDoes(other);

  // An empty block, not a null one: a null block would be refused before the event is looked at.
  platform::com::DispatchArguments none;
  browser.FireEvent(DISPID_QUIT, none.Params());
  EXPECT_EQ(helper->m_dwBrowserCookie, 0u);
  EXPECT_EQ(browser.Events().SinkCount(), 0u);
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(browser.Window()), nullptr);
  // The second teardown comes by another way: the helper hears nothing any
  // more, and called directly it finds nothing left to do.
  CComVariant child(false);
  platform::com::DispatchArguments closing{child, child};
  EXPECT_EQ(helper->Invoke(DISPID_WINDOWCLOSING, IID_NULL, 0, DISPATCH_METHOD, closing.Params(), nullptr, nullptr,
                           nullptr),
            S_OK);
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(second.Window()), other);
  // The hook belongs to the process, not to a window, so it stays while the other helper is still
  // in the table.
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 1);
  EXPECT_EQ(g_bKeyboardHookInstalled, 1);
  second.Close();
}

// The hook count follows the table: 1 with two helpers, still 1 with one left, 0 when the table is
// empty, then 1 and 0 again for the third window.
TEST_F(SiteFixture, ClosingWindowsRemovesTheirHelpersAndTheLastTakesTheHook) {
  Site();
  RegisterAsPageProcessingDoes(helper);
  BrowserWindow second;
  CComPtr<CComObject<Cmorvidex>> other = MakeHelper();
  other->SetSite(second.Browser());
  // Processing many pages registers a helper once.
  for (int i = 0; i < 3; ++i) RegisterAsPageProcessingDoes(other);
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 1);

  second.Close();
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(second.Window()), nullptr);
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(browser.Window()), helper);
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 1);

  browser.Close();
  EXPECT_TRUE(g_BrowserHelpers.IsEmpty());
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 0);
  // The flag and the handle are reset together with the hook, so that what they say matches and a
  // later page can set a new one.
  EXPECT_EQ(g_bKeyboardHookInstalled, 0);
  EXPECT_EQ(g_hKeyboardHook, nullptr);

  // A new window's first page sets the hook again.
  BrowserWindow third;
  CComPtr<CComObject<Cmorvidex>> another = MakeHelper();
  another->SetSite(third.Browser());
  RegisterAsPageProcessingDoes(another);
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 1);
  EXPECT_EQ(g_bKeyboardHookInstalled, 1);
  third.Close();
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 0);
}

TEST_F(SiteFixture, AHelperReleasedWithoutItsWindowsEndLeavesTheTable) {
  BrowserWindow second;
  {
    CComPtr<CComObject<Cmorvidex>> other = MakeHelper();
    // The handle is set by hand instead of through SetSite, so no window event can reach this
    // helper. Only its release at the end of the block can take it out of the table.
    other->m_hWndBrowser = second.Window();
    RegisterAsPageProcessingDoes(other);
    EXPECT_EQ(g_BrowserHelpers.FindByWindow(second.Window()), other);
  }
  // The CComPtr held the last reference, so the table itself keeps none: its entries are plain
  // pointers, and a helper has to leave before it is destroyed.
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(second.Window()), nullptr);
  EXPECT_TRUE(g_BrowserHelpers.IsEmpty());
  // No key reaches a helper that is gone.
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 0);
  EXPECT_EQ(g_bKeyboardHookInstalled, 0);
  second.Close();
}

TEST_F(SiteFixture, TeardownRemovesTheHelperItselfNotAnotherOfTheSameWindow) {
  // Two helpers that carry one window, say one of them sited again on a
  // window of the other.
  Site();
  CComPtr<CComObject<Cmorvidex>> other = MakeHelper();
  other->m_hWndBrowser = browser.Window();
  // Registered first, so this one sits in slot 0 and the closing window's helper in slot 1.
  // Removal by window handle would hit slot 0 and leave a dead entry behind; removal by pointer
  // takes the right one.
  RegisterAsPageProcessingDoes(other);
  RegisterAsPageProcessingDoes(helper);
  browser.Close();
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(browser.Window()), other);
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 1);
}

// --- the table ---

TEST_F(SiteFixture, TheTableFillsItsLowestFreeSlotAndHoldsTwoHundred) {
  // Keeps the helpers alive for the whole test, since a released helper leaves the table and would
  // free its slot.
  std::vector<CComPtr<CComObject<Cmorvidex>>> helpers;
  HWND shared = browser.Window();
  for (int i = 0; i < kBrowserHelperSlots; ++i) {
    helpers.push_back(MakeHelper());
    helpers.back()->m_hWndBrowser = shared;
    ASSERT_EQ(g_BrowserHelpers.Add(helpers.back()), 1);
  }
  CComPtr<CComObject<Cmorvidex>> late = MakeHelper();
  // A handle unlike the shared one, so the failed lookup shows that the refused helper was not
  // stored anywhere.
  late->m_hWndBrowser = reinterpret_cast<HWND>(0x77);
  EXPECT_EQ(g_BrowserHelpers.Add(late), 0);
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(late->m_hWndBrowser), nullptr);
  // One already there stays where it is, full or not.
  EXPECT_EQ(g_BrowserHelpers.Add(helpers[5]), 1);

  // The lowest slot wins a lookup and is the first a removal empties.
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(shared), helpers[0]);
  // Although each entry has this handle, one call empties a single slot, the lowest. The next
  // lookup therefore finds helpers[1].
  EXPECT_EQ(g_BrowserHelpers.RemoveByWindow(shared), 1);
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(shared), helpers[1]);
  EXPECT_EQ(g_BrowserHelpers.Remove(helpers[3]), 1);
  EXPECT_EQ(g_BrowserHelpers.Remove(helpers[3]), 0);
  // A newcomer takes slot 0 again, then slot 3.
  late->m_hWndBrowser = shared;
  // Slots 0 and 3 are free now. This helper is found ahead of helpers[1], so it went into slot 0;
  // the next newcomer takes slot 3, and the one after that is refused because the table is full
  // again.
  EXPECT_EQ(g_BrowserHelpers.Add(late), 1);
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(shared), late);
  CComPtr<CComObject<Cmorvidex>> later = MakeHelper();
  later->m_hWndBrowser = shared;
  EXPECT_EQ(g_BrowserHelpers.Add(later), 1);
  CComPtr<CComObject<Cmorvidex>> last = MakeHelper();
  EXPECT_EQ(g_BrowserHelpers.Add(last), 0);
  EXPECT_EQ(g_BrowserHelpers.Remove(nullptr), 0);
}

TEST_F(SiteFixture, NoHelperIsNeverAddedAndNoWindowFindsNothing) {
  // An empty slot is no helper to add.
  EXPECT_EQ(g_BrowserHelpers.Add(nullptr), 0);
  EXPECT_TRUE(g_BrowserHelpers.IsEmpty());
  CComPtr<CComObject<Cmorvidex>> windowless = MakeHelper();
  ASSERT_EQ(g_BrowserHelpers.Add(windowless), 1);
  // Lookup and removal treat null differently: FindByWindow never matches it, while RemoveByWindow
  // does take out an entry without a window. That is why the last removal below returns 1.
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(nullptr), nullptr);
  EXPECT_EQ(g_BrowserHelpers.RemoveByWindow(browser.Window()), 0);
  EXPECT_EQ(g_BrowserHelpers.RemoveByWindow(nullptr), 1);
  EXPECT_TRUE(g_BrowserHelpers.IsEmpty());
}

}  // namespace
