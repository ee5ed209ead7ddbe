// The options and change-password templates as the terminal shows them:
// each field named by its label and drawn on the label's line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/dialog_results.h"
#include "dialogs/change_users_passwd.h"
#include "dialogs/global_settings.h"
#include "platform/ui/backends/terminal_drawing.h"
#include "resources/resource_options.h"
#include "testing/dialog_checks.h"
#include "testing/test_environment.h"

namespace {

using platform::ui::DialogSnapshot;

struct Field {
  int id;
  const char* label;
  const char* drawn = nullptr;  // the text on its line, where not its label: a part of a value
};

// The line of the drawing that holds the label holds the field's number too.
void ExpectBeside(const DialogSnapshot& snap, const std::vector<Field>& fields) {
  const auto controls = platform::ui::TerminalControls(snap);
  const auto lines = platform::ui::DrawDialog(snap, controls);
  std::string drawing;
  for (const auto& l : lines) drawing += l + "\n";
  for (const auto& f : fields) {
    SCOPED_TRACE(f.label);
    const platform::ui::TerminalControl* control = nullptr;
    for (const auto& c : controls) {
      if (c.state.id == f.id) control = &c;
    }
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->label, f.label);
    bool beside = false;
    for (const auto& l : lines) {
      const std::size_t at = l.find(f.drawn != nullptr ? f.drawn : f.label);
      if (at == std::string::npos) continue;
      const std::string number = std::to_string(control->number) + "[";
      beside = l.find(number) != std::string::npos;
    }
    EXPECT_TRUE(beside) << drawing;
  }
}

class TemplatesTest : public testing_support::SandboxTest {};

TEST_F(TemplatesTest, TheOptionsFieldsSitBesideTheirLabels) {
  HWND browser = testing_support::MakeActiveBrowserWindow();
  ui().OnDialog(IDD_GLOBALSETTINGS).Check(IDC_OPTIONS_SINGLE_USER).Click(IDCANCEL);
  testing_support::WriteFileBytes(sandbox().DataFile("morvidexGP.cdb"), "");
  ui().AnswerBox(IDOK, "Failed to read Morvidex QV configuration file");
  ui().AnswerBox(IDOK, "No users were found in Morvidex database!");
  {
    CGlobalSettings dlg;
    dlg.SetParams(browser, nullptr);
    EXPECT_EQ(dlg.DoModal(browser), IDCANCEL);
  }
  ExpectBeside(ui().LastDialog(IDD_GLOBALSETTINGS)->ended, {{IDC_OPTIONS_DEFAULT_USER, "Set default user"},
                                                           // The parts of the time, named by its format.
                                                           {IDC_OPTIONS_HOURS, "Hours", "Set logon session timeout"},
                                                           {IDC_OPTIONS_MINUTES, "Minutes", "(hh:mm format)"}});
  DestroyWindow(browser);
}

TEST_F(TemplatesTest, ThePasswordFieldsSitBesideTheirLabels) {
  HWND browser = testing_support::MakeActiveBrowserWindow();
  ui().OnDialog(IDD_CHANGEUSERSPASSWD).Click(IDCANCEL);
  {
    CChangeUsersPasswd dlg;
    EXPECT_EQ(dlg.DoModal(browser), DIALOG_CANCELLED);
  }
  // Nothing is changed before Cancel here, so the snapshot from opening is enough.
  ExpectBeside(ui().LastDialog(IDD_CHANGEUSERSPASSWD)->shown, {{IDC_PASSWD_OLD, "Old Password"},
                                                              {IDC_PASSWD_NEW, "New Password"},
                                                              {IDC_PASSWD_VERIFY, "Confirm password"}});
  DestroyWindow(browser);
}

}  // namespace
