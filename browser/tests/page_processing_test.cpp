// Page processing: which documents of a page are searched, what a page load
// leaves behind (registration, UI handler, URL, onsubmit handlers), and when
// it stops early.

#include <algorithm>
#include <functional>

#include "browser/tests/scan_fixture.h"
#include "database/file_names.h"
#include "platform/ui/services/messagebox.h"

namespace {

using platform::browser::BrowserCall;
using platform::browser::Call;
using platform::browser::Outcome;
using platform::browser::SetOutcome;
using scan_test::RefCount;
using scan_test::ScanFixture;
using scan_test::Slot;

// The form the scan accepts as a login: one text field, one password field and a submit button.
// Where a test expects a slot ending in 0, 1, 2, 2, it comes from this form.
constexpr const char* kLoginForm =
    "<form action=/in method=post><input name=u><input type=password name=p><input type=submit></form>";
// A form without a password field. It is scanned but never stored, which lets tests check form
// numbering and what a scan without a find does to the search that follows.
constexpr const char* kSearchForm = "<form action=/find><input name=q><input type=submit></form>";

std::string PageOf(const std::string& body) { return "<!DOCTYPE html><html><body>" + body + "</body></html>"; }

// The helpers are public because the break tables below change the page from lambdas outside the
// class, through a PageProcessing reference.
class PageProcessing : public ScanFixture {
 public:
  platform::browser::BrowserWindow& Window() { return browser; }
  // The cast picks the address of this interface within the helper. An object with several
  // interfaces has a different address for each, so comparing with the plain helper pointer would
  // not do.
  IDocHostUIHandler* HelperHandler() { return static_cast<IDocHostUIHandler*>(helper.p); }
  std::size_t HandlersOn(std::size_t form) { return FormAt(form).AttachedCount("onsubmit"); }
  // Writes the setting to the configuration, where an unforced run looks it up. The program stays
  // disabled for the rest of the test.
  void Disable() {
    CGlobalSettingsInfo settings;
    settings.m_bDisableMorvidex = 1;
    ASSERT_EQ(g_BhoDataBase.WriteGlobalSettings(settings), S_OK);
  }
};

TEST_F(PageProcessing, APageLoadLeavesTheHelperReadyForThePage) {
  Show(std::string(kSearchForm) + kLoginForm);
  EXPECT_EQ(helper->HandleHtmlPage(0), S_OK);
  // A slot begins with the frame number, -1 for the top-level document, and then the form number.
  // The search form is form 0 and leaves no slot, so the login form is stored as form 1.
  EXPECT_EQ(Stored(), (std::vector<Slot>{{-1, 1, 0, 1, 2, 2}}));
  EXPECT_STREQ(helper->m_szPageUrl, kUrl);
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(browser.Window()), helper.p);
  EXPECT_EQ(g_bKeyboardHookInstalled, 1);
  EXPECT_EQ(browser.ActiveUIHandler().p, HelperHandler());
  // The kept pointers are of other interfaces than the client site pointer, so they are compared
  // by COM identity and not by address.
  EXPECT_TRUE(helper->m_spDefaultDocHostUIHandler.IsEqualObject(static_cast<IOleClientSite*>(&browser.ClientSite())));
  EXPECT_TRUE(helper->m_spDefaultOleCommandTarget.IsEqualObject(static_cast<IOleClientSite*>(&browser.ClientSite())));
  EXPECT_EQ(HandlersOn(0), 0u);
  EXPECT_EQ(HandlersOn(1), 1u);
}

TEST_F(PageProcessing, ThreeCandidatesOfAPageLoadEachGetAHandler) {
  Show(std::string(kLoginForm) + kLoginForm + kLoginForm);
  EXPECT_EQ(helper->HandleHtmlPage(0), S_OK);
  EXPECT_EQ(Stored().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(HandlersOn(i), 1u) << i;
  ASSERT_NE(helper->m_pSubmitHandler, nullptr);
  // Every form has its handler, but the member points only to the one attached last, here that of
  // form 2.
  EXPECT_TRUE(CComPtr<IHTMLFormElement>(helper->m_pSubmitHandler->Form()).IsEqualObject(FormObject(2)));
  EXPECT_EQ(helper->m_pSubmitHandler->Candidate().GetFormIndex(), 2);
}

TEST_F(PageProcessing, AForcedRunStartsAfreshAndAttachesNothing) {
  Show(std::string(kLoginForm) + kLoginForm + kLoginForm);
  // Fills every slot with values this page cannot give, such as frame 3 and form 7, so anything a
  // forced run fails to reset shows up in the comparison below.
  for (auto& slot : helper->m_Candidates) slot.Set(3, 7, 0, 1, -1, 2);
  // Overwrites the whole buffer, its terminator included. The address compares equal afterwards
  // only if the run writes a complete string.
  std::fill(std::begin(helper->m_szPageUrl), std::end(helper->m_szPageUrl), 'x');
  helper->m_bJustRecalled = 1;
  EXPECT_EQ(helper->HandleHtmlPage(1), S_OK);
  EXPECT_EQ(Stored(), (std::vector<Slot>{{-1, 0, 0, 1, 2, 2}, {-1, 1, 0, 1, 2, 2}, {-1, 2, 0, 1, 2, 2}}));
  EXPECT_STREQ(helper->m_szPageUrl, kUrl);
  EXPECT_EQ(helper->m_bJustRecalled, 0);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(HandlersOn(i), 0u) << i;
  EXPECT_EQ(helper->m_pSubmitHandler, nullptr);
  EXPECT_EQ(LogText(), "");
}

TEST_F(PageProcessing, ARescanAfterAPageLoadKeepsTheHandlersItHas) {
  Show(kLoginForm);
  EXPECT_EQ(helper->HandleHtmlPage(0), S_OK);
  CHtmlEventHandler* attached = helper->m_pSubmitHandler;
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(helper->HandleHtmlPage(1), S_OK);
  // One handler, neither none nor two: a forced run neither detaches what the page load attached
  // nor adds to it.
  EXPECT_EQ(HandlersOn(0), 1u);
  EXPECT_EQ(helper->m_pSubmitHandler, attached);
}

// --- frames ---

TEST_F(PageProcessing, FramesComeFirstAndTheLastScannedFrameDecides) {
  pages.Add("https://mail.example.test/news", PageOf("<p>news</p>"));
  pages.Add("https://mail.example.test/login-frame", PageOf(kLoginForm));
  pages.Add("https://mail.example.test/search-frame", PageOf(kSearchForm));
  Show(std::string("<iframe src=/news></iframe><iframe src=/login-frame></iframe><iframe src=/search-frame>"
                   "</iframe>") +
       kLoginForm);
  EXPECT_EQ(helper->HandleHtmlPage(1), S_OK);
  // The search frame cleared the flag, so the top-level form is a candidate too.
  EXPECT_EQ(Stored(), (std::vector<Slot>{{1, 0, 0, 1, 2, 2}, {-1, 0, 0, 1, 2, 2}}));
  EXPECT_EQ(LogText(), "");
}

TEST_F(PageProcessing, AFramesetSearchesItsTopDocumentAfterASearchFrame) {
  pages.Add("https://mail.example.test/menu", PageOf("<a href=/>home</a>"));
  pages.Add("https://mail.example.test/login-frame", PageOf(kLoginForm));
  pages.Add("https://mail.example.test/search-frame", PageOf(kSearchForm));
  const std::string frameset =
      "<!DOCTYPE html><html><frameset cols='20%,60%,20%'><frame src=/menu><frame src=/login-frame>"
      "<frame src=/search-frame></frameset></html>";
  pages.Add(kUrl, frameset);
  Load(kUrl);
  // Whether the top-level forms are read shows through their failure.
  SetOutcome(Page(), Call::Forms, Outcome::Fail);
  // The failure is a probe: E_FAIL shows that the top-level forms were asked for. The slot of
  // frame 1, found before that, is kept.
  EXPECT_EQ(helper->HandleHtmlPage(1), E_FAIL);
  EXPECT_EQ(Stored(), (std::vector<Slot>{{1, 0, 0, 1, 2, 2}}));
  EXPECT_EQ(LogLines(),
            std::vector<std::string>{"Error - Could not create a valid interface IHTMLElementCollection..."});

  // Now the last frame holds a login. The same failure is set again on the newly loaded document,
  // and S_OK shows that its forms were never asked for.
  pages.Add("https://mail.example.test/search-frame", PageOf(kLoginForm));
  Load(kUrl);
  SetOutcome(Page(), Call::Forms, Outcome::Fail);
  EXPECT_EQ(helper->HandleHtmlPage(1), S_OK);
  EXPECT_EQ(Stored(), (std::vector<Slot>{{1, 0, 0, 1, 2, 2}, {2, 0, 0, 1, 2, 2}}));
}

TEST_F(PageProcessing, AnInlineFrameLoginHidesTheTopLevelOne) {
  pages.Add("https://mail.example.test/login-frame", PageOf(kLoginForm));
  Show(std::string("<iframe src=/login-frame></iframe>") + kLoginForm);
  EXPECT_EQ(helper->HandleHtmlPage(0), S_OK);
  EXPECT_EQ(Stored(), (std::vector<Slot>{{0, 0, 0, 1, 2, 2}}));
  // The handler goes on the form inside the frame. The top-level login was not searched, so it
  // gets none although it would qualify.
  EXPECT_EQ(Page().Frames().Item(0)->ContentDocument().Forms().Item(0)->AttachedCount("onsubmit"), 1u);
  EXPECT_EQ(HandlersOn(0), 0u);
}

TEST_F(PageProcessing, AFrameOfAnotherOriginIsSkippedQuietly) {
  // Another host means another origin, so its document is refused. The second frame is of the
  // page's own origin and would give a slot, which makes its absence below proof that the search
  // stopped at the first.
  pages.Add("https://other.example.test/login", PageOf(kLoginForm));
  pages.Add("https://mail.example.test/login-frame", PageOf(kLoginForm));
  Show(std::string("<iframe src='https://other.example.test/login'></iframe><iframe src=/login-frame></iframe>") +
       kLoginForm);
  EXPECT_EQ(helper->HandleHtmlPage(1), S_OK);
  // The refusal ends the frame search; the top-level document is searched.
  EXPECT_EQ(Stored(), (std::vector<Slot>{{-1, 0, 0, 1, 2, 2}}));
  EXPECT_EQ(LogText(), "");
}

// One way for a frame to be unreadable. The flag firstFrameRead is false where the break already
// hits frame 0, so that no slot of that frame is to be expected.
struct FrameBreak {
  const char* name;
  std::function<void(PageProcessing&)> breakIt;
  const char* log;  // nullptr: none
  bool firstFrameRead = true;
};
// Lets the test framework print the case by name instead of as raw bytes.
void PrintTo(const FrameBreak& c, std::ostream* os) { *os << c.name; }

class UnreadableFrames : public PageProcessing, public testing::WithParamInterface<FrameBreak> {};

// Frame 0 has a login, which alone would keep the top level from being searched. The failure at
// frame 1 overrides that: both the slot of frame 0 and the top-level one are expected, and the run
// still succeeds.
TEST_P(UnreadableFrames, EndTheFrameSearchAndSendItToTheTopLevel) {
  pages.Add("https://mail.example.test/a", PageOf(kLoginForm));
  pages.Add("https://mail.example.test/b", PageOf(kLoginForm));
  Show(std::string("<iframe src=/a></iframe><iframe src=/b></iframe>") + kLoginForm);
  GetParam().breakIt(*this);
  EXPECT_EQ(helper->HandleHtmlPage(1), S_OK);
  std::vector<Slot> expected{{0, 0, 0, 1, 2, 2}, {-1, 0, 0, 1, 2, 2}};
  if (!GetParam().firstFrameRead) expected.erase(expected.begin());
  EXPECT_EQ(Stored(), expected);
  EXPECT_EQ(LogLines(), GetParam().log ? std::vector<std::string>{GetParam().log} : std::vector<std::string>{});
}

// The frame showing /b. Breaking this one and not the first shows that what was found before the
// failure is kept.
platform::browser::FrameWindow& Second(PageProcessing& f) { return *f.Page().Frames().Item(1); }

// A document that fails or is null logs nothing, just like a frame of another origin. The other
// breaks log one line each.
const FrameBreak kFrameBreaks[] = {
    // The collection's switch holds for every frame.
    {"ItemFails", [](PageProcessing& f) { SetOutcome(f.Page().Frames(), Call::Item, Outcome::Fail); },
     "Error - Could not search a frame element...", false},
    {"ItemIsNull", [](PageProcessing& f) { SetOutcome(f.Page().Frames(), Call::Item, Outcome::Null); },
     "Error - Could not search a frame element...", false},
    {"WindowIsNull", [](PageProcessing& f) { SetOutcome(Second(f), Call::Window, Outcome::Null); },
     "Error - Could not search a frame element..."},
    {"DocumentFails", [](PageProcessing& f) { SetOutcome(Second(f), Call::Document, Outcome::Fail); }, nullptr},
    {"DocumentIsNull", [](PageProcessing& f) { SetOutcome(Second(f), Call::Document, Outcome::Null); }, nullptr},
    {"FormsFail",
     [](PageProcessing& f) { SetOutcome(Second(f).ContentDocument(), Call::Forms, Outcome::Fail); },
     "Error - Could not get a frame's forms list..."},
    {"FormsAreNull",
     [](PageProcessing& f) { SetOutcome(Second(f).ContentDocument(), Call::Forms, Outcome::Null); },
     "Error - Could not get a frame's forms list..."},
    {"FormCountFails",
     [](PageProcessing& f) { SetOutcome(Second(f).ContentDocument().Forms(), Call::Length, Outcome::Fail); },
     "Error - Could not get a frame's forms number..."},
};

INSTANTIATE_TEST_SUITE_P(Breaks, UnreadableFrames, testing::ValuesIn(kFrameBreaks),
                         [](const testing::TestParamInfo<FrameBreak>& p) { return std::string(p.param.name); });

// Here the frame's forms can be counted but not fetched. Unlike the breaks above, this ends the
// whole run: E_FAIL, no slots, and the top-level login is not searched. Two forms still give one
// pair of lines, as the first failure stops the scan.
TEST_F(PageProcessing, AFrameWhoseFormsCannotBeScannedFailsTheRun) {
  pages.Add("https://mail.example.test/a", PageOf(std::string(kLoginForm) + kLoginForm));
  Show(std::string("<iframe src=/a></iframe>") + kLoginForm);
  SetOutcome(Page().Frames().Item(0)->ContentDocument().Forms(), Call::Item, Outcome::Fail);
  EXPECT_EQ(helper->HandleHtmlPage(0), E_FAIL);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Error - Could not process a certain form from current page...",
                                                  "Error - Failure completing the search for a valid form..."}));
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(HandlersOn(0), 0u);
}

// --- stopping early ---

TEST_F(PageProcessing, ADisabledProgramOnlyTakesThePageOver) {
  // Being disabled stops only the search. The helper is still registered, with the keyboard hook
  // and UI handler in place, so a forced run can still follow on this page.
  Disable();
  Show(kLoginForm);
  // Reading the address would fail the run: it is not read.
  SetOutcome(Page(), Call::Location, Outcome::Fail);
  EXPECT_EQ(helper->HandleHtmlPage(0), S_OK);
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(browser.Window()), helper.p);
  EXPECT_EQ(g_bKeyboardHookInstalled, 1);
  EXPECT_EQ(browser.ActiveUIHandler().p, HelperHandler());
  EXPECT_EQ(LogLines(), std::vector<std::string>{"Info - Morvidex is disabled. No form searching done.."});
  EXPECT_STREQ(helper->m_szPageUrl, "");
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(HandlersOn(0), 0u);
}

TEST_F(PageProcessing, AForcedRunDoesNotAskWhetherTheProgramIsDisabled) {
  Disable();
  Show(kLoginForm);
  // The same setup as above with a forced run: the form is found and the line about being disabled
  // is not logged.
  EXPECT_EQ(helper->HandleHtmlPage(1), S_OK);
  EXPECT_EQ(Stored().size(), 1u);
  EXPECT_EQ(LogText(), "");
}

TEST_F(PageProcessing, ALogThatCannotBeWrittenEndsTheRunAfterItsBox) {
  // A directory under the log's name makes the file impossible to open. The fixture has removed
  // the log before, so the name is free.
  std::filesystem::create_directory(sandbox.DataFile(kLogFileName));
  Show(kLoginForm);
  sandbox.ui().AnswerBox(IDOK,
                         "Morvidex requires from a user to have permission for writing/reading in the target "
                         "installation directory! Otherwise it cannot work properly!");
  // The run reports success although nothing was searched: the address stays empty and no slot is
  // stored. The user is told once.
  EXPECT_EQ(helper->HandleHtmlPage(0), S_OK);
  EXPECT_EQ(sandbox.ui().Boxes().size(), 1u);
  EXPECT_STREQ(helper->m_szPageUrl, "");
  EXPECT_TRUE(Stored().empty());
}

TEST_F(PageProcessing, ADocumentThatIsNotHtmlIsLeftAlone) {
  // The last argument makes this document something other than HTML. In contrast to a disabled
  // program, the run leaves before registering the helper or setting the hook.
  pages.Add(kUrl, "just text", false);
  Load(kUrl);
  EXPECT_EQ(helper->HandleHtmlPage(0), S_OK);
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(browser.Window()), nullptr);
  EXPECT_EQ(g_bKeyboardHookInstalled, 0);
  EXPECT_NE(browser.ActiveUIHandler().p, HelperHandler());
  EXPECT_EQ(LogText(), "");
}

TEST_F(PageProcessing, NoDocumentFailsTheRun) {
  EXPECT_EQ(helper->HandleHtmlPage(1), E_FAIL);  // nothing loaded yet
  Show(kLoginForm);
  browser.SetOutcome(BrowserCall::GetDocument, Outcome::Fail);
  EXPECT_EQ(helper->HandleHtmlPage(1), E_FAIL);
  // Two lines, one for each run: the first had no document yet, the second could not get the one
  // that was loaded.
  EXPECT_EQ(LogLines(), std::vector<std::string>(
                            2, "Warning - System could not acquire a handler for an html document..."));
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(browser.Window()), nullptr);
}

struct RunBreak {
  const char* name;
  std::function<void(PageProcessing&)> breakIt;
  const char* log;
};
void PrintTo(const RunBreak& c, std::ostream* os) { *os << c.name; }

class BrokenRuns : public PageProcessing, public testing::WithParamInterface<RunBreak> {};

// Each break must fail the run with exactly one line and no slot, so a failure is neither logged
// twice nor followed by a partial result.
TEST_P(BrokenRuns, FailWithOneLine) {
  Show(kLoginForm);
  GetParam().breakIt(*this);
  EXPECT_EQ(helper->HandleHtmlPage(1), E_FAIL);
  EXPECT_EQ(LogLines(), std::vector<std::string>{GetParam().log});
  EXPECT_TRUE(Stored().empty());
}

// Breaks through Window() concern calls on the browser, those through Page() calls on the
// document. The texts are matched byte for byte, including the two UTF-8 bytes of the accented
// capital in the location message.
const RunBreak kRunBreaks[] = {
    {"UIHandlerRefused", [](PageProcessing& f) { f.Window().SetOutcome(BrowserCall::SetUIHandler, Outcome::Fail); },
     "Error - Could not assign UI Handler..."},
    {"NoLocation", [](PageProcessing& f) { SetOutcome(f.Page(), Call::Location, Outcome::Null); },
     "Error - Could not create a valid interface \xC3\x89HTMLLocation..."},
    {"NoHref", [](PageProcessing& f) { SetOutcome(f.Page(), Call::Href, Outcome::Fail); },
     "Error - Could not acquire current page url..."},
    {"NoPageType", [](PageProcessing& f) { f.Window().SetOutcome(BrowserCall::GetType, Outcome::Fail); },
     "Error - Could not define current page type..."},
    {"NoFrames", [](PageProcessing& f) { SetOutcome(f.Page(), Call::Frames, Outcome::Null); },
     "Error - Could not create a valid interface IHTMLFramesCollection2..."},
    {"NoFrameCount", [](PageProcessing& f) { SetOutcome(f.Page().Frames(), Call::Length, Outcome::Fail); },
     "Error - Could not calculate number of frames for the current page..."},
    {"NoFormCount", [](PageProcessing& f) { SetOutcome(f.Page().Forms(), Call::Length, Outcome::Fail); },
     "Error - Could not calculate then number of forms for the current page..."},
};

INSTANTIATE_TEST_SUITE_P(Breaks, BrokenRuns, testing::ValuesIn(kRunBreaks),
                         [](const testing::TestParamInfo<RunBreak>& p) { return std::string(p.param.name); });

TEST_F(PageProcessing, AMissingAddressLeavesTheUrlEmpty) {
  Show(kLoginForm);
  // A call that succeeds with a null address counts as an empty one and the search goes on. A
  // failing call, as in the NoHref case, ends the run.
  SetOutcome(Page(), Call::Href, Outcome::Null);
  EXPECT_EQ(helper->HandleHtmlPage(1), S_OK);
  EXPECT_STREQ(helper->m_szPageUrl, "");
  EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(PageProcessing, WithoutCustomDocOrClientSiteThePageIsStillSearched) {
  Show(kLoginForm);
  // Not getting the interface for setting a UI handler is tolerated, whereas a refusal of the
  // handler itself fails the run, as in the UIHandlerRefused case.
  browser.SetOutcome(BrowserCall::CustomDoc, Outcome::Fail);
  browser.SetOutcome(BrowserCall::GetClientSite, Outcome::Null);
  EXPECT_EQ(helper->HandleHtmlPage(1), S_OK);
  EXPECT_EQ(Stored().size(), 1u);
  EXPECT_FALSE(helper->m_spDefaultDocHostUIHandler);
  EXPECT_NE(browser.ActiveUIHandler().p, HelperHandler());

  // A client site without either interface replaces what was kept.
  browser.SetOutcome(BrowserCall::GetClientSite, Outcome::Normal);
  EXPECT_EQ(helper->HandleHtmlPage(1), S_OK);
  EXPECT_TRUE(helper->m_spDefaultDocHostUIHandler);
  // The client site now lacks the UI handler interface but still has the command target. The kept
  // handler must go, or the helper would go on using one its site no longer offers.
  browser.ClientSite().SetAnswers(false, true);
  EXPECT_EQ(helper->HandleHtmlPage(1), S_OK);
  EXPECT_FALSE(helper->m_spDefaultDocHostUIHandler);
  EXPECT_TRUE(helper->m_spDefaultOleCommandTarget);
}

// --- the page address ---

// Serves one page under an address as given, not as a browser would write it.
class VerbatimLoader final : public platform::browser::PageLoader {
 public:
  // Ignores the request and answers with the prepared page, so the address the helper sees is the
  // one in page.url, not the one navigated to.
  std::optional<platform::browser::FetchedPage> Load(const platform::browser::PageRequest&) override { return page; }
  platform::browser::FetchedPage page;
};

TEST_F(PageProcessing, AnAddressMustFitTheBufferAsEightBitText) {
  VerbatimLoader loader;
  platform::browser::SetPageLoader(&loader);
  loader.page.body = PageOf(kLoginForm);
  const std::string head = "https://mail.example.test/caf\xC3\xA9?q=";  // one character, two bytes
  // Pads the address to 2799 bytes, the longest that is accepted. One more letter makes 2800 bytes
  // but only 2799 wide characters, because the accented letter takes two bytes and one wide
  // character. A check on the wide length would let it through.
  const std::string fits = head + std::string(2799 - head.size(), 'a');
  const std::string tooLong = fits + "a";
  ASSERT_EQ(fits.size(), 2799u);
  ASSERT_EQ(platform::com::ToUtf16(tooLong).size(), 2799u);  // fits as wide text, not as 8-bit text

  loader.page.url = fits;
  Load("https://mail.example.test/");
  EXPECT_EQ(helper->HandleHtmlPage(1), S_OK);
  EXPECT_EQ(std::string(helper->m_szPageUrl), fits);
  EXPECT_EQ(Stored().size(), 1u);

  loader.page.url = tooLong;
  Load("https://mail.example.test/");
  EXPECT_EQ(helper->HandleHtmlPage(1), E_FAIL);
  // An address that does not fit is dropped, not cut short, and no form is searched.
  EXPECT_STREQ(helper->m_szPageUrl, "");
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(LogLines(), std::vector<std::string>{"Error - The current page url is too long to be processed..."});

  // An unforced run finds the last page's address still there; it goes too.
  loader.page.url = fits;
  Load("https://mail.example.test/");
  EXPECT_EQ(helper->HandleHtmlPage(1), S_OK);
  loader.page.url = tooLong;
  Load("https://mail.example.test/");
  EXPECT_EQ(helper->HandleHtmlPage(0), E_FAIL);
  EXPECT_STREQ(helper->m_szPageUrl, "");
  // The loader is local and is gone before the fixture's destructor closes the browser, so the
  // fixture's own loader is put back first.
  platform::browser::SetPageLoader(&pages);
}

}  // namespace
