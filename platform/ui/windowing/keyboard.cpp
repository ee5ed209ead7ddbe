/*
 * Keeps one simulated keyboard: the state of 256 virtual keys, the layout in use and the chain of
 * installed hooks, behind Win32-style functions. RunKeyboardHooks copies the chain into a Dispatch
 * and enters it through CallFrom; each procedure goes on to the next hook by calling
 * CallNextHookEx, which finds its place in the innermost Dispatch. SetKeyDown records a key
 * afterwards, and GetKeyState and GetKeyboardState read that record. ToAscii works from the state
 * its caller passes in and shares just the layout with the rest.
 */
#include "platform/ui/windowing/keyboard.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ui/windowing/keyboard_internal.h"

namespace platform::ui {
namespace {

// Shared by the chain and by the copies that running dispatches hold, so clearing `alive` in one
// place is seen in both, and the record outlives its removal from the chain for as long as a run
// still refers to it.
struct Hook {
  HHOOK handle = nullptr;
  HOOKPROC proc = nullptr;
  bool alive = true;
};

// One run of the chain for one notification. `running` holds the positions
// of the hooks now inside their procedure, innermost last, so that
// CallNextHookEx always continues after the hook that calls it.
struct Dispatch {
  std::vector<std::shared_ptr<Hook>> hooks;
  // Indexes into `hooks`, not into the live chain, so they stay right while the chain grows or
  // shrinks.
  std::vector<std::size_t> running;
};

struct Keyboard {
  // Indexed by virtual key code: 0x80 is the down bit, 0x01 the toggle bit.
  BYTE state[256] = {};
  KeyboardLayout layout = KeyboardLayout::kUnitedStates;
  std::vector<std::shared_ptr<Hook>> chain;  // the last installed first
  // Points at Dispatch objects on the stack of RunKeyboardHooks, so an entry must be popped before
  // that call returns.
  std::vector<Dispatch*> dispatches;          // nested runs, innermost last
  std::uintptr_t nextHandle = 1;
  bool failInstalls = false;
};

Keyboard& K() {
  static Keyboard keyboard;
  return keyboard;
}

// Runs the first live hook at or after `from` and returns its result. Older hooks run just when
// that procedure calls CallNextHookEx, which comes back here with a higher `from`. Past the end
// the result is 0, which lets the key through.
LRESULT CallFrom(Dispatch& d, std::size_t from, int code, WPARAM wParam, LPARAM lParam) {
  std::size_t i = from;
  while (i < d.hooks.size() && !d.hooks[i]->alive) ++i;
  if (i >= d.hooks.size()) return 0;
  // The procedure may unhook itself or install others; the run keeps its own
  // copy of the chain and skips hooks that went away.
  const std::shared_ptr<Hook> hook = d.hooks[i];
  d.running.push_back(i);
  const LRESULT result = hook->proc(code, wParam, lParam);
  // Popping restores the caller's position, so a hook that calls CallNextHookEx twice reaches the
  // same next hook both times.
  d.running.pop_back();
  return result;
}

// The left or right key a generic modifier stands for, or the key itself.
UINT SideKey(UINT vk) {
  switch (vk) {
    case VK_SHIFT: return VK_LSHIFT;
    case VK_CONTROL: return VK_LCONTROL;
    case VK_MENU: return VK_LMENU;
    default: return vk;
  }
}

// --- layouts ---

bool Has(const BYTE* state, UINT vk) { return (state[vk] & 0x80) != 0; }

struct Modifiers {
  bool shift;
  bool control;
  bool alt;
  bool capsLock;
};

// A key of a layout: the character without and with Shift, with Control,
// and with Control and Shift; 0 where it gives none. `caps` makes Caps Lock
// act as Shift.
struct KeyChars {
  int base;
  int shifted;
  int control;
  int controlShifted;
  bool caps;
};

// Not 0, because 0 is a character a key can give: Control+Shift+2 on the US layout.
constexpr int kNone = -1;

KeyChars UsKey(UINT vk) {
  if (vk >= 'A' && vk <= 'Z') {
    const int lower = static_cast<int>(vk) + ('a' - 'A');
    // Control gives the letter's place in the alphabet: 'C' - 'A' + 1 = 3. The final true lets
    // Caps Lock act on letters alone; the other entries pass false.
    return {lower, static_cast<int>(vk), static_cast<int>(vk - 'A' + 1), static_cast<int>(vk - 'A' + 1), true};
  }
  if (vk >= '0' && vk <= '9') {
    // Indexed by the digit itself, so ')' for 0 comes first and '1' finds '!'.
    static const char kShifted[] = ")!@#$%^&*(";
    const int controlShifted = vk == '2' ? 0x00 : vk == '6' ? 0x1E : kNone;
    return {static_cast<int>(vk), kShifted[vk - '0'], kNone, controlShifted, false};
  }
  // Keypad digits have no shifted character: with Shift in the key state the result is kNone.
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    return {static_cast<int>('0' + (vk - VK_NUMPAD0)), kNone, kNone, kNone, false};
  }
  switch (vk) {
    case VK_SPACE: return {' ', ' ', ' ', kNone, false};
    case VK_RETURN: return {'\r', '\r', '\n', kNone, false};
    case VK_BACK: return {0x08, 0x08, 0x7F, kNone, false};
    case VK_ESCAPE: return {0x1B, 0x1B, 0x1B, kNone, false};
    case VK_TAB: return {'\t', '\t', kNone, kNone, false};
    case VK_MULTIPLY: return {'*', kNone, kNone, kNone, false};
    case VK_ADD: return {'+', kNone, kNone, kNone, false};
    case VK_SUBTRACT: return {'-', kNone, kNone, kNone, false};
    case VK_DECIMAL: return {'.', kNone, kNone, kNone, false};
    case VK_DIVIDE: return {'/', kNone, kNone, kNone, false};
    case VK_OEM_1: return {';', ':', kNone, kNone, false};
    case VK_OEM_PLUS: return {'=', '+', kNone, kNone, false};
    case VK_OEM_COMMA: return {',', '<', kNone, kNone, false};
    case VK_OEM_MINUS: return {'-', '_', kNone, 0x1F, false};
    case VK_OEM_PERIOD: return {'.', '>', kNone, kNone, false};
    case VK_OEM_2: return {'/', '?', kNone, kNone, false};
    case VK_OEM_3: return {'`', '~', kNone, kNone, false};
    case VK_OEM_4: return {'[', '{', 0x1B, kNone, false};
    case VK_OEM_5: return {'\\', '|', 0x1C, kNone, false};
    case VK_OEM_6: return {']', '}', 0x1D, kNone, false};
    case VK_OEM_7: return {'\'', '"', kNone, kNone, false};
    default: return {kNone, kNone, kNone, kNone, false};
  }
}

// Just the digit row differs here; every other key falls through to UsKey. The table starts at
// '0', so '2' finds 0xE9.
KeyChars FrenchKey(UINT vk) {
  if (vk >= '0' && vk <= '9') {
    // & é " ' ( - è _ ç à, in the Latin-1 code points of the ANSI code page.
    static const int kBase[] = {0xE0, '&', 0xE9, '"', '\'', '(', '-', 0xE8, '_', 0xE7};
    return {kBase[vk - '0'], static_cast<int>(vk), kNone, kNone, false};
  }
  return UsKey(vk);
}

int Translate(UINT vk, const Modifiers& m, KeyboardLayout layout) {
  // Control with Alt is AltGr, which gives nothing on these layouts.
  if (m.control && m.alt) return kNone;
  const KeyChars k = layout == KeyboardLayout::kFrench ? FrenchKey(vk) : UsKey(vk);
  // Exclusive or: on a letter, Caps Lock and Shift together cancel out and give lower case, while
  // on a digit Caps Lock has no effect.
  const bool shift = m.shift != (k.caps && m.capsLock);
  // Control is tested before the plain columns. Alt alone is not looked at, so Alt+A still gives
  // 'a'.
  if (m.control) return shift ? k.controlShifted : k.control;
  return shift ? k.shifted : k.base;
}

}  // namespace

void SetKeyboardLayout(KeyboardLayout layout) { K().layout = layout; }
KeyboardLayout CurrentKeyboardLayout() { return K().layout; }
void FailKeyboardHookInstalls(bool fail) { K().failInstalls = fail; }

int KeyboardHookCount() {
  int n = 0;
  for (const auto& hook : K().chain) n += hook->alive ? 1 : 0;
  return n;
}

void ResetKeyboard() {
  Keyboard& k = K();
  std::memset(k.state, 0, sizeof k.state);
  k.layout = KeyboardLayout::kUnitedStates;
  // Marking the hooks dead as well as clearing the chain stops a run in progress from calling them
  // out of its own copy. `nextHandle` is left as it is, so handles from before the reset stay
  // stale.
  for (auto& hook : k.chain) hook->alive = false;
  k.chain.clear();
  k.failInstalls = false;
}

namespace detail {

// The mask in the default case keeps the result within 0 to 255, which SetKeyDown needs to index
// the state table.
UINT MessageKey(UINT vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk & 0xFF;
  }
}

UINT ScanCodeOf(UINT vk) {
  static const char kTopRow[] = "QWERTYUIOP";
  static const char kMiddleRow[] = "ASDFGHJKL";
  static const char kBottomRow[] = "ZXCVBNM";
  // Scan codes run on without gaps along a letter row, so the position gives the code: 'E' is
  // third in its row, 0x10 + 2 = 0x12.
  for (int i = 0; kTopRow[i] != '\0'; ++i) {
    if (vk == static_cast<UINT>(kTopRow[i])) return 0x10 + i;
  }
  for (int i = 0; kMiddleRow[i] != '\0'; ++i) {
    if (vk == static_cast<UINT>(kMiddleRow[i])) return 0x1E + i;
  }
  for (int i = 0; kBottomRow[i] != '\0'; ++i) {
    if (vk == static_cast<UINT>(kBottomRow[i])) return 0x2C + i;
  }
  // '0' is handled in the switch below because its key follows '9' (0x0A) and takes 0x0B. Keys
  // without an entry end up with scan code 0.
  if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
  if (vk >= VK_F1 && vk <= VK_F10) return 0x3B + (vk - VK_F1);
  // The keypad, and the keys that share its codes as extended keys.
  static const UINT kKeypad[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return kKeypad[vk - VK_NUMPAD0];
  switch (vk) {
    case '0': return 0x0B;
    case VK_ESCAPE: return 0x01;
    case VK_OEM_MINUS: return 0x0C;
    case VK_OEM_PLUS: return 0x0D;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_OEM_4: return 0x1A;
    case VK_OEM_6: return 0x1B;
    case VK_RETURN: return 0x1C;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL: return 0x1D;
    case VK_OEM_1: return 0x27;
    case VK_OEM_7: return 0x28;
    case VK_OEM_3: return 0x29;
    case VK_SHIFT:
    case VK_LSHIFT: return 0x2A;
    case VK_OEM_5: return 0x2B;
    case VK_OEM_COMMA: return 0x33;
    case VK_OEM_PERIOD: return 0x34;
    case VK_OEM_2:
    case VK_DIVIDE: return 0x35;
    case VK_RSHIFT: return 0x36;
    case VK_MULTIPLY: return 0x37;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU: return 0x38;
    case VK_SPACE: return 0x39;
    case VK_CAPITAL: return 0x3A;
    case VK_NUMLOCK: return 0x45;
    case VK_SCROLL: return 0x46;
    case VK_HOME: return 0x47;
    case VK_UP: return 0x48;
    case VK_PRIOR: return 0x49;
    case VK_SUBTRACT: return 0x4A;
    case VK_LEFT: return 0x4B;
    case VK_CLEAR: return 0x4C;
    case VK_RIGHT: return 0x4D;
    case VK_ADD: return 0x4E;
    case VK_END: return 0x4F;
    case VK_DOWN: return 0x50;
    case VK_NEXT: return 0x51;
    case VK_INSERT: return 0x52;
    case VK_DELETE:
    case VK_DECIMAL: return 0x53;
    case VK_F11: return 0x57;
    case VK_F12: return 0x58;
    case VK_LWIN: return 0x5B;
    case VK_RWIN: return 0x5C;
    case VK_APPS: return 0x5D;
    default: return 0;
  }
}

// Tells apart keys that share a scan code: VK_DELETE and VK_DECIMAL both give 0x53, but just the
// first is extended. The right Shift is absent because it has a code of its own, 0x36.
bool IsExtendedKey(UINT vk) {
  switch (vk) {
    case VK_RCONTROL:
    case VK_RMENU:
    case VK_DIVIDE:
    case VK_HOME:
    case VK_UP:
    case VK_PRIOR:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_END:
    case VK_DOWN:
    case VK_NEXT:
    case VK_INSERT:
    case VK_DELETE:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
      return true;
    default:
      return false;
  }
}

bool KeyIsDown(UINT vk) { return (K().state[vk & 0xFF] & 0x80) != 0; }

UINT PhysicalKey(UINT vk) { return SideKey(vk & 0xFF); }

// A modifier has two entries, its side key and the generic one, and both must be kept in step.
// VK_CONTROL and VK_LCONTROL both write the left key's entry; for an ordinary key `side` and
// `generic` are the same and one write is enough.
void SetKeyDown(UINT vk, bool down) {
  BYTE* state = K().state;
  const UINT generic = MessageKey(vk);
  const UINT side = SideKey(vk & 0xFF);
  // True when neither side was held before, so pressing the second Control while the first is down
  // does not flip the generic toggle bit.
  const bool pressed = down && !(state[generic] & 0x80);
  auto set = [&](UINT key, bool isDown) {
    // Flips on the change from up to down, so auto-repeat leaves it alone. A fresh key goes 0x00,
    // 0x81 on the press, 0x81 on a repeat and 0x01 on release.
    if (isDown && !(state[key] & 0x80)) state[key] ^= 0x01;
    state[key] = static_cast<BYTE>(isDown ? (state[key] | 0x80) : (state[key] & ~0x80));
  };
  set(side, down);
  if (side != generic) {
    // A modifier is down while either of its keys is.
    const UINT left = generic == VK_SHIFT ? VK_LSHIFT : generic == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
    // Relies on each right modifier's code directly following the left one's.
    const bool either = ((state[left] | state[left + 1]) & 0x80) != 0;
    if (pressed) state[generic] ^= 0x01;
    state[generic] = static_cast<BYTE>(either ? (state[generic] | 0x80) : (state[generic] & ~0x80));
  }
}

LRESULT RunKeyboardHooks(int code, WPARAM vk, LPARAM flags) {
  Keyboard& k = K();
  if (k.chain.empty()) return 0;
  Dispatch d;
  // The copy fixes who hears this key: hooks installed during the run wait for the next one.
  d.hooks = k.chain;
  // A hook may deliver another key and so start a nested run; that run pushes and pops its own
  // entry before control returns to this one.
  k.dispatches.push_back(&d);
  const LRESULT result = CallFrom(d, 0, code, vk, flags);
  k.dispatches.pop_back();
  return result;
}

}  // namespace detail
}  // namespace platform::ui

// Checks run in order and the first that fails sets the error, so a call with several bad
// arguments reports the earliest check.
HHOOK SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId) {
  auto& k = platform::ui::K();
  if (idHook != WH_KEYBOARD) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (lpfn == nullptr) {
    SetLastError(ERROR_INVALID_FILTER_PROC);
    return nullptr;
  }
  if (dwThreadId != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (hmod == nullptr) {
    SetLastError(ERROR_HOOK_NEEDS_HMOD);
    return nullptr;
  }
  if (k.failInstalls) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto hook = std::make_shared<platform::ui::Hook>();
  // Handles are never reused, so a stale one cannot unhook a newer hook.
  hook->handle = reinterpret_cast<HHOOK>(k.nextHandle++ * 4 + 0x10000);
  hook->proc = lpfn;
  k.chain.insert(k.chain.begin(), hook);
  return hook->handle;
}

BOOL UnhookWindowsHookEx(HHOOK hhk) {
  auto& chain = platform::ui::K().chain;
  for (auto it = chain.begin(); it != chain.end(); ++it) {
    if ((*it)->handle == hhk && hhk != nullptr) {
      (*it)->alive = false;
      // The erase invalidates the iterator, so the function must return at once.
      chain.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_HOOK_HANDLE);
  return FALSE;
}

// The handle is ignored; the position comes from the innermost run. Outside a run the result is 0.
LRESULT CallNextHookEx(HHOOK, int nCode, WPARAM wParam, LPARAM lParam) {
  auto& k = platform::ui::K();
  if (k.dispatches.empty()) return 0;
  platform::ui::Dispatch& d = *k.dispatches.back();
  if (d.running.empty()) return 0;
  return platform::ui::CallFrom(d, d.running.back() + 1, nCode, wParam, lParam);
}

SHORT GetKeyState(int nVirtKey) {
  const BYTE s = platform::ui::K().state[static_cast<UINT>(nVirtKey) & 0xFF];
  // A key down and toggled (0x81) becomes 0xFF81, negative as a SHORT, so callers can test for `<
  // 0`.
  const int value = ((s & 0x80) ? 0xFF80 : 0) | (s & 0x01);
  return static_cast<SHORT>(static_cast<USHORT>(value));
}

BOOL GetKeyboardState(PBYTE lpKeyState) {
  if (lpKeyState == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memcpy(lpKeyState, platform::ui::K().state, 256);
  return TRUE;
}

// Leaves *lpChar untouched when it returns 0. A result of 1 can still carry the character 0x00.
int ToAscii(UINT uVirtKey, UINT, const BYTE* lpKeyState, LPWORD lpChar, UINT) {
  if (lpKeyState == nullptr || lpChar == nullptr) return 0;
  const platform::ui::Modifiers m{platform::ui::Has(lpKeyState, VK_SHIFT), platform::ui::Has(lpKeyState, VK_CONTROL),
                                  platform::ui::Has(lpKeyState, VK_MENU), (lpKeyState[VK_CAPITAL] & 0x01) != 0};
  const int c = platform::ui::Translate(uVirtKey & 0xFF, m, platform::ui::K().layout);
  if (c == platform::ui::kNone) return 0;
  // Larger values take the two-byte path below: é, 0xE9, gives 0xC3 and 0xA9, stored as the word
  // 0xA9C3.
  if (c < 0x80) {
    *lpChar = static_cast<WORD>(c);
    return 1;
  }
  // The 8-bit text of the system is UTF-8: a letter beyond ASCII is its two
  // bytes, the first in the low byte.
  *lpChar = static_cast<WORD>((0xC0 | (c >> 6)) | ((0x80 | (c & 0x3F)) << 8));
  return 2;
}
