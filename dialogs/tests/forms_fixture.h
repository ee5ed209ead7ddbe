#pragma once
// A sandbox for the stored-forms and preferences dialogs: a browser window
// as the active window, default options, a user table with ann ("5",
// password "pw", logged on now) and bob ("6", logged off), and the URL
// table seeded and read back with the record classes alone.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/config_file.h"
#include "database/file_names.h"
#include "database/littlebigdatabase.h"
#include "dialogs/urls_recorded_view.h"
#include "platform/ui/backends/scripted_backend.h"
#include "resources/resource.h"
#include "resources/resource_forms.h"
#include "testing/box_checks.h"
#include "testing/dialog_checks.h"
#include "testing/system/url_table.h"
#include "testing/system/user_table.h"
#include "testing/test_environment.h"

namespace forms_test {

using url_test::Plain;
using url_test::Rec;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// The sandbox clock as a timestamp text.
using testing_support::kNow;

using testing_support::Box;

inline const Box kLoggedOut{"User's ann Morvidex session has expired. Please retry logging on !",
                            "Morvidex Information", MB_ICONINFORMATION};

// The selected indexes of a list box of a dialog as it is now.
std::vector<int> ListSelection(HWND dialog, int id);

class FormsFixture : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    browser_ = testing_support::MakeActiveBrowserWindow();
    db_ = std::make_unique<CLittleBigDataBase>();
    ASSERT_EQ(db_->WriteGlobalSettings(CGlobalSettingsInfo()), S_OK);
    WriteUsers(kNow);
  }
  void TearDown() override {
    db_.reset();
    DestroyWindow(browser_);
    SandboxTest::TearDown();
  }

  // ann's session began at `annStamp` ("-1": none).
  void WriteUsers(const std::string& annStamp, const std::string& annProfile = "101") {
    WriteFileBytes(UserTablePath(), user_test::TableBytes({{"5", "ann", "pw", annStamp == "-1" ? "OFF" : "ON",
                                                           annProfile, annStamp},
                                                          user_test::NewUser("6", "bob", "secret")}));
  }
  std::string UserTablePath() { return sandbox().DataFile("morvidexGP.cdb"); }
  std::vector<user_test::User> Users() { return user_test::DecodeTable(ReadFileBytes(UserTablePath())); }

  CLittleBigDataBase& db() { return *db_; }
  // Opens the stored-forms dialog, selects the items, presses the button
  // (which clears the selection when it is done) and closes it with OK.
  INT_PTR PressOnSelection(int button, const std::vector<int>& items) {
    platform::ui::DialogScript& script = ui().OnDialog(IDD_URLSRECORDEDVIEW);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i == 0) {
        script.Select(IDC_FORMS_LIST, items[i]);
      } else {
        script.AddToSelection(IDC_FORMS_LIST, items[i]);
      }
    }
    script.Click(button)
        .Run([](HWND dlg) { EXPECT_EQ(ListSelection(dlg, IDC_FORMS_LIST), std::vector<int>{}); })
        .Click(IDOK);
    CUrlsRecordedView dlg;
    return dlg.DoModal(browser());
  }
  HWND browser() const { return browser_; }
  std::string TablePath() const { return db_->m_szUrlDbPath; }
  std::string TableBytes() const { return ReadFileBytes(TablePath()); }
  void Seed(const std::vector<Plain>& records) { WriteFileBytes(TablePath(), url_test::Table(records)); }
  std::string Log() { return ReadFileBytes(sandbox().DataFile(kLogFileName)); }
  bool Logged(const std::string& line) { return Log().find(line) != std::string::npos; }

  // Every record of the URL table, deciphered.
  std::vector<Plain> Records() { return url_test::DecodeTable(db(), TableBytes()); }

  // ann gives her password again in the logon dialog (login shown).
  platform::ui::DialogScript& Reauthenticate(const std::string& password = "pw") {
    return ui().OnDialog(IDD_GREPGLOBALIDENTITY).Type(IDC_GLOBAL_PASSWORD, password).Click(IDOK);
  }

  // Answers each of these boxes with OK when it appears.
  void AnswerOk(const std::vector<Box>& boxes) {
    for (const Box& b : boxes) ui().AnswerBox(IDOK, b.text);
  }

  // The boxes shown, all of them, in order.
  void ExpectBoxes(const std::vector<Box>& expected) { testing_support::ExpectBoxes(ui(), expected); }

  // The records of one dialog id, in the order they appeared.
  std::vector<const platform::ui::DialogRecord*> DialogsOf(int templateId) {
    std::vector<const platform::ui::DialogRecord*> out;
    for (const auto& d : ui().Dialogs()) {
      if (d.templateId == templateId) out.push_back(&d);
    }
    return out;
  }

 private:
  HWND browser_ = nullptr;
  std::unique_ptr<CLittleBigDataBase> db_;
};

// The items of a list box of a dialog as it is now.
std::vector<std::string> ListItems(HWND dialog, int id);
std::string ItemText(HWND dialog, int id);

}  // namespace forms_test
