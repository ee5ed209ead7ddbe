#include "platform/ui/controls/toolbar.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/controls/button.h"
#include "platform/ui/windowing/window_internal.h"

namespace platform::ui::detail {
namespace {

// Layout in pixels: the margin around a button's content, the space
// between image and text, the width of a character and of the arrows.
constexpr int kPad = 6;
constexpr int kGap = 4;
constexpr int kCharWidth = 6;
constexpr int kTextHeight = 16;
constexpr int kWholeArrow = 12;
// NaturalWidth adds this to the button, HitTest takes it from the right edge and ClickAt aims at
// its middle, so the three must use the same value.
constexpr int kSplitArrow = 14;
constexpr int kSeparator = 8;

struct Button {
  TBBUTTON tb{};
  std::string ownText;  // a text given by pointer, copied
  bool hasOwnText = false;
};

class ToolbarState : public ControlState {
 public:
  ControlKind Kind(DWORD) const override { return ControlKind::kOther; }

  std::vector<Button> buttons;
  std::vector<std::string> strings;
  HIMAGELIST images = nullptr;
  DWORD exStyle = 0;
  // Zero until TB_BUTTONSTRUCTSIZE arrives; ReadButton and Stride then use sizeof(TBBUTTON). It
  // has to be set before buttons are added from an array with another element size.
  UINT structSize = 0;
  int maxTextRows = 1;
  int rows = 1;
  HWND notify = nullptr;
  // Tells a null target that was set, which silences the notifications, from one never set, for
  // which NotifyTarget falls back on the current parent.
  bool notifySet = false;
  int pressed = -1;  // the button held down by the mouse
};

bool IsPointer(INT_PTR iString) { return (static_cast<UINT_PTR>(iString) >> 16) != 0; }

// A single '&' is dropped and a doubled one stands for itself: "&Open" becomes "Open" and "A&&B"
// becomes "A&B". A lone '&' at the end vanishes too.
std::string ShownText(const std::string& text, BYTE style) {
  if (style & BTNS_NOPREFIX) return text;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

// The button's own text wins over the pool. An index outside the pool gives an empty text, and the
// lookup is made on each call, so strings may be added after the buttons that refer to them.
std::string TextOf(const ToolbarState& s, const Button& b) {
  if (b.hasOwnText) return b.ownText;
  const INT_PTR i = b.tb.iString;
  if (i >= 0 && static_cast<std::size_t>(i) < s.strings.size()) return s.strings[static_cast<std::size_t>(i)];
  return "";
}

bool ShowsText(const ToolbarState& s, const Button& b, DWORD style) {
  if (s.maxTextRows == 0 || TextOf(s, b).empty()) return false;
  if ((style & TBSTYLE_LIST) && (s.exStyle & TBSTYLE_EX_MIXEDBUTTONS)) return (b.tb.fsStyle & BTNS_SHOWTEXT) != 0;
  return true;
}

// BTNS_WHOLEDROPDOWN wins when both drop-down bits are set: such a button is not split and opens
// wherever it is pressed.
bool Split(const ToolbarState& s, const Button& b) {
  return (b.tb.fsStyle & BTNS_DROPDOWN) && !(b.tb.fsStyle & BTNS_WHOLEDROPDOWN) &&
         (s.exStyle & TBSTYLE_EX_DRAWDDARROWS);
}

bool OpensDropDown(const Button& b) { return (b.tb.fsStyle & (BTNS_DROPDOWN | BTNS_WHOLEDROPDOWN)) != 0; }

SIZE ImageSize(const ToolbarState& s) {
  int cx = 0;
  int cy = 0;
  if (s.images == nullptr || !ImageList_GetIconSize(s.images, &cx, &cy)) return SIZE{0, 0};
  return SIZE{cx, cy};
}

bool ShowsImage(const ToolbarState& s, const Button& b) {
  return s.images != nullptr && b.tb.iBitmap >= 0 && b.tb.iBitmap < ImageList_GetImageCount(s.images);
}

// The image part counts as at least 16 pixels, even without an image list. With 16-pixel images
// the height is 16 + 6 = 22 in list style and 16 + 16 + 6 = 38 with the text below.
int ButtonHeight(const ToolbarState& s, DWORD style) {
  const SIZE image = ImageSize(s);
  const int imageHeight = std::max<int>(image.cy, 16);
  if (style & TBSTYLE_LIST || s.maxTextRows == 0) return imageHeight + kPad;
  return imageHeight + kTextHeight + kPad;
}

// For a 16-pixel image and "Open" (4 characters, 24 pixels), list style gives 6 + 16 + 4 + 24 + 6
// = 56, and text below the image gives max(16, 24) + 12 = 36. A whole drop-down adds 12 and a
// split one 14, never both.
int NaturalWidth(const ToolbarState& s, const Button& b, DWORD style) {
  // On a separator iBitmap is a width, not an image number; zero or less falls back on kSeparator.
  if (b.tb.fsStyle & BTNS_SEP) return b.tb.iBitmap > 0 ? b.tb.iBitmap : kSeparator;
  const int image = ShowsImage(s, b) ? static_cast<int>(ImageSize(s).cx) : 0;
  const int text = ShowsText(s, b, style) ? static_cast<int>(ShownText(TextOf(s, b), b.tb.fsStyle).size()) * kCharWidth : 0;
  int width = 0;
  if (style & TBSTYLE_LIST) {
    width = kPad + image + (image > 0 && text > 0 ? kGap : 0) + text + kPad;
  } else {
    width = std::max(image, text) + 2 * kPad;
  }
  if (b.tb.fsStyle & BTNS_WHOLEDROPDOWN) width += kWholeArrow;
  if (Split(s, b)) width += kSplitArrow;
  return width;
}

// The rectangles of all buttons, in the toolbar's client coordinates.
std::vector<RECT> Layout(const ToolbarState& s, DWORD style) {
  // The first pass finds the width shared by the buttons without BTNS_AUTOSIZE. Hidden buttons
  // don't count, so hiding the widest one can narrow the others.
  int uniform = 0;
  for (const Button& b : s.buttons) {
    if (!(b.tb.fsStyle & (BTNS_SEP | BTNS_AUTOSIZE)) && !(b.tb.fsState & TBSTATE_HIDDEN)) {
      uniform = std::max(uniform, NaturalWidth(s, b, style));
    }
  }
  const int height = ButtonHeight(s, style);
  std::vector<RECT> rects;
  rects.reserve(s.buttons.size());
  int x = 0;
  for (const Button& b : s.buttons) {
    if (b.tb.fsState & TBSTATE_HIDDEN) {
      // A hidden button still gets an entry, so that rects[i] belongs to buttons[i]; callers index
      // both with the same number. Its equal left and right edges keep HitTest from finding it.
      rects.push_back(RECT{x, 0, x, 0});
      continue;
    }
    const int width = (b.tb.fsStyle & (BTNS_SEP | BTNS_AUTOSIZE)) ? NaturalWidth(s, b, style) : uniform;
    rects.push_back(RECT{x, 0, x + width, height});
    x += width;
  }
  return rects;
}

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)); }

// Both sides are compared as 32-bit values, so an id of -1 matches whether or not the caller
// widened it with its sign. With duplicate ids the first button wins.
int IndexOfCommand(const ToolbarState& s, WPARAM id) {
  for (std::size_t i = 0; i < s.buttons.size(); ++i) {
    if (static_cast<WPARAM>(static_cast<UINT>(s.buttons[i].tb.idCommand)) == (id & 0xFFFFFFFFu)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Copies no more than sizeof(TBBUTTON) bytes however large the caller's struct is; with a smaller
// one the remaining fields stay zero. A text given by pointer is copied here, so later lookups
// don't read the caller's memory.
Button ReadButton(const ToolbarState& s, const unsigned char* at) {
  Button b;
  const std::size_t size = s.structSize != 0 ? std::min<std::size_t>(s.structSize, sizeof(TBBUTTON)) : sizeof(TBBUTTON);
  std::memcpy(&b.tb, at, size);
  if (IsPointer(b.tb.iString)) {
    b.ownText = reinterpret_cast<const char*>(b.tb.iString);
    b.hasOwnText = true;
  }
  return b;
}

// The caller's full struct size, not the number of bytes copied, or the buttons after the first
// would be read from the wrong place when the two differ.
std::size_t Stride(const ToolbarState& s) { return s.structSize != 0 ? s.structSize : sizeof(TBBUTTON); }

HWND NotifyTarget(HWND h, const ToolbarState& s) { return s.notifySet ? s.notify : GetParent(h); }

// Where a point lies: a button's index, and whether on its arrow part.
int HitTest(const ToolbarState& s, DWORD style, POINT p, bool& onArrow) {
  const std::vector<RECT> rects = Layout(s, style);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const RECT& r = rects[i];
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
      onArrow = Split(s, s.buttons[i]) && p.x >= r.right - kSplitArrow;
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool Clickable(const Button& b) {
  return !(b.tb.fsStyle & BTNS_SEP) && (b.tb.fsState & TBSTATE_ENABLED) && !(b.tb.fsState & TBSTATE_HIDDEN);
}

void DropDown(HWND h, ToolbarState& s, int index) {
  const std::vector<RECT> rects = Layout(s, StyleOf(h));
  NMTOOLBARA nm{};
  nm.hdr.hwndFrom = h;
  nm.hdr.idFrom = static_cast<UINT_PTR>(GetWindowLongPtrA(h, GWLP_ID));
  nm.hdr.code = TBN_DROPDOWN;
  nm.iItem = s.buttons[static_cast<std::size_t>(index)].tb.idCommand;
  // Copied before the pressed bit is set, so the handler gets the state from before the press.
  nm.tbButton = s.buttons[static_cast<std::size_t>(index)].tb;
  nm.rcButton = rects[static_cast<std::size_t>(index)];
  s.buttons[static_cast<std::size_t>(index)].tb.fsState |= TBSTATE_PRESSED;
  const HWND target = NotifyTarget(h, s);
  // The handler may run a menu or a dialog, or destroy the toolbar.
  if (target != nullptr) SendMessageA(target, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
  // Neither s nor index can be relied on past the notification. The state is fetched again, and
  // the button is looked up by its id because the handler may have inserted others in front of it.
  if (Get(h) == nullptr) return;
  ToolbarState& after = StateOf<ToolbarState>(h);
  const int now = IndexOfCommand(after, static_cast<WPARAM>(static_cast<UINT>(nm.iItem)));
  if (now >= 0) after.buttons[static_cast<std::size_t>(now)].tb.fsState &= static_cast<BYTE>(~TBSTATE_PRESSED);
}

POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// The message handlers, one a message or a family of alike messages.

// The notifications go to the creating parent unless TB_SETPARENT came first.
void RememberCreator(ToolbarState& s, LPARAM lParam) {
  auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
  if (cs != nullptr && !s.notifySet) {
    s.notify = cs->hwndParent;
    s.notifySet = true;
  }
}

LRESULT SetExtendedStyle(ToolbarState& s, WPARAM wParam, LPARAM lParam) {
  const DWORD previous = s.exStyle;
  const DWORD mask = wParam != 0 ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
  s.exStyle = (s.exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
  return static_cast<LRESULT>(previous);
}

LRESULT AddStrings(ToolbarState& s, WPARAM wParam, LPARAM lParam) {
  // Only strings given in memory; string resources are not kept here.
  if (wParam != 0 || lParam == 0) return -1;
  const LRESULT first = static_cast<LRESULT>(s.strings.size());
  for (const char* p = reinterpret_cast<const char*>(lParam); *p != '\0'; p += std::strlen(p) + 1) {
    s.strings.emplace_back(p);
  }
  return static_cast<LRESULT>(s.strings.size()) > first ? first : -1;
}

LRESULT SetImageList(ToolbarState& s, LPARAM lParam) {
  HIMAGELIST previous = s.images;
  s.images = reinterpret_cast<HIMAGELIST>(lParam);
  return reinterpret_cast<LRESULT>(previous);
}

// TB_ADDBUTTONS appends wParam buttons; TB_INSERTBUTTON puts one before
// index wParam, or at the end when there is no such button.
LRESULT AddButtons(ToolbarState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (lParam == 0) return FALSE;
  const auto* at = reinterpret_cast<const unsigned char*>(lParam);
  std::vector<Button> added;
  const std::size_t count = msg == TB_ADDBUTTONS ? static_cast<std::size_t>(wParam) : 1;
  for (std::size_t i = 0; i < count; ++i) added.push_back(ReadButton(s, at + i * Stride(s)));
  std::size_t where = s.buttons.size();
  if (msg == TB_INSERTBUTTON && static_cast<std::size_t>(wParam) < s.buttons.size()) where = wParam;
  s.buttons.insert(s.buttons.begin() + static_cast<std::ptrdiff_t>(where), added.begin(), added.end());
  return TRUE;
}

LRESULT GetButton(const ToolbarState& s, WPARAM wParam, LPARAM lParam) {
  if (wParam >= s.buttons.size() || lParam == 0) return FALSE;
  *reinterpret_cast<TBBUTTON*>(lParam) = s.buttons[wParam].tb;
  return TRUE;
}

// TB_GETITEMRECT names the button by index, TB_GETRECT by command.
LRESULT GetButtonRect(HWND h, const ToolbarState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  const int index = msg == TB_GETRECT ? IndexOfCommand(s, wParam) : static_cast<int>(wParam);
  if (index < 0 || static_cast<std::size_t>(index) >= s.buttons.size() || lParam == 0) return FALSE;
  if (s.buttons[static_cast<std::size_t>(index)].tb.fsState & TBSTATE_HIDDEN) return FALSE;
  *reinterpret_cast<RECT*>(lParam) = Layout(s, StyleOf(h))[static_cast<std::size_t>(index)];
  return TRUE;
}

LRESULT SetRows(HWND h, ToolbarState& s, WPARAM wParam, LPARAM lParam) {
  // One row is all this toolbar lays out.
  s.rows = std::max(1, static_cast<int>(LOWORD(wParam)));
  if (lParam != 0) {
    RECT bounds{0, 0, 0, 0};
    for (const RECT& r : Layout(s, StyleOf(h))) {
      bounds.right = std::max(bounds.right, r.right);
      bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    *reinterpret_cast<RECT*>(lParam) = bounds;
  }
  return 0;
}

LRESULT GetButtonSize(HWND h, const ToolbarState& s) {
  const DWORD style = StyleOf(h);
  int width = 0;
  for (const Button& b : s.buttons) {
    if (!(b.tb.fsStyle & BTNS_SEP)) width = std::max(width, NaturalWidth(s, b, style));
  }
  return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(width), static_cast<WORD>(ButtonHeight(s, style))));
}

// TB_SETSTATE sets the whole state; TB_ENABLEBUTTON only its enabled bit.
LRESULT SetButtonState(ToolbarState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  const int index = IndexOfCommand(s, wParam);
  if (index < 0) return FALSE;
  BYTE& state = s.buttons[static_cast<std::size_t>(index)].tb.fsState;
  if (msg == TB_SETSTATE) {
    state = static_cast<BYTE>(LOWORD(static_cast<DWORD_PTR>(lParam)));
  } else if (LOWORD(static_cast<DWORD_PTR>(lParam)) != 0) {
    state |= TBSTATE_ENABLED;
  } else {
    state &= static_cast<BYTE>(~TBSTATE_ENABLED);
  }
  return TRUE;
}

LRESULT IsButtonEnabled(const ToolbarState& s, WPARAM wParam) {
  const int index = IndexOfCommand(s, wParam);
  return index >= 0 && (s.buttons[static_cast<std::size_t>(index)].tb.fsState & TBSTATE_ENABLED) ? TRUE : FALSE;
}

LRESULT GetButtonState(const ToolbarState& s, WPARAM wParam) {
  const int index = IndexOfCommand(s, wParam);
  return index >= 0 ? static_cast<LRESULT>(s.buttons[static_cast<std::size_t>(index)].tb.fsState) : -1;
}

LRESULT SetNotifyTarget(HWND h, ToolbarState& s, WPARAM wParam) {
  const HWND previous = NotifyTarget(h, s);
  s.notify = reinterpret_cast<HWND>(wParam);
  s.notifySet = true;
  return reinterpret_cast<LRESULT>(previous);
}

// A press on a drop-down part opens it at once; a press elsewhere holds the
// button down until the mouse comes up.
void MouseDown(HWND h, ToolbarState& s, LPARAM lParam) {
  bool onArrow = false;
  const int index = HitTest(s, StyleOf(h), PointOf(lParam), onArrow);
  if (index < 0 || !Clickable(s.buttons[static_cast<std::size_t>(index)])) return;
  const Button& b = s.buttons[static_cast<std::size_t>(index)];
  if ((OpensDropDown(b) && !Split(s, b)) || onArrow) {
    s.pressed = -1;
    DropDown(h, s, index);
    return;
  }
  s.pressed = index;
  s.buttons[static_cast<std::size_t>(index)].tb.fsState |= TBSTATE_PRESSED;
}

// The held button is clicked when the mouse comes up over it.
void MouseUp(HWND h, ToolbarState& s, LPARAM lParam) {
  const int pressed = s.pressed;
  s.pressed = -1;
  if (pressed < 0 || static_cast<std::size_t>(pressed) >= s.buttons.size()) return;
  Button& b = s.buttons[static_cast<std::size_t>(pressed)];
  b.tb.fsState &= static_cast<BYTE>(~TBSTATE_PRESSED);
  bool onArrow = false;
  if (HitTest(s, StyleOf(h), PointOf(lParam), onArrow) != pressed || onArrow || !Clickable(b)) return;
  if (b.tb.fsStyle & BTNS_CHECK) b.tb.fsState ^= TBSTATE_CHECKED;
  const HWND target = NotifyTarget(h, s);
  if (target != nullptr) {
    SendMessageA(target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(b.tb.idCommand), BN_CLICKED),
                 reinterpret_cast<LPARAM>(h));
  }
}

}  // namespace

LRESULT ToolbarWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Get(h) == nullptr) return 0;
  ToolbarState& s = StateOf<ToolbarState>(h);
  switch (msg) {
    case WM_NCCREATE:
      RememberCreator(s, lParam);
      return DefWindowProcA(h, msg, wParam, lParam);
    case TB_BUTTONSTRUCTSIZE:
      s.structSize = static_cast<UINT>(wParam);
      return 0;
    case TB_SETEXTENDEDSTYLE:
      return SetExtendedStyle(s, wParam, lParam);
    case TB_GETEXTENDEDSTYLE:
      return static_cast<LRESULT>(s.exStyle);
    case TB_SETMAXTEXTROWS:
      s.maxTextRows = static_cast<int>(wParam);
      return TRUE;
    case TB_ADDSTRING:
      return AddStrings(s, wParam, lParam);
    case TB_SETIMAGELIST:
      return SetImageList(s, lParam);
    case TB_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(s.images);
    case TB_ADDBUTTONS:
    case TB_INSERTBUTTON:
      return AddButtons(s, msg, wParam, lParam);
    case TB_BUTTONCOUNT:
      return static_cast<LRESULT>(s.buttons.size());
    case TB_GETBUTTON:
      return GetButton(s, wParam, lParam);
    case TB_COMMANDTOINDEX:
      return IndexOfCommand(s, wParam);
    case TB_GETITEMRECT:
    case TB_GETRECT:
      return GetButtonRect(h, s, msg, wParam, lParam);
    case TB_SETROWS:
      return SetRows(h, s, wParam, lParam);
    case TB_GETROWS:
      return 1;
    case TB_AUTOSIZE:
      return 0;
    case TB_GETBUTTONSIZE:
      return GetButtonSize(h, s);
    case TB_ENABLEBUTTON:
    case TB_SETSTATE:
      return SetButtonState(s, msg, wParam, lParam);
    case TB_ISBUTTONENABLED:
      return IsButtonEnabled(s, wParam);
    case TB_GETSTATE:
      return GetButtonState(s, wParam);
    case TB_SETPARENT:
      return SetNotifyTarget(h, s, wParam);
    case WM_LBUTTONDOWN:
      MouseDown(h, s, lParam);
      return 0;
    case WM_LBUTTONUP:
      MouseUp(h, s, lParam);
      return 0;
    default:
      return DefWindowProcA(h, msg, wParam, lParam);
  }
}

}  // namespace platform::ui::detail

namespace platform::ui {

// Separators are passed over, so one that shares an id with a button doesn't hide it. The pointer
// aims into this snapshot and must not outlive it.
const ToolbarButtonSnapshot* ToolbarSnapshot::Find(int id) const {
  for (const auto& b : buttons) {
    if (b.id == id && !b.separator) return &b;
  }
  return nullptr;
}

ToolbarSnapshot SnapshotToolbar(HWND toolbar) {
  using namespace detail;
  ToolbarSnapshot out;
  if (Get(toolbar) == nullptr) return out;
  const auto* state = dynamic_cast<const ToolbarState*>(Get(toolbar)->control.get());
  if (state == nullptr) return out;
  const ToolbarState& s = *state;
  out.visible = IsWindowVisible(toolbar) != FALSE;
  const DWORD style = StyleOf(toolbar);
  const std::vector<RECT> rects = Layout(s, style);
  const std::vector<ImageInfo> images = ImageListImages(s.images);
  for (std::size_t i = 0; i < s.buttons.size(); ++i) {
    const Button& b = s.buttons[i];
    ToolbarButtonSnapshot v;
    v.index = static_cast<int>(i);
    v.id = b.tb.idCommand;
    v.text = ShownText(TextOf(s, b), b.tb.fsStyle);
    v.textShown = ShowsText(s, b, style);
    v.image = b.tb.iBitmap;
    if (ShowsImage(s, b) && static_cast<std::size_t>(b.tb.iBitmap) < images.size()) {
      v.imageInfo = images[static_cast<std::size_t>(b.tb.iBitmap)];
    }
    v.state = b.tb.fsState;
    v.style = b.tb.fsStyle;
    v.rect = rects[i];
    v.separator = (b.tb.fsStyle & BTNS_SEP) != 0;
    v.hidden = (b.tb.fsState & TBSTATE_HIDDEN) != 0;
    v.enabled = (b.tb.fsState & TBSTATE_ENABLED) != 0;
    v.dropDown = OpensDropDown(b);
    v.wholeDropDown = v.dropDown && !Split(s, b);
    out.buttons.push_back(std::move(v));
  }
  return out;
}

}  // namespace platform::ui

namespace platform::ui::input {
namespace {

bool ClickAt(HWND toolbar, int commandId, bool arrow) {
  if (!detail::IsReachable(toolbar)) return false;
  const ToolbarSnapshot shot = SnapshotToolbar(toolbar);
  const ToolbarButtonSnapshot* b = shot.Find(commandId);
  if (b == nullptr || b->hidden || !b->enabled) return false;
  if (arrow && !b->dropDown) return false;
  const bool split = b->dropDown && !b->wholeDropDown;
  POINT p{(b->rect.left + b->rect.right) / 2, (b->rect.top + b->rect.bottom) / 2};
  // For a split button from 0 to 70 the arrow starts at 56: the arrow click lands at 70 - 7 = 63
  // and the main click at (0 + 70 - 14) / 2 = 28.
  if (split) p.x = arrow ? b->rect.right - detail::kSplitArrow / 2 : (b->rect.left + b->rect.right - detail::kSplitArrow) / 2;
  HWND root = detail::Root(toolbar);
  if (root != GetActiveWindow()) SetActiveWindow(root);
  // Activation can run handlers that hide or disable the toolbar. The click was still made, hence
  // true.
  if (!detail::IsReachable(toolbar)) return true;
  const LPARAM at = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
  SendMessageA(toolbar, WM_LBUTTONDOWN, MK_LBUTTON, at);
  // The press may have run a drop-down handler that closed or disabled the toolbar, which then
  // gets no release.
  if (detail::IsReachable(toolbar)) SendMessageA(toolbar, WM_LBUTTONUP, 0, at);
  return true;
}

}  // namespace

bool ClickToolbarButton(HWND toolbar, int commandId) { return ClickAt(toolbar, commandId, false); }
bool DropDownToolbarButton(HWND toolbar, int commandId) { return ClickAt(toolbar, commandId, true); }

}  // namespace platform::ui::input
