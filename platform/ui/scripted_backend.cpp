#include "platform/ui/scripted_backend.h"

#include <cstdio>

#include "platform/ui/messagebox.h"

namespace platform::ui {

ScriptedBackend::ScriptedBackend() = default;
ScriptedBackend::~ScriptedBackend() = default;

void ScriptedBackend::AnswerBox(int button) { AnswerBox(BoxAnswer{button, std::nullopt, nullptr}); }

void ScriptedBackend::AnswerBox(int button, std::string expectText) {
  AnswerBox(BoxAnswer{button, std::move(expectText), nullptr});
}

void ScriptedBackend::AnswerBox(BoxAnswer answer) { boxAnswers_.push_back(std::move(answer)); }

std::vector<std::string> ScriptedBackend::BoxTexts() const {
  std::vector<std::string> texts;
  texts.reserve(boxes_.size());
  for (const auto& box : boxes_) texts.push_back(box.text);
  return texts;
}

void ScriptedBackend::Fail(const std::string& message) {
  if (onFailure_) {
    onFailure_(message);
  } else {
    std::fprintf(stderr, "scripted UI: %s\n", message.c_str());
  }
}

int ScriptedBackend::ShowMessageBox(const MessageBoxRequest& box) {
  boxes_.push_back(box);
  if (boxAnswers_.empty()) {
    Fail("unexpected message box \"" + box.text + "\" (caption \"" + box.caption + "\")");
    return SafeDefaultAnswer(box.style);
  }
  BoxAnswer answer = std::move(boxAnswers_.front());
  boxAnswers_.pop_front();
  if (answer.expectText && *answer.expectText != box.text) {
    Fail("message box \"" + box.text + "\" appeared where \"" + *answer.expectText + "\" was expected");
  }
  bool offered = false;
  for (int i = 0; i < ButtonCount(box.style); ++i) {
    if (ButtonId(box.style, i) == answer.button) offered = true;
  }
  if (!offered) {
    Fail(std::string("message box \"") + box.text + "\" has no button " + ButtonLabel(answer.button));
  }
  if (answer.whileOpen) answer.whileOpen();
  return answer.button;
}

}  // namespace platform::ui
