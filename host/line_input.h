#pragma once
// Where the host's commands come from: a person at the terminal, sharing
// the input the terminal's dialogs read, or a script file.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/ui/backends/terminal_backend.h"

namespace host {

class LineInput {
 public:
  // Where a command line's password text begins, to its end; npos when it
  // gives a password none.
  using SecretStart = std::function<std::size_t(const std::string& line)>;

  virtual ~LineInput() = default;
  // One line without its end; false at the end of input.
  virtual bool ReadLine(std::string& line, const std::string& prompt) = 0;
  // The same, not echoed where the input is a terminal.
  virtual bool ReadSecret(std::string& line, const std::string& prompt) = 0;
  // A command line, which may give a password: an input that echoes what
  // it reads masks the part secretStart names.
  virtual bool ReadCommandLine(std::string& line, const std::string& prompt, const SecretStart& secretStart) {
    (void)secretStart;
    return ReadLine(line, prompt);
  }
  // Whether somebody types the lines (the host may then ask for more).
  virtual bool Interactive() const = 0;
};

// The terminal backend itself, so that a command and the dialog it opens
// read the same input in turn and never get out of step; a script file
// given as the input answers both, in order. With echo (for input that is
// no terminal), every line read, commands and dialog answers alike, is
// written after its prompt on a line of its own, passwords masked, so that
// the transcript reads as the session it was.
class TerminalInput final : public platform::ui::TerminalBackend, public LineInput {
 public:
  TerminalInput(std::FILE* in, std::FILE* out, std::FILE* notices, bool echo = false)
      : TerminalBackend(in, out, notices), out_(out) {
    SetEcho(echo);
  }
  bool ReadLine(std::string& line, const std::string& prompt) override { return ReadCommandLine(line, prompt, {}); }
  bool ReadSecret(std::string& line, const std::string& prompt) override {
    return TerminalBackend::ReadSecret(line, prompt);
  }
  bool ReadCommandLine(std::string& line, const std::string& prompt, const LineInput::SecretStart& secretStart) override {
    if (TerminalBackend::ReadLine(line, prompt, secretStart)) return true;
    // The last prompt ends its line too.
    if (Echoes() && out_ != nullptr) std::fprintf(out_, "\n");
    return false;
  }
  bool Interactive() const override { return TerminalBackend::Interactive(); }

 private:
  std::FILE* out_;
};

}  // namespace host
