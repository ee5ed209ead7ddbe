/*
 * Stands in for a person: it answers message boxes and works dialogs from instructions queued
 * beforehand, and records what appeared. A DialogScript only collects steps; they run later, when
 * RunModalDialog finds the script by template id and hands them the live session. Message box
 * answers are used in the order given, and so are dialog scripts that share an id. A step or a box
 * that doesn't go as expected is reported through Fail, which does not by itself stop the run.
 */
#include "platform/ui/scripted_backend.h"

#include <cstdio>

#include "platform/ui/messagebox.h"

namespace platform::ui {
namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string DialogName(int id, const std::string& caption) {
  return "dialog " + std::to_string(id) + " " + Quoted(caption);
}

}  // namespace

// --- the script ---

DialogScript& DialogScript::Add(std::string description, std::function<InputResult(DialogSession&)> act) {
  steps_.push_back(Step{std::move(description), std::move(act)});
  return *this;
}

// The lambda holds copies of the id and the text, because it runs only after this call has
// returned.
DialogScript& DialogScript::Type(int controlId, std::string text) {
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

// Makes two steps, so each is numbered and reported on its own.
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

// The action returns nothing, so the step counts as done once it comes back; a check made inside
// it has to report its own failure.
DialogScript& DialogScript::Run(std::function<void(HWND dialog)> action) {
  return Add("run", [action = std::move(action)](DialogSession& s) {
    action(s.Window());
    return InputResult::kDone;
  });
}

// --- the backend ---

ScriptedBackend::ScriptedBackend() = default;

// RunModalDialog removes a script when it uses it, so those left here met no dialog. The reports
// go through Fail, so whatever onFailure_ refers to must outlive this object.
ScriptedBackend::~ScriptedBackend() {
  for (const auto& script : dialogScripts_) {
    Fail("a script for dialog " + std::to_string(script.TemplateId()) + " was never used");
  }
}

// Without an expected text the answer goes to whatever box comes next.
void ScriptedBackend::AnswerBox(int button) { AnswerBox(BoxAnswer{button, std::nullopt, nullptr}); }

void ScriptedBackend::AnswerBox(int button, std::string expectText) {
  AnswerBox(BoxAnswer{button, std::move(expectText), nullptr});
}

void ScriptedBackend::AnswerBox(BoxAnswer answer) { boxAnswers_.push_back(std::move(answer)); }

// The script is queued empty and filled through the returned reference. Its steps must be added
// before the dialog opens, because RunModalDialog takes them out at that point.
DialogScript& ScriptedBackend::OnDialog(int templateId) { return dialogScripts_.emplace_back(templateId); }

std::vector<std::string> ScriptedBackend::BoxTexts() const {
  std::vector<std::string> texts;
  texts.reserve(boxes_.size());
  for (const auto& box : boxes_) texts.push_back(box.text);
  return texts;
}

const DialogRecord* ScriptedBackend::LastDialog(int templateId) const {
  // Searched from the back because records are added in order of opening. ClearRecord makes the
  // returned pointer invalid.
  for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it) {
    if (it->templateId == templateId) return &*it;
  }
  return nullptr;
}

// Clears only what was recorded; queued answers and scripts stay in force.
void ScriptedBackend::ClearRecord() {
  boxes_.clear();
  dialogs_.clear();
  shown_.clear();
}

void ScriptedBackend::Fail(const std::string& message) {
  if (onFailure_) {
    onFailure_(message);
  } else {
    std::fprintf(stderr, "scripted UI: %s\n", message.c_str());
  }
}

int ScriptedBackend::ShowMessageBox(const MessageBoxRequest& box) {
  // Recorded before the answer is looked for, so that unexpected boxes show up in BoxTexts too.
  boxes_.push_back(box);
  shown_.push_back("box: " + box.text);
  if (boxAnswers_.empty()) {
    Fail("unexpected message box \"" + box.text + "\" (caption \"" + box.caption + "\")");
    return SafeDefaultAnswer(box.style);
  }
  BoxAnswer answer = std::move(boxAnswers_.front());
  // Taken off the queue before whileOpen runs, so a box opened from there gets the next answer and
  // not this one again.
  boxAnswers_.pop_front();
  if (answer.expectText && *answer.expectText != box.text) {
    Fail("message box \"" + box.text + "\" appeared where \"" + *answer.expectText + "\" was expected");
  }
  bool offered = false;
  for (int i = 0; i < ButtonCount(box.style); ++i) {
    if (ButtonId(box.style, i) == answer.button) offered = true;
  }
  // A wrong text or a missing button is reported, yet the queued answer is still returned.
  if (!offered) {
    Fail(std::string("message box \"") + box.text + "\" has no button " + ButtonLabel(answer.button));
  }
  if (answer.whileOpen) answer.whileOpen();
  return answer.button;
}

void ScriptedBackend::RunModalDialog(DialogSession& session) {
  // An index is kept, not a reference, because a step may open another dialog, whose record is
  // added to dialogs_ while this one runs.
  const std::size_t index = dialogs_.size();
  {
    DialogRecord record;
    record.templateId = session.TemplateId();
    record.shown = session.Snapshot();
    record.caption = record.shown.caption;
    dialogs_.push_back(std::move(record));
  }
  const std::string name = DialogName(session.TemplateId(), dialogs_[index].caption);
  shown_.push_back("dialog " + std::to_string(session.TemplateId()) + ": " + dialogs_[index].caption);

  auto script = dialogScripts_.begin();
  while (script != dialogScripts_.end() && script->TemplateId() != session.TemplateId()) ++script;
  if (script == dialogScripts_.end()) {
    Fail("unexpected " + name + ": no script for it; cancelled");
    session.Cancel();
  } else {
    dialogs_[index].scripted = true;
    // The steps are moved out and the script is removed before the first step runs. A nested
    // dialog with the same template id then finds the next script and not this one, and changes to
    // dialogScripts_ can't pull the steps away.
    const std::vector<DialogScript::Step> steps = std::move(script->steps_);
    dialogScripts_.erase(script);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const std::string where = name + ", step " + std::to_string(i + 1) + " (" + steps[i].description + ")";
      if (session.Ended()) {
        // The substr cuts off the dialog's name and the two characters after it, leaving for
        // example "step 2 (click 1)", so the name appears once in the message.
        Fail(name + " ended with " + std::to_string(session.Result()) + " before " + where.substr(name.size() + 2));
        break;
      }
      const InputResult r = steps[i].act(session);
      if (r == InputResult::kUnreachable) {
        // An unreachable control is noted in the record and not reported as a failure, and the
        // later steps still run.
        dialogs_[index].ignored.push_back(steps[i].description + ": " + Describe(r));
      } else if (r != InputResult::kDone) {
        Fail(where + ": " + Describe(r));
      }
    }
    if (!session.Ended()) {
      Fail(name + " is still open after its script; cancelled");
      session.Cancel();
    }
  }
  // Taken after the last step or the cancel, so the record holds the dialog both as it opened and
  // as it was left.
  dialogs_[index].ended = session.Snapshot();
  dialogs_[index].result = session.Result();
}

}  // namespace platform::ui
