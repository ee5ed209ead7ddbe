#pragma once
// Where the host's commands come from: a person at the terminal, sharing
// the input the terminal's dialogs read, or a script file.

#include <cstdio>
#include <string>

#include "platform/ui/backends/terminal_backend.h"

namespace host {

class LineInput {
 public:
  virtual ~LineInput() = default;
  // One line without its end; false at the end of input.
  virtual bool ReadLine(std::string& line, const std::string& prompt) = 0;
  // The same, not echoed where the input is a terminal.
  virtual bool ReadSecret(std::string& line, const std::string& prompt) = 0;
  // Whether somebody types the lines (the host may then ask for more).
  virtual bool Interactive() const = 0;
};

// The terminal backend itself, so that a command and the dialog it opens
// read the same input in turn and never get out of step; a script file
// given as the input answers both, in order. With echo, each command read
// is written after its prompt, so that a script's transcript reads as a
// session.
class TerminalInput final : public platform::ui::TerminalBackend, public LineInput {
 public:
  TerminalInput(std::FILE* in, std::FILE* out, std::FILE* notices, bool echo = false)
      : TerminalBackend(in, out, notices), out_(out), echo_(echo) {}
  bool ReadLine(std::string& line, const std::string& prompt) override {
    if (!TerminalBackend::ReadLine(line, prompt)) return false;
    if (echo_ && out_ != nullptr) std::fprintf(out_, "%s\n", line.c_str());
    return true;
  }
  bool ReadSecret(std::string& line, const std::string& prompt) override {
    if (!TerminalBackend::ReadSecret(line, prompt)) return false;
    if (echo_ && out_ != nullptr) std::fprintf(out_, "\n");
    return true;
  }
  bool Interactive() const override { return TerminalBackend::Interactive(); }

 private:
  std::FILE* out_;
  bool echo_;
};

}  // namespace host
