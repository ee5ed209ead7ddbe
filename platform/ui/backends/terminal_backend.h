#pragma once
// The backend for a person at a terminal. Everything is drawn as text and
// answered with lines typed at the keyboard (or read from a pipe):
//
// - Message boxes: the caption, the text and the buttons; the answer is a
//   button's name or its first letter.
// - Dialogs: drawn from their template (terminal_drawing.h), redrawn after
//   each action. The person types a control's number to press a button,
//   tick a check box, follow a link, choose in a list or type into a field
//   (asked for the text; a password is not shown while typed on a
//   terminal), "<number> <text>" to put a text into a field or to choose
//   list items ("3 2", "3 1 4-6", "3 +5", "3 banana"; refused for a password
//   when the input is a terminal, which would keep it on the screen),
//   "<number> on|off" for a check box, a button's name, "enter", "esc",
//   "tab", "back", "close", "clear <number>" and "?" for help.
// - Popup menus: a numbered list; a submenu opens by its number; greyed
//   items keep theirs, marked "(not available)", and are refused; "b" goes
//   back, 0 or an empty line closes the menu.
// - File dialogs: the title, the folder and the file types, then a path;
//   "ls" lists the folder, "type <n>" picks another file type, an empty
//   line cancels.
//
// A line longer than kLongestLine is refused whole, said so, and asked for
// again, never cut down into a field. While a password is typed without
// echo, a signal that ends the process (Ctrl-C, Ctrl-\, SIGTERM, SIGHUP)
// gives the terminal its echo back first.
//
// Texts that come from outside the program are printed through Visible()
// (terminal_text.h), so that none of them can command the terminal.
//
// With echo (for input that is no terminal, which shows nothing of what it
// reads), each line read is written after its prompt on a line of its own,
// made Visible(), a password's text as one '*' per character.
//
// Where nobody can answer (no input, or its end) dialogs are cancelled,
// menus and file dialogs closed and boxes given their safe answer (No,
// Cancel, else the only button), each said on the notice stream (stderr),
// so that nothing destructive is ever decided for the person.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/ui/services/backend.h"

namespace platform::ui {

class TerminalBackend : public Backend {
 public:
  // The longest line taken, in bytes without its line end.
  static constexpr std::size_t kLongestLine = 4096;

  // Reads answers from `in`, draws on `out` and tells on `notices` what was
  // decided for a person who could not answer. `in` may be nullptr: nobody
  // answers.
  TerminalBackend(std::FILE* in = stdin, std::FILE* out = stdout, std::FILE* notices = stderr);

  int ShowMessageBox(const MessageBoxRequest& box) override;
  void RunModalDialog(DialogSession& session) override;
  int TrackPopupMenu(MenuRequest& menu) override;
  FileDialogAnswer ShowFileDialog(const FileDialogRequest& request) override;

  // The width dialogs are drawn for; 0 (the default) asks the output
  // terminal, else $COLUMNS, else takes 80.
  void SetColumns(int columns);
  int Columns() const;

 protected:
  // Where a line's password text begins, to the line's end; npos when it
  // holds none.
  using SecretStart = std::function<std::size_t(const std::string& line)>;

  // Shows the prompt and reads one line of input; false at end of input. A
  // line longer than kLongestLine is refused, said so, and asked again.
  // secretStart, when given, tells the echo what to mask.
  bool ReadLine(std::string& line, const std::string& prompt, const SecretStart& secretStart = {});
  // The same without echo while the input is a terminal (passwords).
  bool ReadSecret(std::string& line, const std::string& prompt);
  bool Interactive() const;
  // Whether the input is a terminal, where what is typed is shown.
  bool InputIsTerminal() const;
  void Notice(const std::string& text);
  void SetEcho(bool echo) { echo_ = echo; }
  bool Echoes() const { return echo_; }

 private:
  enum class LineRead { kLine, kTooLong, kEnd };
  LineRead ReadOneLine(std::string& line);

  std::string Act(DialogSession& session, const std::string& line);
  std::string Prompted(DialogSession& session, int number);
  void DrawSession(DialogSession& session, const std::string& note);

  std::FILE* in_;
  std::FILE* out_;
  std::FILE* notices_;
  int columns_ = 0;
  bool echo_ = false;
};

}  // namespace platform::ui
