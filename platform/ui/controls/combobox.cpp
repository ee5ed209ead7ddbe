/*
 * Implements a drop-down list as an item list plus the index of the selected item. Messages that
 * change the list also adjust that index, so the selection stays on the same item or becomes -1
 * when its item is gone. Text queries are answered from the selected item, and setting the text
 * selects a matching item. Only a click on an item tells the parent that the selection changed;
 * selecting by message is silent.
 */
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

}  // namespace

// Only the drop-down list kind is built: the shown text is always the
// selected item's.
LRESULT ComboBoxWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Get(h) == nullptr) return 0;
  ComboBoxState& s = StateOf<ComboBoxState>(h);
  // Goes through a signed type so that a caller's -1 arrives as -1 and not as a huge index.
  const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
  switch (msg) {
    case CB_ADDSTRING: {
      const char* text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
      const int at = (StyleOf(h) & CBS_SORT) ? s.list.SortedPosition(text) : s.list.Count();
      s.list.Insert(at, text);
      // An item placed at or before the selected one pushes it down: with index 1 selected, an
      // insertion at 1 makes it 2. With no selection, -1 is below any position and stays.
      if (s.cursel >= at) ++s.cursel;
      return at;
    }
    case CB_INSERTSTRING: {
      // An index equal to the count is allowed and appends, as -1 does. The position is taken as
      // given, even with CBS_SORT.
      if (index < -1 || index > s.list.Count()) return CB_ERR;
      const int at = index == -1 ? s.list.Count() : index;
      s.list.Insert(at, lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
      if (s.cursel >= at) ++s.cursel;
      return at;
    }
    case CB_DELETESTRING:
      if (!s.list.Valid(index)) return CB_ERR;
      s.list.Erase(index);
      // Deleting the selected item leaves no selection; deleting an earlier one moves the index
      // down, for example from 3 to 2.
      if (s.cursel == index) {
        s.cursel = -1;
      } else if (s.cursel > index) {
        --s.cursel;
      }
      return s.list.Count();
    case CB_RESETCONTENT:
      s.list.Clear();
      s.cursel = -1;
      return CB_OKAY;
    case CB_GETCOUNT:
      return s.list.Count();
    case CB_GETCURSEL:
      return s.cursel;
    case CB_SETCURSEL:
      if (!s.list.Valid(index)) {
        // An invalid index, -1 included, clears the selection and still returns CB_ERR.
        s.cursel = -1;
        return CB_ERR;
      }
      s.cursel = index;
      return index;
    case CB_GETLBTEXT:
      if (!s.list.Valid(index)) return CB_ERR;
      return CopyItemText(s.list.At(index).text, lParam);
    case CB_GETLBTEXTLEN:
      if (!s.list.Valid(index)) return CB_ERR;
      return static_cast<LRESULT>(s.list.At(index).text.size());
    case CB_FINDSTRINGEXACT: {
      if (lParam == 0) return CB_ERR;
      const int found = s.list.FindExact(index, reinterpret_cast<const char*>(lParam));
      return found >= 0 ? found : CB_ERR;
    }
    case CB_SELECTSTRING: {
      if (lParam == 0) return CB_ERR;
      const int found = s.list.FindPrefix(index, reinterpret_cast<const char*>(lParam));
      // A failed search leaves the current selection alone.
      if (found < 0) return CB_ERR;
      s.cursel = found;
      return found;
    }
    case CB_SETITEMDATA:
      if (!s.list.Valid(index)) return CB_ERR;
      s.list.At(index).data = lParam;
      return CB_OKAY;
    case CB_GETITEMDATA:
      if (!s.list.Valid(index)) return CB_ERR;
      return s.list.At(index).data;
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      const std::string shown = s.Shown();
      // wParam counts the terminating null: a buffer of 4 takes "Hel" from "Hello", and 3 is
      // returned.
      const std::size_t n = std::min<std::size_t>(shown.size(), wParam - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), shown.data(), n);
      reinterpret_cast<char*>(lParam)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(s.Shown().size());
    case WM_SETTEXT: {
      // A drop-down list shows only its items: the text selects one.
      const int found = lParam != 0 ? s.list.FindExact(-1, reinterpret_cast<const char*>(lParam)) : -1;
      if (found < 0) return CB_ERR;
      s.cursel = found;
      return TRUE;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
      SetFocus(h);
      return 0;
    case kInputClickItem: {
      SetFocus(h);
      if (Get(h) == nullptr) return 0;
      // Looked up again because the focus change may have run code that altered the list or the
      // selection.
      ComboBoxState& again = StateOf<ComboBoxState>(h);
      // Clicking the item that is already selected sends no notification.
      if (!again.list.Valid(index) || again.cursel == index) return 0;
      again.cursel = index;
      NotifyParent(h, CBN_SELCHANGE);
      return 0;
    }
    default:
      return DefWindowProcA(h, msg, wParam, lParam);
  }
}

}  // namespace platform::ui::detail
