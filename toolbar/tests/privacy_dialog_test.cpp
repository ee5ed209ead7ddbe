// The privacy statement: its read-only text, its link and how it ends.

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/controls/edit.h"
#include "resources/resource_toolbar.h"
#include "toolbar/contact_page.h"
#include "toolbar/securitystatementdlg.h"
#include "toolbar/tests/toolbar_fixture.h"

namespace toolbar_test {
namespace {

// Runs the privacy statement dialog and checks its controls and its results. A test scripts the
// clicks first and then calls Run, whose DoModal plays them and returns the code the dialog ended
// with. The backend keeps two views of a finished dialog: shown, as it opened, and ended, as it
// closed.
constexpr int kDialog = IDD_SECURITYSTATEMENT;

class PrivacyDialogTest : public BandFixture {
 protected:
  INT_PTR Run() {
    CSecurityStatementDlg dialog;
    return dialog.DoModal(browser.Window());
  }
};

TEST_F(PrivacyDialogTest, TheStatementCannotBeChangedAndNamesNoProduct) {
  ui().OnDialog(kDialog).Type(IDC_PRIVACY_TEXT, "changed").Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  const auto* record = ui().LastDialog(kDialog);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->caption, "Morvidex Privacy Statement");
  // Read from ended, after the typing, because the view from the opening would hold the statement
  // even if the typing had got through.
  const auto* text = record->ended.Find(IDC_PRIVACY_TEXT);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->readOnly);
  EXPECT_EQ(text->text, CSecurityStatementDlg::StatementText());
  const std::string& statement = text->text;
  // Three paragraphs, the last as it ends the statement.
  const std::size_t first = statement.find("\r\n\r\n");
  ASSERT_NE(first, std::string::npos);
  // Adding 4 steps over the separator just found. What follows the second one is compared whole,
  // so a fourth paragraph would fail the test.
  const std::size_t second = statement.find("\r\n\r\n", first + 4);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(statement.substr(second + 4),
            "Feel free to contact us and we will be happy to provide you with detailed information to clarify any "
            "issues you might be confused about.\r\n");
  EXPECT_NE(statement.find("Draventis"), std::string::npos);
  const auto* button = record->shown.Find(IDC_PRIVACY_CONTACT_BUTTON);
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->enabled);
}

TEST_F(PrivacyDialogTest, TheLinkOpensTheContactPageThroughTheShell) {
  // The button is disabled, so only the click on the link reaches the shell and one call is
  // recorded. Esc ends the dialog with IDCANCEL, as the close box does below.
  ui().OnDialog(kDialog).Click(IDC_PRIVACY_CONTACT_LINK).Click(IDC_PRIVACY_CONTACT_BUTTON).PressEsc();
  EXPECT_EQ(Run(), IDCANCEL);
  ASSERT_EQ(sandbox.shell().calls.size(), 1u);
  EXPECT_EQ(sandbox.shell().calls[0].kind, platform::ui::ShellRequest::Kind::kOpen);
  EXPECT_EQ(sandbox.shell().calls[0].target, ContactPageUrl);
  const auto* link = ui().LastDialog(kDialog)->shown.Find(IDC_PRIVACY_CONTACT_LINK);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text, "Contact Us");
  EXPECT_EQ(link->role, platform::ui::ControlRole::kLink);

  ui().OnDialog(kDialog).CloseBox();
  EXPECT_EQ(Run(), IDCANCEL);
}

}  // namespace
}  // namespace toolbar_test
