#pragma once
// How the terminal shows a dialog, from its snapshot alone: its controls
// laid out where the template puts them, in character cells (4 horizontal
// and 8 vertical dialog units to a cell, narrowed to fit the terminal),
// inside a frame with the caption. Where controls drawn in full would meet
// on a line, they move apart, into the free room first, and fields and texts
// from outside give up room before any label does; a text cut short ends in
// kCutMark. No two controls ever share a cell. A terminal too narrow for the
// dialog's frame gets one control a line instead.
//
// Every control that can ever take input carries a number, given by its
// place in tab order and kind alone, so it stays the same while the dialog
// is open whatever the control's state: push buttons <Apply> (the default
// one <<OK>>), check boxes [x] and [ ], edits [text___] (password edits
// masked with '*', read-only ones {text}), lists with their items (*
// chosen), drop-down lists [item v] and links _Visit us_. What the template
// makes unusable for good (an edit read-only in it, a button without a
// text) has no number, so the numbers run 1, 2, 3... over what can be used.
// A control that cannot take input now (disabled, or a read-only edit) has
// '-' in place of its number; '>' is before the one with the focus when it
// can take input.

#include <string>
#include <vector>

#include "platform/base/visible_text.h"
#include "platform/ui/services/dialog_resource.h"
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

// The controls of a dialog, in tab order, with their numbers and the labels
// that name them. `tmpl`, the dialog's template where known, tells which
// controls it makes unusable for good.
std::vector<TerminalControl> TerminalControls(const DialogSnapshot& snap, const DialogTemplate* tmpl = nullptr);

// Ends a text cut short, wherever the terminal cuts one.
inline constexpr char kCutMark[] = "\u2026";

// The width of terminal assumed where none is known.
constexpr int kDefaultColumns = 80;

// A dialog as drawn: its lines, and for each character of each line the
// control that drew it (its index in the controls plus one, 0 for the
// frames and blanks).
struct DialogDrawing {
  std::vector<std::string> lines;
  std::vector<std::vector<int>> owners;
  int clashes = 0;  // cells two controls were drawn into (kept for the first)
};

DialogDrawing LayOutDialog(const DialogSnapshot& snap, const std::vector<TerminalControl>& controls,
                           int columns = kDefaultColumns);

// The dialog drawn for a terminal of `columns` columns, one string per line,
// without line ends.
std::vector<std::string> DrawDialog(const DialogSnapshot& snap, const std::vector<TerminalControl>& controls,
                                    int columns = kDefaultColumns);

// The program's own text laid out (line breaks and tabs as layout, other
// control characters escaped) in lines of at most `width` characters,
// broken at blanks where it can.
std::vector<std::string> WrapLaidOut(const std::string& text, std::size_t width);

// A window text as shown: '&' marks taken out, "&&" as '&'.
std::string WithoutMnemonics(const std::string& text);

}  // namespace platform::ui
