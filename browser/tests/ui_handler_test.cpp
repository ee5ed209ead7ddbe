// The helper as the document's UI handler and command target: what it
// passes on to the client site's own handler and target, what it answers
// without them, and the script error it keeps quiet.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "browser/tests/site_fixture.h"

namespace {

using platform::browser::ComObject;
using site_test::SiteFixture;

// Writes an address as a decimal number, and null as "0". Comparing these strings shows that the
// very same pointer was passed on, not a copy of what it points to.
std::string Text(const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); }

// Notes every call with its arguments and answers each with kAnswer, a
// result that neither the helper nor the browser would make up.
constexpr HRESULT kAnswer = static_cast<HRESULT>(0x00040777);

// One object plays both roles, so calls made through either interface land in one list in the
// order they came. It fills in no out parameter; a test judges by the noted call and the returned
// result alone.
class RecordingHandler final : public ComObject<IDocHostUIHandler, IOleCommandTarget> {
 public:
  // Noted without its arguments: the helper answers the context menu itself, so the tests expect
  // this call not to arrive.
  STDMETHOD(ShowContextMenu)(DWORD, POINT*, IUnknown*, IDispatch*) override { return Note("ShowContextMenu"); }
  STDMETHOD(GetHostInfo)(DOCHOSTUIINFO* info) override { return Note("GetHostInfo " + Text(info)); }
  STDMETHOD(ShowUI)(DWORD id, IOleInPlaceActiveObject* active, IOleCommandTarget* target, IOleInPlaceFrame* frame,
                    IOleInPlaceUIWindow* doc) override {
    return Note("ShowUI " + std::to_string(id) + " " + Text(active) + " " + Text(target) + " " + Text(frame) + " " +
                Text(doc));
  }
  STDMETHOD(HideUI)() override { return Note("HideUI"); }
  STDMETHOD(UpdateUI)() override { return Note("UpdateUI"); }
  STDMETHOD(EnableModeless)(BOOL on) override { return Note("EnableModeless " + std::to_string(on)); }
  STDMETHOD(OnDocWindowActivate)(BOOL on) override { return Note("OnDocWindowActivate " + std::to_string(on)); }
  STDMETHOD(OnFrameWindowActivate)(BOOL on) override { return Note("OnFrameWindowActivate " + std::to_string(on)); }
  STDMETHOD(ResizeBorder)(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override {
    return Note("ResizeBorder " + Text(border) + " " + Text(window) + " " + std::to_string(frame));
  }
  STDMETHOD(TranslateAccelerator)(LPMSG msg, const GUID* group, DWORD id) override {
    return Note("TranslateAccelerator " + Text(msg) + " " + Text(group) + " " + std::to_string(id));
  }
  STDMETHOD(GetOptionKeyPath)(LPOLESTR* key, DWORD dw) override {
    return Note("GetOptionKeyPath " + Text(key) + " " + std::to_string(dw));
  }
  STDMETHOD(GetDropTarget)(IDropTarget* proposed, IDropTarget** out) override {
    return Note("GetDropTarget " + Text(proposed) + " " + Text(out));
  }
  STDMETHOD(GetExternal)(IDispatch** out) override { return Note("GetExternal " + Text(out)); }
  STDMETHOD(TranslateUrl)(DWORD how, LPWSTR in, LPWSTR* out) override {
    return Note("TranslateUrl " + std::to_string(how) + " " + Text(in) + " " + Text(out));
  }
  STDMETHOD(FilterDataObject)(IDataObject* in, IDataObject** out) override {
    return Note("FilterDataObject " + Text(in) + " " + Text(out));
  }
  STDMETHOD(QueryStatus)(const GUID* group, ULONG count, OLECMD commands[], OLECMDTEXT* text) override {
    return Note("QueryStatus " + Text(group) + " " + std::to_string(count) + " " + Text(commands) + " " + Text(text));
  }
  STDMETHOD(Exec)(const GUID* group, DWORD id, DWORD option, VARIANT* in, VARIANT* out) override {
    return Note("Exec " + Text(group) + " " + std::to_string(id) + " " + std::to_string(option) + " " + Text(in) + " " +
                Text(out));
  }

  // Grows until a test clears it. The forwarding test does so before each case, so that an extra
  // or missing call shows up in the very case that caused it.
  std::vector<std::string> calls;

 private:
  HRESULT Note(std::string call) {
    calls.push_back(std::move(call));
    return kAnswer;
  }
};

// A drop target the browser proposes; only its references matter.
class ProposedTarget final : public ComObject<IDropTarget> {};

// Stand-ins for the objects the browser passes; the handler never
// dereferences them.
template <class T>
T* Fake(std::uintptr_t n) {
  // Gives each n from 1 upwards its own non-null address, aligned to 64 bytes: 3 becomes 192.
  // Distinct values make swapped arguments visible in the noted text.
  return reinterpret_cast<T*>(n * 64);
}

// Sets the helper's saved handlers by hand, so each test can choose what the document's client
// site offered without relying on a processed page to save it.
class UIHandlerTest : public SiteFixture {
 protected:
  UIHandlerTest() : saved(new RecordingHandler()) {}

  // What page processing saves from the document's client site.
  void SaveHandlers(bool uiHandler, bool commandTarget) {
    // Null stands for a site that does not offer the interface. The two fields are set
    // independently, so any mix of them can be tried.
    helper->m_spDefaultDocHostUIHandler = uiHandler ? static_cast<IDocHostUIHandler*>(saved) : nullptr;
    helper->m_spDefaultOleCommandTarget = commandTarget ? static_cast<IOleCommandTarget*>(saved) : nullptr;
  }
  // What page processing does to the document: the helper becomes its UI
  // handler.
  void HandleDocument() {
    // Needs a loaded document, so a test must call Load first.
    CComQIPtr<ICustomDoc> custom(static_cast<IUnknown*>(browser.DocumentDispatch()));
    // A failed assertion here leaves this function, not the test that called it; the test is
    // marked as failed but runs on.
    ASSERT_NE(custom, nullptr);
    ASSERT_EQ(custom->SetUIHandler(static_cast<IDocHostUIHandler*>(helper)), S_OK);
  }

  // Owned by the fixture, so the recorder and its list outlive whatever the helper lets go of
  // during a test.
  CComPtr<RecordingHandler> saved;
};

TEST_F(UIHandlerTest, EveryCallButTheScriptErrorGoesToTheSavedHandlerAsItCame) {
  SaveHandlers(true, true);
  DOCHOSTUIINFO info{};
  MSG msg{};
  GUID group{};
  RECT border{};
  LPOLESTR key = nullptr;
  IDropTarget* drop = nullptr;
  IDispatch* external = nullptr;
  WCHAR url[] = {'a', 0};
  LPWSTR translated = nullptr;
  IDataObject* data = nullptr;
  OLECMD commands[2] = {};
  OLECMDTEXT text{};
  VARIANT in;
  VARIANT out;
  VariantInit(&in);
  VariantInit(&out);
  // These are never followed, merely passed through. ShowUI takes four pointers in a row, and
  // since each has its own address, a helper that mixed up their order would produce a different
  // string.
  auto* active = Fake<IOleInPlaceActiveObject>(1);
  auto* target = Fake<IOleCommandTarget>(2);
  auto* frame = Fake<IOleInPlaceFrame>(3);
  auto* doc = Fake<IOleInPlaceUIWindow>(4);
  auto* proposed = Fake<IDropTarget>(5);
  auto* offered = Fake<IDataObject>(6);
  struct Case {
    std::function<HRESULT()> call;
    std::string expected;
  };
  Cmorvidex* h = helper;
  // Each entry pairs a call on the helper with the exact text the recorder must note. Exec appears
  // with ids 41 and 39, the neighbours of OLECMDID_SHOWSCRIPTERROR, which is 40, so a range test
  // in place of an exact one would fail. The null group and variants in the last case must pass
  // through as zeros.
  const Case cases[] = {
      {[&] { return h->GetHostInfo(&info); }, "GetHostInfo " + Text(&info)},
      {[&] { return h->ShowUI(7, active, target, frame, doc); },
       "ShowUI 7 " + Text(active) + " " + Text(target) + " " + Text(frame) + " " + Text(doc)},
      {[&] { return h->HideUI(); }, "HideUI"},
      {[&] { return h->UpdateUI(); }, "UpdateUI"},
      {[&] { return h->EnableModeless(FALSE); }, "EnableModeless 0"},
      {[&] { return h->OnDocWindowActivate(TRUE); }, "OnDocWindowActivate 1"},
      {[&] { return h->OnFrameWindowActivate(FALSE); }, "OnFrameWindowActivate 0"},
      {[&] { return h->ResizeBorder(&border, doc, TRUE); }, "ResizeBorder " + Text(&border) + " " + Text(doc) + " 1"},
      {[&] { return h->TranslateAccelerator(&msg, &group, 9); },
       "TranslateAccelerator " + Text(&msg) + " " + Text(&group) + " 9"},
      {[&] { return h->GetOptionKeyPath(&key, 3); }, "GetOptionKeyPath " + Text(&key) + " 3"},
      {[&] { return h->GetDropTarget(proposed, &drop); }, "GetDropTarget " + Text(proposed) + " " + Text(&drop)},
      {[&] { return h->GetExternal(&external); }, "GetExternal " + Text(&external)},
      {[&] { return h->TranslateUrl(4, url, &translated); },
       "TranslateUrl 4 " + Text(url) + " " + Text(&translated)},
      {[&] { return h->FilterDataObject(offered, &data); }, "FilterDataObject " + Text(offered) + " " + Text(&data)},
      {[&] { return h->QueryStatus(&group, 2, commands, &text); },
       "QueryStatus " + Text(&group) + " 2 " + Text(commands) + " " + Text(&text)},
      {[&] { return h->Exec(&group, 41, 2, &in, &out); },
       "Exec " + Text(&group) + " 41 2 " + Text(&in) + " " + Text(&out)},
      {[&] { return h->Exec(nullptr, 39, 0, nullptr, nullptr); }, "Exec 0 39 0 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    saved->calls.clear();
    // The saved handler's result has to come back unchanged; turning any success into S_OK would
    // lose it.
    EXPECT_EQ(c.call(), kAnswer);
    // The whole list is compared, so the call must be forwarded once and nothing else may be sent
    // along with it.
    EXPECT_EQ(saved->calls, std::vector<std::string>{c.expected});
  }
  // The context menu is the helper's own, and the script error its own.
  saved->calls.clear();
  POINT where{};
  // The result is not looked at here; what counts is that the recorder hears nothing.
  h->ShowContextMenu(CONTEXT_MENU_DEFAULT, &where, nullptr, nullptr);
  // Both saved handlers are in place, so S_OK instead of kAnswer shows that the helper gave this
  // answer itself.
  EXPECT_EQ(h->Exec(&group, OLECMDID_SHOWSCRIPTERROR, 0, &in, &out), S_OK);
  EXPECT_TRUE(saved->calls.empty());
}

TEST_F(UIHandlerTest, TheUIHandlerAndTheCommandTargetAreSavedApart) {
  // A site with a command target but no UI handler, and the other way round.
  SaveHandlers(false, true);
  OLECMD commands[1] = {};
  EXPECT_EQ(helper->QueryStatus(nullptr, 1, commands, nullptr), kAnswer);
  // The saved object could answer this call too, but it was saved as a command target only. The
  // helper must go by the UI handler field and fall back to its own answer.
  EXPECT_EQ(helper->ShowUI(0, nullptr, nullptr, nullptr, nullptr), S_FALSE);
  SaveHandlers(true, false);
  EXPECT_EQ(helper->HideUI(), kAnswer);
  EXPECT_EQ(helper->QueryStatus(nullptr, 1, commands, nullptr), OLECMDERR_E_NOTSUPPORTED);
  // The two forwarded calls are QueryStatus in the first half and HideUI in the second. The other
  // two were answered by the helper and left no note.
  EXPECT_EQ(saved->calls.size(), 2u);
}

TEST_F(UIHandlerTest, WithoutASavedHandlerTheBrowsersOwnWaysHold) {
  DOCHOSTUIINFO info{};
  info.cbSize = sizeof info;
  // An arbitrary mark that must survive the call: S_OK is returned but the structure is left as
  // the browser prepared it.
  info.dwFlags = 0x55;
  EXPECT_EQ(helper->GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, 0x55u) << "nothing filled in";
  EXPECT_EQ(helper->ShowUI(0, nullptr, nullptr, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(helper->HideUI(), S_OK);
  EXPECT_EQ(helper->UpdateUI(), S_OK);
  EXPECT_EQ(helper->EnableModeless(TRUE), S_OK);
  EXPECT_EQ(helper->OnDocWindowActivate(TRUE), S_OK);
  EXPECT_EQ(helper->OnFrameWindowActivate(TRUE), S_OK);
  RECT border{};
  EXPECT_EQ(helper->ResizeBorder(&border, nullptr, TRUE), S_OK);
  MSG msg{};
  // Unlike the notifications above, this one does not claim success, since S_OK would tell the
  // browser that the key had been dealt with.
  EXPECT_EQ(helper->TranslateAccelerator(&msg, nullptr, 0), E_NOTIMPL);

  // Out pointers come back empty, not with whatever they held.
  LPOLESTR key = Fake<OLECHAR>(1);
  // This is the one of the four out-pointer calls here that fails outright; the others answer
  // S_FALSE, which still passes a SUCCEEDED check.
  EXPECT_EQ(helper->GetOptionKeyPath(&key, 0), E_FAIL);
  EXPECT_EQ(key, nullptr);
  IDispatch* external = Fake<IDispatch>(2);
  EXPECT_EQ(helper->GetExternal(&external), S_FALSE);
  EXPECT_EQ(external, nullptr);
  WCHAR url[] = {'a', 0};
  LPWSTR translated = Fake<WCHAR>(3);
  EXPECT_EQ(helper->TranslateUrl(0, url, &translated), S_FALSE);
  EXPECT_EQ(translated, nullptr);
  IDataObject* data = Fake<IDataObject>(4);
  EXPECT_EQ(helper->FilterDataObject(Fake<IDataObject>(5), &data), S_FALSE);
  EXPECT_EQ(data, nullptr);

  // The browser keeps the drop target it proposed, with a reference of its
  // own, or none.
  CComPtr<ProposedTarget> proposed(new ProposedTarget());
  IDropTarget* drop = Fake<IDropTarget>(6);
  EXPECT_EQ(helper->GetDropTarget(proposed, &drop), S_OK);
  EXPECT_EQ(drop, proposed.p);
  // One reference is held by the local CComPtr and one by the returned pointer. The helper must
  // add the second itself, because the caller releases what it gets, as the next line does.
  EXPECT_EQ(browser_test::RefCount(proposed), 2u);
  drop->Release();
  drop = Fake<IDropTarget>(7);
  // With nothing proposed the answer is still S_OK, so a caller has to check the pointer and not
  // just the result.
  EXPECT_EQ(helper->GetDropTarget(nullptr, &drop), S_OK);
  EXPECT_EQ(drop, nullptr);

  // Nothing to ask and nothing to carry out; the commands stay as given.
  OLECMD commands[2] = {{5, 0x11}, {6, 0x22}};
  EXPECT_EQ(helper->QueryStatus(nullptr, 2, commands, nullptr), OLECMDERR_E_NOTSUPPORTED);
  EXPECT_EQ(commands[0].cmdf, 0x11u);
  EXPECT_EQ(commands[1].cmdf, 0x22u);
  VARIANT out;
  VariantInit(&out);
  // Any command but the script error is refused when there is no target, and the result variant
  // stays empty rather than carrying a made-up answer.
  EXPECT_EQ(helper->Exec(nullptr, 41, 0, nullptr, &out), OLECMDERR_E_NOTSUPPORTED);
  EXPECT_EQ(out.vt, VT_EMPTY);
}

TEST_F(UIHandlerTest, TheScriptErrorIsAnsweredHereWhateverTheGroup) {
  // Two target states times two groups give four combinations. With a target saved, the helper
  // must still not ask it, which the empty call list at the end confirms.
  for (const bool target : {true, false}) {
    SaveHandlers(true, target);
    GUID group = CLSID_morvidex;
    for (const GUID* g : {static_cast<const GUID*>(nullptr), static_cast<const GUID*>(&group)}) {
      // Starts as a string, so the checks below prove that both the type and the value were
      // replaced.
      CComVariant out("was here");
      EXPECT_EQ(helper->Exec(g, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, &out), S_OK);
      EXPECT_EQ(out.vt, VT_BOOL);
      EXPECT_EQ(out.boolVal, VARIANT_TRUE);
      // The caller may want no answer back.
      EXPECT_EQ(helper->Exec(g, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, nullptr), S_OK);
    }
  }
  EXPECT_TRUE(saved->calls.empty());
}

TEST_F(UIHandlerTest, APageWithAScriptErrorShowsNoBox) {
  pages.Add("https://mail.example.test/", "<p>page");
  Site();
  Load("https://mail.example.test/");
  // With the client site's own handler and target saved, without the
  // target, and for a site that has neither.
  struct Case {
    bool uiHandler;
    bool commandTarget;
  };
  // The middle case is the telling one: the UI handler is saved but the target is not, so the
  // helper has to answer the error without anything to forward to.
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, false}}) {
    // The site's own answers are switched to match what the helper has saved, so the browser and
    // the helper agree on what this site offers.
    browser.ClientSite().SetAnswers(c.uiHandler, c.commandTarget);
    helper->m_spDefaultDocHostUIHandler =
        c.uiHandler ? static_cast<IDocHostUIHandler*>(&browser.ClientSite()) : nullptr;
    helper->m_spDefaultOleCommandTarget =
        c.commandTarget ? static_cast<IOleCommandTarget*>(&browser.ClientSite()) : nullptr;
    // Done again in each pass, after the fields are set, so the document has the helper as its
    // handler when the error is raised.
    HandleDocument();
    // The sandbox's scripted boxes fail the test on any box.
    EXPECT_TRUE(browser.RaiseScriptError("x is not defined"));
  }
}

TEST_F(UIHandlerTest, TheBrowsersCallsReachTheSavedHandlerThroughTheHelper) {
  pages.Add("https://mail.example.test/", "<p>page");
  Site();
  Load("https://mail.example.test/");
  SaveHandlers(true, true);
  // From here on the document calls the helper, which passes the calls to the recorder. This
  // covers the route from the browser, where the other forwarding test calls the helper directly.
  HandleDocument();
  browser.Activate();
  // The recorder answers kAnswer, which is a success code but not S_OK, and S_OK is what would
  // mean that the key was taken.
  EXPECT_FALSE(browser.KeyToDocument('A')) << "the saved handler did not take the key";
  // Stops the test if the count is wrong, because the lines below index the list. Activation gives
  // two calls, the frame window before the document window, and the key gives the third.
  ASSERT_EQ(saved->calls.size(), 3u);
  EXPECT_EQ(saved->calls[0], "OnFrameWindowActivate 1");
  EXPECT_EQ(saved->calls[1], "OnDocWindowActivate 1");
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The rest of the text holds the address of a message made inside the browser, which the
  // test cannot know.
  EXPECT_EQ(saved->calls[2].rfind("TranslateAccelerator ", 0), 0u);
}

}  // namespace
