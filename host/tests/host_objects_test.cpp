// The browser helpers and bands the registry lists, as the host's windows
// create, site and let go of them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "host/browser_objects.h"
#include "host/first_run.h"
#include "host/host.h"
#include "host/tests/fake_helper_trace.h"
#include "platform/browser/fetch.h"
#include "platform/registry/registry.h"
#include "platform/system/module_loader.h"
#include "testing/test_environment.h"

namespace {

constexpr char kBandClass[] = "{7B2E3D4C-5F60-4B7C-8D8E-9FA0B1C2D3E4}";
constexpr char kGoneClass[] = "{66666666-7777-4888-9999-AAAAAAAAAAAA}";

std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// Registers the fake module as a helper and serves two pages from memory, the first with the
// second in a frame. No band is listed until a test calls ListBand.
class HostObjectsTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    // The trace grows by appending and outlives a test, so it is cleared on both sides.
    unsetenv("HOST_FAKE_HELPER_TRACE");
    std::ostringstream ignored;
    ASSERT_TRUE(host::RegisterModule(HV_TEST_MODULE_HOST_FAKE_HELPER, ignored)) << ignored.str();
    platform::browser::SetFetcher(&pages_);
    pages_.SetPage("https://a.test/", "<title>Top</title><iframe src=/f></iframe>");
    pages_.SetPage("https://a.test/f", "<p>frame</p>");
  }
  void TearDown() override {
    // pages_ dies with the fixture, so the fetcher must not go on pointing to it.
    platform::browser::SetFetcher(nullptr);
    platform::browser::ResetFetching();
    unsetenv("HOST_FAKE_HELPER_TRACE");
    SandboxTest::TearDown();
  }
  // The class id is the name of the toolbar key's value, whose data stays empty; the server path
  // under CLSID is what lets the class be created.
  void ListBand(const std::string& clsid, const std::string& path) {
    testing_support::SetRegistryString(HKEY_LOCAL_MACHINE, host::kToolbarKey, clsid.c_str(), "");
    testing_support::SetRegistryString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InprocServer32", "", path);
  }

  platform::browser::RecordingFetcher pages_;
  std::ostringstream out_;
};

TEST_F(HostObjectsTest, TheHelperIsSitedHearsEachPageInOrderAndIsUnsitedAtClose) {
  {
    host::Host browser(out_);
    host::BrowserWindow& window = browser.NewWindow("https://a.test/");
    ASSERT_EQ(window.helpers.size(), 1u) << out_.str();
    EXPECT_TRUE(platform::system::IsLoadedModule(window.helpers[0].module));
    EXPECT_EQ(host_test::FakeHelperTrace(), "site nav https://a.test/ nav https://a.test/f doc https://a.test/f doc https://a.test/");
    unsetenv("HOST_FAKE_HELPER_TRACE");
    browser.Execute("reload");
    EXPECT_EQ(host_test::FakeHelperTrace(), "nav https://a.test/ nav https://a.test/f doc https://a.test/f doc https://a.test/");
    unsetenv("HOST_FAKE_HELPER_TRACE");
    const HMODULE module = window.helpers[0].module;
    out_.str("");
    browser.Execute("close");
    // Quit while still sited; unsited after; gone once released.
    EXPECT_EQ(host_test::FakeHelperTrace(), "quit unsite gone");
    EXPECT_EQ(out_.str(), "Window 1 closed.\n");
    // The module stays until the host quits.
    EXPECT_TRUE(platform::system::IsLoadedModule(module));
    unsetenv("HOST_FAKE_HELPER_TRACE");
    browser.Quit();
    EXPECT_FALSE(platform::system::IsLoadedModule(module));
    EXPECT_EQ(out_.str(), "Window 1 closed.\n");
  }
  EXPECT_EQ(host_test::FakeHelperTrace(), "");
}

TEST_F(HostObjectsTest, QuitUnloadsTheModulesAndNamesOneStillInUseOnce) {
  ListBand(kBandClass, HV_TEST_MODULE_HOST_FAKE_HELPER);
  setenv("HOST_FAKE_HELPER_LOCK", "1", 1);
  HMODULE module = nullptr;
  {
    host::Host browser(out_);
    browser.NewWindow("https://a.test/");
    module = browser.Current()->helpers.at(0).module;
    browser.NewWindow("https://a.test/");
    out_.str("");
    EXPECT_FALSE(browser.Execute("quit"));
  }
  EXPECT_EQ(out_.str(),
            "The module " + std::string(HV_TEST_MODULE_HOST_FAKE_HELPER) + " is still in use; it stays loaded.\n");
  unsetenv("HOST_FAKE_HELPER_LOCK");
  ASSERT_TRUE(platform::system::IsLoadedModule(module));
  // Two windows, each with a helper and a band: four loads kept.
  EXPECT_EQ(platform::system::LibraryLoadCount(module), 4);
  using Unlock = void (*)();
  reinterpret_cast<Unlock>(GetProcAddress(module, "HostFakeHelperUnlock"))();
  while (platform::system::IsLoadedModule(module)) FreeLibrary(module);
}

TEST_F(HostObjectsTest, TheDemoPageIsHeardFromTheLocalSite) {
  std::string error;
  // The site goes to the real fetcher, which serves again once the recording one is taken out
  // below.
  ASSERT_TRUE(platform::browser::RealFetcher().AddSite("https://mail.example.test", HV_DEMO_SITE, error)) << error;
  platform::browser::SetFetcher(nullptr);
  host::Host browser(out_);
  browser.NewWindow("https://mail.example.test/");
  EXPECT_EQ(host_test::FakeHelperTrace(), "site nav https://mail.example.test/ doc https://mail.example.test/") << out_.str();
}

TEST_F(HostObjectsTest, ListedBandsAreSitedOnTheBandSiteAndClosedWithTheWindow) {
  ListBand(kBandClass, HV_TEST_MODULE_HOST_FAKE_HELPER);
  host::Host browser(out_);
  host::BrowserWindow& window = browser.NewWindow();
  ASSERT_EQ(window.browser->Bands().size(), 1u) << out_.str();
  EXPECT_EQ(platform::com::GuidToString(window.browser->Bands()[0].clsid), kBandClass);
  EXPECT_TRUE(window.browser->Bands()[0].shown);
  // Three steps: the helper's site, then band site and band shown.
  EXPECT_EQ(host_test::FakeHelperTrace(), "site band site band shown");
  unsetenv("HOST_FAKE_HELPER_TRACE");
  browser.Execute("close");
  // Reads as quit, band closed, band unsite, unsite, gone, band gone: the band is closed and
  // unsited before the helper is, and both objects go after that.
  EXPECT_EQ(host_test::FakeHelperTrace(), "quit band closed band unsite unsite gone band gone");
}

TEST_F(HostObjectsTest, ToolbarListsTheBandsButtonsAndPressesOne) {
  host::Host browser(out_);
  browser.NewWindow();
  out_.str("");
  EXPECT_TRUE(browser.Execute("toolbar"));
  EXPECT_EQ(out_.str(), "This window has no toolbar buttons.\n");
  // Listed after the first window opened, so the second window is the one that gets the band.
  ListBand(kBandClass, HV_TEST_MODULE_HOST_FAKE_HELPER);
  browser.NewWindow();
  out_.str("");
  browser.Execute("toolbar");
  EXPECT_EQ(out_.str(), "Toolbar:\n    1. \"Fill\"\n    2. \"Off\" (disabled)\n");
  unsetenv("HOST_FAKE_HELPER_TRACE");
  out_.str("");
  browser.Execute("toolbar 1");
  // Number 1 in the list reaches the band as the button's own command id, 101.
  EXPECT_EQ(host_test::FakeHelperTrace(), "band command 101");
  EXPECT_EQ(out_.str(), "");
  struct Case {
    const char* command;
    const char* said;
  };
  // Button 2 exists but is disabled, so it gets its own answer; 3, x and 1 2 name no button and
  // get the range.
  for (const Case& c : {Case{"toolbar 2", "Button 2 cannot be pressed."}, Case{"toolbar 3", "(1 to 2)"},
                        Case{"toolbar x", "(1 to 2)"}, Case{"toolbar 1 2", "(1 to 2)"}}) {
    out_.str("");
    browser.Execute(c.command);
    EXPECT_NE(out_.str().find(c.said), std::string::npos) << c.command << ": " << out_.str();
    EXPECT_EQ(Lines(out_.str()), 1u) << c.command;
  }
  // Unchanged: none of the refused presses reached the band.
  EXPECT_EQ(host_test::FakeHelperTrace(), "band command 101");
}

TEST_F(HostObjectsTest, ShowBrowserBarMakesAListedBandOnce) {
  host::Host browser(out_);
  host::BrowserWindow& window = browser.NewWindow();
  // Listed after the window opened: not there until asked for.
  ListBand(kBandClass, HV_TEST_MODULE_HOST_FAKE_HELPER);
  ASSERT_TRUE(window.browser->Bands().empty());
  CComVariant clsid(kBandClass);
  CComVariant show(true);
  EXPECT_EQ(window.browser->Browser()->ShowBrowserBar(&clsid, &show, nullptr), S_OK);
  ASSERT_EQ(window.browser->Bands().size(), 1u);
  // Asked a second time, the call succeeds and keeps the band that is there.
  EXPECT_EQ(window.browser->Browser()->ShowBrowserBar(&clsid, &show, nullptr), S_OK);
  EXPECT_EQ(window.browser->Bands().size(), 1u);
  EXPECT_EQ(window.bands.size(), 1u);

  // A class the registry does not list is not made.
  out_.str("");
  // (The helper class is registered, from the same module, but no band.)
  CComVariant other("{6A1D2C3B-4E5F-4A6B-9C7D-8E9F0A1B2C3D}");
  // Being registered is not enough; without an entry in the toolbar key the class is no band.
  EXPECT_TRUE(FAILED(window.browser->Browser()->ShowBrowserBar(&other, &show, nullptr)));
  EXPECT_EQ(Lines(out_.str()), 1u) << out_.str();
  EXPECT_EQ(window.browser->Bands().size(), 1u);
}

TEST_F(HostObjectsTest, ObjectsThatCannotBeMadeCostOneLineEachAndTheWindowRunsWithoutThem) {
  ListBand(kGoneClass, sandbox().Root() + "/gone.so");
  {
    host::Host browser(out_);
    host::BrowserWindow& window = browser.NewWindow("https://a.test/");
    // The bad band costs the window neither its helper nor its page.
    EXPECT_TRUE(window.browser->Bands().empty());
    EXPECT_EQ(window.helpers.size(), 1u);
    const std::string said = out_.str();
    EXPECT_NE(said.find(std::string(kGoneClass) + " from " + sandbox().Root() + "/gone.so cannot be created"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Window 1: https://a.test/"), std::string::npos) << said;
  }

  // A module that refuses to load (here: the program's key is gone).
  unsetenv("HOST_FAKE_HELPER_TRACE");
  // Without the program key the module refuses to load, so its registered helper fails too. The
  // toolbar list goes as well, so that the helper's failure is the one left to report.
  ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, host::kProgramKey), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, host::kToolbarKey), ERROR_SUCCESS);
  out_.str("");
  host::Host browser(out_);
  host::BrowserWindow& window = browser.NewWindow("https://a.test/");
  EXPECT_TRUE(window.helpers.empty());
  EXPECT_EQ(host_test::FakeHelperTrace(), "");
  const std::string said = out_.str();
  EXPECT_NE(said.find("cannot be created"), std::string::npos) << said;
  // The first and last place found are the same, so the text occurs exactly once.
  EXPECT_EQ(said.find("cannot be created"), said.rfind("cannot be created")) << said;
  EXPECT_NE(said.find("Window 1: https://a.test/"), std::string::npos) << said;
  EXPECT_EQ(browser.Execute("show"), true);
}

}  // namespace
