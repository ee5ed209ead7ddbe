#include "platform/ui/controls/combobox.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/controls/list_items.h"
#include "platform/ui/windowing/window_internal.h"

namespace platform::ui::detail {
namespace {

class ComboBoxState : public ControlState {
 public:
  ControlKind Kind(DWORD) const override { return ControlKind::kComboBox; }
  // Reports every item, and the selection only when it is valid; otherwise the text is cleared, so
  // nothing stale remains in the snapshot.
  void Describe(ControlSnapshot& out) const override {
    for (const auto& item : list.Items()) out.items.push_back(item.text);
    if (list.Valid(cursel)) {
      out.selected.push_back(cursel);
      out.text = list.At(cursel).text;
    } else {
      out.text.clear();
    }
  }

  std::string Shown() const { return list.Valid(cursel) ? list.At(cursel).text : std::string(); }

  ItemList list;
  // An index into list, or -1 for no selection; each change to the list must keep it in step.
  int cursel = -1;
};

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)); }

const char* TextParam(LPARAM lParam) { return lParam != 0 ? reinterpret_cast<const char*>(lParam) : ""; }

// The message handlers.

// A sorted list puts the item in its place, another at the end.
LRESULT AddString(HWND h, ComboBoxState& s, LPARAM lParam) {
  const char* text = TextParam(lParam);
  const int at = (StyleOf(h) & CBS_SORT) ? s.list.SortedPosition(text) : s.list.Count();
  s.list.Insert(at, text);
  if (s.cursel >= at) ++s.cursel;
  return at;
}

LRESULT InsertString(ComboBoxState& s, int index, LPARAM lParam) {
  if (index < -1 || index > s.list.Count()) return CB_ERR;
  const int at = index == -1 ? s.list.Count() : index;
  s.list.Insert(at, TextParam(lParam));
  if (s.cursel >= at) ++s.cursel;
  return at;
}

LRESULT DeleteString(ComboBoxState& s, int index) {
  if (!s.list.Valid(index)) return CB_ERR;
  s.list.Erase(index);
  if (s.cursel == index) {
    s.cursel = -1;
  } else if (s.cursel > index) {
    --s.cursel;
  }
  return s.list.Count();
}

LRESULT SetCurSel(ComboBoxState& s, int index) {
  if (!s.list.Valid(index)) {
    s.cursel = -1;
    return CB_ERR;
  }
  s.cursel = index;
  return index;
}

LRESULT FindStringExact(const ComboBoxState& s, int start, LPARAM lParam) {
  if (lParam == 0) return CB_ERR;
  const int found = s.list.FindExact(start, reinterpret_cast<const char*>(lParam));
  return found >= 0 ? found : CB_ERR;
}

LRESULT SelectString(ComboBoxState& s, int start, LPARAM lParam) {
  if (lParam == 0) return CB_ERR;
  const int found = s.list.FindPrefix(start, reinterpret_cast<const char*>(lParam));
  if (found < 0) return CB_ERR;
  s.cursel = found;
  return found;
}

LRESULT SetItemData(ComboBoxState& s, int index, LPARAM lParam) {
  if (!s.list.Valid(index)) return CB_ERR;
  s.list.At(index).data = lParam;
  return CB_OKAY;
}

LRESULT GetText(const ComboBoxState& s, WPARAM wParam, LPARAM lParam) {
  if (wParam == 0 || lParam == 0) return 0;
  const std::string shown = s.Shown();
  const std::size_t n = std::min<std::size_t>(shown.size(), wParam - 1);
  std::memcpy(reinterpret_cast<char*>(lParam), shown.data(), n);
  reinterpret_cast<char*>(lParam)[n] = '\0';
  return static_cast<LRESULT>(n);
}

LRESULT SetText(ComboBoxState& s, LPARAM lParam) {
  // A drop-down list shows only its items: the text selects one.
  const int found = lParam != 0 ? s.list.FindExact(-1, reinterpret_cast<const char*>(lParam)) : -1;
  if (found < 0) return CB_ERR;
  s.cursel = found;
  return TRUE;
}

// A person's click on an item of the open list.
void ClickItem(HWND h, int index) {
  SetFocus(h);
  if (Get(h) == nullptr) return;
  ComboBoxState& s = StateOf<ComboBoxState>(h);
  if (!s.list.Valid(index) || s.cursel == index) return;
  s.cursel = index;
  NotifyParent(h, CBN_SELCHANGE);
}

}  // namespace

// Only the drop-down list kind is built: the shown text is always the
// selected item's.
LRESULT ComboBoxWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Get(h) == nullptr) return 0;
  ComboBoxState& s = StateOf<ComboBoxState>(h);
  const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
  switch (msg) {
    case CB_ADDSTRING:
      return AddString(h, s, lParam);
    case CB_INSERTSTRING:
      return InsertString(s, index, lParam);
    case CB_DELETESTRING:
      return DeleteString(s, index);
    case CB_RESETCONTENT:
      s.list.Clear();
      s.cursel = -1;
      return CB_OKAY;
    case CB_GETCOUNT:
      return s.list.Count();
    case CB_GETCURSEL:
      return s.cursel;
    case CB_SETCURSEL:
      return SetCurSel(s, index);
    case CB_GETLBTEXT:
      return s.list.Valid(index) ? CopyItemText(s.list.At(index).text, lParam) : CB_ERR;
    case CB_GETLBTEXTLEN:
      return s.list.Valid(index) ? static_cast<LRESULT>(s.list.At(index).text.size()) : CB_ERR;
    case CB_FINDSTRINGEXACT:
      return FindStringExact(s, index, lParam);
    case CB_SELECTSTRING:
      return SelectString(s, index, lParam);
    case CB_SETITEMDATA:
      return SetItemData(s, index, lParam);
    case CB_GETITEMDATA:
      return s.list.Valid(index) ? s.list.At(index).data : CB_ERR;
    case WM_GETTEXT:
      return GetText(s, wParam, lParam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(s.Shown().size());
    case WM_SETTEXT:
      return SetText(s, lParam);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
      SetFocus(h);
      return 0;
    case kInputClickItem:
      ClickItem(h, index);
      return 0;
    default:
      return DefWindowProcA(h, msg, wParam, lParam);
  }
}

}  // namespace platform::ui::detail
