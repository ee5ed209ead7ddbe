#pragma once
// What a person sees of a dialog at one moment: its caption, its size and,
// for each control, what it is, where the template puts it, its text, state
// and list items. Backends draw from it alone and tests assert on it.

#include <optional>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

namespace platform::ui {

// What a control is to the person, from its class and styles (also when
// subclassed or superclassed).
enum class ControlRole {
  kOther,        // not a built-in control
  kPushButton,
  kCheckBox,     // also three-state
  kRadioButton,
  kGroupBox,
  kLabel,        // a static text
  kImage,        // a static bitmap or icon
  kLink,         // a static text that takes clicks
  kEdit,
  kListBox,
  kComboBox,
};

// A place in dialog units.
struct DialogPlace {
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
};

struct ControlSnapshot {
  int id = 0;
  std::string className;  // "Button", "Edit", "Static", "ListBox", "ComboBox", ...
  ControlRole role = ControlRole::kOther;
  // Where the dialog's template puts it; none for a control the dialog
  // created itself.
  std::optional<DialogPlace> place;
  std::string text;       // the window text; for an edit with ES_PASSWORD the real text
  DWORD style = 0;
  bool enabled = true;
  bool visible = true;  // its own WS_VISIBLE, not its parent's
  bool focused = false;
  bool isDefault = false;     // the dialog's default push button
  bool password = false;      // an edit that masks its text
  bool readOnly = false;
  int checked = -1;           // BST_ state of a check box, -1 for other controls
  int imageId = 0;            // resource id of a static bitmap
  std::vector<std::string> items;  // list box and combo box items, in list order
  std::vector<int> selected;       // selected item indexes, ascending
  int caret = -1;                  // the list box's caret item

  // The text as the person sees it: masked for a password edit.
  std::string ShownText() const { return password ? std::string(text.size(), '*') : text; }
};

struct DialogSnapshot {
  int templateId = 0;
  std::string caption;
  int cx = 0;  // the template's size in dialog units
  int cy = 0;
  bool visible = false;
  bool closeBox = false;  // a caption with a system menu
  int focusId = 0;  // id of the control with the focus, 0 when none has it
  std::vector<ControlSnapshot> controls;  // in tab (creation) order

  // The first control with that id, or nullptr.
  const ControlSnapshot* Find(int id) const {
    for (const auto& c : controls) {
      if (c.id == id) return &c;
    }
    return nullptr;
  }
};

}  // namespace platform::ui
