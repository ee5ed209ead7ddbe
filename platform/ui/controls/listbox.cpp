#include "platform/ui/controls/listbox.h"

#include <algorithm>

#include "platform/ui/controls/list_items.h"
#include "platform/ui/windowing/window_internal.h"

namespace platform::ui::detail {
namespace {

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)); }
bool IsMulti(DWORD style) { return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

class ListBoxState : public ControlState {
 public:
  ControlKind Kind(DWORD) const override { return ControlKind::kListBox; }
  void Describe(ControlSnapshot& out) const override {
    for (int i = 0; i < list.Count(); ++i) {
      out.items.push_back(list.At(i).text);
      if (IsMulti(out.style) ? list.At(i).selected : i == cursel) out.selected.push_back(i);
    }
    out.caret = list.Count() > 0 ? caret : -1;
  }

  // One flag per item in either selection mode, so ClickItem can compare the state before and
  // after a click.
  std::vector<bool> Selection(DWORD style) const {
    std::vector<bool> sel(static_cast<std::size_t>(list.Count()), false);
    for (int i = 0; i < list.Count(); ++i) sel[static_cast<std::size_t>(i)] = IsMulti(style) ? list.At(i).selected : i == cursel;
    return sel;
  }

  ItemList list;
  int cursel = -1;  // single selection
  int caret = 0;
  // The fixed end of a range selected with shift; the clicked item is the other end.
  int anchor = 0;
  int horizontalExtent = 0;
};

// Runs after the item is in. With cursel 2, an insert at 1 moves it to 3, and an insert at 3
// leaves it alone; -1 is below every index and stays. A count of 1 means the list was empty, so
// caret and anchor stay at 0 on the new item.
void AfterInsert(ListBoxState& s, int index) {
  if (s.cursel >= index) ++s.cursel;
  if (s.list.Count() > 1 && s.caret >= index) ++s.caret;
  if (s.list.Count() > 1 && s.anchor >= index) ++s.anchor;
}

// Runs after the item is gone, as the clamp needs the new count. Deleting the selected item leaves
// no selection instead of moving it to a neighbour.
void AfterErase(ListBoxState& s, int index) {
  if (s.cursel == index) {
    s.cursel = -1;
  } else if (s.cursel > index) {
    --s.cursel;
  }
  auto shift = [&](int& v) {
    if (v > index) --v;
    // With 4 items and the caret on 3, deleting item 3 leaves 3 items and pulls the caret back to
    // 2. The inner max keeps the upper bound at 0 when the list becomes empty.
    v = std::clamp(v, 0, std::max(s.list.Count() - 1, 0));
  };
  shift(s.caret);
  shift(s.anchor);
}

// A person's click on an item.
void ClickItem(HWND h, int index, LPARAM how) {
  SetFocus(h);
  // Changing the focus sends messages whose handlers may destroy the window, so the state is
  // fetched only after this check.
  if (Get(h) == nullptr) return;
  ListBoxState& s = StateOf<ListBoxState>(h);
  const DWORD style = StyleOf(h);
  if (!s.list.Valid(index) || (style & LBS_NOSEL)) return;
  const std::vector<bool> before = s.Selection(style);
  if (!IsMulti(style)) {
    s.cursel = index;
  } else if (style & LBS_EXTENDEDSEL) {
    if (how == kItemControl) {
      s.list.At(index).selected = !s.list.At(index).selected;
      s.anchor = index;
    } else {
      // With the anchor on 4, a shift click on 2 selects 2 to 4 and clears the rest. The anchor
      // stays, so a shift click on 6 then selects 4 to 6.
      const int from = how == kItemShift ? std::min(s.anchor, index) : index;
      const int to = how == kItemShift ? std::max(s.anchor, index) : index;
      for (int i = 0; i < s.list.Count(); ++i) s.list.At(i).selected = i >= from && i <= to;
      if (how != kItemShift) s.anchor = index;
    }
  } else {
    s.list.At(index).selected = !s.list.At(index).selected;
    s.anchor = index;
  }
  s.caret = index;
  // Clicking the item that is already selected changes nothing and sends nothing. This comes last
  // because the parent's handler may destroy the window, and the state with it.
  if (s.Selection(style) != before && (style & LBS_NOTIFY)) NotifyParent(h, LBN_SELCHANGE);
}

const char* TextParam(LPARAM lParam) { return lParam != 0 ? reinterpret_cast<const char*>(lParam) : ""; }

// The message handlers.

// A sorted list puts the item in its place, another at the end.
LRESULT AddString(ListBoxState& s, DWORD style, LPARAM lParam) {
  const char* text = TextParam(lParam);
  const int at = (style & LBS_SORT) ? s.list.SortedPosition(text) : s.list.Count();
  s.list.Insert(at, text);
  AfterInsert(s, at);
  return at;
}

LRESULT InsertString(ListBoxState& s, int index, LPARAM lParam) {
  if (index < -1 || index > s.list.Count()) return LB_ERR;
  const int at = index == -1 ? s.list.Count() : index;
  s.list.Insert(at, TextParam(lParam));
  AfterInsert(s, at);
  return at;
}

LRESULT DeleteString(ListBoxState& s, int index) {
  if (!s.list.Valid(index)) return LB_ERR;
  s.list.Erase(index);
  AfterErase(s, index);
  return s.list.Count();
}

LRESULT ResetContent(ListBoxState& s) {
  s.list.Clear();
  s.cursel = -1;
  s.caret = s.anchor = 0;
  return LB_OKAY;
}

// A list of many selections answers with its caret.
LRESULT GetCurSel(const ListBoxState& s, DWORD style) {
  if (IsMulti(style)) return s.list.Count() > 0 ? s.caret : LB_ERR;
  return s.cursel;
}

LRESULT SetCurSel(ListBoxState& s, DWORD style, int index) {
  if (IsMulti(style)) return LB_ERR;
  if (!s.list.Valid(index)) {
    s.cursel = -1;
    return LB_ERR;
  }
  s.cursel = s.caret = index;
  return index;
}

LRESULT GetSel(const ListBoxState& s, DWORD style, int index) {
  if (!s.list.Valid(index)) return LB_ERR;
  return (IsMulti(style) ? s.list.At(index).selected : index == s.cursel) ? 1 : 0;
}

// Item -1 selects or clears every item.
LRESULT SetSel(ListBoxState& s, DWORD style, WPARAM wParam, LPARAM lParam) {
  const int item = static_cast<int>(lParam);
  if (!IsMulti(style)) return LB_ERR;
  if (item == -1) {
    for (int i = 0; i < s.list.Count(); ++i) s.list.At(i).selected = wParam != 0;
    return LB_OKAY;
  }
  if (!s.list.Valid(item)) return LB_ERR;
  s.list.At(item).selected = wParam != 0;
  s.caret = s.anchor = item;
  return LB_OKAY;
}

LRESULT GetSelCount(const ListBoxState& s, DWORD style) {
  if (!IsMulti(style)) return LB_ERR;
  int n = 0;
  for (const auto& item : s.list.Items()) n += item.selected ? 1 : 0;
  return n;
}

// Writes at most `room` indexes of selected items.
LRESULT GetSelItems(const ListBoxState& s, DWORD style, int room, LPARAM lParam) {
  if (!IsMulti(style) || lParam == 0) return LB_ERR;
  int* out = reinterpret_cast<int*>(lParam);
  int n = 0;
  for (int i = 0; i < s.list.Count() && n < room; ++i) {
    if (s.list.At(i).selected) out[n++] = i;
  }
  return n;
}

LRESULT FindStringExact(const ListBoxState& s, int start, LPARAM lParam) {
  if (lParam == 0) return LB_ERR;
  const int found = s.list.FindExact(start, reinterpret_cast<const char*>(lParam));
  return found >= 0 ? found : LB_ERR;
}

LRESULT SetItemData(ListBoxState& s, int index, LPARAM lParam) {
  if (!s.list.Valid(index)) return LB_ERR;
  s.list.At(index).data = lParam;
  return LB_OKAY;
}

LRESULT SetCaretIndex(ListBoxState& s, int index) {
  if (!s.list.Valid(index)) return LB_ERR;
  s.caret = index;
  return LB_OKAY;
}

// A double click is a click, then the notice of it when the item is still
// there.
void DoubleClickItem(HWND h, int index) {
  ClickItem(h, index, kItemPlain);
  if (Get(h) != nullptr && (StyleOf(h) & LBS_NOTIFY) && StateOf<ListBoxState>(h).list.Valid(index)) {
    NotifyParent(h, LBN_DBLCLK);
  }
}

}  // namespace

LRESULT ListBoxWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Get(h) == nullptr) return 0;
  ListBoxState& s = StateOf<ListBoxState>(h);
  const DWORD style = StyleOf(h);
  const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
  switch (msg) {
    case LB_ADDSTRING:
      return AddString(s, style, lParam);
    case LB_INSERTSTRING:
      return InsertString(s, index, lParam);
    case LB_DELETESTRING:
      return DeleteString(s, index);
    case LB_RESETCONTENT:
      return ResetContent(s);
    case LB_GETCOUNT:
      return s.list.Count();
    case LB_GETTEXT:
      return s.list.Valid(index) ? CopyItemText(s.list.At(index).text, lParam) : LB_ERR;
    case LB_GETTEXTLEN:
      return s.list.Valid(index) ? static_cast<LRESULT>(s.list.At(index).text.size()) : LB_ERR;
    case LB_GETCURSEL:
      return GetCurSel(s, style);
    case LB_SETCURSEL:
      return SetCurSel(s, style, index);
    case LB_GETSEL:
      return GetSel(s, style, index);
    case LB_SETSEL:
      return SetSel(s, style, wParam, lParam);
    case LB_GETSELCOUNT:
      return GetSelCount(s, style);
    case LB_GETSELITEMS:
      return GetSelItems(s, style, index, lParam);
    case LB_FINDSTRINGEXACT:
      return FindStringExact(s, index, lParam);
    case LB_SETITEMDATA:
      return SetItemData(s, index, lParam);
    case LB_GETITEMDATA:
      return s.list.Valid(index) ? s.list.At(index).data : LB_ERR;
    case LB_SETCARETINDEX:
      return SetCaretIndex(s, index);
    case LB_GETCARETINDEX:
      return s.list.Count() > 0 ? s.caret : 0;
    case LB_SETHORIZONTALEXTENT:
      s.horizontalExtent = index;
      return 0;
    case LB_GETHORIZONTALEXTENT:
      return s.horizontalExtent;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
      SetFocus(h);
      return 0;
    case kInputClickItem:
      ClickItem(h, index, lParam);
      return 0;
    case kInputDoubleClickItem:
      DoubleClickItem(h, index);
      return 0;
    default:
      return DefWindowProcA(h, msg, wParam, lParam);
  }
}

}  // namespace platform::ui::detail
