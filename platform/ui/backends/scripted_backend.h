#pragma once
// The backend for tests: every interaction is answered from a script that the
// test wrote beforehand, and everything shown is recorded.
//
// Message boxes take the scripted answers in order. A dialog takes the first
// script given for its template id; the script lists what the person does,
// one step after the other, and one of the steps ends the dialog:
//
//   ui.OnDialog(9).Type(202, "alice").Type(203, "secret").Click(IDOK);
//   ui.OnDialog(126).Check(237).Select(236, "bob").PressEnter();
//   ui.OnDialog(108).Run([&](HWND dlg) { /* re-enter the program */ }).Click(IDOK);
//
// A dialog nobody scripted, a step that cannot be carried out (no such
// control, a list without that item), a dialog that ends before its last
// step or is still open after it: each fails the test with a clear message,
// and an open dialog is then cancelled. A step on a disabled or hidden
// control does nothing, as for a person, and is noted in the dialog's record.
//
// Popup menus take the menu scripts in order, one script per menu. A script
// opens submenus and ends by choosing an item or dismissing the menu:
//
//   ui.OnMenu().Choose(202);                          // opens the way to it
//   ui.OnMenu().ChooseText("Tools", "Options");  // by labels, level by level
//   ui.OnMenu().Open("Tools").Dismiss();
//
// A menu nobody scripted, an item that is not there, a greyed or disabled
// item chosen, a script without a final choice: each fails the test, and
// the menu is dismissed. Every menu shown is recorded with its items.
//
// File dialogs take the scripted answers in order, one answer each time a
// dialog asks (also when it asks again after a refused path):
//
//   ui.OnFileDialog().Choose(sandbox.DataFile("x.mqv"));
//   ui.OnFileDialog("Export to file ...").Choose("/tmp/a").Choose("/tmp/b");
//   ui.OnFileDialog().Cancel();
//
// A file dialog nobody scripted fails the test and is cancelled.

#include <deque>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/services/backend.h"
#include "platform/ui/services/dialog_session.h"
#include "platform/ui/services/menu_request.h"
#include "platform/ui/services/snapshot.h"

namespace platform::ui {

// What the person does in one dialog.
class DialogScript {
 public:
  explicit DialogScript(int templateId) : templateId_(templateId) {}
  int TemplateId() const { return templateId_; }

  // Typing into an edit: a click into it first unless it has the focus.
  DialogScript& Type(int controlId, std::string text);
  DialogScript& Backspace(int controlId, int count = 1);
  DialogScript& ClearText(int controlId);
  // Clears an edit and types the text.
  DialogScript& Replace(int controlId, std::string text);
  DialogScript& Click(int controlId);
  // Clicks a check box unless it already is in that state.
  DialogScript& Check(int controlId, bool checked = true);
  DialogScript& Uncheck(int controlId) { return Check(controlId, false); }
  // A click on a list item (alone), or the choice of a combo box item.
  DialogScript& Select(int controlId, int index);
  DialogScript& Select(int controlId, std::string text);
  // A Ctrl+click: adds or removes one item of a multiple-selection list.
  DialogScript& AddToSelection(int controlId, int index);
  DialogScript& AddToSelection(int controlId, std::string text);
  // A Shift+click: selects from the last clicked item to this one.
  DialogScript& ExtendSelection(int controlId, int index);
  DialogScript& DoubleClick(int controlId, int index);
  // Moves the focus as the keyboard does.
  DialogScript& Focus(int controlId);
  DialogScript& Tab();
  DialogScript& ShiftTab();
  DialogScript& PressEnter();
  DialogScript& PressEsc();
  DialogScript& CloseBox();
  // A key pressed and released, with modifiers held (input::kControl,
  // input::kShift) as the keyboard gives them: the keyboard hooks hear of
  // it before the focus window.
  DialogScript& Key(UINT vk, UINT modifiers = 0);
  // Runs code while the dialog is open (re-entry, checks on its state).
  DialogScript& Run(std::function<void(HWND dialog)> action);

 private:
  friend class ScriptedBackend;
  struct Step {
    std::string description;
    std::function<InputResult(DialogSession&)> act;
  };
  DialogScript& Add(std::string description, std::function<InputResult(DialogSession&)> act);

  int templateId_;
  std::vector<Step> steps_;
};

// What the person does with one popup menu.
class MenuScript {
 public:
  // Opens submenus one level after the other, each by its item's label
  // (the exact label, else the only one beginning with the text).
  template <class... Labels>
  MenuScript& Open(const Labels&... labels) {
    return OpenPath({std::string(labels)...});
  }
  MenuScript& OpenPath(std::vector<std::string> labels);
  // Chooses command `id`, opening the submenus that lead to it.
  MenuScript& Choose(UINT id);
  // Opens the submenus named by all labels but the last and chooses the
  // item named by the last.
  template <class... Labels>
  MenuScript& ChooseText(const Labels&... labels) {
    return ChoosePath({std::string(labels)...});
  }
  MenuScript& ChoosePath(std::vector<std::string> labels);
  MenuScript& Dismiss();
  // Runs code while the menu is open.
  MenuScript& Run(std::function<void(MenuRequest& menu)> action);

  struct Walk;  // the menu being walked: the request and the open submenus

 private:
  friend class ScriptedBackend;
  struct Step {
    std::string description;
    bool final = false;
    // The chosen command id for a final step (0: dismissed).
    std::function<UINT(Walk&)> act;
  };
  MenuScript& Add(std::string description, bool final, std::function<UINT(Walk&)> act);

  std::vector<Step> steps_;
};

// One popup menu as it was shown.
struct MenuRecord {
  HWND owner = nullptr;
  POINT point{};
  UINT flags = 0;
  // The top menu, then each submenu as it was when it opened.
  std::vector<MenuView> shown;
  UINT chosen = 0;  // 0 when dismissed
  bool scripted = false;

  // The submenu of that title as last opened, or nullptr.
  const MenuView* Submenu(std::string_view title) const;
  // The item with that command id as last shown, or nullptr.
  const MenuItemView* Item(UINT id) const;
};

class ScriptedBackend;

// What the person answers to file dialogs, one answer per dialog shown.
class FileDialogScript {
 public:
  // The path chosen: absolute, or relative to the dialog's folder; the
  // filter selected at the end (0-based) where given.
  FileDialogScript& Choose(std::string path, int filterIndex = -1);
  FileDialogScript& Cancel();
  // The dialog fails with a common-dialog error code (CDERR_DIALOGFAILURE).
  FileDialogScript& Fail(DWORD error);

 private:
  friend class ScriptedBackend;
  FileDialogScript(ScriptedBackend& owner, std::optional<std::string> expectTitle)
      : owner_(owner), expectTitle_(std::move(expectTitle)) {}
  FileDialogScript& Add(FileDialogAnswer answer);

  ScriptedBackend& owner_;
  std::optional<std::string> expectTitle_;
};

// One file dialog as it was shown, with the answer given.
struct FileDialogRecord {
  FileDialogRequest request;
  FileDialogAnswer answer;
  bool scripted = false;
};

// One dialog as it was shown.
struct DialogRecord {
  int templateId = 0;
  std::string caption;
  DialogSnapshot shown;  // when it appeared
  DialogSnapshot ended;  // when it ended
  INT_PTR result = 0;
  bool scripted = false;
  // Steps that found their control disabled or hidden.
  std::vector<std::string> ignored;
};

class ScriptedBackend : public Backend {
 public:
  // A scripted answer to the next box: the button to press, and optionally
  // the text that box must show (checked when it appears) and something to do
  // while the box is open (re-entry).
  struct BoxAnswer {
    int button = 0;
    std::optional<std::string> expectText;
    std::function<void()> whileOpen;
  };

  // Reports a box or dialog that no script answered, or one that differs
  // from what the script expected. Tests install a handler that fails the
  // test; without one the text goes to stderr.
  using FailureHandler = std::function<void(const std::string&)>;

  ScriptedBackend();
  // Reports dialog and menu scripts that were never used.
  ~ScriptedBackend() override;

  void SetFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }

  void AnswerBox(int button);
  void AnswerBox(int button, std::string expectText);
  void AnswerBox(BoxAnswer answer);

  // Adds a script for the next dialog of that template id that appears.
  DialogScript& OnDialog(int templateId);
  // Adds a script for the next popup menu after those already scripted.
  MenuScript& OnMenu();
  // Adds answers for the next file dialogs after those already scripted;
  // with a title, the dialogs they answer must show it.
  FileDialogScript& OnFileDialog();
  FileDialogScript& OnFileDialog(std::string expectTitle);

  // Every box shown so far, in order.
  const std::vector<MessageBoxRequest>& Boxes() const { return boxes_; }
  std::vector<std::string> BoxTexts() const;
  // Every dialog shown so far, in the order they appeared.
  const std::vector<DialogRecord>& Dialogs() const { return dialogs_; }
  // The last dialog of that id, or nullptr.
  const DialogRecord* LastDialog(int templateId) const;
  // Boxes and dialogs in the order they appeared: "box: <text>" and
  // "dialog <id>: <caption>".
  const std::vector<std::string>& Shown() const { return shown_; }
  // Every popup menu shown so far, in the order they appeared.
  const std::vector<MenuRecord>& Menus() const { return menus_; }
  const MenuRecord* LastMenu() const { return menus_.empty() ? nullptr : &menus_.back(); }
  // Every file dialog shown so far ("file dialog: <title>" in Shown()).
  const std::vector<FileDialogRecord>& FileDialogs() const { return fileDialogs_; }
  void ClearRecord();
  // Scripted answers not used yet.
  std::size_t PendingBoxAnswers() const { return boxAnswers_.size(); }
  std::size_t PendingDialogScripts() const { return dialogScripts_.size(); }
  std::size_t PendingMenuScripts() const { return menuScripts_.size(); }
  std::size_t PendingFileDialogAnswers() const { return fileAnswers_.size(); }

  int ShowMessageBox(const MessageBoxRequest& box) override;
  void RunModalDialog(DialogSession& session) override;
  int TrackPopupMenu(MenuRequest& menu) override;
  FileDialogAnswer ShowFileDialog(const FileDialogRequest& request) override;

 protected:
  void Fail(const std::string& message);

 private:
  std::deque<BoxAnswer> boxAnswers_;
  std::vector<MessageBoxRequest> boxes_;
  std::list<DialogScript> dialogScripts_;
  std::vector<DialogRecord> dialogs_;
  std::vector<std::string> shown_;
  std::deque<MenuScript> menuScripts_;
  std::vector<MenuRecord> menus_;
  struct ScriptedFileAnswer {
    std::optional<std::string> expectTitle;
    FileDialogAnswer answer;
  };
  friend class FileDialogScript;
  std::list<FileDialogScript> fileScripts_;
  std::deque<ScriptedFileAnswer> fileAnswers_;
  std::vector<FileDialogRecord> fileDialogs_;
  FailureHandler onFailure_;
};

}  // namespace platform::ui
