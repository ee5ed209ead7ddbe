#pragma once
// What a person sees of a dialog at one moment: its caption and, for each
// control, the text, state and list items. Backends draw from it and tests
// assert on it.

#include <string>
#include <vector>

#include "platform/base/win_types.h"

namespace platform::ui {

struct ControlSnapshot {
  int id = 0;
  std::string className;  // "Button", "Edit", "Static", "ListBox", "ComboBox", ...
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
  bool visible = false;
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
