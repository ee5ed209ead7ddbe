#include "platform/ui/controls/edit.h"

#include <algorithm>
#include <string>

#include "platform/ui/windowing/keys.h"
#include "platform/ui/windowing/window_internal.h"

namespace platform::ui::detail {
namespace {

// Limits count bytes, not characters, and exclude any terminating null.
constexpr std::size_t kDefaultLimit = 32767;
constexpr std::size_t kLargestLimit = 0x7FFFFFFE;

class EditState : public ControlState {
 public:
  ControlKind Kind(DWORD) const override { return ControlKind::kEdit; }
  void Describe(ControlSnapshot& out) const override {
    out.password = (out.style & ES_PASSWORD) != 0;
    out.readOnly = (out.style & ES_READONLY) != 0;
  }

  // The fixed end of the selection; it may lie after selEnd, so use SelLow and SelHigh where order
  // matters. Equal values mean a bare caret.
  std::size_t selStart = 0;
  std::size_t selEnd = 0;  // the caret
  std::size_t limit = kDefaultLimit;
  bool modified = false;
  std::string pending;  // the first bytes of a character still being typed
};

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)); }

std::string& TextOf(HWND h) { return Get(h)->text; }

// Pulls offsets back inside the text: with length 5, an offset of 8 becomes 5.
void Clamp(EditState& s, std::size_t length) {
  s.selStart = std::min(s.selStart, length);
  s.selEnd = std::min(s.selEnd, length);
}

std::size_t SelLow(const EditState& s) { return std::min(s.selStart, s.selEnd); }
std::size_t SelHigh(const EditState& s) { return std::max(s.selStart, s.selEnd); }

// UTF-8 continuation bytes have 10 as their top two bits, which no ASCII or lead byte has.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Gives the whole sequence length from its first byte: 0xE2 gives 3, and an ASCII byte gives 1.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The start of the character before `pos`, treating CR LF and UTF-8
// sequences as one character.
std::size_t PreviousCharStart(const std::string& text, std::size_t pos) {
  if (pos == 0) return 0;
  if (pos >= 2 && text[pos - 2] == '\r' && text[pos - 1] == '\n') return pos - 2;
  // Steps back over continuation bytes to the lead byte: for the bytes C3 A9 and pos 2, it passes
  // 1 and stops at 0.
  std::size_t p = pos - 1;
  while (p > 0 && IsContinuation(text[p])) --p;
  return p;
}

// Mirrors PreviousCharStart going forward, so Delete and the right arrow never split a CR LF pair
// or a well-formed UTF-8 character. At the end of the text it returns the length.
std::size_t NextCharEnd(const std::string& text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') return pos + 2;
  std::size_t p = pos + 1;
  while (p < text.size() && IsContinuation(text[p])) ++p;
  return p;
}

// The flag is set before the parent is told, so its handler already sees the text as modified.
// Callers finish their own updates first and touch nothing afterwards.
void Changed(HWND h, EditState& s) {
  s.modified = true;
  NotifyParent(h, EN_CHANGE);
}

// Replaces the selection with what the person typed, within the limit.
void InsertTyped(HWND h, EditState& s, const std::string& typed) {
  std::string& text = TextOf(h);
  Clamp(s, text.size());
  const std::size_t lo = SelLow(s);
  const std::size_t hi = SelHigh(s);
  // The selected bytes are about to go, so they do not count: with limit 5, five bytes of text and
  // two selected, typing one byte gives 4 and fits. Over the limit, nothing is inserted and the
  // selection stays.
  if (text.size() - (hi - lo) + typed.size() > s.limit) {
    NotifyParent(h, EN_MAXTEXT);
    return;
  }
  text.replace(lo, hi - lo, typed);
  s.selStart = s.selEnd = lo + typed.size();
  Changed(h, s);
}

void DeleteRange(HWND h, EditState& s, std::size_t lo, std::size_t hi) {
  // An empty range is no change, so Backspace at the start or Delete at the end sends no
  // notification.
  if (hi <= lo) return;
  TextOf(h).erase(lo, hi - lo);
  s.selStart = s.selEnd = lo;
  Changed(h, s);
}

// Takes one byte per call. A multi-byte character therefore needs several calls, with its earlier
// bytes waiting in s.pending.
void OnChar(HWND h, EditState& s, char c) {
  const DWORD style = StyleOf(h);
  if (style & ES_READONLY) return;
  std::string& text = TextOf(h);
  Clamp(s, text.size());
  const unsigned char u = static_cast<unsigned char>(c);
  if (u == VK_BACK) {
    s.pending.clear();
    if (SelLow(s) != SelHigh(s)) {
      DeleteRange(h, s, SelLow(s), SelHigh(s));
    } else {
      DeleteRange(h, s, PreviousCharStart(text, s.selEnd), s.selEnd);
    }
    return;
  }
  if (c == '\r' || c == '\n') {
    // Either line-end character is stored as the pair CR LF, which counts as two bytes against the
    // limit; a single-line edit ignores it.
    if (style & ES_MULTILINE) InsertTyped(h, s, "\r\n");
    return;
  }
  if (u < 0x20 || u == 0x7F) return;
  // A character of several bytes goes in whole, once all its bytes came.
  if (u >= 0x80) {
    // A new lead byte drops any unfinished sequence, and a continuation byte with nothing pending
    // is ignored.
    if (!IsContinuation(c)) {
      s.pending.assign(1, c);
    } else if (!s.pending.empty()) {
      s.pending.push_back(c);
    }
    // For E2 82 AC the first byte asks for a length of 3, so the first two calls return here and
    // the third goes on.
    if (s.pending.empty() || s.pending.size() < Utf8Length(static_cast<unsigned char>(s.pending[0]))) return;
  } else {
    s.pending.assign(1, c);
  }
  std::string typed = std::move(s.pending);
  // A moved-from string has unspecified contents, so it is emptied explicitly before the next
  // character.
  s.pending.clear();
  // With ES_NUMBER only the digits 0 to 9 pass; a multi-byte character fails the size test. Text
  // set by WM_SETTEXT does not come through this filter.
  if ((style & ES_NUMBER) && !(typed.size() == 1 && typed[0] >= '0' && typed[0] <= '9')) return;
  if (typed.size() == 1) {
    // Case is changed for ASCII letters only, whose two forms lie 32 apart: 'a' is 97 and 'A' is
    // 65.
    if ((style & ES_UPPERCASE) && typed[0] >= 'a' && typed[0] <= 'z') typed[0] = static_cast<char>(typed[0] - 32);
    if ((style & ES_LOWERCASE) && typed[0] >= 'A' && typed[0] <= 'Z') typed[0] = static_cast<char>(typed[0] + 32);
  }
  InsertTyped(h, s, typed);
}

void OnKeyDown(HWND h, EditState& s, WPARAM vk) {
  std::string& text = TextOf(h);
  Clamp(s, text.size());
  switch (vk) {
    case VK_DELETE:
      if (StyleOf(h) & ES_READONLY) return;
      if (SelLow(s) != SelHigh(s)) {
        DeleteRange(h, s, SelLow(s), SelHigh(s));
      } else {
        DeleteRange(h, s, s.selEnd, NextCharEnd(text, s.selEnd));
      }
      return;
    case VK_HOME: s.selStart = s.selEnd = 0; return;
    case VK_END: s.selStart = s.selEnd = text.size(); return;
    case VK_LEFT: s.selStart = s.selEnd = PreviousCharStart(text, SelLow(s) == SelHigh(s) ? s.selEnd : SelLow(s)); return;
    // With a selection, the search starts one byte before its upper end, so the caret lands on
    // that end: a selection from 2 to 5 gives 5.
    case VK_RIGHT: s.selStart = s.selEnd = NextCharEnd(text, SelLow(s) == SelHigh(s) ? s.selEnd : SelHigh(s) - 1); return;
    default: return;
  }
}

// The message handlers.

LRESULT SetText(HWND h, EditState& s, WPARAM wParam, LPARAM lParam) {
  DefWindowProcA(h, WM_SETTEXT, wParam, lParam);
  s.selStart = s.selEnd = 0;
  s.pending.clear();
  s.modified = false;
  // The program's own text is not held to the typing limit, and a
  // multi-line edit does not report it as a change.
  if (!(StyleOf(h) & ES_MULTILINE)) NotifyParent(h, EN_CHANGE);
  return TRUE;
}

LRESULT DialogCode(HWND h, WPARAM vk) {
  LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  const DWORD style = StyleOf(h);
  if (vk == VK_RETURN && (style & ES_MULTILINE) && (style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
  return code;
}

// A click after the end of the text: the caret goes there.
void MouseDown(HWND h) {
  SetFocus(h);
  if (Get(h) == nullptr) return;
  EditState& s = StateOf<EditState>(h);
  s.selStart = s.selEnd = TextOf(h).size();
}

LRESULT GetSel(HWND h, EditState& s, WPARAM wParam, LPARAM lParam) {
  Clamp(s, TextOf(h).size());
  const DWORD lo = static_cast<DWORD>(SelLow(s));
  const DWORD hi = static_cast<DWORD>(SelHigh(s));
  if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = lo;
  if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = hi;
  return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::min<DWORD>(lo, 0xFFFF)),
                                       static_cast<WORD>(std::min<DWORD>(hi, 0xFFFF))));
}

// Start -1 takes the selection away; an end below 0 reaches to the end.
void SetSel(HWND h, EditState& s, WPARAM wParam, LPARAM lParam) {
  const std::size_t length = TextOf(h).size();
  const auto start = static_cast<std::intptr_t>(wParam);
  const auto end = static_cast<std::intptr_t>(lParam);
  if (start == -1) {
    s.selStart = s.selEnd;
  } else {
    s.selStart = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::intptr_t>(start, 0)), length);
    s.selEnd = end < 0 ? length : std::min<std::size_t>(static_cast<std::size_t>(end), length);
  }
}

void SetStyleBit(HWND h, DWORD bit, bool on) {
  const DWORD style = StyleOf(h);
  SetWindowLongPtrA(h, GWL_STYLE, static_cast<LONG_PTR>(on ? (style | bit) : (style & ~bit)));
}

}  // namespace

LRESULT EditWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Get(h) == nullptr) return 0;
  EditState& s = StateOf<EditState>(h);
  switch (msg) {
    case WM_SETTEXT:
      return SetText(h, s, wParam, lParam);
    case WM_GETDLGCODE:
      return DialogCode(h, wParam);
    case WM_SETFOCUS:
      NotifyParent(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s.pending.clear();
      NotifyParent(h, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      MouseDown(h);
      return 0;
    case WM_CHAR:
      OnChar(h, s, static_cast<char>(wParam));
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(h, s, wParam);
      return 0;
    case EM_GETSEL:
      return GetSel(h, s, wParam, lParam);
    case EM_SETSEL:
      SetSel(h, s, wParam, lParam);
      return 0;
    case EM_LIMITTEXT:
      s.limit = wParam == 0 ? kLargestLimit : static_cast<std::size_t>(wParam);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(s.limit);
    case EM_SETREADONLY:
      SetStyleBit(h, ES_READONLY, wParam != 0);
      return TRUE;
    case EM_GETMODIFY:
      return s.modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      s.modified = wParam != 0;
      return 0;
    case EM_SETPASSWORDCHAR:
      SetStyleBit(h, ES_PASSWORD, wParam != 0);
      return 0;
    case EM_GETPASSWORDCHAR:
      return (StyleOf(h) & ES_PASSWORD) ? '*' : 0;
    default:
      return DefWindowProcA(h, msg, wParam, lParam);
  }
}

}  // namespace platform::ui::detail
