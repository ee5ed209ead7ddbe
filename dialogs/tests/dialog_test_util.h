#pragma once
// A sandbox with a user table and a browser window for the dialog tests,
// and checks on the boxes they show.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/backends/scripted_backend.h"
#include "testing/box_checks.h"
#include "testing/dialog_checks.h"
#include "testing/system/user_table.h"
#include "testing/test_environment.h"

namespace dialog_test {

// The sandbox clock as a timestamp text: a logon at this time is valid.
using testing_support::kNow;
inline constexpr char kConfigName[] = "MorvidexQV.cfg";

inline user_test::User LoggedOn(const std::string& id, const std::string& login, const std::string& password) {
  return {id, login, password, "ON", "101", kNow};
}

using testing_support::Box;

class DialogFixture : public user_test::UserTableFixture {
 protected:
  void SetUp() override {
    UserTableFixture::SetUp();
    browser_ = testing_support::MakeActiveBrowserWindow();
  }
  void TearDown() override {
    if (IsWindow(browser_)) DestroyWindow(browser_);
    UserTableFixture::TearDown();
  }

  std::vector<Box> Boxes() { return testing_support::Boxes(ui()); }
  std::string ConfigPath() { return sandbox().DataFile(kConfigName); }
  std::string Config() { return testing_support::ReadFileBytes(ConfigPath()); }
  void WriteConfig(const std::string& text) { testing_support::WriteFileBytes(ConfigPath(), text); }

  HWND browser_ = nullptr;
};

// The configuration file's text for these values, as the program writes it.
inline std::string ConfigText(int singleUser, const std::string& defaultUser, const std::string& session,
                              int disableMorvidex = 0, int disableContext = 0) {
  return "DisableMultiuser = " + std::to_string(singleUser) + "\nDefaultUser = " + defaultUser +
         "\nSessionExpirationTime = " + session + "\nDisableMorvidex = " + std::to_string(disableMorvidex) +
         "\nDisableContext = " + std::to_string(disableContext) + "\n";
}

}  // namespace dialog_test
