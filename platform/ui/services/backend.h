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
// - ShowFileDialog: an open or save file dialog (commdlg.h): the backend
//   shows the title, filters and starting point and returns the path the
//   person chose, a cancel, or a failure with a common-dialog error code.
//   The platform then applies the default extension and checks the answer
//   (a file or folder that must exist, the question before replacing a
//   file) and asks again where the person has to choose anew. The default
//   cancels at once.
//
// Keys are not an operation: the host and tests deliver them through
// platform/ui/windowing/input.h, where the keyboard hooks hear of them first.

#include <cstddef>
#include <string>
#include <vector>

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

// One entry of a file dialog's type list.
struct FileFilter {
  std::string description;  // "Text File (*.txt)"
  std::string patterns;     // "*.mqv"; several are separated by ';'
};

struct FileDialogRequest {
  enum class Kind { kOpen, kSave };
  Kind kind = Kind::kOpen;
  HWND owner = nullptr;
  std::string title;  // as the caller gave it, else "Open" or "Save As"
  std::vector<FileFilter> filters;
  int filterIndex = -1;           // the filter selected at first (0-based), -1 without filters
  std::string initialDir;         // an absolute directory
  std::string initialFile;        // what the name field starts with; may be empty
  std::string defaultExtension;   // without the dot; empty for none
  DWORD flags = 0;                // the caller's OFN_ flags
  std::size_t maxPath = 0;        // the longest path the caller's buffer takes
  int attempt = 1;                // 2 and on: asked again after a refused answer
};

struct FileDialogAnswer {
  bool chosen = false;  // false: cancelled (or failed, with `error`)
  std::string path;     // absolute, or relative to the request's initialDir
  int filterIndex = -1;  // the filter selected at the end; -1 leaves it
  DWORD error = 0;       // a common-dialog error code (CDERR_...) the dialog failed with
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
  // Lets the person choose a file to open or a path to save to.
  virtual FileDialogAnswer ShowFileDialog(const FileDialogRequest& request);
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
// The answer given for a person who cannot answer: Cancel where there is
// one, else No to a question, else the only button.
int SafeDefaultAnswer(UINT style);

}  // namespace platform::ui
