#pragma once
// The backend for a person at a terminal: boxes are printed and answered from
// the keyboard. Where nobody can answer (no terminal, end of input) the safe
// answer is taken and the box is printed on stderr, so that nothing
// destructive is ever decided for the person.

#include <cstdio>

#include "platform/ui/backend.h"

namespace platform::ui {

class TerminalBackend : public Backend {
 public:
  // Reads answers from `in` and prints to `out`; by default the process's
  // standard input and output.
  TerminalBackend(std::FILE* in = stdin, std::FILE* out = stdout);

  int ShowMessageBox(const MessageBoxRequest& box) override;

 protected:
  // Reads one line of input; false at end of input.
  bool ReadLine(std::string& line);
  bool Interactive() const;

  std::FILE* in_;
  std::FILE* out_;
};

}  // namespace platform::ui
