#pragma once
// The person's side of an open modal dialog: what a backend can see of it
// and the things a person can do to it. Every action goes in as the input a
// person gives (clicks, keys, characters), so the dialog's code sees the
// same messages and notifications, in the same order, as for a person.
// Disabled or hidden controls, and controls of a disabled dialog, take no
// input; the actions then report kUnreachable and change nothing.

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/services/dialog_resource.h"
#include "platform/ui/services/snapshot.h"
#include "platform/ui/windowing/window.h"

namespace platform::ui {

namespace detail {
struct DialogState;
}

enum class InputResult {
  kDone,           // the input was given (what the control made of it is its own affair)
  kEnded,          // the dialog has already ended
  kNoSuchControl,  // the dialog has no control with that id
  kUnreachable,    // the control (or the dialog) is disabled or hidden
  kWrongKind,      // the action does not apply to that kind of control
  kNoSuchItem,     // no list item with that index or text
  kNoCloseBox,     // the dialog has no close box (no system menu)
};
const char* Describe(InputResult result);

// How a list item is clicked: alone, added with Ctrl, or as the end of a
// range from the anchor with Shift.
enum class ItemSelect { kOnly, kToggle, kRange };

class DialogSession {
 public:
  DialogSession(HWND dialog, std::shared_ptr<detail::DialogState> state);

  HWND Window() const { return dialog_; }
  int TemplateId() const;
  const DialogTemplate& Template() const;
  bool Ended() const;
  INT_PTR Result() const;
  DialogSnapshot Snapshot() const;
  bool HasCloseBox() const;

  // A click on a control (buttons, check boxes, hyperlinks, edits).
  InputResult Click(int controlId);
  // Types into an edit: a click into it first unless it has the focus (so
  // text selected there is replaced), then one character after the other.
  // "\n" is the Enter key.
  InputResult Type(int controlId, std::string_view text);
  // Backspace `count` times in an edit (focused as for Type).
  InputResult Backspace(int controlId, int count = 1);
  // Selects the whole text of an edit and deletes it.
  InputResult ClearText(int controlId);
  // Moves the focus as the keyboard does (an edit's text is selected).
  InputResult Focus(int controlId);
  InputResult Tab(bool backwards = false);
  InputResult PressEnter();
  InputResult PressEscape();
  InputResult CloseBox();
  // Clicks a check box when its state differs from `checked`.
  InputResult SetCheck(int controlId, bool checked);
  // Clicks an item of a list box or chooses one of a combo box.
  InputResult SelectItem(int controlId, int index, ItemSelect how = ItemSelect::kOnly);
  // The same by the item's exact text (the first item with it).
  InputResult SelectItem(int controlId, std::string_view text, ItemSelect how = ItemSelect::kOnly);
  InputResult DoubleClickItem(int controlId, int index);

  // Ends a dialog the person cannot go on with: Esc or the close box where
  // they send IDCANCEL, else EndDialog with IDCANCEL.
  void Cancel();

 private:
  InputResult Reach(int controlId, HWND& control) const;
  InputResult FocusForTyping(int controlId, HWND& control);

  HWND dialog_;
  std::shared_ptr<detail::DialogState> state_;
};

// A snapshot of any dialog window (also one not run by a backend).
DialogSnapshot SnapshotDialog(HWND dialog);

}  // namespace platform::ui
