// The helper's events with its page processing behind them: what a window's
// pages register, the hook they set, the warning of a page that could not
// be processed, and the quiet script errors of a processed page.

#include <string>

#include "browser/tests/site_fixture.h"

namespace {

using platform::browser::BrowserCall;
using platform::browser::BrowserWindow;
using platform::browser::Outcome;
using site_test::SiteFixture;

constexpr char kTop[] = "https://mail.example.test/";

TEST_F(SiteFixture, WindowsAreRegisteredByTheirPagesAndTheLastToCloseTakesTheHook) {
  pages.Add(kTop, "<p>page");
  Site();
  Load(kTop);
  Load(kTop);
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(browser.Window()), helper);
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 1);

  BrowserWindow second;
  CComObject<Cmorvidex>* made = nullptr;
  ASSERT_EQ(CComObject<Cmorvidex>::CreateInstance(&made), S_OK);
  CComPtr<CComObject<Cmorvidex>> other(made);
  other->SetSite(second.Browser());
  second.Navigate(kTop);
  platform::browser::RunPendingNavigations();
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(second.Window()), other);
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 1) << "one hook per process";

  // Each helper is in one slot: one removal leaves none of it behind.
  EXPECT_EQ(g_BrowserHelpers.Remove(helper), 1);
  EXPECT_EQ(g_BrowserHelpers.Remove(helper), 0);
  Load(kTop);

  second.Close();
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(browser.Window()), helper);
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 1);
  browser.Close();
  EXPECT_TRUE(g_BrowserHelpers.IsEmpty());
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 0);

  BrowserWindow third;
  ASSERT_EQ(CComObject<Cmorvidex>::CreateInstance(&made), S_OK);
  CComPtr<CComObject<Cmorvidex>> another(made);
  another->SetSite(third.Browser());
  third.Navigate(kTop);
  platform::browser::RunPendingNavigations();
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(third.Window()), another);
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 1);
  EXPECT_EQ(g_bKeyboardHookInstalled, 1);
  third.Close();
}

TEST_F(SiteFixture, APageThatCannotBeProcessedIsLoggedAndTheNextOneIsTried) {
  pages.Add(kTop, "<p>page");
  Site();
  browser.SetOutcome(BrowserCall::GetDocument, Outcome::Fail);
  Load(kTop);
  const std::string log = LogText();
  EXPECT_NE(log.find("Warning - Could not handle an HTML Page...\n"), std::string::npos) << log;
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(browser.Window()), nullptr);

  browser.SetOutcome(BrowserCall::GetDocument, Outcome::Normal);
  Load(kTop);
  EXPECT_EQ(g_BrowserHelpers.FindByWindow(browser.Window()), helper);
}

TEST_F(SiteFixture, AProcessedPagesScriptErrorsShowNoBox) {
  pages.Add(kTop, "<p>page");
  Site();
  for (const bool commandTarget : {true, false}) {
    SCOPED_TRACE(commandTarget);
    browser.ClientSite().SetAnswers(true, commandTarget);
    Load(kTop);
    ASSERT_EQ(browser.ActiveUIHandler(), static_cast<IDocHostUIHandler*>(helper));
    EXPECT_EQ(helper->m_spDefaultOleCommandTarget != nullptr, commandTarget);
    // Any box would fail the test: the sandbox expects none.
    EXPECT_TRUE(browser.RaiseScriptError("x is not defined"));
  }
}

}  // namespace
