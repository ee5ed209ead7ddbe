#pragma once
// The backend for tests: every interaction is answered from a script that the
// test wrote beforehand, and everything shown is recorded.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/backend.h"

namespace platform::ui {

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
  ~ScriptedBackend() override;

  void SetFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }

  void AnswerBox(int button);
  void AnswerBox(int button, std::string expectText);
  void AnswerBox(BoxAnswer answer);

  // Every box shown so far, in order.
  const std::vector<MessageBoxRequest>& Boxes() const { return boxes_; }
  std::vector<std::string> BoxTexts() const;
  void ClearRecord() { boxes_.clear(); }
  // Scripted answers not used yet.
  std::size_t PendingBoxAnswers() const { return boxAnswers_.size(); }

  int ShowMessageBox(const MessageBoxRequest& box) override;

 protected:
  void Fail(const std::string& message);

 private:
  std::deque<BoxAnswer> boxAnswers_;
  std::vector<MessageBoxRequest> boxes_;
  FailureHandler onFailure_;
};

}  // namespace platform::ui
