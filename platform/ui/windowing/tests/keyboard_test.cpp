// The keyboard hook chain, the keystroke flags hooks read, the key state
// seen from inside a hook, and the translation of keys into characters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/windowing/input.h"
#include "platform/ui/windowing/keyboard.h"
#include "platform/ui/tests/sample_dialog.h"
#include "platform/ui/winuser.h"
#include "testing/test_environment.h"

namespace {

using platform::ui::input::DeliverKey;
using platform::ui::input::PressKey;

// Installing a hook checks just that the module handle is not null, so an arbitrary nonzero value
// serves.
HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(0x400000);

// Three hook procedures whose behaviour each test sets; every call is logged
// as "<hook>:<code>:<vk>:<flags in hex>".
std::vector<std::string> g_log;
// An empty entry means the hook passes the key on. The tests' lambdas capture locals by reference,
// so they must not be called after their test ends; resetting the keyboard in TearDown removes the
// hooks that would call them.
std::function<LRESULT(int, WPARAM, LPARAM)> g_behaviour[3];

std::string Hex(LPARAM v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
  return buf;
}

// A HOOKPROC is a plain function pointer and cannot carry captures, so the template number picks
// both the log letter (0 is A, 1 is B, 2 is C) and the behaviour slot.
template <int N>
LRESULT HookProc(int code, WPARAM wParam, LPARAM lParam) {
  // Logged before the behaviour runs, so a hook that swallows the key still shows up, and nested
  // calls appear in the order they were entered.
  g_log.push_back(std::string(1, static_cast<char>('A' + N)) + ":" + std::to_string(code) + ":" +
                  std::to_string(wParam) + ":" + Hex(lParam));
  // A behaviour replaces the default entirely: unless it calls CallNextHookEx itself, older hooks
  // never hear of the key.
  if (g_behaviour[N]) return g_behaviour[N](code, wParam, lParam);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A window that logs the key messages it gets.
LRESULT KeyWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN) g_log.push_back("down " + std::to_string(wParam));
  if (msg == WM_KEYUP) g_log.push_back("up " + std::to_string(wParam));
  if (msg == WM_CHAR) g_log.push_back("char " + std::to_string(wParam));
  return DefWindowProcA(h, msg, wParam, lParam);
}

// Hooks, key state, layout, log and behaviours are all global, so each test resets the keyboard
// before and after itself and clears the rest before it starts.
class KeyboardTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    platform::ui::ResetKeyboard();
    g_log.clear();
    for (auto& b : g_behaviour) b = nullptr;
  }
  void TearDown() override {
    // Done before the base class tears down, the reverse of the order in SetUp.
    platform::ui::ResetKeyboard();
    SandboxTest::TearDown();
  }
  // A shown window with the focus, logging its keys.
  HWND FocusedWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = KeyWindowProc;
    wc.lpszClassName = "KeyLogger";
    RegisterClassA(&wc);
    HWND h = CreateWindowExA(0, "KeyLogger", "keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                             nullptr, nullptr, nullptr);
    // Keys go to the focus window, so without this the window procedure would log none. Tests
    // clear the log after calling this helper, so that it holds just what their own keys cause.
    SetFocus(h);
    return h;
  }
  // The down bit is the sign bit of the SHORT.
  static bool Down(int vk) { return GetKeyState(vk) < 0; }
};

TEST_F(KeyboardTest, TheLastInstalledHookRunsFirstAndPassesTheKeyOn) {
  HHOOK a = SetWindowsHookExA(WH_KEYBOARD, HookProc<0>, kModule, 0);
  HHOOK b = SetWindowsHookExA(WH_KEYBOARD, HookProc<1>, kModule, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  FocusedWindow();
  g_log.clear();
  DeliverKey('X', true);
  // 88 is 'X' and 0x2D its scan code, with repeat count 1 in the low word. The window hears of the
  // key after both hooks, and without Shift the character is 'x', 120.
  EXPECT_EQ(g_log, (std::vector<std::string>{"B:0:88:2d0001", "A:0:88:2d0001", "down 88", "char 120"}));

  EXPECT_TRUE(UnhookWindowsHookEx(b));
  g_log.clear();
  DeliverKey('X', false);
  // The release adds bits 31 (going up) and 30 (down before) to 2d0001, which makes c02d0001. With
  // B gone, A is the first hook to hear it.
  EXPECT_EQ(g_log, (std::vector<std::string>{"A:0:88:c02d0001", "up 88"}));
  EXPECT_TRUE(UnhookWindowsHookEx(a));
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 0);
}

TEST_F(KeyboardTest, AHookThatReturnsNonzeroSwallowsTheKey) {
  SetWindowsHookExA(WH_KEYBOARD, HookProc<0>, kModule, 0);
  SetWindowsHookExA(WH_KEYBOARD, HookProc<1>, kModule, 0);
  // Returns without calling CallNextHookEx, so B's 1 is the result of the whole chain.
  g_behaviour[1] = [](int, WPARAM, LPARAM) { return LRESULT{1}; };
  FocusedWindow();
  g_log.clear();
  // Press and release are swallowed separately, so B is logged twice. The release is expected to
  // carry bit 30 even though the swallowed press never reached the key state.
  PressKey('Q');
  // Neither the older hook nor the window heard of it, and the key state
  // never changed.
  EXPECT_EQ(g_log, (std::vector<std::string>{"B:0:81:100001", "B:0:81:c0100001"}));
  EXPECT_FALSE(Down('Q'));
  // The toggle bit would have flipped had the press been recorded.
  EXPECT_EQ(GetKeyState('Q') & 1, 0);
}

TEST_F(KeyboardTest, TheNextHookIsFoundFromTheHookThatCallsAndItsResultComesBack) {
  SetWindowsHookExA(WH_KEYBOARD, HookProc<0>, kModule, 0);
  SetWindowsHookExA(WH_KEYBOARD, HookProc<1>, kModule, 0);
  SetWindowsHookExA(WH_KEYBOARD, HookProc<2>, kModule, 0);
  // A ends the chain with 7; B has no behaviour of its own and hands that value back to C.
  g_behaviour[0] = [](int, WPARAM, LPARAM) { return LRESULT{7}; };
  std::vector<LRESULT> seen;
  // C asks twice: both times B runs (which passes on to A), not B then A.
  g_behaviour[2] = [&](int code, WPARAM w, LPARAM l) {
    // While C runs, its position is the innermost one. B's and A's positions are popped before the
    // first call returns, so the second call starts after C again.
    seen.push_back(CallNextHookEx(nullptr, code, w, l));
    seen.push_back(CallNextHookEx(nullptr, code, w, l));
    return LRESULT{0};
  };
  DeliverKey('1', true);
  EXPECT_EQ(seen, (std::vector<LRESULT>{7, 7}));
  // An ASSERT, because the lines below index five entries and must not run on a shorter log.
  ASSERT_EQ(g_log.size(), 5u);
  EXPECT_EQ(g_log[0].substr(0, 1) + g_log[1].substr(0, 1) + g_log[2].substr(0, 1) + g_log[3].substr(0, 1) +
                g_log[4].substr(0, 1),
            "CBABA");
  // The chain's result was 0: the key went through.
  EXPECT_TRUE(Down('1'));
  // Outside a hook there is no next hook.
  EXPECT_EQ(CallNextHookEx(nullptr, HC_ACTION, '1', 0), 0);
}

TEST_F(KeyboardTest, HooksRemovedOrAddedWhileAKeyIsOnItsWay) {
  HHOOK a = SetWindowsHookExA(WH_KEYBOARD, HookProc<0>, kModule, 0);
  HHOOK b = SetWindowsHookExA(WH_KEYBOARD, HookProc<1>, kModule, 0);
  HHOOK added = nullptr;
  // B removes itself and adds C, then passes the key on: A gets it, C does
  // not (it came after the key); the next key goes to C first.
  g_behaviour[1] = [&](int code, WPARAM w, LPARAM l) {
    // B is still inside its own procedure here. The run holds its own reference to the hook and
    // its own copy of the chain, so removing B neither ends the call nor moves A's position.
    EXPECT_TRUE(UnhookWindowsHookEx(b));
    added = SetWindowsHookExA(WH_KEYBOARD, HookProc<2>, kModule, 0);
    // B's handle is already stale, which does not matter, as the next hook is found from the
    // running position.
    return CallNextHookEx(b, code, w, l);
  };
  DeliverKey('1', true);
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_EQ(g_log[0][0], 'B');
  EXPECT_EQ(g_log[1][0], 'A');
  g_log.clear();
  // This run copies the changed chain, with C in front of A. B's behaviour is not called again, so
  // it does not try to unhook twice.
  DeliverKey('1', false);
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_EQ(g_log[0][0], 'C');
  EXPECT_EQ(g_log[1][0], 'A');
  // A handle goes once.
  EXPECT_FALSE(UnhookWindowsHookEx(b));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_HANDLE));
  EXPECT_TRUE(UnhookWindowsHookEx(a));
  EXPECT_TRUE(UnhookWindowsHookEx(added));
}

TEST_F(KeyboardTest, AKeyDeliveredFromInsideAHookRunsTheWholeChainAgain) {
  SetWindowsHookExA(WH_KEYBOARD, HookProc<0>, kModule, 0);
  SetWindowsHookExA(WH_KEYBOARD, HookProc<1>, kModule, 0);
  bool nested = false;
  g_behaviour[1] = [&](int code, WPARAM w, LPARAM l) {
    // The flag keeps the inner key to a single delivery.
    if (w == '1' && !nested) {
      nested = true;
      DeliverKey('2', true);  // as when the command waits in a dialog and keys come
    }
    // The inner run has ended and taken its Dispatch with it, so this continues the run for '1'
    // and reaches A. The whole order is B with '1', B with '2', A with '2', A with '1'.
    return CallNextHookEx(nullptr, code, w, l);
  };
  DeliverKey('1', true);
  ASSERT_EQ(g_log.size(), 4u);
  // Five characters are enough: they end at the first digit of the key code, which differs between
  // 49 and 50.
  EXPECT_EQ(g_log[0].substr(0, 5), "B:0:4");  // '1' = 49
  EXPECT_EQ(g_log[1].substr(0, 5), "B:0:5");  // '2' = 50
  EXPECT_EQ(g_log[2].substr(0, 5), "A:0:5");
  EXPECT_EQ(g_log[3].substr(0, 5), "A:0:4");
}

TEST_F(KeyboardTest, KeystrokeFlagsCarryRepeatCountScanCodePreviousStateAndTransition) {
  std::vector<LPARAM> flags;
  SetWindowsHookExA(WH_KEYBOARD, HookProc<0>, kModule, 0);
  g_behaviour[0] = [&](int code, WPARAM w, LPARAM l) {
    flags.push_back(l);
    return CallNextHookEx(nullptr, code, w, l);
  };
  // The cases share one key state and must stay in this order. "auto-repeat" needs '1' still down
  // from the case before, which sets bit 30 (0x40020001), and "key with alt" needs Alt still held,
  // which sets bit 29. The extended key shows bit 24 next to scan code 0x53.
  struct Case {
    const char* what;
    std::function<void()> act;
    LPARAM expected;
  } cases[] = {
      {"first press", [] { DeliverKey('1', true); }, 0x00020001},
      {"auto-repeat", [] { DeliverKey('1', true); }, 0x40020001},
      {"repeat count", [] { DeliverKey('1', true, 3); }, 0x40020003},
      {"release", [] { DeliverKey('1', false); }, static_cast<LPARAM>(0xC0020001u)},
      {"injected press", [] { DeliverKey('2', true, 1, 0); }, 0x00000001},
      {"injected release", [] { DeliverKey('2', false, 1, 0); }, static_cast<LPARAM>(0xC0000001u)},
      {"extended key", [] { DeliverKey(VK_DELETE, true); }, 0x01530001},
      {"alt goes down", [] { DeliverKey(VK_MENU, true); }, 0x20380001},
      {"key with alt", [] { DeliverKey('F', true); }, 0x20210001},
  };
  for (const auto& c : cases) {
    flags.clear();
    c.act();
    // One delivery must mean exactly one call of the hook; the message names the failing case.
    ASSERT_EQ(flags.size(), 1u) << c.what;
    EXPECT_EQ(flags[0], c.expected) << c.what << ": " << Hex(flags[0]);
  }
  // What the shortcut test relies on: as a signed 32-bit number a release is
  // negative, a key-down from the keyboard is not below 16.
  EXPECT_LT(static_cast<LONG>(static_cast<DWORD>(0xC0020001u)), 16);
  // 0x00020001 is 131073. The scan code sits above bit 15, so a nonzero one lifts a key-down well
  // past 16.
  EXPECT_GE(static_cast<LONG>(0x00020001), 16);
}

TEST_F(KeyboardTest, AHookReadsTheModifiersHeldAndTheStateFromBeforeItsOwnKey) {
  std::vector<std::string> seen;
  SetWindowsHookExA(WH_KEYBOARD, HookProc<0>, kModule, 0);
  g_behaviour[0] = [&](int code, WPARAM w, LPARAM l) {
    // The hook also hears Control's own press and release; just the digit is recorded.
    if (w == '1') {
      seen.push_back(std::string(l < 0 || (l & KF_UP_BIT) ? "up" : "down") + " ctrl=" +
                     std::to_string(GetKeyState(VK_CONTROL) < 0) + " key=" + std::to_string(GetKeyState('1') < 0));
    }
    return CallNextHookEx(nullptr, code, w, l);
  };
  // Control goes down first and comes up last, so both notifications of '1' see it held. The press
  // reads the key as still up and the release reads it as still down, because the state changes
  // after the hooks.
  PressKey('1', platform::ui::input::kControl);
  EXPECT_EQ(seen, (std::vector<std::string>{"down ctrl=1 key=0", "up ctrl=1 key=1"}));
  EXPECT_FALSE(Down(VK_CONTROL));
  EXPECT_FALSE(Down('1'));
}

TEST_F(KeyboardTest, KeyStateAndKeyboardState) {
  // Pressing the right key must set its own entry and the generic one, but not the left.
  DeliverKey(VK_RCONTROL, true);
  EXPECT_TRUE(Down(VK_CONTROL));
  EXPECT_TRUE(Down(VK_RCONTROL));
  EXPECT_FALSE(Down(VK_LCONTROL));
  DeliverKey(VK_CONTROL, true);  // the left one
  // The generic entry follows either side, so it may clear just when the left key is released too.
  DeliverKey(VK_RCONTROL, false);
  EXPECT_TRUE(Down(VK_CONTROL)) << "the left Ctrl is still held";
  BYTE state[256] = {};
  ASSERT_TRUE(GetKeyboardState(state));
  EXPECT_EQ(state[VK_CONTROL] & 0x80, 0x80);
  EXPECT_EQ(state[VK_LCONTROL] & 0x80, 0x80);
  EXPECT_EQ(state[VK_RCONTROL] & 0x80, 0);
  DeliverKey(VK_CONTROL, false);
  EXPECT_FALSE(Down(VK_CONTROL));
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);

  // Toggles flip on each press, not on auto-repeat or release.
  EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 0);
  DeliverKey(VK_NUMLOCK, true);
  DeliverKey(VK_NUMLOCK, true);
  // Down and toggled: the first delivery flipped the toggle bit and the second, an auto-repeat,
  // left it. After the release the value is 1, and the next full press flips it back to 0.
  EXPECT_EQ(GetKeyState(VK_NUMLOCK), static_cast<SHORT>(0xFF81));
  DeliverKey(VK_NUMLOCK, false);
  EXPECT_EQ(GetKeyState(VK_NUMLOCK), 1);
  PressKey(VK_NUMLOCK);
  EXPECT_EQ(GetKeyState(VK_NUMLOCK), 0);
  EXPECT_FALSE(GetKeyboardState(nullptr));
}

TEST_F(KeyboardTest, ToAsciiGivesTheCharacterOfTheLayout) {
  using platform::ui::KeyboardLayout;
  // Local bit flags for the table, separate from the modifier constants of the input header.
  enum : unsigned { kShift = 1, kCtrl = 2, kAlt = 4, kCaps = 8 };
  struct Case {
    KeyboardLayout layout;
    UINT vk;
    unsigned mods;
    int count;
    WORD ch;
  } cases[] = {
      {KeyboardLayout::kUnitedStates, 'A', 0, 1, 'a'},
      {KeyboardLayout::kUnitedStates, 'A', kShift, 1, 'A'},
      {KeyboardLayout::kUnitedStates, 'A', kCaps, 1, 'A'},
      {KeyboardLayout::kUnitedStates, 'A', kCaps | kShift, 1, 'a'},
      {KeyboardLayout::kUnitedStates, 'A', kCtrl, 1, 0x01},
      {KeyboardLayout::kUnitedStates, 'Z', kCtrl | kShift, 1, 0x1A},
      {KeyboardLayout::kUnitedStates, 'A', kCtrl | kAlt, 0, 0},
      {KeyboardLayout::kUnitedStates, 'A', kAlt, 1, 'a'},
      {KeyboardLayout::kUnitedStates, '1', 0, 1, '1'},
      {KeyboardLayout::kUnitedStates, '1', kCaps, 1, '1'},
      {KeyboardLayout::kUnitedStates, '1', kShift, 1, '!'},
      {KeyboardLayout::kUnitedStates, '2', kShift, 1, '@'},
      {KeyboardLayout::kUnitedStates, '1', kCtrl, 0, 0},
      {KeyboardLayout::kUnitedStates, '2', kCtrl, 0, 0},
      {KeyboardLayout::kUnitedStates, '2', kCtrl | kShift, 1, 0x00},
      {KeyboardLayout::kUnitedStates, VK_NUMPAD1, 0, 1, '1'},
      {KeyboardLayout::kUnitedStates, VK_NUMPAD2, kCtrl, 0, 0},
      {KeyboardLayout::kUnitedStates, VK_END, 0, 0, 0},
      {KeyboardLayout::kUnitedStates, VK_CONTROL, kCtrl, 0, 0},
      {KeyboardLayout::kUnitedStates, VK_SPACE, 0, 1, ' '},
      {KeyboardLayout::kUnitedStates, VK_RETURN, 0, 1, '\r'},
      {KeyboardLayout::kUnitedStates, VK_BACK, 0, 1, 0x08},
      {KeyboardLayout::kFrench, '1', 0, 1, '&'},
      {KeyboardLayout::kFrench, '1', kShift, 1, '1'},
      {KeyboardLayout::kFrench, '2', kShift, 1, '2'},
      {KeyboardLayout::kFrench, '2', 0, 2, 0xA9C3},  // é in UTF-8
      {KeyboardLayout::kFrench, '1', kCtrl, 0, 0},
      {KeyboardLayout::kFrench, 'Q', 0, 1, 'q'},
  };
  for (const auto& c : cases) {
    // The layout is global and not part of the key state, so it must be set before each
    // translation.
    platform::ui::SetKeyboardLayout(c.layout);
    BYTE state[256] = {};
    // Only the generic entries are filled in, since ToAscii does not read the left and right ones.
    if (c.mods & kShift) state[VK_SHIFT] = 0x80;
    if (c.mods & kCtrl) state[VK_CONTROL] = 0x80;
    if (c.mods & kAlt) state[VK_MENU] = 0x80;
    // Caps Lock counts through its toggle bit; the down bit would have no effect here.
    if (c.mods & kCaps) state[VK_CAPITAL] = 0x01;
    // A starting value that no case expects, so that the 0x00 of Ctrl+Shift+2 proves the character
    // was written.
    WORD ch = 0xFFFF;
    const int n = ToAscii(c.vk, 0, state, &ch, 0);
    EXPECT_EQ(n, c.count) << "vk " << c.vk << " mods " << c.mods;
    if (n > 0) {
      EXPECT_EQ(ch, c.ch) << "vk " << c.vk << " mods " << c.mods;
    }
  }
  WORD ch = 0;
  EXPECT_EQ(ToAscii('A', 0, nullptr, &ch, 0), 0);
}

// The shortcut recipe: on each key, with Ctrl held, the character of the key
// without Ctrl.
std::vector<std::string> g_shortcuts;
LRESULT ShortcutHook(int code, WPARAM wParam, LPARAM lParam) {
  // A release has bit 31 set and is negative as a LONG, so it passes the test. A press with a scan
  // code is far above 16, while a press with scan code 0 and a small repeat count also passes.
  if (code == HC_ACTION && static_cast<LONG>(lParam) < 16 && GetKeyState(VK_CONTROL) < 0) {
    BYTE state[256];
    GetKeyboardState(state);
    // With Control down a digit gives no character, so Control is cleared in this copy; the real
    // key state is not touched. Shift stays, which is why Ctrl+Shift+1 gives '!' on the US layout.
    state[VK_CONTROL] = 0;
    WORD ch = 0;
    // Comparing with 1 leaves out keys without a character and letters that take two bytes.
    if (ToAscii(static_cast<UINT>(wParam), 0, state, &ch, 0) == 1) g_shortcuts.push_back(std::string(1, static_cast<char>(ch)));
  }
  // The key is passed on whether or not it matched, so the hook swallows nothing by itself.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(KeyboardTest, TheShortcutRecipeSeesCtrlDigitOnReleaseOnly) {
  g_shortcuts.clear();
  ASSERT_NE(SetWindowsHookExA(WH_KEYBOARD, ShortcutHook, kModule, 0), nullptr);
  using platform::ui::input::kControl;
  using platform::ui::input::kShift;
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> expected;
  } cases[] = {
      {"ctrl+1", [] { PressKey('1', kControl); }, {"1"}},
      {"held ctrl+2", [] {
         // Three key-downs and one release of '2' must give a single shortcut, as only the release
         // passes the sign test.
         DeliverKey(VK_CONTROL, true);
         DeliverKey('2', true);
         DeliverKey('2', true);
         DeliverKey('2', true);
         DeliverKey('2', false);
         // Control's own release reaches the hook while Control still reads as down, but the key
         // gives no character, so nothing is added.
         DeliverKey(VK_CONTROL, false);
       }, {"2"}},
      {"1 alone", [] { PressKey('1'); }, {}},
      {"ctrl+shift+1 on the US layout", [] { PressKey('1', kControl | kShift); }, {"!"}},
      {"keypad with num lock", [] {
         // Num Lock makes the keypad key VK_NUMPAD1, which gives '1'. It is pressed again
         // afterwards so that the next case starts with it off, where keypad 2 is VK_DOWN and
         // gives nothing.
         PressKey(VK_NUMLOCK);
         platform::ui::input::PressKeypadKey(1, kControl);
         PressKey(VK_NUMLOCK);
       }, {"1"}},
      {"keypad without num lock", [] { platform::ui::input::PressKeypadKey(2, kControl); }, {}},
      {"french ctrl+1", [] {
         // The layout stays French for the next case too, which depends on it.
         platform::ui::SetKeyboardLayout(platform::ui::KeyboardLayout::kFrench);
         PressKey('1', kControl);
       }, {"&"}},
      {"french ctrl+shift+1", [] { PressKey('1', kControl | kShift); }, {"1"}},
  };
  for (const auto& c : cases) {
    g_shortcuts.clear();
    c.act();
    EXPECT_EQ(g_shortcuts, c.expected) << c.what;
  }
}

TEST_F(KeyboardTest, AScriptedDialogStepPressesKeysThroughTheHooks) {
  sample::RegisterTemplates();
  g_shortcuts.clear();
  ASSERT_NE(SetWindowsHookExA(WH_KEYBOARD, ShortcutHook, kModule, 0), nullptr);
  // The steps are set up before DoModal, which does not return until the dialog closes.
  ui().OnDialog(sample::kDialog)
      .Key('1', platform::ui::input::kControl)
      .Key('A', platform::ui::input::kShift)
      .Key('B')
      .Click(IDOK);
  sample::CSampleDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Shift+A and B pass the hook without Control and add no shortcut.
  EXPECT_EQ(g_shortcuts, (std::vector<std::string>{"1"}));
  // Shift applies to its own step alone, so the second letter is lower case. Ctrl+1 leaves no
  // character in the name.
  EXPECT_EQ(dlg.name, "Ab");
}

TEST_F(KeyboardTest, KeysReachTheFocusWindowAfterTheHooks) {
  SetWindowsHookExA(WH_KEYBOARD, HookProc<0>, kModule, 0);
  FocusedWindow();
  g_log.clear();
  PressKey('B', platform::ui::input::kShift);
  // 16 is VK_SHIFT with scan code 0x2A, and 66 is 'B' with 0x30. Each hook entry comes before the
  // window's entry for the same event, and Shift encloses the letter, so the character is the
  // capital.
  EXPECT_EQ(g_log, (std::vector<std::string>{"A:0:16:2a0001", "down 16", "A:0:66:300001", "down 66", "char 66",
                                             "A:0:66:c0300001", "up 66", "A:0:16:c02a0001", "up 16"}));
  g_log.clear();
  PressKey('C', platform::ui::input::kControl);
  // Control+C arrives as character 3, 'C' - 'A' + 1.
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "char 3"), g_log.end());
}

TEST_F(KeyboardTest, PeekedKeysReachOnlyTheHooks) {
  SetWindowsHookExA(WH_KEYBOARD, HookProc<0>, kModule, 0);
  FocusedWindow();
  g_log.clear();
  platform::ui::input::PeekKey('1', true);
  // The 3 is HC_NOREMOVE, and the flags are those of a real first press. No window entry follows.
  EXPECT_EQ(g_log, (std::vector<std::string>{"A:3:49:20001"}));
  EXPECT_FALSE(Down('1'));
}

TEST_F(KeyboardTest, InstallRefusals) {
  // Each case spoils one argument and keeps the rest valid, so the error can come from one check
  // alone.
  struct Case {
    const char* what;
    int id;
    HOOKPROC proc;
    HINSTANCE module;
    DWORD thread;
    bool fail;
    LONG error;
  } cases[] = {
      {"not a keyboard hook", 7, HookProc<0>, kModule, 0, false, ERROR_INVALID_HOOK_FILTER},
      {"no procedure", WH_KEYBOARD, nullptr, kModule, 0, false, ERROR_INVALID_FILTER_PROC},
      {"one thread", WH_KEYBOARD, HookProc<0>, kModule, 1234, false, ERROR_INVALID_PARAMETER},
      {"no module", WH_KEYBOARD, HookProc<0>, nullptr, 0, false, ERROR_HOOK_NEEDS_HMOD},
      {"refused", WH_KEYBOARD, HookProc<0>, kModule, 0, true, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    platform::ui::FailKeyboardHookInstalls(c.fail);
    // Cleared so that an error left by the case before cannot pass for this one.
    SetLastError(0);
    EXPECT_EQ(SetWindowsHookExA(c.id, c.proc, c.module, c.thread), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.what;
  }
  platform::ui::FailKeyboardHookInstalls(false);
  // A refused install must leave nothing in the chain.
  EXPECT_EQ(platform::ui::KeyboardHookCount(), 0);
  EXPECT_NE(SetWindowsHookExA(WH_KEYBOARD, HookProc<0>, kModule, 0), nullptr);
  // Tried while a hook is installed, so a null handle is seen to match none rather than to find an
  // empty chain.
  EXPECT_FALSE(UnhookWindowsHookEx(nullptr));
}

}  // namespace
