#pragma once
// How the terminal shows a dialog, from its snapshot alone: its controls
// laid out where the template puts them, in character cells (4 horizontal
// and 8 vertical dialog units to a cell, narrowed to fit 80 columns), inside
// a frame with the caption.
//
// Every control that can ever take input carries a number, given by its
// place in tab order and kind alone, so it stays the same while the dialog
// is open whatever the control's state: push buttons <Apply> (the default
// one <<OK>>), check boxes [x] and [ ], edits [text___] (password edits
// masked with '*', read-only ones {text}), lists with their items (*
// chosen), drop-down lists [item v] and links _Visit us_. A control that
// cannot take input now (disabled, or a read-only edit) has '-' in place of
// its number, and the one with the focus has '>' before it.

#include <string>
#include <vector>

#include "platform/base/visible_text.h"
#include "platform/ui/services/snapshot.h"

namespace platform::ui {

// One control of a dialog as the terminal uses it.
struct TerminalControl {
  int number = 0;         // what the person types for it; 0 when it takes no input
  ControlSnapshot state;  // as it is now
  std::string label;      // its text without '&' marks, or the label before it

  ControlRole Kind() const { return state.role; }
};

// Whether the control takes input now: numbered, shown, enabled and, for an
// edit, not read-only.
bool CanTakeInputNow(const TerminalControl& c);

// The controls of a dialog, in tab order, with their numbers.
std::vector<TerminalControl> TerminalControls(const DialogSnapshot& snap);

// The dialog drawn, one string per line, without line ends.
std::vector<std::string> DrawDialog(const DialogSnapshot& snap, const std::vector<TerminalControl>& controls);

// A window text as shown: '&' marks taken out, "&&" as '&'.
std::string WithoutMnemonics(const std::string& text);

}  // namespace platform::ui
