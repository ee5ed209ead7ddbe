#pragma once
// The window manager's own records, shared by the files of the layer and by
// nothing else. Callers outside platform/ui use the Win32-style functions.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/services/dialog_resource.h"
#include "platform/ui/services/snapshot.h"
#include "platform/ui/windowing/window.h"

namespace platform::ui::detail {

enum class ControlKind { kOther, kPushButton, kCheckBox, kGroupBox, kStatic, kEdit, kListBox, kComboBox };

// The private state of a built-in control (edit text limits, list items...).
class ControlState {
 public:
  virtual ~ControlState() = default;
  virtual ControlKind Kind(DWORD style) const = 0;
  // Fills the control-specific parts of a snapshot.
  virtual void Describe(ControlSnapshot& out) const { (void)out; }
};

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  LPCSTR menuName = nullptr;  // kept as given: a resource id or a static string
  bool system = false;
  int windows = 0;
};

// A dialog's own state, kept apart from its window so that a backend can
// still read the result after the window is gone.
struct DialogState {
  std::shared_ptr<const DialogTemplate> tmpl;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  HWND owner = nullptr;
  bool ownerDisabled = false;  // this dialog disabled its owner and must enable it again
  HWND savedFocus = nullptr;   // the control to give the focus back to on activation
  int defId = 0;               // the default push button's id, 0 for none
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // for child windows
  HWND owner = nullptr;   // for top-level windows
  std::vector<HWND> children;  // creation order, which is the tab order
  LONG_PTR id = 0;
  RECT rect{};  // child: in the parent's client coordinates; top-level: screen
  LONG_PTR userData = 0;
  std::vector<unsigned char> extra;
  HFONT font = nullptr;
  bool destroying = false;
  bool alive = true;
  std::unique_ptr<ControlState> control;
  std::shared_ptr<DialogState> dialog;
};

// The live window of a handle, or nullptr.
Window* Get(HWND hwnd);
std::shared_ptr<Window> Find(HWND hwnd);

// The top-level window that holds hwnd (hwnd itself when it is top-level).
HWND Root(HWND hwnd);
// True when hwnd is `ancestor` or lies inside it.
bool IsSelfOrDescendant(HWND ancestor, HWND hwnd);
// hwnd and its ancestors are all visible / enabled: a person can reach it.
bool IsReachable(HWND hwnd);

// The control state of a window, created on first use.
template <class T>
T& StateOf(HWND hwnd) {
  Window* w = Get(hwnd);
  T* state = dynamic_cast<T*>(w->control.get());
  if (state == nullptr) {
    auto fresh = std::make_unique<T>();
    state = fresh.get();
    w->control = std::move(fresh);
  }
  return *state;
}

// What kind of built-in control a window is (also when subclassed or
// superclassed), kOther for any other window.
ControlKind KindOf(HWND hwnd);

// Sends WM_COMMAND with a notification code from a child control to its
// parent.
LRESULT NotifyParent(HWND control, WORD code);

// The dialog state of a dialog window, or nullptr.
DialogState* DialogOf(HWND hwnd);

// Control procedures of the built-in classes.
LRESULT ButtonWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ToolbarWndProc(HWND, UINT, WPARAM, LPARAM);

// A person's choice of a list item, delivered to list boxes and combo boxes
// as messages of the platform's own range so that subclass procedures pass
// them on like any other message. wParam is the item index.
constexpr UINT kInputClickItem = 0x0390;        // lParam: an ItemClick
constexpr UINT kInputDoubleClickItem = 0x0391;  // a double click on an item
enum ItemClick : LPARAM { kItemPlain = 0, kItemControl = 1, kItemShift = 2 };

// Activation passes from a window that is hidden or destroyed to its owner.
void ActivateOtherWindow(HWND leaving);

// The dialog manager's keys, for a dialog that holds the focus or is active.
// Each returns false when the focused control takes the key itself.
bool DialogEnter(HWND dlg);
bool DialogEscape(HWND dlg);
void DialogTab(HWND dlg, bool backwards);
// The close box: false when the dialog has none.
bool DialogCloseBox(HWND dlg);
// The dialog that holds hwnd, or nullptr.
HWND DialogOfWindow(HWND hwnd);

// True while a window is activated because the focus moves into it; the
// activation then leaves the focus to SetFocus.
bool ActivationIsForFocus();

// Edits: select the whole text, as the dialog manager does when it moves the
// focus into one with the keyboard.
void SelectAllIfEdit(HWND hwnd);

// The default-focus step of the dialog manager: focus to `control`,
// selecting an edit's text.
void DialogSetFocus(HWND control);

}  // namespace platform::ui::detail
