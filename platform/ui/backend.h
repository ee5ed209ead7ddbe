#pragma once
// What a person sees and does goes through one backend: scripted answers in
// tests, a terminal for people. Each kind of interaction is one operation.
//
// Operations:
// - ShowMessageBox: a message box; returns the id of the button chosen.
// - RunModalDialog: a modal dialog built from a template has been created,
//   initialised and shown. The backend lets the person act on it through the
//   session (clicks, typing, keys, list choices, the close box) and returns
//   once session.Ended(). It may look at the dialog at any time with
//   session.Snapshot() and session.Template(). Nested dialogs arrive as
//   nested calls from inside an action. A backend that cannot go on calls
//   session.Cancel(). The default cancels at once.
// - TrackPopupMenu: a popup menu, prepared by its owner, waits for the
//   person (menu_request.h): the backend shows request.Top(), opens
//   submenus with request.OpenSubmenu() (the owner prepares each one as it
//   opens) and returns the chosen command id, or 0 when the person
//   dismisses the menu. The default dismisses it at once.
//
// Planned, with the same shape (a request describing what is shown, the
// person's answer as the result):
// - common file dialogs: open/save request (filters, title, default
//   extension, flags, the path limit); returns the chosen path or a cancel,
//   or an extended error code.
// - keyboard: key events are delivered by the host and by tests through
//   platform/ui/input.h, where the hook chain sits.

#include <string>

#include "platform/base/win_types.h"

namespace platform::ui {

class DialogSession;
class MenuRequest;

struct MessageBoxRequest {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT style = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Shows a message box and returns the id of the button chosen.
  virtual int ShowMessageBox(const MessageBoxRequest& box) = 0;
  // Lets the person work with a modal dialog until it ends.
  virtual void RunModalDialog(DialogSession& session);
  // Lets the person choose from a popup menu; the chosen command id or 0.
  virtual int TrackPopupMenu(MenuRequest& menu);
};

// The backend in use; the terminal backend unless one was set.
Backend& CurrentBackend();
// Replaces the backend; nullptr returns to the terminal. The caller keeps
// ownership.
void SetBackend(Backend* backend);

// Helpers shared by the backends.
// The buttons of a style, in display order, as button ids.
int ButtonCount(UINT style);
int ButtonId(UINT style, int index);
const char* ButtonLabel(int id);
// The answer given for a person who cannot answer: No to a question, Cancel
// where there is one, else the only button.
int SafeDefaultAnswer(UINT style);

}  // namespace platform::ui
