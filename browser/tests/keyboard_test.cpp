// Ctrl+1 and Ctrl+2 through the process's keyboard hook: which keystrokes
// start a command, on which window's helper, and that every key goes on.

#include <string>
#include <vector>

#include "browser/tests/site_fixture.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/windowing/input.h"
#include "platform/ui/windowing/window.h"

namespace {

using platform::browser::BrowserWindow;
using platform::ui::KeyboardLayout;
using platform::ui::input::DeliverKey;
using platform::ui::input::kControl;
using platform::ui::input::kShift;
using platform::ui::input::PressKey;
using platform::ui::input::PressKeypadKey;
using site_test::RegisterAsPageProcessingDoes;
using site_test::SiteFixture;

// One call of the shortcut command as its arguments. The defaulted equality compares the helper by
// address, so whole vectors of calls can be checked for helper, command, order and count at once.
struct Command {
  Cmorvidex* helper;
  int command;
  int quiet;
  int trigger;
  bool operator==(const Command&) const = default;
};
std::vector<Command> g_commands;

// Takes the place of the real command through SetShortcutCommandForTesting. It only notes the
// call, so no command works on a page or opens a box.
HRESULT NoteCommand(Cmorvidex* helper, int nCommand, int nQuiet, int nTrigger) {
  g_commands.push_back({helper, nCommand, nQuiet, nTrigger});
  return S_OK;
}

// Keystrokes that the hooks installed before the helper's hear, which only
// happens when the helper's hook passes them on.
std::vector<std::string> g_passedOn;

// A hook procedure that writes each keystroke as code, virtual key and direction: releasing "1"
// gives "0 49 up". It also calls the next hook, so it does not itself end the chain.
LRESULT NotePassedOn(int nCode, WPARAM wParam, LPARAM lParam) {
  g_passedOn.push_back(std::to_string(nCode) + " " + std::to_string(wParam) + ((lParam & KF_UP_BIT) ? " up" : " down"));
  return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

class KeyboardTest : public site_test::SiteFixture {
 protected:
  // Siting alone is not enough for a key to reach the helper: it must also be registered for its
  // window, which a page load would do, and that window must be in the foreground.
  KeyboardTest() {
    g_commands.clear();
    g_passedOn.clear();
    SetShortcutCommandForTesting(&NoteCommand);
    Site();
    RegisterAsPageProcessingDoes(helper);
    browser.Activate();
  }
  ~KeyboardTest() override { SetShortcutCommandForTesting(nullptr); }

  std::vector<Command> Recall() const { return {{helper, 1, 0, 1}}; }
  std::vector<Command> Record() const { return {{helper, 2, 0, 1}}; }
};

TEST_F(KeyboardTest, CtrlAndADigitStartTheCommandWhenTheDigitGoesUp) {
  struct Case {
    UINT vk;
    int command;
  };
  // For each digit the command is expected exactly once, when the digit goes up. The count taken
  // after Ctrl is released shows that this second release adds nothing.
  for (const Case c : {Case{'1', 1}, Case{'2', 2}}) {
    SCOPED_TRACE(c.vk);
    g_commands.clear();
    DeliverKey(VK_CONTROL, true);
    DeliverKey(c.vk, true);
    EXPECT_TRUE(g_commands.empty()) << "not on the way down";
    DeliverKey(c.vk, false);
    EXPECT_EQ(g_commands, (std::vector<Command>{{helper, c.command, 0, 1}}));
    DeliverKey(VK_CONTROL, false);
    EXPECT_EQ(g_commands.size(), 1u);
  }
  // Other keys with Ctrl, and the digits without it, do nothing.
  g_commands.clear();
  for (const UINT vk : {UINT{'3'}, UINT{'0'}, UINT{'A'}}) PressKey(vk, kControl);
  PressKey('1');
  PressKey('2');
  EXPECT_TRUE(g_commands.empty());
}

TEST_F(KeyboardTest, AHeldDigitStartsNothingUntilItIsReleased) {
  DeliverKey(VK_CONTROL, true);
  DeliverKey('2', true);
  // Key repeat comes in both shapes: five further down events, then one with 20 as its count.
  // Neither may start a command, so a held key yields one command in all, on release.
  for (WORD i = 0; i < 5; ++i) DeliverKey('2', true);
  DeliverKey('2', true, 20);
  EXPECT_TRUE(g_commands.empty());
  DeliverKey('2', false);
  DeliverKey(VK_CONTROL, false);
  EXPECT_EQ(g_commands, Record());
}

TEST_F(KeyboardTest, AKeyGoingDownWithoutScanCodeOrFlagsActsAtOnce) {
  DeliverKey(VK_CONTROL, true);
  // The zero in place of the scan code makes this down event act like a release. The real release
  // below then counts as well, so the recall starts twice.
  DeliverKey('1', true, 1, 0);
  EXPECT_EQ(g_commands, Recall());
  DeliverKey('1', false);
  DeliverKey(VK_CONTROL, false);
  EXPECT_EQ(g_commands.size(), 2u);
}

TEST_F(KeyboardTest, TheKeypadCountsWithNumLockOnOnly) {
  // The low bit of GetKeyState is the toggle state. The keypad digits below mean digits only while
  // it is 1, so the test has to begin with Num Lock off.
  ASSERT_EQ(GetKeyState(VK_NUMLOCK) & 1, 0);
  PressKeypadKey(1, kControl);
  PressKeypadKey(2, kControl);
  EXPECT_TRUE(g_commands.empty());
  PressKey(VK_NUMLOCK);
  ASSERT_EQ(GetKeyState(VK_NUMLOCK) & 1, 1);
  PressKeypadKey(2, kControl);
  EXPECT_EQ(g_commands, Record());
  PressKeypadKey(1, kControl);
  EXPECT_EQ(g_commands.size(), 2u);
  EXPECT_EQ(g_commands[1], Recall()[0]);
}

// The hook goes by the character, not the virtual key. Shift+1 is "!" on the United States layout,
// while on the French one plain 1 is "&" and only Shift+1 gives the digit.
TEST_F(KeyboardTest, TheCharacterTheLayoutGivesDecides) {
  // On the United States layout Shift turns the digit into another sign.
  PressKey('1', kControl | kShift);
  EXPECT_TRUE(g_commands.empty());
  // The French layout needs Shift for its digits.
  platform::ui::SetKeyboardLayout(KeyboardLayout::kFrench);
  PressKey('1', kControl);
  PressKey('2', kControl);
  EXPECT_TRUE(g_commands.empty());
  PressKey('1', kControl | kShift);
  EXPECT_EQ(g_commands, Recall());
}

TEST_F(KeyboardTest, OnlyTheForegroundWindowsRegisteredHelperIsReached) {
  // Another program's window.
  HWND elsewhere = CreateWindowExA(0, "Static", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                   nullptr, nullptr, nullptr);
  ASSERT_TRUE(SetForegroundWindow(elsewhere));
  PressKey('1', kControl);
  EXPECT_TRUE(g_commands.empty());

  // A browser window whose helper has processed no page yet.
  BrowserWindow second;
  CComPtr<CComObject<Cmorvidex>> other;
  {
    CComObject<Cmorvidex>* made = nullptr;
    ASSERT_EQ(CComObject<Cmorvidex>::CreateInstance(&made), S_OK);
    other = made;
  }
  // Sited but not registered: the window is in the foreground and the hook is running, yet no
  // helper is found for it and the key starts nothing.
  other->SetSite(second.Browser());
  second.Activate();
  PressKey('2', kControl);
  EXPECT_TRUE(g_commands.empty());

  // Once registered, each window's keys reach its own helper.
  RegisterAsPageProcessingDoes(other);
  PressKey('2', kControl);
  browser.Activate();
  PressKey('1', kControl);
  // The order shows the routing: "2" was pressed with the second window in front and "1" after the
  // first came back, so each entry names a different helper.
  EXPECT_EQ(g_commands, (std::vector<Command>{{other.p, 2, 0, 1}, {helper.p, 1, 0, 1}}));

  // Closing one window leaves the other's keys working.
  second.Close();
  g_commands.clear();
  PressKey('2', kControl);
  EXPECT_EQ(g_commands, Record());
  DestroyWindow(elsewhere);
}

TEST_F(KeyboardTest, EveryKeyIsPassedOn) {
  // Our hook goes, so that a hook installed before it is the next one.
  browser.Close();
  ASSERT_EQ(platform::ui::KeyboardHookCount(), 0);
  // The hook installed last is called first. This one must therefore be set before the helper's,
  // or it would hear the keys whether or not the helper passed them on.
  HHOOK before = SetWindowsHookExA(WH_KEYBOARD, &NotePassedOn, g_hModuleInstance, 0);
  ASSERT_NE(before, nullptr);
  BrowserWindow second;
  CComPtr<CComObject<Cmorvidex>> other;
  {
    CComObject<Cmorvidex>* made = nullptr;
    ASSERT_EQ(CComObject<Cmorvidex>::CreateInstance(&made), S_OK);
    other = made;
  }
  other->SetSite(second.Browser());
  RegisterAsPageProcessingDoes(other);
  ASSERT_EQ(platform::ui::KeyboardHookCount(), 2);
  second.Activate();

  PressKey('1', kControl);
  platform::ui::input::PeekKey('2', false);
  EXPECT_EQ(g_commands, (std::vector<Command>{{other.p, 1, 0, 1}}));
  // 17 is Ctrl, 49 is "1" and 50 is "2". The leading 3 is HC_NOREMOVE, from the peek: that key is
  // passed on as well but starts no command.
  EXPECT_EQ(g_passedOn, (std::vector<std::string>{"0 17 down", "0 49 down", "0 49 up", "0 17 up", "3 50 up"}));
  second.Close();
  UnhookWindowsHookEx(before);
}

TEST_F(KeyboardTest, NotificationsThatAreNotActionsArePassedOnUntouched) {
  // Ctrl stays down for the whole test, so the notification code alone keeps the next three events
  // from starting a command. The same "1" with HC_ACTION then does start one.
  DeliverKey(VK_CONTROL, true);
  EXPECT_EQ(KeyboardHookProc(-1, '1', KF_UP_BIT), 0);
  EXPECT_EQ(KeyboardHookProc(HC_NOREMOVE, '1', KF_UP_BIT), 0);
  platform::ui::input::PeekKey('2', false);
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(KeyboardHookProc(HC_ACTION, '1', KF_UP_BIT), 0);
  EXPECT_EQ(g_commands, Recall());
  DeliverKey(VK_CONTROL, false);
}

TEST_F(KeyboardTest, TheHookIsSetOncePerProcessAndAFailedSetIsTriedAgain) {
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 1);
  EXPECT_EQ(helper->InstallKeyboardHook(), S_OK);
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 1);

  browser.Close();
  ASSERT_EQ(platform::ui::KeyboardHookCount(), 0);
  // A failed install must leave the handle null. A handle that is set counts as an installed hook,
  // and the retry below would then do nothing.
  platform::ui::FailKeyboardHookInstalls(true);
  EXPECT_EQ(helper->InstallKeyboardHook(), E_FAIL);
  EXPECT_EQ(g_hKeyboardHook, nullptr);
  platform::ui::FailKeyboardHookInstalls(false);
  EXPECT_EQ(helper->InstallKeyboardHook(), S_OK);
  EXPECT_NE(g_hKeyboardHook, nullptr);
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 1);
  // Not yet marked as installed by its caller: the handle alone keeps a
  // second hook out.
  EXPECT_EQ(helper->InstallKeyboardHook(), S_OK);
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 1);
  // This hook was installed by a direct call, so the test removes it and clears the handle itself.
  // A stale handle would keep later tests from installing theirs.
  UnhookWindowsHookEx(g_hKeyboardHook);
  g_hKeyboardHook = nullptr;
}

TEST_F(KeyboardTest, WithoutAnyHelperKeysOnlyGoOn) {
  browser.Close();
  ASSERT_TRUE(g_BrowserHelpers.IsEmpty());
  DeliverKey(VK_CONTROL, true);
  // Closing the only window has taken the hook away, so the procedure is called directly to see it
  // meet an empty helper table.
  EXPECT_EQ(KeyboardHookProc(HC_ACTION, '1', KF_UP_BIT), 0);
  DeliverKey(VK_CONTROL, false);
  EXPECT_TRUE(g_commands.empty());
}

}  // namespace

namespace {

// Without a stand-in the shortcut runs the helper's own command.
TEST_F(SiteFixture, CtrlOneRunsTheRecallOfTheForegroundWindowsHelper) {
  pages.Add("https://mail.example.test/", "<p>no form here");
  Site();
  Load("https://mail.example.test/");
  browser.Activate();
  sandbox.ui().AnswerBox(IDOK, "No valid form found !");
  PressKey('1', kControl);
  EXPECT_EQ(sandbox.ui().BoxTexts(), std::vector<std::string>{"No valid form found !"});
}

}  // namespace
