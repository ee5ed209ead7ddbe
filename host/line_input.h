#pragma once
// Where the host's commands come from: a person at the terminal, sharing
// the input the terminal's dialogs read, or a script file.

#include <cstdio>
#include <istream>
#include <ostream>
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
// read the same input in turn and never get out of step.
class TerminalInput final : public platform::ui::TerminalBackend, public LineInput {
 public:
  using TerminalBackend::TerminalBackend;
  bool ReadLine(std::string& line, const std::string& prompt) override {
    return TerminalBackend::ReadLine(line, prompt);
  }
  bool ReadSecret(std::string& line, const std::string& prompt) override {
    return TerminalBackend::ReadSecret(line, prompt);
  }
  bool Interactive() const override { return TerminalBackend::Interactive(); }
};

// Lines of a script; each is shown after the prompt as if typed, so that
// the transcript reads as a session.
class ScriptInput final : public LineInput {
 public:
  ScriptInput(std::istream& in, std::ostream& echo) : in_(in), echo_(echo) {}
  bool ReadLine(std::string& line, const std::string& prompt) override {
    if (!std::getline(in_, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    echo_ << prompt << line << "\n";
    return true;
  }
  bool ReadSecret(std::string& line, const std::string& prompt) override { return ReadLine(line, prompt); }
  bool Interactive() const override { return false; }

 private:
  std::istream& in_;
  std::ostream& echo_;
};

}  // namespace host
