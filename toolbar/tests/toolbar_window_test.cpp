// The toolbar window: its five buttons, and Record and Recall reaching the
// browser helper of the foreground window.

#include <gtest/gtest.h>

#include "browser/browser_helper_table.h"
#include "browser/morvidex.h"
#include "resources/resource_toolbar.h"
#include "toolbar/tests/toolbar_fixture.h"

namespace toolbar_test {
namespace {

// Drives a shown toolbar with clicks and raw window messages, then checks its style, its button
// layout and which helper commands ran. The command tests use message boxes as evidence, because a
// helper command run while the program is off announces itself in one. A test that expects a box
// registers a helper and queues the answer before it triggers the command; a test that expects
// silence checks that no box was recorded.
constexpr char kRecallDisabled[] =
    "Cannot recall data since Morvidex is disabled ! Try enabling Morvidex through Internet Explorer context menu !";
constexpr char kRecordDisabled[] =
    "Cannot record data since Morvidex is disabled ! Try enabling Morvidex through Internet Explorer context menu !";

class ToolbarWindowTest : public BandFixture {
 protected:
  ToolbarWindowTest() { ShowBand(); }
  // The helper table is global, so an entry left in it would outlive this test. The pointer stays
  // null in tests that never call RegisterHelper.
  ~ToolbarWindowTest() override {
    if (helper) {
      g_BrowserHelpers.Remove(helper);
      helper.Release();
    }
  }
  // A browser helper registered for the band's window; with the program
  // off, each command it runs says so in a box of its own.
  void RegisterHelper() {
    CComObject<Cmorvidex>* made = nullptr;
    ASSERT_EQ(CComObject<Cmorvidex>::CreateInstance(&made), S_OK);
    // CreateInstance returns an object with a reference count of zero; this assignment takes the
    // first reference, which keeps it alive until the destructor.
    helper = made;
    helper->m_hWndBrowser = browser.Window();
    helper->m_spWebBrowser2 = browser.Browser();
    ASSERT_EQ(g_BrowserHelpers.Add(helper), 1);
    WriteConfig(true);
  }
  bool Click(int id) { return platform::ui::input::ClickToolbarButton(toolbar, id); }
  std::vector<std::string> BoxTexts() { return ui().BoxTexts(); }

  CComPtr<CComObject<Cmorvidex>> helper;
};

TEST_F(ToolbarWindowTest, FiveButtonsWithTheirIconsInOneRow) {
  char name[64] = {};
  GetClassNameA(toolbar, name, sizeof name);
  EXPECT_STREQ(name, "MORVIDEXQVTOOLBAR");
  // WS_VISIBLE is masked out on both sides, so the style comparison does not depend on it; the
  // snapshot below checks visibility.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(toolbar, GWL_STYLE)) & ~WS_VISIBLE, 0x5401BB4Du & ~WS_VISIBLE);
  EXPECT_EQ(SendMessageA(toolbar, TB_GETEXTENDEDSTYLE, 0, 0), 9);
  EXPECT_EQ(SendMessageA(toolbar, TB_GETROWS, 0, 0), 1);
  const auto shot = platform::ui::SnapshotToolbar(toolbar);
  EXPECT_TRUE(shot.visible);
  struct Expected {
    int id;
    const char* text;
    int icon;
    bool dropDown;
  };
  // Listed in display order, which is also image order: Advanced... at index 2 must be the third
  // button and use image 2. The ids are literals, so renumbering them in the resource header fails
  // here.
  const Expected expected[] = {{113, "Record", 263, false},
                               {112, "Recall", 264, false},
                               {123, "Advanced...", 270, true},
                               {130, "Favorites...", 271, true},
                               {125, "Help...", 269, true}};
  // Fatal on a mismatch, because the loop below indexes five buttons.
  ASSERT_EQ(shot.buttons.size(), 5u);
  int right = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(expected[i].text);
    const auto& b = shot.buttons[i];
    EXPECT_EQ(b.id, expected[i].id);
    EXPECT_EQ(b.text, expected[i].text);
    EXPECT_TRUE(b.textShown);
    EXPECT_TRUE(b.enabled);
    EXPECT_EQ(b.state, TBSTATE_ENABLED);
    EXPECT_EQ(b.image, static_cast<int>(i));
    EXPECT_EQ(b.imageInfo.resourceId, expected[i].icon);
    EXPECT_EQ(b.imageInfo.cx, 16);
    EXPECT_EQ(b.dropDown, expected[i].dropDown);
    EXPECT_EQ(b.wholeDropDown, expected[i].dropDown);
    EXPECT_EQ(b.style & (BTNS_AUTOSIZE | BTNS_SHOWTEXT), BTNS_AUTOSIZE | BTNS_SHOWTEXT);
    // One row, left to right.
    EXPECT_EQ(b.rect.top, shot.buttons[0].rect.top);
    // Each button must start at or after the right edge of the one before it, so none overlap.
    EXPECT_GE(b.rect.left, right);
    right = b.rect.right;
  }
}

TEST_F(ToolbarWindowTest, RecordAndRecallRunTheForegroundHelpersCommandOnce) {
  RegisterHelper();
  // The answer is queued before the click, since the box opens while the click is being handled.
  ui().AnswerBox(IDOK, kRecallDisabled);
  ASSERT_TRUE(Click(IDC_TB_RECALL));
  EXPECT_EQ(GetForegroundWindow(), browser.Window());
  ui().AnswerBox(IDOK, kRecordDisabled);
  ASSERT_TRUE(Click(IDC_TB_RECORD));
  // Comparing the whole list proves both the order and that each click ran its command once.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kRecallDisabled, kRecordDisabled}));
  ASSERT_EQ(ui().Boxes().size(), 2u);
  EXPECT_EQ(ui().Boxes()[0].owner, browser.Window());

  // Without its site the toolbar still reaches the helper.
  ASSERT_EQ(band->SetSite(nullptr), S_OK);
  ui().AnswerBox(IDOK, kRecallDisabled);
  ASSERT_TRUE(Click(IDC_TB_RECALL));
  EXPECT_EQ(ui().Boxes().size(), 3u);
}

TEST_F(ToolbarWindowTest, WithoutAHelperForTheForegroundWindowNothingHappens) {
  // The same setting as in RegisterHelper, so a helper reached by mistake would have shown a box.
  WriteConfig(true);
  ASSERT_TRUE(Click(IDC_TB_RECALL));
  ASSERT_TRUE(Click(IDC_TB_RECORD));
  EXPECT_TRUE(ui().Boxes().empty());
  EXPECT_EQ(LogText(), "");
}

TEST_F(ToolbarWindowTest, OtherCommandsAndNotificationCodesDoNothing) {
  RegisterHelper();
  // These messages are sent directly, without a click, so the test itself puts the browser window
  // in front.
  SetForegroundWindow(browser.Window());
  HWND reflection = band->m_wndReflection.m_hWnd;
  // The first two pair a real button id with a nonzero notification code in the high word; the
  // others have code 0 but an id that is neither Record nor Recall.
  for (WPARAM wParam : {MAKEWPARAM(IDC_TB_RECALL, 1), MAKEWPARAM(IDC_TB_RECORD, 5), MAKEWPARAM(114, 0),
                        MAKEWPARAM(IDC_TB_ADVANCED, 0), MAKEWPARAM(0, 0)}) {
    SendMessageA(reflection, WM_COMMAND, wParam, reinterpret_cast<LPARAM>(toolbar));
  }
  EXPECT_TRUE(ui().Boxes().empty());
  // The same message with code 0 does reach the helper.
  ui().AnswerBox(IDOK, kRecallDisabled);
  SendMessageA(reflection, WM_COMMAND, MAKEWPARAM(IDC_TB_RECALL, 0), reinterpret_cast<LPARAM>(toolbar));
  EXPECT_EQ(ui().Boxes().size(), 1u);
}

TEST_F(ToolbarWindowTest, ASizeMessageChangesNothing) {
  RECT before{};
  GetWindowRect(toolbar, &before);
  const auto shot = platform::ui::SnapshotToolbar(toolbar);
  EXPECT_EQ(SendMessageA(toolbar, WM_SIZE, 0, MAKELPARAM(3, 3)), 0);
  RECT after{};
  GetWindowRect(toolbar, &after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  const auto again = platform::ui::SnapshotToolbar(toolbar);
  // Checked first, so that indexing both snapshots in the loop stays in range.
  ASSERT_EQ(again.buttons.size(), shot.buttons.size());
  for (std::size_t i = 0; i < shot.buttons.size(); ++i) {
    EXPECT_EQ(std::memcmp(&again.buttons[i].rect, &shot.buttons[i].rect, sizeof(RECT)), 0);
  }
}

}  // namespace
}  // namespace toolbar_test
