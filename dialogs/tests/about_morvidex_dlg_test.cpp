// The about box: its texts, the version with and without a version
// resource, the links, and that only OK closes it.

#include "dialogs/about_morvidex_dlg.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/system/version.h"
#include "platform/ui/controls/image.h"
#include "platform/ui/services/dialog_resource.h"
#include "platform/ui/services/shell.h"
#include "resources/resource_options.h"
#include "testing/dialog_checks.h"
#include "testing/test_environment.h"

namespace {

// Runs the real about box from scripts. A test queues the user's actions with ui().OnDialog, Run
// opens the dialog and plays them, and the checks then read the recorded snapshot or the shell
// calls of the sandbox. The script has to be queued before Run, because DoModal returns only when
// the dialog has ended. SetUp makes a browser window the active one, so Run passes it on as the
// parent, and TearDown undoes a version that a test has set.
class AboutTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    browser_ = testing_support::MakeActiveBrowserWindow();
  }
  void TearDown() override {
    platform::system::ResetModuleFileVersion();
    DestroyWindow(browser_);
    SandboxTest::TearDown();
  }
  INT_PTR Run() {
    CAboutMorvidexDlg dlg;
    return dlg.DoModal(::GetActiveWindow());
  }
  // Dereferences the last record unchecked, so it can be used only after a Run that showed the
  // box. The snapshot is that of the latest opening.
  const platform::ui::DialogSnapshot& Shown() { return ui().LastDialog(IDD_ABOUTMORVIDEX)->shown; }
  HWND browser_ = nullptr;
};

TEST_F(AboutTest, ShowsTheProductTheVersionAndTheMaker) {
  ui().OnDialog(IDD_ABOUTMORVIDEX).Run([&](HWND dlg) { testing_support::ExpectCentredOn(dlg, browser_); }).PressEnter();
  EXPECT_EQ(Run(), IDOK);
  const auto& shown = Shown();
  EXPECT_EQ(shown.caption, "Regarding Draventis...");
  EXPECT_FALSE(shown.closeBox);
  EXPECT_EQ(shown.Find(IDC_ABOUT_VERSION)->text, "1.9.0.0");
  EXPECT_EQ(shown.Find(IDC_ABOUT_TITLE)->text, "Morvidex QV");
  EXPECT_EQ(shown.Find(IDC_ABOUT_AUTHOR)->text, "The Morvidex QV team");
  EXPECT_EQ(shown.Find(IDC_ABOUT_WEBSITE)->text, "www.example.com");
  EXPECT_EQ(shown.Find(IDC_ABOUT_WEBSITE)->role, platform::ui::ControlRole::kLink);
  EXPECT_EQ(shown.Find(IDC_ABOUT_EMAIL)->text, "info@example.com");
  EXPECT_EQ(shown.Find(IDC_ABOUT_EMAIL)->role, platform::ui::ControlRole::kLink);
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(AboutTest, WithoutAVersionResourceItSaysSo) {
  // An absent version and a version without any text must both end in the same message.
  for (const std::optional<std::string>& version : {std::optional<std::string>(), std::optional<std::string>("")}) {
    platform::system::SetModuleFileVersion(version);
    ui().OnDialog(IDD_ABOUTMORVIDEX).Click(IDOK);
    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(Shown().Find(IDC_ABOUT_VERSION)->text, "No info available(!)");
  }
  // A real version after the two empty ones shows that the text is read anew each time the box
  // opens.
  platform::system::SetModuleFileVersion("2.0.1.7");
  ui().OnDialog(IDD_ABOUTMORVIDEX).Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(Shown().Find(IDC_ABOUT_VERSION)->text, "2.0.1.7");
}

TEST_F(AboutTest, EscAndAltF4DoNothing) {
  // Starts as false and is set only by the step that follows Esc, so the test also fails if Esc
  // has already ended the dialog.
  bool openAfter = false;
  ui().OnDialog(IDD_ABOUTMORVIDEX)
      .PressEsc()
      // What Alt+F4 asks of a window.
      .Run([&](HWND dlg) {
        SendMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        openAfter = IsWindowVisible(dlg) != FALSE;
      })
      .Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  EXPECT_TRUE(openAfter);
}

TEST_F(AboutTest, TheLinksOpenTheWebSiteAndTheMailAddress) {
  // Both links have to leave the dialog open, or the final click on OK could not end it. The order
  // of the clicks is the order expected in the shell calls.
  ui().OnDialog(IDD_ABOUTMORVIDEX).Click(IDC_ABOUT_WEBSITE).Click(IDC_ABOUT_EMAIL).Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  const auto& calls = sandbox().shell().calls;
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, platform::ui::ShellRequest::Kind::kOpen);
  EXPECT_EQ(calls[0].target, "http://www.example.com");
  EXPECT_EQ(calls[1].target, "mailto:info@example.com");
}

// The only template with positions: those of the design, and the product
// picture.
TEST_F(AboutTest, TheTemplateKeepsItsPlaces) {
  CAboutMorvidexDlg registers;
  const auto t = platform::ui::FindDialogTemplate(nullptr, IDD_ABOUTMORVIDEX);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->cx, 357);
  EXPECT_EQ(t->cy, 142);
  // Without WS_SYSMENU the caption has no close box, which is what closeBox reports in the first
  // test.
  EXPECT_EQ(t->style & WS_SYSMENU, 0u);
  EXPECT_EQ(t->fontName, "MS Shell Dlg");
  EXPECT_EQ(t->fontSize, 8);
  struct Place {
    int id, x, y, cx, cy;
  } places[] = {{IDOK, 155, 117, 50, 14},          {IDC_ABOUT_TITLE, 197, 16, 140, 11},
                {IDC_ABOUT_VERSION, 247, 63, 99, 10}, {IDC_ABOUT_AUTHOR, 247, 73, 97, 9},
                {IDC_ABOUT_WEBSITE, 247, 82, 90, 9}, {IDC_ABOUT_EMAIL, 247, 91, 95, 9}};
  for (const auto& p : places) {
    const auto* item = t->Item(p.id);
    ASSERT_NE(item, nullptr) << p.id;
    // The four numbers are compared as one vector, so a failure prints the whole rectangle, and
    // the id tells which control it belongs to.
    EXPECT_EQ((std::vector<int>{item->x, item->y, item->cx, item->cy}), (std::vector<int>{p.x, p.y, p.cx, p.cy}))
        << p.id;
  }
  // Counted because the checks in the loop run only for items with an image: with no picture at
  // all they would pass unseen, and the count of 0 fails instead.
  int pictures = 0;
  for (const auto& item : t->items) {
    if (item.imageId == 0) continue;
    ++pictures;
    EXPECT_EQ(item.imageId, IDB_PRODUCT_PICTURE);
    EXPECT_EQ((std::vector<int>{item.x, item.y, item.cx, item.cy}), (std::vector<int>{11, 12, 162, 87}));
    EXPECT_NE(item.style & SS_SUNKEN, 0u);
  }
  EXPECT_EQ(pictures, 1);
  EXPECT_NE(platform::ui::FindImageResource(nullptr, IDB_PRODUCT_PICTURE, platform::ui::ImageKind::kBitmap), nullptr);
}

}  // namespace
