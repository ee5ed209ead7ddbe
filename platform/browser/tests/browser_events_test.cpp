// The browser window's events as a browser helper sees them: their order
// for framed pages, the same object every time, queued navigation, the
// close sequence, and events fired with any arguments.

#include <gtest/gtest.h>

#include <functional>

#include "platform/browser/tests/fake_objects.h"
#include "platform/browser/web_browser.h"
#include "platform/ui/services/messagebox.h"
#include "testing/test_environment.h"

namespace {

using browser_test::CEventSink;
using browser_test::Make;
using platform::browser::BrowserCall;
using platform::browser::BrowserWindow;
using platform::browser::Outcome;
using platform::browser::RunPendingNavigations;
using platform::browser::PendingNavigationCount;

// Relative addresses in the pages resolve against this, and one handler compares it with an
// event's URL as text, so the final slash matters.
constexpr char kTop[] = "https://mail.example.test/";

// Each test loads pages held as text into a window with a sink connected. The sink records the
// events, and Seen turns them into short lines in which objects have names instead of addresses.
class BrowserEventsTest : public testing::Test {
 protected:
  BrowserEventsTest() {
    platform::browser::SetPageLoader(&pages);
    sink = Make<CEventSink>();
    EXPECT_EQ(AtlAdvise(browser.Browser(), sink->GetUnknown(), DIID_DWebBrowserEvents2, &cookie), S_OK);
  }
  // Closing here also fires the closing events into a sink that is still connected, after the
  // test's own locals are gone. A handler left in onEvent must not touch them for those events.
  ~BrowserEventsTest() override { browser.Close(); }

  // No frame means the window itself, so this is the object that top-level events carry.
  IDispatch* Top() { return browser.EventObject(nullptr); }
  IDispatch* FrameObject(std::size_t index) {
    return browser.EventObject(browser.CurrentDocument()->Frames().Item(index));
  }
  // "252 <object> <url>" for each navigation event.
  std::vector<std::string> Seen() {
    // Names are looked up when Seen is called, not when the event fired. An object that belongs to
    // no frame of the current document, or to one nested more than two deep, stays "?".
    std::vector<std::string> out;
    for (const auto& c : sink->Main()) {
      std::string who = c.object == Top() ? "top" : "?";
      const auto& frames = browser.CurrentDocument()->Frames();
      for (std::size_t i = 0; i < frames.Length(); ++i) {
        if (c.object == browser.EventObject(frames.Item(i))) who = "frame" + std::to_string(i);
        const auto& inner = frames.Item(i)->ContentDocument().Frames();
        for (std::size_t j = 0; j < inner.Length(); ++j) {
          // The first frame inside the first frame reads "frame0.0".
          if (c.object == browser.EventObject(inner.Item(j))) who = "frame" + std::to_string(i) + "." + std::to_string(j);
        }
      }
      out.push_back(std::to_string(c.dispid) + " " + who + (c.url.empty() ? "" : " " + c.url));
    }
    return out;
  }

  testing_support::Sandbox sandbox;
  platform::browser::TextPageLoader pages;
  BrowserWindow browser;
  CComPtr<CComObject<CEventSink>> sink;
  DWORD cookie = 0;
};

// Checks the nesting of events: a document names itself, its frames load in turn, and only then
// does it complete. Frame0 with its inner frame is finished before frame1 begins, and the top
// completes after both.
TEST_F(BrowserEventsTest, AFramedPageNamesTheTopLevelObjectFirstAndCompletesItLast) {
  pages.Add(kTop, R"(<iframe src="a.html"></iframe><iframe src="https://other.example.test/b.html"></iframe>)");
  pages.Add("https://mail.example.test/a.html", R"(<iframe srcdoc="<p>inner"></iframe>)");
  pages.Add("https://other.example.test/b.html", "<p>b");
  browser.Navigate(kTop);
  EXPECT_TRUE(sink->Main().empty()) << "navigation runs after the call";
  // Four documents load in one queued navigation, because the frames load as part of their page.
  EXPECT_EQ(RunPendingNavigations(), 1u);
  EXPECT_EQ(Seen(), (std::vector<std::string>{
                        "252 top https://mail.example.test/",
                        "252 frame0 https://mail.example.test/a.html",
                        "252 frame0.0 about:srcdoc",
                        "252 frame1 https://other.example.test/b.html",
                        "259 frame0.0 about:srcdoc",
                        "259 frame0 https://mail.example.test/a.html",
                        "259 frame1 https://other.example.test/b.html",
                        "259 top https://mail.example.test/",
                    }));
  // Every event passes the object as IDispatch in rgvarg[1], and the other
  // events a browser fires reach the sink too.
  bool beforeNavigate = false;
  // The search goes over the full list, since the lines from Main checked above hold only 252 and
  // 259.
  for (const auto& c : sink->calls) beforeNavigate |= c.dispid == DISPID_BEFORENAVIGATE2;
  EXPECT_TRUE(beforeNavigate);
}

// Sends a form inside one frame and checks that the top-level window and the other frame stay out
// of it.
TEST_F(BrowserEventsTest, AFrameThatNavigatesAloneFiresOnlyItsOwnEventsWithTheSameObject) {
  pages.Add(kTop, R"(<iframe src="login.html"></iframe><iframe src="news.html"></iframe>)");
  pages.Add("https://mail.example.test/login.html",
            R"(<form action="done.html"><input name="u" value="x"><input type="submit"></form>)");
  pages.Add("https://mail.example.test/news.html", "<p>news");
  pages.Add("https://mail.example.test/done.html", "<p>done");
  browser.Navigate(kTop);
  RunPendingNavigations();
  // Kept from before the navigation, to compare with the frame's object afterwards.
  IDispatch* const loginFrame = FrameObject(0);
  // Drops the events of the first load, so that Seen lists only what the form causes.
  sink->calls.clear();

  auto& frame = *browser.CurrentDocument()->Frames().Item(0);
  // Item 1 is the submit button, after the text field at 0. With no method given the form goes by
  // GET, and the nameless button adds nothing, so done.html becomes done.html?u=x. TextPageLoader
  // finds the page without the query but reports the full address.
  frame.ContentDocument().Forms().Item(0)->AsForm()->Item(1)->Click();
  EXPECT_TRUE(sink->calls.empty()) << "the form is sent after the click returns";
  RunPendingNavigations();
  EXPECT_EQ(Seen(), (std::vector<std::string>{"252 frame0 https://mail.example.test/done.html?u=x",
                                              "259 frame0 https://mail.example.test/done.html?u=x"}));
  EXPECT_EQ(FrameObject(0), loginFrame);
  // The frame's object is a browser of its own: it shows the frame's
  // document and fires no events of its own.
  CComQIPtr<IWebBrowser2> frameBrowser(static_cast<IUnknown*>(loginFrame));
  ASSERT_NE(frameBrowser, nullptr);
  CComPtr<IDispatch> frameDocument;
  ASSERT_EQ(frameBrowser->get_Document(&frameDocument), S_OK);
  CComQIPtr<IHTMLDocument2> html(static_cast<IUnknown*>(frameDocument));
  ASSERT_NE(html, nullptr);
  CComBSTR url;
  html->get_URL(&url);
  EXPECT_EQ(url.ToUtf8(), "https://mail.example.test/done.html?u=x");
  CComQIPtr<IConnectionPointContainer> points(static_cast<IUnknown*>(loginFrame));
  // Without a connection point container a helper cannot connect to the frame; the frame's events
  // reach it through the window's sink instead.
  EXPECT_EQ(points, nullptr);
  EXPECT_EQ(browser.CurrentDocument()->Frames().Item(1)->ContentDocument().Url(),
            "https://mail.example.test/news.html");
}

// Two navigations to a page without frames give one 252 and one 259 each, hence four events.
TEST_F(BrowserEventsTest, TheSameObjectStandsForTheWindowInEveryEventAndEveryCall) {
  pages.Add(kTop, "<p>one");
  browser.Navigate(kTop);
  browser.Navigate(kTop);
  RunPendingNavigations();
  const auto calls = sink->Main();
  ASSERT_EQ(calls.size(), 4u);
  CComPtr<IWebBrowser2> site(browser.Browser());
  CComQIPtr<IDispatch> asDispatch(static_cast<IUnknown*>(site));
  // The raw IDispatch pointers must match, which is stricter than COM's identity rule: that
  // promises equal pointers only for IUnknown. A helper that compares them directly can rely on it
  // here.
  for (const auto& c : calls) EXPECT_EQ(c.object, asDispatch.p);
}

// Contrasts two ways to a new page from inside an event. Navigate only queues, so the second page
// completes at depth 1 after the first handler has returned; LoadNow from the open box completes
// the third page at depth 2, inside the second page's handler.
TEST_F(BrowserEventsTest, NavigateFromInsideAnEventIsQueuedAndLoadNowReentersFromABox) {
  pages.Add(kTop, "<p>one");
  pages.Add("https://mail.example.test/two", "<p>two");
  pages.Add("https://mail.example.test/three", "<p>three");
  // A handler that navigates at DocumentComplete: the next page must not
  // load inside this event.
  int depth = 0;
  int deepest = 0;
  sink->onEvent = [&](const CEventSink::Call& c) {
    // This return also covers the closing events from the fixture's destructor, which arrive when
    // depth and deepest no longer exist.
    if (c.dispid != DISPID_DOCUMENTCOMPLETE) return;
    ++depth;
    deepest = std::max(deepest, depth);
    if (c.url == kTop) {
      CComBSTR next("https://mail.example.test/two");
      EXPECT_EQ(browser.Browser()->Navigate(next, nullptr, nullptr, nullptr, nullptr), S_OK);
    }
    if (c.url == "https://mail.example.test/two") {
      // A box the page processing shows; the person's other window loads a
      // page while it is open.
      sandbox.ui().AnswerBox({IDOK, std::nullopt, [&] { browser.LoadNow("https://mail.example.test/three"); }});
      MessageBoxA(nullptr, "busy", "t", MB_OK);
    }
    --depth;
  };
  browser.Navigate(kTop);
  EXPECT_EQ(PendingNavigationCount(), 1u);
  // The first page and the one its handler queued; the third came through LoadNow and never
  // entered the queue.
  EXPECT_EQ(RunPendingNavigations(), 2u);
  EXPECT_EQ(deepest, 2) << "only the load from inside the box nests";
  EXPECT_EQ(browser.CurrentDocument()->Url(), "https://mail.example.test/three");
}

// The page must still be loaded while DISPID_QUIT is handled, so that a helper can detach from it
// there, and be unloaded by the time Close returns.
TEST_F(BrowserEventsTest, ClosingFiresQuitThenWindowClosingAndUnloadsThePageAfterThem) {
  pages.Add(kTop, R"(<form><input type="submit"></form>)");
  browser.Navigate(kTop);
  RunPendingNavigations();
  // Taken before Close so that the same document can be asked during the event and afterwards.
  auto document = browser.CurrentDocument();
  // Starts as true so that the check below fails if DISPID_QUIT never arrives.
  bool unloadedAtQuit = true;
  sink->onEvent = [&](const CEventSink::Call& c) {
    if (c.dispid == DISPID_QUIT) unloadedAtQuit = document->IsUnloaded();
  };
  sink->calls.clear();
  browser.Close();
  ASSERT_EQ(sink->calls.size(), 2u);
  EXPECT_EQ(sink->calls[0].dispid, DISPID_QUIT);
  // A sink answers E_INVALIDARG to a call without parameters.
  EXPECT_TRUE(sink->calls[0].params);
  EXPECT_EQ(sink->calls[0].args, 0u);
  EXPECT_EQ(sink->calls[1].dispid, DISPID_WINDOWCLOSING);
  EXPECT_EQ(sink->calls[1].args, 2u);
  EXPECT_FALSE(unloadedAtQuit);
  EXPECT_TRUE(document->IsUnloaded());
  EXPECT_EQ(browser.Events().SinkCount(), 0u) << "the closed window holds no sink";
}

// FireEvent passes on whatever it is given, so a sink has to check the parameters, their count and
// their types before using them.
TEST_F(BrowserEventsTest, EventsCanBeFiredWithAnyArguments) {
  // None, NULL params, too few, and the object of another type.
  browser.FireEvent(DISPID_NAVIGATECOMPLETE2, nullptr);
  platform::com::DispatchArguments none;
  browser.FireEvent(DISPID_DOCUMENTCOMPLETE, none.Params());
  // One argument leaves rgvarg[1], where a helper looks for the object, outside the array.
  platform::com::DispatchArguments tooFew{CComVariant("https://x.test/")};
  browser.FireEvent(DISPID_DOCUMENTCOMPLETE, tooFew.Params());
  // Arguments lie in rgvarg in reverse order, so the 7 is at rgvarg[1] in the object's place; it
  // is no VT_DISPATCH, and the sink records no object.
  platform::com::DispatchArguments wrongType{CComVariant(7), CComVariant("u")};
  browser.FireEvent(DISPID_NAVIGATECOMPLETE2, wrongType.Params());
  ASSERT_EQ(sink->calls.size(), 4u);
  EXPECT_FALSE(sink->calls[0].params);
  EXPECT_EQ(sink->calls[1].args, 0u);
  EXPECT_EQ(sink->calls[2].args, 1u);
  EXPECT_EQ(sink->calls[3].object, nullptr);
}

TEST_F(BrowserEventsTest, APageThatIsNotHtmlGivesADocumentWithoutTheHtmlInterface) {
  // The false marks the page as not HTML. The browser still gives a document object, so a helper
  // must check the query for IHTMLDocument2 and not just the result of get_Document.
  pages.Add("https://mail.example.test/a.txt", "plain", false);
  ASSERT_TRUE(browser.LoadNow("https://mail.example.test/a.txt"));
  CComPtr<IDispatch> document;
  ASSERT_EQ(browser.Browser()->get_Document(&document), S_OK);
  ASSERT_NE(document, nullptr);
  CComQIPtr<IHTMLDocument2> html(static_cast<IUnknown*>(document));
  EXPECT_EQ(html, nullptr);
  CComBSTR type;
  EXPECT_EQ(browser.Browser()->get_Type(&type), S_OK);
  EXPECT_EQ(type.ToUtf8(), "Document");
}

// Runs each call through failure, a NULL answer and normal work. The NULL rows return S_OK, so a
// caller that looks only at the HRESULT would go on with nothing.
TEST_F(BrowserEventsTest, TheBrowsersCallsFailOrGiveNullOnDemand) {
  pages.Add(kTop, "<p>one");
  browser.LoadNow(kTop);
  struct Case {
    BrowserCall call;
    Outcome outcome;
    HRESULT expected;
    bool null;
  };
  for (const Case& c : {Case{BrowserCall::GetDocument, Outcome::Fail, E_FAIL, true},
                        Case{BrowserCall::GetDocument, Outcome::Null, S_OK, true},
                        Case{BrowserCall::GetDocument, Outcome::Normal, S_OK, false},
                        Case{BrowserCall::GetHWND, Outcome::Fail, E_FAIL, true},
                        Case{BrowserCall::GetHWND, Outcome::Null, S_OK, true},
                        Case{BrowserCall::GetHWND, Outcome::Normal, S_OK, false},
                        Case{BrowserCall::GetType, Outcome::Fail, E_FAIL, true},
                        Case{BrowserCall::GetType, Outcome::Null, S_OK, true},
                        Case{BrowserCall::GetType, Outcome::Normal, S_OK, false}}) {
    // The tens give the call: 0 for GetDocument, 1 for GetHWND and 2 for GetType.
    SCOPED_TRACE(static_cast<int>(c.call) * 10 + static_cast<int>(c.outcome));
    browser.SetOutcome(c.call, c.outcome);
    bool isNull = false;
    // No row expects E_UNEXPECTED, so a result that was never assigned fails the check.
    HRESULT hr = E_UNEXPECTED;
    if (c.call == BrowserCall::GetDocument) {
      CComPtr<IDispatch> d;
      hr = browser.Browser()->get_Document(&d);
      isNull = d == nullptr;
    } else if (c.call == BrowserCall::GetHWND) {
      // Starts at 1 so that a zero afterwards must have been written by the call, in the failing
      // case too.
      LONG_PTR h = 1;
      hr = browser.Browser()->get_HWND(&h);
      isNull = h == 0;
      if (!isNull) {
        EXPECT_EQ(reinterpret_cast<HWND>(h), browser.Window());
      }
    } else {
      CComBSTR t;
      hr = browser.Browser()->get_Type(&t);
      isNull = !t;
      if (!isNull) {
        EXPECT_EQ(t.ToUtf8(), "HTML Document");
      }
    }
    EXPECT_EQ(hr, c.expected);
    EXPECT_EQ(isNull, c.null);
    // Put back so that the next row, and the Advise check after the loop, start from normal
    // answers.
    browser.SetOutcome(c.call, Outcome::Normal);
  }
  // Advise failing: a second helper cannot connect.
  browser.SetOutcome(BrowserCall::Advise, Outcome::Fail);
  auto other = Make<CEventSink>();
  DWORD otherCookie = 0;
  EXPECT_TRUE(FAILED(AtlAdvise(browser.Browser(), other->GetUnknown(), DIID_DWebBrowserEvents2, &otherCookie)));
}

// A navigation that queues itself again on every run: a run with a limit
// stops after that many and leaves the next one queued.
TEST(NavigationQueueTest, ARunWithALimitStopsAndKeepsTheRest) {
  // Declared before it is assigned because the lambda captures it by reference to queue itself;
  // each entry in the queue is a copy that refers back to this variable.
  std::function<void()> again;
  int runs = 0;
  again = [&] {
    ++runs;
    platform::browser::QueueNavigation(again);
  };
  platform::browser::QueueNavigation(again);
  EXPECT_EQ(RunPendingNavigations(5), 5u);
  EXPECT_EQ(runs, 5);
  // Each of the five runs queued one more, and the fifth run's entry is what remains.
  EXPECT_EQ(platform::browser::PendingNavigationCount(), 1u);
  // The entry left over refers to again and runs, so it must be gone before this test returns.
  platform::browser::DiscardPendingNavigations();
  EXPECT_EQ(RunPendingNavigations(), 0u);
}

}  // namespace
