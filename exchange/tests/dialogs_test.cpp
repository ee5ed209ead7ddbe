// The three dialogs of the exchange file: their templates, and what each
// answer ends them with.

#include <gtest/gtest.h>

#include <string>

#include "database/dialog_results.h"
#include "exchange/exportifpasswdprotect.h"
#include "exchange/importpasswdauthdlg.h"
#include "exchange/importupdatedlg.h"
#include "exchange/tests/exchange_test_util.h"
#include "platform/system/version.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/services/dialog_resource.h"
#include "testing/dialog_checks.h"

namespace {

using namespace exchange_test;
using platform::ui::DialogItemTemplate;

// The 5000 bytes exceed the 4499 characters that the password fields accept, so this read cannot
// be what shortens a text. GetDlgItemTextA returns the length without the terminator, and the
// resize trims the string to it.
std::string ItemText(HWND dlg, int id) {
  std::string text(5000, '\0');
  text.resize(GetDlgItemTextA(dlg, id, text.data(), static_cast<int>(text.size())));
  return text;
}

// Gives each test a browser window to serve as the dialogs' parent; the centring checks measure
// against the same window.
class ExchangeDialogTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    browser_ = testing_support::MakeActiveBrowserWindow();
  }
  void TearDown() override {
    // The window goes first, while the sandbox it was made in is still up.
    DestroyWindow(browser_);
    SandboxTest::TearDown();
  }
  HWND browser_ = nullptr;
};

TEST_F(ExchangeDialogTest, TemplatesHaveTheirCaptionsCloseBoxesAndControls) {
  // Not used again: it is constructed so that the dialog templates are registered before the
  // lookups below.
  CExportIfPasswdProtect registersTheResources;
  struct Expected {
    int id;
    const char* caption;
    std::vector<std::pair<int, std::string>> buttons;
  } dialogs[] = {
      {IDD_EXPORTIFPASSWDPROTECT, "Morvidex Export File Preferences...", {{IDOK, "Continue"}, {IDCANCEL, "Cancel Export"}}},
      {IDD_IMPORTPASSWDAUTH, "Morvidex Import File Authentication...", {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}},
      {IDD_IMPORTUPDATE, "Morvidex Update Question...", {{IDOK, "Yes"}, {IDC_UPDATE_YES_TO_ALL, "Yes to all"}, {IDCANCEL, "Skip"}}},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.caption);
    const auto t = platform::ui::FindDialogTemplate(nullptr, d.id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->caption, d.caption);
    // Comparing the masked style with the whole mask demands every bit of it; a plain non-zero
    // test would pass with only one of them set.
    EXPECT_EQ(t->style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    for (const auto& [id, text] : d.buttons) {
      const DialogItemTemplate* button = t->Item(id);
      // A missing control must stop the test here, since the next lines dereference the pointer.
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->text, text);
      // The low four bits of a button style hold its type, so the mask drops unrelated style bits.
      // Only IDOK may be the default button, the one that Enter presses.
      EXPECT_EQ(button->style & 0xF, static_cast<DWORD>(id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON));
    }
  }
  // Collects the static texts in template order, so the comparisons below also fail when labels
  // are swapped, added or dropped.
  auto texts = [](int id) {
    std::vector<std::string> out;
    for (const auto& item : platform::ui::FindDialogTemplate(nullptr, id)->items) {
      if (item.className == "Static") out.push_back(item.text);
    }
    return out;
  };
  EXPECT_EQ(texts(IDD_EXPORTIFPASSWDPROTECT),
            (std::vector<std::string>{"You can choose to protect your Morvidex exported file by setting a password ...",
                                      "Set Password", "Confirm Password"}));
  EXPECT_EQ(texts(IDD_IMPORTPASSWDAUTH),
            (std::vector<std::string>{"The file pending to be imported is password protected!\nYou should enter the "
                                      "password in the form bellow and hit OK!",
                                      "Enter Password:"}));
  EXPECT_EQ(texts(IDD_IMPORTUPDATE),
            (std::vector<std::string>{"The following url that is about to be imported:",
                                      "already exists in the local Morvidex database",
                                      " Do you want to update the related entry ?"}));

  const auto exportT = platform::ui::FindDialogTemplate(nullptr, IDD_EXPORTIFPASSWDPROTECT);
  EXPECT_EQ(exportT->Item(IDC_EXPORT_PROTECT)->text, "Protect exported file with a password");
  EXPECT_EQ(exportT->Item(IDC_EXPORT_PROTECT)->style & 0xF, static_cast<DWORD>(BS_AUTOCHECKBOX));
  for (int id : {IDC_EXPORT_PASSWORD, IDC_EXPORT_PASSWORD_VERIFY}) {
    // Both fields must start masked and disabled; ticking the protect box is what enables them, as
    // the next test shows.
    EXPECT_EQ(exportT->Item(id)->style & (ES_PASSWORD | WS_DISABLED), ES_PASSWORD | WS_DISABLED);
  }
  EXPECT_EQ(platform::ui::FindDialogTemplate(nullptr, IDD_IMPORTPASSWDAUTH)->Item(IDC_IMPORT_PASSWORD)->style &
                ES_PASSWORD,
            ES_PASSWORD);
  const auto updateT = platform::ui::FindDialogTemplate(nullptr, IDD_IMPORTUPDATE);
  const DWORD shown = ES_READONLY | ES_CENTER;
  // WS_BORDER is in the mask but not in the expected value, so the check also demands that the
  // field has no border. The note's check leaves ES_MULTILINE out of its mask and so says nothing
  // about it.
  EXPECT_EQ(updateT->Item(IDC_UPDATE_URL)->style & (shown | ES_MULTILINE | WS_BORDER), shown | ES_MULTILINE);
  EXPECT_EQ(updateT->Item(IDC_UPDATE_NOTE)->style & (shown | WS_BORDER), shown);
}

// One dialog is refused three times and accepted at the fourth OK, which shows that a refusal
// leaves it open with its texts in place.
TEST_F(ExchangeDialogTest, ExportPreferencesRefuseAnEmptyOrUnconfirmedPasswordAndKeepWhatWasTyped) {
  const std::string empty = "Password field cannot be empty!";
  const std::string differ = "Passwords do not match...";
  // The answers are queued in the order in which the boxes come: confirmation empty, texts
  // different, then first field empty.
  ui().AnswerBox(IDOK, empty);
  ui().AnswerBox(IDOK, differ);
  ui().AnswerBox(IDOK, empty);
  // The script has to be complete before DoModal, which returns only when the dialog has ended.
  auto& script = ui().OnDialog(IDD_EXPORTIFPASSWDPROTECT);
  script.Run([&](HWND dlg) {
        testing_support::ExpectCentredOn(dlg, browser_);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_EXPORT_PASSWORD)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_EXPORT_PASSWORD_VERIFY)));
      })
      .Check(IDC_EXPORT_PROTECT)
      .Run([](HWND dlg) {
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_EXPORT_PASSWORD)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_EXPORT_PASSWORD_VERIFY)));
      })
      .Type(IDC_EXPORT_PASSWORD, "secret")
      .Click(IDOK)  // confirmation empty
      .Type(IDC_EXPORT_PASSWORD_VERIFY, "Secret")
      .Click(IDOK)  // different
      .Run([](HWND dlg) {
        // The two texts differ only in the case of the first letter, so the refusal just before
        // also proves that the comparison is case-sensitive.
        EXPECT_EQ(ItemText(dlg, IDC_EXPORT_PASSWORD), "secret");
        EXPECT_EQ(ItemText(dlg, IDC_EXPORT_PASSWORD_VERIFY), "Secret");
      })
      .Uncheck(IDC_EXPORT_PROTECT)
      .Run([](HWND dlg) {
        // Disabled again, the text kept.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_EXPORT_PASSWORD)));
        EXPECT_EQ(ItemText(dlg, IDC_EXPORT_PASSWORD), "secret");
      })
      .Check(IDC_EXPORT_PROTECT)
      .ClearText(IDC_EXPORT_PASSWORD)
      .Click(IDOK)  // the first one empty
      .Type(IDC_EXPORT_PASSWORD, "Secret")
      .Click(IDOK);
  CExportIfPasswdProtect dlg;
  EXPECT_EQ(dlg.DoModal(browser_), EXPORT_PROTECTED);
  // Only the first field was retyped after the last refusal. It matches because the confirmation
  // still holds "Secret" from the second attempt, through the untick and the tick.
  EXPECT_STREQ(dlg.m_szPassword, "Secret");
  EXPECT_STREQ(dlg.m_szVersion, "1.9.0.0");
  ASSERT_EQ(ui().Boxes().size(), 3u);
  for (const auto& box : ui().Boxes()) {
    EXPECT_EQ(box.style, MB_ICONEXCLAMATION);
    // The caption depends on the reason: an empty field brings a notification, a mismatch brings a
    // warning.
    EXPECT_EQ(box.caption, box.text == empty ? "Morvidex Notification !" : "Morvidex Warning !");
  }
}

// Runs each row of the table in a new dialog object and compares what DoModal returns. Rows that
// accept a password also check the stored text.
TEST_F(ExchangeDialogTest, EachWayOutOfADialogEndsItWithItsResult) {
  // 101 characters more than the 4499 that a password field takes, so the limit has something to
  // cut.
  const std::string tooLong(4600, 'p');
  struct Case {
    const char* name;
    int dialog;
    // Adds the row's own steps to a script that already begins with the centring check.
    std::function<void(platform::ui::DialogScript&)> act;
    INT_PTR result;
  };
  const Case cases[] = {
      {"export, unticked", IDD_EXPORTIFPASSWDPROTECT, [](auto& s) { s.Click(IDOK); }, EXPORT_UNPROTECTED},
      {"export, unticked with text typed before", IDD_EXPORTIFPASSWDPROTECT,
       [](auto& s) { s.Check(IDC_EXPORT_PROTECT).Type(IDC_EXPORT_PASSWORD, "a").Uncheck(IDC_EXPORT_PROTECT).PressEnter(); },
       EXPORT_UNPROTECTED},
      {"export, Cancel Export", IDD_EXPORTIFPASSWDPROTECT, [](auto& s) { s.Click(IDCANCEL); }, DIALOG_CANCELLED},
      {"export, close box", IDD_EXPORTIFPASSWDPROTECT, [](auto& s) { s.CloseBox(); }, DIALOG_CANCELLED},
      {"export, Esc", IDD_EXPORTIFPASSWDPROTECT, [](auto& s) { s.PressEsc(); }, DIALOG_CANCELLED},
      {"export, longest password", IDD_EXPORTIFPASSWDPROTECT,
       [&](auto& s) {
         s.Check(IDC_EXPORT_PROTECT).Type(IDC_EXPORT_PASSWORD, tooLong).Type(IDC_EXPORT_PASSWORD_VERIFY, tooLong);
         s.Run([](HWND dlg) { EXPECT_EQ(ItemText(dlg, IDC_EXPORT_PASSWORD).size(), 4499u); }).Click(IDOK);
       },
       EXPORT_PROTECTED},
      {"password, OK", IDD_IMPORTPASSWDAUTH, [](auto& s) { s.Type(IDC_IMPORT_PASSWORD, "pw").Click(IDOK); },
       DIALOG_ACCEPTED},
      {"password, longest", IDD_IMPORTPASSWDAUTH,
       [&](auto& s) {
         s.Type(IDC_IMPORT_PASSWORD, tooLong);
         // OnInitDialog limits the field to kFieldBufferSize - 1, so typing 4600 characters leaves
         // 4499 and the terminator still fits into m_szPassword.
         s.Run([](HWND dlg) { EXPECT_EQ(ItemText(dlg, IDC_IMPORT_PASSWORD).size(), 4499u); }).Click(IDOK);
       },
       DIALOG_ACCEPTED},
      {"password, Cancel", IDD_IMPORTPASSWDAUTH, [](auto& s) { s.Type(IDC_IMPORT_PASSWORD, "pw").Click(IDCANCEL); },
       DIALOG_CANCELLED},
      {"password, close box", IDD_IMPORTPASSWDAUTH, [](auto& s) { s.CloseBox(); }, DIALOG_CANCELLED},
      {"update, Yes", IDD_IMPORTUPDATE, [](auto& s) { s.Click(IDOK); }, UPDATE_YES},
      {"update, Yes to all", IDD_IMPORTUPDATE, [](auto& s) { s.Click(IDC_UPDATE_YES_TO_ALL); }, UPDATE_YES_TO_ALL},
      {"update, Skip", IDD_IMPORTUPDATE, [](auto& s) { s.Click(IDCANCEL); }, UPDATE_SKIP},
      {"update, close box", IDD_IMPORTUPDATE, [](auto& s) { s.CloseBox(); }, UPDATE_SKIP},
      {"update, Esc", IDD_IMPORTUPDATE, [](auto& s) { s.PressEsc(); }, UPDATE_SKIP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& script = ui().OnDialog(c.dialog);
    // Queued before the row's action, because the action ends the dialog and its window could not
    // be measured afterwards.
    script.Run([&](HWND dlg) { testing_support::ExpectCentredOn(dlg, browser_); });
    c.act(script);
    if (c.dialog == IDD_EXPORTIFPASSWDPROTECT) {
      CExportIfPasswdProtect dlg;
      EXPECT_EQ(dlg.DoModal(browser_), c.result);
      // Just one row ends with EXPORT_PROTECTED, the one with the longest password, so the
      // expected text can be fixed here.
      if (c.result == EXPORT_PROTECTED) {
        EXPECT_EQ(std::string(dlg.m_szPassword), std::string(4499, 'p'));
      }
    } else if (c.dialog == IDD_IMPORTPASSWDAUTH) {
      CImportPasswdAuthDlg dlg;
      EXPECT_EQ(dlg.DoModal(browser_), c.result);
      if (c.result == DIALOG_ACCEPTED) {
        // Two rows are accepted, and the row's name tells which text was typed: "pw", or the long
        // one cut to 4499.
        EXPECT_EQ(std::string(dlg.m_szPassword), std::string(c.name) == "password, OK" ? "pw" : std::string(4499, 'p'));
      }
    } else {
      CImportUpdateDlg dlg;
      // The texts are set before DoModal because OnInitDialog reads them while the dialog opens.
      dlg.SetUrlText("https://mail.example.test/login");
      dlg.SetNoteText(" and is older than the one being updated !");
      EXPECT_EQ(dlg.DoModal(browser_), c.result);
      // The window is gone once DoModal returns, so the texts are taken from the record kept of
      // the last dialog shown.
      const auto* shown = ui().LastDialog(IDD_IMPORTUPDATE);
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown->shown.Find(IDC_UPDATE_URL)->text, "https://mail.example.test/login");
      EXPECT_EQ(shown->shown.Find(IDC_UPDATE_NOTE)->text, " and is older than the one being updated !");
    }
  }
  // This dialog is never opened: the cut happens in the setter, and 600 characters become 499.
  CImportUpdateDlg cut;
  cut.SetUrlText(std::string(600, 'u').c_str());
  EXPECT_EQ(std::string(cut.m_szUrlText), std::string(499, 'u'));
}

// The dialog object carries the version text that goes with the export, so the test changes the
// module's version and reads m_szVersion after the dialog has ended.
TEST_F(ExchangeDialogTest, TheExportDialogReadsTheVersionAsTheDatabaseDoes) {
  platform::system::SetModuleFileVersion(std::string("2.0.1.7"));
  ui().OnDialog(IDD_EXPORTIFPASSWDPROTECT).Click(IDOK);
  CExportIfPasswdProtect dlg;
  ASSERT_EQ(dlg.DoModal(browser_), EXPORT_UNPROTECTED);
  EXPECT_STREQ(dlg.m_szVersion, "2.0.1.7");

  // A version that is absent and one that is present but empty must both end as the same marker
  // text.
  for (const std::optional<std::string>& missing : {std::optional<std::string>(), std::optional<std::string>("")}) {
    platform::system::SetModuleFileVersion(missing);
    // Each DoModal uses up a scripted dialog, so every pass queues its own.
    ui().OnDialog(IDD_EXPORTIFPASSWDPROTECT).Click(IDOK);
    CExportIfPasswdProtect again;
    ASSERT_EQ(again.DoModal(browser_), EXPORT_UNPROTECTED);
    EXPECT_STREQ(again.m_szVersion, "INVALIDVERSION");
  }
}

}  // namespace
