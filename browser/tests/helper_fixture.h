#pragma once
// A browser window with a browser helper sited on it, pages served as text,
// the program enabled (the default configuration written) and the shared
// database object reading the sandbox's data directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "browser/browser_helper_table.h"
#include "browser/keyboard_hook.h"
#include "browser/morvidex.h"
#include "database/config_file.h"
#include "database/data_codec.h"
#include "database/file_names.h"
#include "database/littlebigdatabase.h"
#include "database/module_instance.h"
#include "platform/browser/page_loader.h"
#include "platform/browser/web_browser.h"
#include "testing/test_environment.h"

namespace helper_test {

// Never loaded: its address stands for the module's image, which the
// keyboard hook needs as the module loader would have given it.
inline char g_moduleImage;

class HelperFixture : public testing::Test {
 protected:
  HelperFixture() {
    platform::browser::SetPageLoader(&pages);
    g_hModuleInstance = reinterpret_cast<HINSTANCE>(&g_moduleImage);
    // Built before main, it read another registry.
    g_BhoDataBase.Initialize();
    // The first cipher of an account creates its key container and logs that.
    { CDataCodec first; }
    std::filesystem::remove(sandbox.DataFile(kLogFileName));
    CGlobalSettingsInfo defaults;
    EXPECT_EQ(g_BhoDataBase.WriteGlobalSettings(defaults), S_OK);
    CComObject<Cmorvidex>* made = nullptr;
    EXPECT_EQ(CComObject<Cmorvidex>::CreateInstance(&made), S_OK);
    helper = made;
  }
  ~HelperFixture() override {
    browser.Close();
    if (helper) helper->SetSite(nullptr);
    helper.Release();
  }

  void Site() { EXPECT_EQ(helper->SetSite(browser.Browser()), S_OK); }
  // Loads url with every event and runs what the load queued.
  void Load(const std::string& url) {
    browser.Navigate(url);
    platform::browser::RunPendingNavigations();
  }
  std::string LogText() { return testing_support::ReadFileBytes(sandbox.DataFile(kLogFileName)); }

  testing_support::Sandbox sandbox;
  platform::browser::TextPageLoader pages;
  platform::browser::BrowserWindow browser;
  CComPtr<CComObject<Cmorvidex>> helper;
};

}  // namespace helper_test
