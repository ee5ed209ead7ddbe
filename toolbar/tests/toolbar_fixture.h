#pragma once
// A browser window showing the program's band, the shared toolbar database
// reading the sandbox's data directory, the program enabled, and the URL
// and user tables written and read back without the program's writers.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/config_file.h"
#include "database/data_codec.h"
#include "database/file_names.h"
#include "database/littlebigdatabase.h"
#include "platform/browser/page_loader.h"
#include "platform/browser/web_browser.h"
#include "platform/ui/controls/toolbar.h"
#include "testing/box_checks.h"
#include "testing/system/url_table.h"
#include "testing/system/user_table.h"
#include "testing/test_environment.h"
#include "toolbar/morvidexqv_toolbar.h"

namespace toolbar_test {

using url_test::Plain;

using testing_support::kNow;  // the sandbox clock
inline constexpr char kUserId[] = "5";
inline constexpr char kStamp[] = "09/03/2026  07:05:03 :: ";

using testing_support::Box;

class BandFixture : public testing::Test {
 protected:
  BandFixture() {
    platform::browser::SetPageLoader(&pages);
    sandbox.ui().SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
    // Built before main, they read another registry.
    g_ToolbarDataBase.Initialize();
    g_BhoDataBase.Initialize();
    { CDataCodec first; }
    std::filesystem::remove(sandbox.DataFile(kLogFileName));
    WriteConfig(false);
  }
  ~BandFixture() override {
    browser.Close();
    band.Release();
    platform::browser::SetPageLoader(nullptr);
  }

  // A band object of its own, not yet sited.
  static CComPtr<CComObject<MorvidexQV_ToolBar>> MakeBand() {
    CComObject<MorvidexQV_ToolBar>* made = nullptr;
    EXPECT_EQ(CComObject<MorvidexQV_ToolBar>::CreateInstance(&made), S_OK);
    return CComPtr<CComObject<MorvidexQV_ToolBar>>(made);
  }
  // The band in the browser window, as the browser places it.
  void ShowBand() {
    band = MakeBand();
    ASSERT_EQ(browser.AddBand(CLSID_MorvidexQV_ToolBar, band->GetUnknown()), S_OK);
    toolbar = band->m_wndReflection.GetToolbar().m_hWnd;
    ASSERT_NE(toolbar, nullptr);
  }

  void WriteConfig(bool disabled) {
    CGlobalSettingsInfo settings;
    settings.m_bDisableMorvidex = disabled ? 1 : 0;
    EXPECT_EQ(g_ToolbarDataBase.WriteGlobalSettings(settings), S_OK);
  }

  // --- users ---
  std::string UserTablePath() { return sandbox.DataFile("morvidexGP.cdb"); }
  // Ann ("5") logged on now.
  void LogOn() {
    testing_support::WriteFileBytes(UserTablePath(),
                                    user_test::TableBytes({{kUserId, "ann", "pw", "ON", "101", kNow}}));
  }
  // Ann is a user, nobody is logged on.
  void LoggedOff() {
    testing_support::WriteFileBytes(UserTablePath(), user_test::TableBytes({user_test::NewUser(kUserId, "ann", "pw")}));
  }

  // --- the URL table ---
  std::string UrlTablePath() { return sandbox.DataFile("morvidexLP.cdb"); }
  void SeedUrls(const std::vector<Plain>& records) {
    testing_support::WriteFileBytes(UrlTablePath(), url_test::Table(records));
  }
  std::string UrlTableBytes() { return testing_support::ReadFileBytes(UrlTablePath()); }
  static Plain Favorite(const std::string& url, const std::string& userId = kUserId) {
    return url_test::Rec(userId, url, "login", "secret", "1");
  }
  // Every record, deciphered.
  std::vector<Plain> Urls() { return url_test::DecodeTable(g_ToolbarDataBase, UrlTableBytes()); }

  std::string LogText() { return testing_support::ReadFileBytes(sandbox.DataFile(kLogFileName)); }
  platform::ui::ScriptedBackend& ui() { return sandbox.ui(); }
  std::vector<Box> Boxes() { return testing_support::Boxes(ui()); }

  // A press on a drop-down button of the band.
  void DropDown(int buttonId) { ASSERT_TRUE(platform::ui::input::DropDownToolbarButton(toolbar, buttonId)); }

  testing_support::Sandbox sandbox;
  platform::browser::TextPageLoader pages;
  platform::browser::BrowserWindow browser;
  CComPtr<CComObject<MorvidexQV_ToolBar>> band;
  HWND toolbar = nullptr;
};

}  // namespace toolbar_test
