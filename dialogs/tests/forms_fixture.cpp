/*
 * Reads list boxes and item texts from a dialog through its window handles, so the helpers work
 * only while the dialog is open, as in a script's Run step.
 */
#include "dialogs/tests/forms_fixture.h"

#include "dialogs/list_texts.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/winuser.h"

namespace forms_test {

std::vector<std::string> ListItems(HWND dialog, int id) {
  HWND list = GetDlgItem(dialog, id);
  std::vector<std::string> out;
  const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; ++i) out.push_back(ListItemText(list, i));
  return out;
}

std::vector<int> ListSelection(HWND dialog, int id) {
  HWND list = GetDlgItem(dialog, id);
  std::vector<int> out;
  const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; ++i) {
    // LB_GETSEL returns the negative LB_ERR on failure, so only a positive result counts as
    // selected.
    if (SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) out.push_back(i);
  }
  return out;
}

std::string ItemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  // One character more for the terminating null that GetWindowTextA writes; the resize to the
  // returned length drops it.
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(item)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(item, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace forms_test
