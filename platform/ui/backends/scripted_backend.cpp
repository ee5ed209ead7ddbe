/*
 * Plays queued answers to message boxes, modal dialogs, popup menus and file dialogs, and records
 * what was shown so that a test can check it afterwards. The script builders run nothing
 * themselves: they store steps as closures with a description, and the backend plays them when the
 * matching interaction arrives. Scripts therefore have to be queued before the code under test
 * opens its window. Dialog steps act on a DialogSession, while menu steps share a Walk that holds
 * the chain of open menus and the error text. Mismatches go through ScriptedBackend::Fail, after
 * which a fallback result lets the caller continue.
 */
#include "platform/ui/backends/scripted_backend.h"

#include <cstdio>

#include "platform/ui/windowing/input.h"
#include "platform/ui/services/messagebox.h"

namespace platform::ui {
namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Also the prefix of step messages in RunModalDialog, which strips it again by its length.
std::string DialogName(int id, const std::string& caption) {
  return "dialog " + std::to_string(id) + " " + Quoted(caption);
}

}  // namespace

// --- the script ---

DialogScript& DialogScript::Add(std::string description, std::function<InputResult(DialogSession&)> act) {
  steps_.push_back(Step{std::move(description), std::move(act)});
  return *this;
}

DialogScript& DialogScript::Type(int controlId, std::string text) {
  // The description is built now, as the closure keeps its own copy of the text and runs much
  // later.
  std::string d = "type " + Quoted(text) + " into " + std::to_string(controlId);
  return Add(std::move(d), [=](DialogSession& s) { return s.Type(controlId, text); });
}

DialogScript& DialogScript::Backspace(int controlId, int count) {
  return Add("backspace " + std::to_string(count) + "x in " + std::to_string(controlId),
             [=](DialogSession& s) { return s.Backspace(controlId, count); });
}

DialogScript& DialogScript::ClearText(int controlId) {
  return Add("clear " + std::to_string(controlId), [=](DialogSession& s) { return s.ClearText(controlId); });
}

// Adds two steps, so failure messages count it twice: after a leading Replace, the next call is
// step 3.
DialogScript& DialogScript::Replace(int controlId, std::string text) {
  ClearText(controlId);
  return Type(controlId, std::move(text));
}

DialogScript& DialogScript::Click(int controlId) {
  return Add("click " + std::to_string(controlId), [=](DialogSession& s) { return s.Click(controlId); });
}

DialogScript& DialogScript::Check(int controlId, bool checked) {
  return Add(std::string(checked ? "check " : "uncheck ") + std::to_string(controlId),
             [=](DialogSession& s) { return s.SetCheck(controlId, checked); });
}

DialogScript& DialogScript::Select(int controlId, int index) {
  return Add("select item " + std::to_string(index) + " of " + std::to_string(controlId),
             [=](DialogSession& s) { return s.SelectItem(controlId, index); });
}

DialogScript& DialogScript::Select(int controlId, std::string text) {
  std::string d = "select " + Quoted(text) + " in " + std::to_string(controlId);
  return Add(std::move(d), [=](DialogSession& s) { return s.SelectItem(controlId, text); });
}

DialogScript& DialogScript::AddToSelection(int controlId, int index) {
  return Add("ctrl+click item " + std::to_string(index) + " of " + std::to_string(controlId),
             [=](DialogSession& s) { return s.SelectItem(controlId, index, ItemSelect::kToggle); });
}

DialogScript& DialogScript::AddToSelection(int controlId, std::string text) {
  std::string d = "ctrl+click " + Quoted(text) + " in " + std::to_string(controlId);
  return Add(std::move(d), [=](DialogSession& s) { return s.SelectItem(controlId, text, ItemSelect::kToggle); });
}

DialogScript& DialogScript::ExtendSelection(int controlId, int index) {
  return Add("shift+click item " + std::to_string(index) + " of " + std::to_string(controlId),
             [=](DialogSession& s) { return s.SelectItem(controlId, index, ItemSelect::kRange); });
}

DialogScript& DialogScript::DoubleClick(int controlId, int index) {
  return Add("double-click item " + std::to_string(index) + " of " + std::to_string(controlId),
             [=](DialogSession& s) { return s.DoubleClickItem(controlId, index); });
}

DialogScript& DialogScript::Focus(int controlId) {
  return Add("focus " + std::to_string(controlId), [=](DialogSession& s) { return s.Focus(controlId); });
}

DialogScript& DialogScript::Tab() {
  return Add("tab", [](DialogSession& s) { return s.Tab(false); });
}

DialogScript& DialogScript::ShiftTab() {
  return Add("shift+tab", [](DialogSession& s) { return s.Tab(true); });
}

DialogScript& DialogScript::PressEnter() {
  return Add("enter", [](DialogSession& s) { return s.PressEnter(); });
}

DialogScript& DialogScript::PressEsc() {
  return Add("esc", [](DialogSession& s) { return s.PressEscape(); });
}

DialogScript& DialogScript::CloseBox() {
  return Add("close box", [](DialogSession& s) { return s.CloseBox(); });
}

DialogScript& DialogScript::Key(UINT vk, UINT modifiers) {
  std::string d = "key " + std::to_string(vk);
  // The prefixes are put in front one after the other, so with both modifiers key 65 reads
  // "shift+ctrl+key 65".
  if (modifiers & input::kControl) d = "ctrl+" + d;
  if (modifiers & input::kShift) d = "shift+" + d;
  return Add(std::move(d), [=](DialogSession& s) {
    // The key goes through the global input path and not through the session, so this step has to
    // test for an ended dialog itself. What the key led to is not reported; the step counts as
    // done.
    if (s.Ended()) return InputResult::kEnded;
    input::PressKey(vk, modifiers);
    return InputResult::kDone;
  });
}

// The step counts as done whatever the action did. If the action ends the dialog, that is noticed
// before the next step, or accepted when there is none.
DialogScript& DialogScript::Run(std::function<void(HWND dialog)> action) {
  return Add("run", [action = std::move(action)](DialogSession& s) {
    action(s.Window());
    return InputResult::kDone;
  });
}

// --- menu scripts ---

struct MenuScript::Walk {
  MenuRequest& request;
  // The open menus: the top menu, then each open submenu within the one
  // before it.
  std::vector<HMENU> chain;
  // A non-empty text is how a step reports failure: TrackPopupMenu tests it after the step and
  // then dismisses the menu, whatever the step returned.
  std::string error;

  // Opens the submenu at `position` of chain[level], unless it is open
  // already; what lies beyond it closes.
  bool OpenAt(std::size_t level, int position) {
    // Read afresh, since the owner may change a menu while it is prepared. The local copy also
    // keeps `item` valid across the OpenSubmenu call below.
    const MenuView current = request.Read(chain[level]);
    if (position < 0 || static_cast<std::size_t>(position) >= current.items.size()) {
      error = "no item at position " + std::to_string(position);
      return false;
    }
    const MenuItemView& item = current.items[static_cast<std::size_t>(position)];
    // Already open, so it is not opened a second time; only deeper menus are dropped. With chain
    // {top, A, B}, level 0 and the item of A, the chain becomes {top, A}.
    if (chain.size() > level + 1 && chain[level + 1] == item.submenu) {
      chain.resize(level + 2);
      return true;
    }
    // Another submenu of this level closes before the new one is tried, so a failure below leaves
    // chain[level] as the innermost open menu.
    chain.resize(level + 1);
    if (item.submenu == nullptr) {
      error = Quoted(item.Label()) + " opens no submenu";
      return false;
    }
    if (request.OpenSubmenu(chain[level], position) == nullptr) {
      error = Quoted(item.Label()) + (item.enabled ? " cannot be opened" : " is greyed and cannot be opened");
      return false;
    }
    chain.push_back(item.submenu);
    return true;
  }

  // Finds an item by label in chain[level].
  const MenuItemView* Find(std::size_t level, const std::string& label, MenuView& holder) {
    // The returned pointer points into `holder`, which is why the caller supplies it and must keep
    // it alive and unchanged while using the item.
    holder = request.Read(chain[level]);
    const MenuItemView* item = holder.ItemByLabel(label);
    if (item == nullptr) error = "no single item " + Quoted(label) + " in " + Describe(holder);
    return item;
  }

  // The chosen item, or 0 with the reason noted.
  UINT Choose(const MenuItemView& item) {
    if (item.submenu != nullptr) {
      error = Quoted(item.Label()) + " opens a submenu and is no command";
      return 0;
    }
    // Both the view's flag and the request's own check must agree. An item that looks enabled but
    // is refused by CanChoose is reported as greyed; "disabled" is left for one that is neither
    // enabled nor grayed.
    if (!item.enabled || !request.CanChoose(item.id)) {
      error = "item " + std::to_string(item.id) + " " + Quoted(item.Label()) +
              (item.grayed || item.enabled ? " is greyed" : " is disabled") + " and cannot be chosen";
      return 0;
    }
    return item.id;
  }

  // Static because TrackPopupMenu names the menu before a Walk exists. An untitled menu with the
  // items Open and Close gives: the menu (Open, Close).
  static std::string Describe(const MenuView& view) {
    std::string out = view.title.empty() ? "the menu" : Quoted(view.title);
    out += " (";
    const auto labels = view.Labels();
    for (std::size_t i = 0; i < labels.size(); ++i) out += (i ? ", " : "") + labels[i];
    return out + ")";
  }
};

// `final` marks a step that closes the menu. The returned id counts only for such a step; for
// others TrackPopupMenu ignores it.
MenuScript& MenuScript::Add(std::string description, bool final, std::function<UINT(Walk&)> act) {
  steps_.push_back(Step{std::move(description), final, std::move(act)});
  return *this;
}

namespace {

std::string PathText(const std::vector<std::string>& labels) {
  std::string out;
  // Quoted adds two quote marks even to an empty label, so `out` is empty only before the first
  // label and the separators stay right.
  for (const auto& label : labels) out += (out.empty() ? "" : " > ") + Quoted(label);
  return out;
}

// Opens labels[0 .. count) level by level from the top.
bool OpenLabels(MenuScript::Walk& walk, const std::vector<std::string>& labels, std::size_t count) {
  // A successful pass leaves level + 2 menus in the chain, so the next level has a menu to search.
  // On failure, Find or OpenAt has already set walk.error.
  for (std::size_t level = 0; level < count; ++level) {
    if (walk.chain.size() <= level) return false;
    MenuView holder;
    const MenuItemView* item = walk.Find(level, labels[level], holder);
    if (item == nullptr || !walk.OpenAt(level, item->position)) return false;
  }
  return true;
}

}  // namespace

MenuScript& MenuScript::OpenPath(std::vector<std::string> labels) {
  std::string d = "open " + PathText(labels);
  return Add(std::move(d), false, [labels = std::move(labels)](Walk& walk) -> UINT {
    // The result can be dropped because a failure travels in walk.error. Labels are followed from
    // the top menu each time, not from the submenu opened last.
    OpenLabels(walk, labels, labels.size());
    return 0;
  });
}

MenuScript& MenuScript::Choose(UINT id) {
  return Add("choose " + std::to_string(id), true, [id](Walk& walk) -> UINT {
    // The path holds one position per level. For {2, 0}, item 2 of the top menu is opened and item
    // 0 of that submenu is chosen.
    const std::vector<int> path = walk.request.PathTo(id);
    if (path.empty()) {
      walk.error = "no command " + std::to_string(id) + " in the menu";
      return 0;
    }
    // The last position is the command itself and is not opened. Writing level + 1 on the left
    // avoids subtracting from an unsigned size.
    for (std::size_t level = 0; level + 1 < path.size(); ++level) {
      if (!walk.OpenAt(level, path[level])) return 0;
    }
    // Closes submenus that earlier steps opened beyond the command's own menu; otherwise
    // chain.back() would be the wrong menu. After the loop the chain is at least this long, so
    // this never adds null handles.
    walk.chain.resize(path.size());
    const MenuView menu = walk.request.Read(walk.chain.back());
    const MenuItemView* item = nullptr;
    if (static_cast<std::size_t>(path.back()) < menu.items.size()) item = &menu.items[static_cast<std::size_t>(path.back())];
    // The path was found before the submenus were opened, and the owner prepares each one as it
    // opens. The position may by now be missing or hold another command, so the id is compared
    // again.
    if (item == nullptr || item->id != id) {
      walk.error = "command " + std::to_string(id) + " went away while its submenu opened";
      return 0;
    }
    return walk.Choose(*item);
  });
}

MenuScript& MenuScript::ChoosePath(std::vector<std::string> labels) {
  std::string d = "choose " + PathText(labels);
  return Add(std::move(d), true, [labels = std::move(labels)](Walk& walk) -> UINT {
    // Must come before labels.size() - 1, which would wrap around for an empty list.
    if (labels.empty()) {
      walk.error = "no item named";
      return 0;
    }
    if (!OpenLabels(walk, labels, labels.size() - 1)) return 0;
    // With a single label nothing was opened above, so submenus left from earlier steps are closed
    // here.
    walk.chain.resize(labels.size());
    MenuView holder;
    const MenuItemView* item = walk.Find(labels.size() - 1, labels.back(), holder);
    return item != nullptr ? walk.Choose(*item) : 0;
  });
}

// A final step that returns 0 without an error, so the dismissal is not reported as a failure.
MenuScript& MenuScript::Dismiss() {
  return Add("dismiss", true, [](Walk&) -> UINT { return 0; });
}

MenuScript& MenuScript::Run(std::function<void(MenuRequest& menu)> action) {
  return Add("run", false, [action = std::move(action)](Walk& walk) -> UINT {
    // The action gets the request and not the chain, so a submenu it opens itself is not known to
    // later steps as open.
    action(walk.request);
    return 0;
  });
}

// Searches from the end of `shown`, so the last of several submenus with one title wins. The top
// menu has no parent and is skipped even if its title matches. The pointer refers into this record
// and lasts no longer than it.
const MenuView* MenuRecord::Submenu(std::string_view title) const {
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    if (it->parent != nullptr && it->title == title) return &*it;
  }
  return nullptr;
}

const MenuItemView* MenuRecord::Item(UINT id) const {
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    if (const MenuItemView* item = it->Item(id)) return item;
  }
  return nullptr;
}

// --- the backend ---

ScriptedBackend::ScriptedBackend() = default;

// Leftovers are reported through Fail, so whatever the failure handler refers to must still exist
// when the backend is destroyed.
ScriptedBackend::~ScriptedBackend() {
  for (const auto& script : dialogScripts_) {
    Fail("a script for dialog " + std::to_string(script.TemplateId()) + " was never used");
  }
  if (!menuScripts_.empty()) Fail(std::to_string(menuScripts_.size()) + " menu script(s) were never used");
  if (!fileAnswers_.empty()) Fail(std::to_string(fileAnswers_.size()) + " file dialog answer(s) were never used");
}

// Without an expected text the answer fits whichever box comes next, and no callback runs while it
// is open.
void ScriptedBackend::AnswerBox(int button) { AnswerBox(BoxAnswer{button, std::nullopt, nullptr}); }

void ScriptedBackend::AnswerBox(int button, std::string expectText) {
  AnswerBox(BoxAnswer{button, std::move(expectText), nullptr});
}

void ScriptedBackend::AnswerBox(BoxAnswer answer) { boxAnswers_.push_back(std::move(answer)); }

// The script is queued before it has steps; they are added through the returned reference. That
// reference must not be used once the dialog has appeared, because RunModalDialog erases the
// script.
DialogScript& ScriptedBackend::OnDialog(int templateId) { return dialogScripts_.emplace_back(templateId); }

MenuScript& ScriptedBackend::OnMenu() { return menuScripts_.emplace_back(); }

std::vector<std::string> ScriptedBackend::BoxTexts() const {
  std::vector<std::string> texts;
  texts.reserve(boxes_.size());
  for (const auto& box : boxes_) texts.push_back(box.text);
  return texts;
}

// Records are in opening order, so a nested dialog comes after the one that opened it. While a
// dialog is still open, its final state and result are not filled in yet. ClearRecord makes the
// pointer invalid.
const DialogRecord* ScriptedBackend::LastDialog(int templateId) const {
  for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it) {
    if (it->templateId == templateId) return &*it;
  }
  return nullptr;
}

// Clears what was recorded but leaves queued scripts and answers in place. Call it between
// interactions, not from a step: RunModalDialog and TrackPopupMenu still hold an index into these
// lists while their steps run.
void ScriptedBackend::ClearRecord() {
  boxes_.clear();
  dialogs_.clear();
  shown_.clear();
  menus_.clear();
  fileDialogs_.clear();
}

// --- file dialogs ---

FileDialogScript& FileDialogScript::Add(FileDialogAnswer answer) {
  // The answer goes straight into the backend's queue, so several scripts are served in the order
  // of these calls. The title is copied since later answers need it too:
  // OnFileDialog("Open").Choose(p).Cancel() queues two answers that both expect "Open".
  owner_.fileAnswers_.push_back(ScriptedBackend::ScriptedFileAnswer{expectTitle_, std::move(answer)});
  return *this;
}

FileDialogScript& FileDialogScript::Choose(std::string path, int filterIndex) {
  FileDialogAnswer answer;
  answer.chosen = true;
  answer.path = std::move(path);
  answer.filterIndex = filterIndex;
  return Add(std::move(answer));
}

// The default answer, the same one an unexpected file dialog gets, but without a failure report.
FileDialogScript& FileDialogScript::Cancel() { return Add(FileDialogAnswer{}); }

FileDialogScript& FileDialogScript::Fail(DWORD error) {
  FileDialogAnswer answer;
  answer.error = error;
  return Add(std::move(answer));
}

FileDialogScript& ScriptedBackend::OnFileDialog() {
  return fileScripts_.emplace_back(FileDialogScript(*this, std::nullopt));
}

FileDialogScript& ScriptedBackend::OnFileDialog(std::string expectTitle) {
  return fileScripts_.emplace_back(FileDialogScript(*this, std::move(expectTitle)));
}

FileDialogAnswer ScriptedBackend::ShowFileDialog(const FileDialogRequest& request) {
  shown_.push_back("file dialog: " + request.title);
  FileDialogRecord record;
  record.request = request;
  // The request is recorded even when nothing was queued, so a test can still look at it.
  if (fileAnswers_.empty()) {
    Fail("unexpected file dialog \"" + request.title + "\": no answer for it; cancelled");
    fileDialogs_.push_back(std::move(record));
    return FileDialogAnswer{};
  }
  ScriptedFileAnswer next = std::move(fileAnswers_.front());
  fileAnswers_.pop_front();
  // A wrong title is reported, yet the answer is used up and returned all the same; the queue
  // stays in step with the dialogs shown.
  if (next.expectTitle && *next.expectTitle != request.title) {
    Fail("file dialog \"" + request.title + "\" appeared where \"" + *next.expectTitle + "\" was expected");
  }
  record.answer = next.answer;
  record.scripted = true;
  fileDialogs_.push_back(std::move(record));
  return next.answer;
}

// Does not stop the run by itself: when the handler returns, the caller goes on, so each use needs
// its own way to continue.
void ScriptedBackend::Fail(const std::string& message) {
  if (onFailure_) {
    onFailure_(message);
  } else {
    std::fprintf(stderr, "scripted UI: %s\n", message.c_str());
  }
}

int ScriptedBackend::ShowMessageBox(const MessageBoxRequest& box) {
  boxes_.push_back(box);
  shown_.push_back("box: " + box.text);
  if (boxAnswers_.empty()) {
    Fail("unexpected message box \"" + box.text + "\" (caption \"" + box.caption + "\")");
    return SafeDefaultAnswer(box.style);
  }
  // Taken off the queue before whileOpen runs, so a box that appears during the callback gets the
  // next answer and not this one again.
  BoxAnswer answer = std::move(boxAnswers_.front());
  boxAnswers_.pop_front();
  if (answer.expectText && *answer.expectText != box.text) {
    Fail("message box \"" + box.text + "\" appeared where \"" + *answer.expectText + "\" was expected");
  }
  bool offered = false;
  for (int i = 0; i < ButtonCount(box.style); ++i) {
    if (ButtonId(box.style, i) == answer.button) offered = true;
  }
  // A button the box lacks is reported but still returned below, as the script asked.
  if (!offered) {
    Fail(std::string("message box \"") + box.text + "\" has no button " + ButtonLabel(answer.button));
  }
  if (answer.whileOpen) answer.whileOpen();
  return answer.button;
}

void ScriptedBackend::RunModalDialog(DialogSession& session) {
  // An index and not a reference, because a step may open a nested dialog, which appends to
  // dialogs_ during this call.
  const std::size_t index = dialogs_.size();
  {
    DialogRecord record;
    record.templateId = session.TemplateId();
    // Taken before the first step, so it shows the dialog as it was initialised; the state at the
    // end is stored separately below.
    record.shown = session.Snapshot();
    record.caption = record.shown.caption;
    dialogs_.push_back(std::move(record));
  }
  const std::string name = DialogName(session.TemplateId(), dialogs_[index].caption);
  shown_.push_back("dialog " + std::to_string(session.TemplateId()) + ": " + dialogs_[index].caption);

  // The first script with this template id is taken, so scripts for different dialogs may be
  // queued in any order, while those for the same dialog are used in the order added.
  auto script = dialogScripts_.begin();
  while (script != dialogScripts_.end() && script->TemplateId() != session.TemplateId()) ++script;
  if (script == dialogScripts_.end()) {
    Fail("unexpected " + name + ": no script for it; cancelled");
    session.Cancel();
  } else {
    dialogs_[index].scripted = true;
    // The steps are moved out and the script erased before any step runs. A nested dialog with the
    // same template then finds the next script, and its own erase cannot disturb this loop.
    const std::vector<DialogScript::Step> steps = std::move(script->steps_);
    dialogScripts_.erase(script);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const std::string where = name + ", step " + std::to_string(i + 1) + " (" + steps[i].description + ")";
      // Tested before a step and not after, so a last step that ends the dialog is the normal
      // finish, while remaining steps are a failure.
      if (session.Ended()) {
        // Drops the name and the ", " after it from `where`, so that the name is not repeated:
        // dialog 5 "Options" ended with 1 before step 3 (tab).
        Fail(name + " ended with " + std::to_string(session.Result()) + " before " + where.substr(name.size() + 2));
        break;
      }
      const InputResult r = steps[i].act(session);
      // Input that could not reach its control is noted in the record and is no failure; a test
      // that cares has to look at `ignored`. Other results than kDone are failures, but the
      // remaining steps still run.
      if (r == InputResult::kUnreachable) {
        dialogs_[index].ignored.push_back(steps[i].description + ": " + Describe(r));
      } else if (r != InputResult::kDone) {
        Fail(where + ": " + Describe(r));
      }
    }
    // Also reached with an empty script. The dialog has to end before this call returns, hence the
    // cancel.
    if (!session.Ended()) {
      Fail(name + " is still open after its script; cancelled");
      session.Cancel();
    }
  }
  // Read after a possible Cancel, so the result is the final one for cancelled dialogs too.
  dialogs_[index].ended = session.Snapshot();
  dialogs_[index].result = session.Result();
}

}  // namespace platform::ui

namespace platform::ui {

int ScriptedBackend::TrackPopupMenu(MenuRequest& menu) {
  const std::size_t index = menus_.size();
  {
    MenuRecord record;
    record.owner = menu.Owner();
    record.point = menu.Point();
    record.flags = menu.Flags();
    menus_.push_back(std::move(record));
  }
  const std::string name = "menu " + MenuScript::Walk::Describe(menu.Top());
  UINT chosen = 0;
  if (menuScripts_.empty()) {
    Fail("unexpected " + name + ": no script for it; dismissed");
  } else {
    menus_[index].scripted = true;
    // Menu scripts have no id to match, unlike dialog scripts: the oldest one is used for
    // whichever menu comes next.
    const std::vector<MenuScript::Step> steps = std::move(menuScripts_.front().steps_);
    menuScripts_.pop_front();
    MenuScript::Walk walk{menu, {menu.Menu()}, {}};
    bool ended = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const std::string where = name + ", step " + std::to_string(i + 1) + " (" + steps[i].description + ")";
      // A step after the final one is reported, but the choice already made stands: a Choose(5)
      // followed by an OpenPath still returns 5.
      if (ended) {
        Fail(where + ": the menu is closed already");
        break;
      }
      const UINT answer = steps[i].act(walk);
      if (!walk.error.empty()) {
        Fail(where + ": " + walk.error + "; dismissed");
        // An error wins over the step's answer. Setting `ended` as well keeps the "still open"
        // message from being added to the same failure.
        chosen = 0;
        ended = true;
        break;
      }
      if (steps[i].final) {
        chosen = answer;
        ended = true;
      }
    }
    if (!ended) Fail(name + " is still open after its script; dismissed");
  }
  // Copied after the script has run, so that submenus opened on the way are included. This happens
  // for an unscripted menu as well.
  for (const MenuView* view : menu.Opened()) menus_[index].shown.push_back(*view);
  menus_[index].chosen = chosen;
  return static_cast<int>(chosen);
}

}  // namespace platform::ui
