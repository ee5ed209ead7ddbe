#pragma once
// What a person sees and does goes through one backend: scripted answers in
// tests, a terminal for people. Each kind of interaction is one operation.

#include <string>

#include "platform/base/win_types.h"

namespace platform::ui {

struct MessageBoxRequest {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT style = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Shows a message box and returns the id of the button chosen.
  virtual int ShowMessageBox(const MessageBoxRequest& box) = 0;
};

// The backend in use; the terminal backend unless one was set.
Backend& CurrentBackend();
// Replaces the backend; nullptr returns to the terminal. The caller keeps
// ownership.
void SetBackend(Backend* backend);

// Helpers shared by the backends.
// The buttons of a style, in display order, as button ids.
int ButtonCount(UINT style);
int ButtonId(UINT style, int index);
const char* ButtonLabel(int id);
// The answer given for a person who cannot answer: No to a question, Cancel
// where there is one, else the only button.
int SafeDefaultAnswer(UINT style);

}  // namespace platform::ui
