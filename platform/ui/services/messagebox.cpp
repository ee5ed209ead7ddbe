/*
 * Turns a MessageBoxA call into a request, which the current backend answers with the id of a
 * button, and gives the button tables for each box style. The type bits under MB_TYPEMASK decide
 * which buttons there are; ButtonId bounds its index with ButtonCount, and SafeDefaultAnswer walks
 * both.
 */
#include "platform/ui/services/messagebox.h"

#include "platform/ui/services/backend.h"

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  platform::ui::MessageBoxRequest box;
  box.owner = hWnd;
  box.text = lpText != nullptr ? lpText : "";
  // A box without a caption of its own is titled "Error", as the platform does.
  box.caption = lpCaption != nullptr ? lpCaption : "Error";
  box.style = uType;
  return platform::ui::CurrentBackend().ShowMessageBox(box);
}

namespace platform::ui {

// A type outside the listed cases counts as one button, which matches ButtonId falling back to
// kOk.
int ButtonCount(UINT style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNO:
    case MB_RETRYCANCEL:
      return 2;
    case MB_ABORTRETRYIGNORE:
    case MB_YESNOCANCEL:
      return 3;
    default:
      return 1;
  }
}

int ButtonId(UINT style, int index) {
  static const int kOk[] = {IDOK};
  static const int kOkCancel[] = {IDOK, IDCANCEL};
  static const int kAbortRetryIgnore[] = {IDABORT, IDRETRY, IDIGNORE};
  static const int kYesNoCancel[] = {IDYES, IDNO, IDCANCEL};
  static const int kYesNo[] = {IDYES, IDNO};
  static const int kRetryCancel[] = {IDRETRY, IDCANCEL};
  const int* ids = kOk;
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: ids = kOkCancel; break;
    case MB_ABORTRETRYIGNORE: ids = kAbortRetryIgnore; break;
    case MB_YESNOCANCEL: ids = kYesNoCancel; break;
    case MB_YESNO: ids = kYesNo; break;
    case MB_RETRYCANCEL: ids = kRetryCancel; break;
    default: break;
  }
  // The bound comes from ButtonCount, not from the array, so a new style must be added to both
  // switches with the same length. ButtonId(MB_YESNO, 2) gives 0, as index 2 is past the two ids.
  if (index < 0 || index >= ButtonCount(style)) return 0;
  return ids[index];
}

const char* ButtonLabel(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "?";
  }
}

int SafeDefaultAnswer(UINT style) {
  // Cancel changes nothing; No declines; a notice has only its one button.
  for (int i = 0; i < ButtonCount(style); ++i) {
    // Needs a pass of its own before the search for No: MB_YESNOCANCEL lists IDNO at index 1,
    // ahead of IDCANCEL at 2.
    if (ButtonId(style, i) == IDCANCEL) return IDCANCEL;
  }
  for (int i = 0; i < ButtonCount(style); ++i) {
    if (ButtonId(style, i) == IDNO) return IDNO;
  }
  // Reached by MB_ABORTRETRYIGNORE, for example, which has neither button and so gives IDABORT.
  return ButtonId(style, 0);
}

}  // namespace platform::ui
