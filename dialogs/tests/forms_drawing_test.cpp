// How the terminal draws the stored-forms, modify, reveal and preferences
// dialogs: every field on the line of its label, every control inside the
// frame, none drawn over another.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/dialog_results.h"
#include "dialogs/morvidex_reveal_passwd_dlg.h"
#include "dialogs/set_my_profile_dlg.h"
#include "dialogs/tests/forms_fixture.h"
#include "dialogs/urls_recorded_view.h"
#include "platform/ui/backends/terminal_drawing.h"

namespace {

using namespace forms_test;

// Checks the layout of four dialogs on their drawings as text. The test first runs each dialog
// from a script, then Drawn turns the snapshot of its opening into one string, and LineWith picks
// the line that holds a label, so that a label and its control can be checked to share a line. The
// runs must come first: for a dialog that never appeared Drawn returns an empty string, in which
// no expected control is found.
std::string Drawn(int templateId, const platform::ui::ScriptedBackend& ui) {
  const auto* d = ui.LastDialog(templateId);
  if (d == nullptr) return "";
  std::string out;
  for (const auto& line : platform::ui::DrawDialog(d->shown, platform::ui::TerminalControls(d->shown))) {
    out += line + "\n";
  }
  return out;
}

// The line of the drawing that holds `text`, or "".
std::string LineWith(const std::string& drawing, const std::string& text) {
  std::size_t begin = 0;
  while (begin < drawing.size()) {
    // Relies on the newline that Drawn puts after every line. For "ab\ncd\n" the lines end at 2
    // and 5, and begin moves from 0 to 3 to 6, the size, where the loop stops.
    const std::size_t end = drawing.find('\n', begin);
    const std::string line = drawing.substr(begin, end - begin);
    if (line.find(text) != std::string::npos) return line;
    begin = end + 1;
  }
  return "";
}

class FormsDrawingTest : public FormsFixture {};

TEST_F(FormsDrawingTest, EachLabelStandsBesideItsField) {
  Seed({Rec("5", "http://a.example/", "la", "pa"), Rec("5", "http://b.example/")});
  WriteUsers(kNow);
  // The first item is selected a second time because a button clears the selection once its work
  // is done.
  ui().OnDialog(IDD_URLSRECORDEDVIEW)
      .Select(IDC_FORMS_LIST, 0)
      .Click(IDC_FORMS_MODIFY)
      .Select(IDC_FORMS_LIST, 0)
      .Click(IDC_FORMS_REVEAL)
      .Click(IDOK);
  // Modify and Reveal each ask for ann's password before their own dialog opens, so the logon is
  // queued twice, each time ahead of the dialog it leads to.
  Reauthenticate();
  ui().OnDialog(IDD_MODIFYURLFRM).Click(IDCANCEL);
  ui().AnswerBox(IDOK, "No forms were modified !");
  Reauthenticate();
  ui().OnDialog(IDD_REVEALPASSWD).Click(IDCANCEL);
  {
    CUrlsRecordedView view;
    EXPECT_EQ(view.DoModal(browser()), IDOK);
  }
  ui().OnDialog(IDD_SETMYPROFILE).Click(IDCANCEL);
  {
    CSetMyProfileDlg prefs;
    prefs.SetParams(browser(), nullptr);
    EXPECT_EQ(prefs.DoModal(browser()), DIALOG_CANCELLED);
  }

  const std::string forms = Drawn(IDD_URLSRECORDEDVIEW, ui());
  const std::string modify = Drawn(IDD_MODIFYURLFRM, ui());
  const std::string reveal = Drawn(IDD_REVEALPASSWD, ui());
  const std::string prefs = Drawn(IDD_SETMYPROFILE, ui());
  // Any failure below prints all four drawings, which show at once what moved.
  SCOPED_TRACE("\n" + forms + modify + reveal + prefs);

  EXPECT_NE(LineWith(forms, "http://a.example/").find("<Select All>"), std::string::npos);
  EXPECT_NE(forms.find("List of recorded urls...  "), std::string::npos);
  // Whole, none cut at the frame.
  for (const char* button : {"<Clear Selection>", "<Modify Selected>", "<Export Selected>", "<Reveal Selected>",
                             "<Delete Selected>", "<<Close Window>>"}) {
    EXPECT_NE(forms.find(button), std::string::npos) << button;
  }
  EXPECT_NE(LineWith(modify, "Login :").find("2["), std::string::npos);
  EXPECT_NE(LineWith(modify, "Password :").find("3["), std::string::npos);
  // The script cancels this dialog without unhiding anything, so the values must be drawn masked.
  EXPECT_NE(LineWith(reveal, "Password :").find("{********"), std::string::npos);
  EXPECT_NE(LineWith(modify, "<<OK>>").find("<Cancel>"), std::string::npos);
  // LineWith gives an empty string when nothing matches, so finding the brace again only asserts
  // that such a line exists.
  EXPECT_NE(LineWith(reveal, "{http://a.example/").find('{'), std::string::npos);
  EXPECT_NE(LineWith(reveal, "Login :").find("{********"), std::string::npos);
  EXPECT_NE(LineWith(reveal, "<<Unhide Info>>").find("<Abort>"), std::string::npos);
  EXPECT_NE(LineWith(prefs, "Import passwords from an exported Morvidex file").find("<Import...>"), std::string::npos);
  EXPECT_NE(LineWith(prefs, "Export all passwords to a Morvidex file").find("<Export...>"), std::string::npos);
  EXPECT_NE(LineWith(prefs, "<Manage Forms>").find("<Change Password>"), std::string::npos);
  EXPECT_NE(LineWith(prefs, "<<OK>>").find("<Apply>"), std::string::npos);
  EXPECT_NE(prefs.find("[x] Enable smart form processing (Unifying similar urls during recall)"), std::string::npos);
  EXPECT_NE(prefs.find("<Restore defaults>"), std::string::npos);
  // Each check box on a line of its own.
  EXPECT_EQ(LineWith(prefs, "Auto-Submit").find("Login session"), std::string::npos);
}

}  // namespace
