#include "platform/ui/backends/terminal_backend.h"

#include <fnmatch.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ui/controls/controls.h"
#include "platform/ui/services/dialog_session.h"
#include "platform/ui/services/menu_request.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/backends/terminal_drawing.h"
#include "platform/base/visible_text.h"

namespace platform::ui {
namespace {

// Returns nullptr when the style carries none of these icons; the caller then leaves out the
// bracketed word.
const char* IconWord(UINT style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONERROR: return "error";
    case MB_ICONQUESTION: return "question";
    case MB_ICONWARNING: return "warning";
    case MB_ICONINFORMATION: return "information";
    default: return nullptr;
  }
}

// Goes byte by byte, so a letter stored in several bytes is not folded as one character. The cast
// matters because tolower is undefined for negative char values.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  // A text of blanks alone has no first character to keep, and substr must not be given npos.
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// An empty string counts as not being a number, which lets Number reject it without a test of its
// own.
bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number typed by the person, or -1.
int Number(const std::string& s) {
  // Six digits at most keep atoi within the range of int: "999999" is read, while "1000000" gives
  // -1 just as "abc" does. "0" is a valid result, so callers check the lower bound themselves.
  if (!AllDigits(s) || s.size() > 6) return -1;
  return std::atoi(s.c_str());
}

const char* kDialogHint = "  (number: use a control  number text: type into it  enter  esc  tab  ?: help)";

std::string DialogHelp(bool closeBox) {
  std::string help =
      "How to use this dialog:\n"
      "  3            press button 3, tick or clear check box 3, follow link 3,\n"
      "               choose in list 3, or type into field 3 (you are asked for the text;\n"
      "               a password is not shown while you type it)\n"
      "  3 some text  put \"some text\" into field 3, replacing what it held (3 \"\" empties it)\n"
      "               (a password at a terminal: type 3 alone, so that it is not shown)\n"
      "  3 2          choose item 2 of list 3; several where the list takes them: 3 1 4-6,\n"
      "               3 +5 adds item 5 or takes it away; 3 banana chooses by the item's text\n"
      "  3 on, 3 off  tick or clear check box 3\n"
      "  clear 3      empty field 3\n"
      "  ok, cancel   press the button of that name\n"
      "  enter        press the default button <<...>>\n"
      "  esc          cancel, where the dialog allows it\n"
      "  tab, back    move the focus to the next or the previous control\n";
  // Listed just for dialogs that have the box; elsewhere Act answers the word with a refusal.
  if (closeBox) help += "  close        the window's close box [X]\n";
  help +=
      "  ?            this help\n"
      "Marks: > has the focus   <<OK>> pressed by enter   [x] ticked   * chosen item\n"
      "       {text} read-only field   - in place of a number: not available now";
  return help;
}

// Number 0 marks a control without a number and never matches, so typing 0 finds nothing. The
// result points into the vector passed in, which must outlive it.
const TerminalControl* ByNumber(const std::vector<TerminalControl>& controls, int number) {
  for (const auto& c : controls) {
    if (c.number != 0 && c.number == number) return &c;
  }
  return nullptr;
}

std::string NameOf(const TerminalControl& c) {
  // Labels come from the program, so they pass through Visible before they are quoted in a
  // message.
  if (!c.label.empty()) return "\"" + Visible(c.label) + "\"";
  switch (c.Kind()) {
    case ControlRole::kEdit: return "field " + std::to_string(c.number);
    case ControlRole::kListBox:
    case ControlRole::kComboBox: return "list " + std::to_string(c.number);
    default: return "control " + std::to_string(c.number);
  }
}

// kEnded counts as success: a click that closes the dialog has done its work and leaves nothing to
// explain.
std::string Explain(InputResult r, const TerminalControl& c) {
  switch (r) {
    case InputResult::kDone:
    case InputResult::kEnded: return "";
    case InputResult::kUnreachable: return NameOf(c) + " is not available now.";
    case InputResult::kNoCloseBox: return "This dialog has no close box.";
    default: return std::string("That did not work: ") + Describe(r) + ".";
  }
}

// Why the control takes no input now; empty when it does.
std::string Unavailable(const TerminalControl& c) {
  if (CanTakeInputNow(c)) return "";
  // The order gives the most basic reason first: a control that is both hidden and disabled is
  // reported as not shown. Read-only is what remains once the other two are ruled out.
  if (!c.state.visible) return NameOf(c) + " is not shown now.";
  if (!c.state.enabled) return NameOf(c) + " is not available now.";
  return NameOf(c) + " is read-only.";
}

// Either style permits several items, but ChooseItems has to click them differently, so it looks
// at LBS_EXTENDEDSEL again.
bool IsMultiList(const TerminalControl& c) {
  return c.Kind() == ControlRole::kListBox && (c.state.style & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0;
}

struct ItemChoice {
  // The person counts from 1 and the session from 0; ParseItems makes the conversion, and toggle
  // records a leading '+'.
  int index = 0;  // 0-based
  bool toggle = false;
};

// "2", "1 4-6", "+5" or an item's text; the error to tell otherwise.
std::string ParseItems(const TerminalControl& c, const std::string& wanted, std::vector<ItemChoice>& out) {
  // Reads the answer as numbers first and falls back to item text as soon as one token is not a
  // number. `out` is written only on success, and it then holds at least one choice.
  const int n = static_cast<int>(c.state.items.size());
  std::vector<std::string> tokens;
  std::string token;
  // The added space closes the last token, so no separate step is needed after the loop.
  for (char ch : wanted + " ") {
    if (ch == ' ' || ch == ',') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token.push_back(ch);
    }
  }
  bool numeric = !tokens.empty();
  std::vector<ItemChoice> choices;
  for (const std::string& t : tokens) {
    const bool toggle = t[0] == '+';
    const std::string body = toggle ? t.substr(1) : t;
    // "4-6" splits into 4 and 6. A body such as "-" or "4-x" leaves a part that Number refuses,
    // and the whole answer is then looked up as text.
    const std::size_t dash = body.find('-');
    int from = -1;
    int to = -1;
    if (dash == std::string::npos) {
      from = to = Number(body);
    } else {
      from = Number(body.substr(0, dash));
      to = Number(body.substr(dash + 1));
    }
    if (from < 0 || to < 0) {
      numeric = false;
      break;
    }
    // Also refuses 0 and a reversed range such as "6-4". In an empty list n is 0, so every number
    // ends here.
    if (from < 1 || to > n || from > to) {
      return NameOf(c) + " has no item " + body + (n == 0 ? " (it is empty)." : " (it has 1 to " + std::to_string(n) + ").");
    }
    // With six items or more, "1 4-6" becomes the indices 0, 3, 4 and 5. A '+' before a range
    // applies to each item in it.
    for (int i = from; i <= to; ++i) choices.push_back(ItemChoice{i - 1, toggle});
  }
  // Choices collected before the token that failed are discarded, so an item text such as "2 eggs"
  // is still searched for as a whole.
  if (!numeric) {
    // By the item's text: exact, then in any case, then the only one it begins.
    const std::string want = Trim(wanted);
    int found = -1;
    // Each pass runs only if the one before found nothing. With the items "Red" and "Redwood",
    // "red" picks "Red" in the second pass although it begins both. Among equal texts the first
    // item wins.
    for (int i = 0; i < n && found < 0; ++i) {
      if (c.state.items[static_cast<std::size_t>(i)] == want) found = i;
    }
    for (int i = 0; i < n && found < 0; ++i) {
      if (Lower(c.state.items[static_cast<std::size_t>(i)]) == Lower(want)) found = i;
    }
    if (found < 0) {
      int count = 0;
      for (int i = 0; i < n; ++i) {
        // rfind with start position 0 can match at the beginning alone, which makes it a prefix
        // test. The count is needed to tell a single match from an ambiguous one.
        if (Lower(c.state.items[static_cast<std::size_t>(i)]).rfind(Lower(want), 0) == 0) {
          found = i;
          ++count;
        }
      }
      if (count > 1) return "Several items of " + NameOf(c) + " begin with \"" + Visible(want) + "\"; type its number.";
    }
    if (found < 0) return NameOf(c) + " has no item \"" + Visible(want) + "\".";
    // A text gives one plain choice; a '+' typed before it was searched for as part of the text.
    choices = {ItemChoice{found, false}};
  }
  if (choices.empty()) return "Which item? Type its number.";
  if (!IsMultiList(c) && choices.size() > 1) return NameOf(c) + " takes one item.";
  out = choices;
  return "";
}

// Turns the parsed choices into clicks, in a way that depends on how the list selects: one item,
// extended (click and Ctrl+click), or multiple (each click toggles).
std::string ChooseItems(DialogSession& s, const TerminalControl& c, const std::string& wanted) {
  std::vector<ItemChoice> choices;
  std::string error = ParseItems(c, wanted, choices);
  if (!error.empty()) return error;
  const int id = c.state.id;
  InputResult r = InputResult::kDone;
  if (!IsMultiList(c)) {
    // choices[0] exists because ParseItems returns an error rather than an empty list.
    r = s.SelectItem(id, choices[0].index);
  } else if (c.state.style & LBS_EXTENDEDSEL) {
    // The first plain item alone, as a click; the others added as with Ctrl.
    bool first = true;
    std::set<int> done;
    for (const auto& ch : choices) {
      // A repeated item is clicked once; in "1 4-6 5" a second toggle of item 5 would take it away
      // again.
      if (!done.insert(ch.index).second) continue;
      // "1 4-6" selects item 1 alone, which drops the old selection, and then toggles 4, 5 and 6
      // on. If the first item carries a '+', no click is made alone and the old selection stays as
      // the starting point.
      const bool alone = first && !ch.toggle;
      first = false;
      r = s.SelectItem(id, ch.index, alone ? ItemSelect::kOnly : ItemSelect::kToggle);
      if (r != InputResult::kDone) break;
    }
  } else {
    // Each click toggles an item: click those whose state differs from the
    // wanted one.
    std::set<int> want(c.state.selected.begin(), c.state.selected.end());
    // One item without '+' makes the answer a new selection; with '+' throughout, it changes the
    // present one. If items 1 and 3 are selected, "+3" leaves item 1, while "3" leaves item 3.
    const bool replace = std::any_of(choices.begin(), choices.end(), [](const ItemChoice& ch) { return !ch.toggle; });
    if (replace) want.clear();
    for (const auto& ch : choices) {
      if (ch.toggle && want.count(ch.index)) {
        want.erase(ch.index);
      } else {
        want.insert(ch.index);
      }
    }
    // Compares with the snapshot taken before the first click. That holds because each index is
    // visited once, so an item is judged before its own click. The loop stops at the first click
    // that does not succeed.
    for (int i = 0; i < static_cast<int>(c.state.items.size()) && r == InputResult::kDone; ++i) {
      const bool now = std::find(c.state.selected.begin(), c.state.selected.end(), i) != c.state.selected.end();
      if (now != (want.count(i) > 0)) r = s.SelectItem(id, i);
    }
  }
  return Explain(r, c);
}

// Clears the field, types the text, then reads the field back to find out what it really accepted,
// since an edit may limit its length or refuse characters.
std::string PutText(DialogSession& s, const TerminalControl& c, std::string text) {
  // Two quote marks stand for an empty text, because an empty line already means that nothing is
  // to change.
  if (text == "\"\"") text.clear();
  InputResult r = s.ClearText(c.state.id);
  if (r == InputResult::kDone && !text.empty()) r = s.Type(c.state.id, text);
  // A session that has ended must be left here, before the read-back. If clearing failed, nothing
  // was typed and that failure is what gets explained.
  if (r != InputResult::kDone || s.Ended()) return Explain(r, c);
  // `c` still describes the field as it was before the typing, so the comparison needs a new
  // snapshot.
  const DialogSnapshot after = s.Snapshot();
  const ControlSnapshot* now = after.Find(c.state.id);
  if (now == nullptr || now->text == text) return "";
  // A field that forces upper or lower case changes the text by design: "Abc" held as "ABC" is not
  // reported as a loss.
  if (c.state.style & (ES_UPPERCASE | ES_LOWERCASE)) {
    if (Lower(now->text) == Lower(text)) return "";
  }
  // Must come before the messages below, which quote the field's content. For a password only
  // lengths are told, such as 8 of the 12 characters.
  if (c.state.password) {
    return NameOf(c) + " took " + std::to_string(TextWidth(now->text)) + " of the " +
           std::to_string(TextWidth(text)) + " characters.";
  }
  if ((c.state.style & ES_NUMBER) && !AllDigits(text)) {
    return "Only digits can be typed into " + NameOf(c) + "; it holds \"" + Visible(now->text) + "\".";
  }
  return NameOf(c) + " took only \"" + Visible(now->text) + "\".";
}

// Sets the state that was named, whatever the current one is. An unknown word changes nothing and
// returns the words that are accepted.
std::string SetCheckFromWord(DialogSession& s, const TerminalControl& c, const std::string& word) {
  const std::string w = Lower(Trim(word));
  if (w == "on" || w == "x" || w == "yes" || w == "[x]") return Explain(s.SetCheck(c.state.id, true), c);
  if (w == "off" || w == "no" || w == "[ ]" || w == "-") return Explain(s.SetCheck(c.state.id, false), c);
  return "Check box " + std::to_string(c.number) + " takes on or off (or its number alone to change it).";
}

void ListItems(std::FILE* out, const TerminalControl& c) {
  std::fprintf(out, "  Items of %s:\n", NameOf(c).c_str());
  if (c.state.items.empty()) std::fprintf(out, "    (none)\n");
  for (std::size_t i = 0; i < c.state.items.size(); ++i) {
    const bool chosen = std::find(c.state.selected.begin(), c.state.selected.end(), static_cast<int>(i)) !=
                        c.state.selected.end();
    // Prints i + 1 to agree with the numbers ParseItems accepts; '*' marks items selected in the
    // snapshot.
    std::fprintf(out, "   %s%3zu %s\n", chosen ? "*" : " ", i + 1, Visible(c.state.items[i]).c_str());
  }
}

// --- file dialogs ---

std::vector<std::string> Patterns(const FileDialogRequest& r) {
  std::vector<std::string> out;
  // Without a valid filter every file is listed.
  if (r.filterIndex < 0 || r.filterIndex >= static_cast<int>(r.filters.size())) return {"*"};
  std::string p;
  // The added ';' closes the last pattern. " *.txt ; *.*" gives "*.txt" and "*"; empty parts are
  // dropped.
  for (char ch : r.filters[static_cast<std::size_t>(r.filterIndex)].patterns + ";") {
    if (ch == ';') {
      p = Trim(p);
      // "*.*" is every file, with an extension or not.
      if (!p.empty()) out.push_back(p == "*.*" ? "*" : p);
      p.clear();
    } else {
      p.push_back(ch);
    }
  }
  if (out.empty()) out.push_back("*");
  return out;
}

void ListFolder(std::FILE* out, const std::string& dir, const std::vector<std::string>& patterns) {
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code forms keep an unreadable folder from throwing. An error at opening or at a
  // later step ends the loop and leaves ec set.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // Kept apart from ec so that one entry whose kind cannot be found out does not end the whole
    // listing; such an entry is treated as a file.
    std::error_code kindError;
    if (it->is_directory(kindError)) {
      // Folders are listed whatever the patterns say, because they are the way to reach other
      // files.
      folders.push_back(name + "/");
      continue;
    }
    for (const auto& p : patterns) {
      // With no flags, fnmatch tells upper from lower case, so "*.txt" leaves out "A.TXT". The
      // break below lists a file once even if several patterns fit.
      if (fnmatch(p.c_str(), name.c_str(), 0) == 0) {
        files.push_back(name);
        break;
      }
    }
  }
  // After an error the names gathered so far are not shown, since a partial list would look
  // complete.
  if (ec) {
    std::fprintf(out, "|   (the folder cannot be read)\n");
    return;
  }
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  folders.insert(folders.end(), files.begin(), files.end());
  // The limit covers folders and files together, folders first: of 45 entries 40 are printed,
  // followed by "and 5 more".
  constexpr std::size_t kShown = 40;
  for (std::size_t i = 0; i < folders.size() && i < kShown; ++i) {
    std::fprintf(out, "|   %s\n", Visible(folders[i]).c_str());
  }
  if (folders.size() > kShown) std::fprintf(out, "|   ... and %zu more\n", folders.size() - kShown);
  if (folders.empty()) std::fprintf(out, "|   (nothing that matches)\n");
}

std::string ExpandHome(const std::string& path) {
  // Handles "~" and "~/..." alone; "~name/x" is returned as typed. substr(1) keeps the slash, so
  // with HOME set to /home/u "~/a" becomes "/home/u/a". Without HOME the path is left unchanged.
  if (path == "~" || path.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return std::string(home) + path.substr(1);
  }
  return path;
}

}  // namespace

TerminalBackend::TerminalBackend(std::FILE* in, std::FILE* out, std::FILE* notices)
    : in_(in), out_(out), notices_(notices) {}

// A null input stream means that nobody can answer. A pipe or a file counts as interactive;
// InputIsTerminal makes the finer distinction.
bool TerminalBackend::Interactive() const { return in_ != nullptr; }

void TerminalBackend::SetColumns(int columns) { columns_ = columns; }

int TerminalBackend::Columns() const {
  if (columns_ > 0) return columns_;
  winsize size{};
  const int fd = out_ != nullptr ? fileno(out_) : -1;
  if (fd >= 0 && isatty(fd) == 1 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* env = std::getenv("COLUMNS"); env != nullptr && AllDigits(env) && std::strlen(env) < 5) {
    const int n = std::atoi(env);
    if (n > 0) return n;
  }
  return kDefaultColumns;
}

bool TerminalBackend::InputIsTerminal() const {
  // fileno must not be given a null stream, hence the -1, which the next line reports as no
  // terminal.
  const int fd = in_ != nullptr ? fileno(in_) : -1;
  return fd >= 0 && isatty(fd) == 1;
}

void TerminalBackend::Notice(const std::string& text) {
  if (notices_ == nullptr) return;
  // One line each, whatever the texts it names hold.
  std::fprintf(notices_, "%s\n", Visible(text).c_str());
  // Flushed at once, so the notice is out even if the program stops soon afterwards.
  std::fflush(notices_);
}

TerminalBackend::LineRead TerminalBackend::ReadOneLine(std::string& line) {
  line.clear();
  if (in_ == nullptr) return LineRead::kEnd;
  // An int, not a char, so that EOF stays distinct from every byte value.
  int c = 0;
  bool any = false;
  bool over = false;
  // One byte beyond the limit is kept, for the '\r' of a line that ends
  // with "\r\n"; the rest of a longer line is read and dropped.
  while ((c = std::fgetc(in_)) != EOF) {
    any = true;
    if (c == '\n') break;
    // Lets the buffer grow to kLongestLine + 1. A line of exactly the limit followed by "\r\n"
    // fits once its '\r' is removed; one more ordinary byte leaves it over the limit, and it is
    // refused below.
    if (line.size() <= kLongestLine) {
      line.push_back(static_cast<char>(c));
    } else {
      over = true;
    }
  }
  // `any` separates the end of input from an empty line, and lets a last line without '\n' still
  // count.
  if (!any) return LineRead::kEnd;
  // In a line that ran over, the last byte kept is not the end of the line, so a '\r' there has no
  // special meaning.
  if (!over && !line.empty() && line.back() == '\r') line.pop_back();
  if (over || line.size() > kLongestLine) {
    line.clear();
    return LineRead::kTooLong;
  }
  return LineRead::kLine;
}

bool TerminalBackend::ReadLine(std::string& line, const std::string& prompt, const SecretStart& secretStart) {
  for (;;) {
    std::fprintf(out_, "%s", prompt.c_str());
    std::fflush(out_);
    switch (ReadOneLine(line)) {
      case LineRead::kLine:
        if (echo_) {
          const std::size_t secret = secretStart ? std::min(secretStart(line), line.size()) : line.size();
          std::fprintf(out_, "%s%s\n", Visible(std::string_view(line).substr(0, secret)).c_str(),
                       std::string(TextWidth(line.substr(secret)), '*').c_str());
          std::fflush(out_);
        }
        return true;
      case LineRead::kEnd: return false;
      case LineRead::kTooLong:
        // Not cut down to a part the person did not mean.
        std::fprintf(out_, "\n  That line was longer than %zu bytes, so none of it was taken. Please type it again.\n",
                     kLongestLine);
        break;
    }
  }
}

namespace {

// Where "<number> <text>" puts its text into a password field, as Act reads
// the line: the text's start; npos for any other line.
std::size_t PasswordTextStart(DialogSession& s, const std::string& line) {
  const std::size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string::npos;
  std::size_t end = begin;
  while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
  if (end == begin || end == line.size() || line[end] != ' ') return std::string::npos;
  const auto controls = TerminalControls(s.Snapshot());
  const TerminalControl* c = ByNumber(controls, Number(line.substr(begin, end - begin)));
  if (c == nullptr || c->Kind() != ControlRole::kEdit || !c->state.password) return std::string::npos;
  return end + 1;
}

// A line that is all password.
std::size_t AllSecret(const std::string&) { return 0; }

// While a password is typed without echo, a signal that ends the process
// must not leave the person's terminal without it: the handler puts the
// settings back, then lets the signal do what it did before.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// Also tells the handler that g_loudSettings is complete, which is why it is set after the
// settings and cleared after they have been put back.
volatile std::sig_atomic_t g_quietTerminal = -1;  // the descriptor, -1 when none is quiet
// One set of globals serves the handler, so no two QuietTerminal objects may be alive at the same
// time.
termios g_loudSettings{};
struct sigaction g_before[kSignalCount];
// Marks the signals whose handler was really replaced; the destructor gives back those and no
// others.
bool g_handled[kSignalCount] = {};

void RestoreEchoAndEnd(int signal) {
  // A handler of the program's own may run after this one and return.
  const int savedErrno = errno;
  const int fd = g_quietTerminal;
  // tcsetattr, sigaction and raise may all be called from a signal handler; stdio may not, and
  // must not be added here.
  if (fd >= 0) tcsetattr(fd, TCSANOW, &g_loudSettings);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    // The former action has to be back before raise, otherwise the signal would arrive at this
    // handler again.
    if (kEndingSignals[i] == signal) sigaction(signal, &g_before[i], nullptr);
  }
  // Blocked until this handler returns, then acted on as before.
  raise(signal);
  errno = savedErrno;
}

// Echo off on a terminal for as long as it lives.
class QuietTerminal {
 public:
  // The order is what protects the terminal: save the settings, publish the descriptor, install
  // the handlers, and only then turn echo off. A signal at any point finds either echo still on or
  // a handler able to restore it.
  QuietTerminal(int fd, const termios& loud) : fd_(fd), loud_(loud) {
    g_loudSettings = loud;
    // Keeps the compiler from moving the copy of the settings below the store to g_quietTerminal,
    // which the handler takes as proof that they are ready.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_quietTerminal = fd;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
      struct sigaction before {};
      // Cleared first, so a signal skipped below is not restored from an old entry.
      g_handled[i] = false;
      // An ignored signal ends nothing.
      if (sigaction(kEndingSignals[i], nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
      // Kept before the handler is in place, for the handler to use.
      g_before[i] = before;
      struct sigaction restore {};
      restore.sa_handler = RestoreEchoAndEnd;
      sigemptyset(&restore.sa_mask);
      // A read interrupted by this handler is resumed; otherwise it could fail and look like the
      // end of the input.
      restore.sa_flags = SA_RESTART;
      g_handled[i] = sigaction(kEndingSignals[i], &restore, nullptr) == 0;
    }
    termios quiet = loud;
    // Only echo is removed; line editing and the keys that send signals go on working as before.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // What was typed ahead was shown already: it is dropped, not taken as
    // the password.
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  ~QuietTerminal() {
    // Echo comes back first and the handlers go last, so a signal in between still meets a usable
    // terminal. TCSANOW keeps input that is already waiting.
    tcsetattr(fd_, TCSANOW, &loud_);
    g_quietTerminal = -1;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
      if (g_handled[i]) sigaction(kEndingSignals[i], &g_before[i], nullptr);
      g_handled[i] = false;
    }
  }
  // A second copy would restore the terminal and the signal handlers a second time.
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

 private:
  int fd_;
  termios loud_;
};

}  // namespace

bool TerminalBackend::ReadSecret(std::string& line, const std::string& prompt) {
  const int fd = InputIsTerminal() ? fileno(in_) : -1;
  termios loud{};
  if (fd < 0 || tcgetattr(fd, &loud) != 0) return ReadLine(line, prompt, AllSecret);
  bool ok = false;
  {
    const QuietTerminal quiet(fd, loud);
    ok = ReadLine(line, prompt, AllSecret);
  }
  // The line end typed was not shown (an echo ended the line already).
  if (!ok || !echo_) std::fprintf(out_, "\n");
  return ok;
}

// --- message boxes ---

int TerminalBackend::ShowMessageBox(const MessageBoxRequest& box) {
  const int count = ButtonCount(box.style);
  const char* icon = IconWord(box.style);
  std::string frame = "+-- " + Visible(box.caption) + (icon != nullptr ? std::string(" (") + icon + ")" : "") + " --";
  std::fprintf(out_, "\n%s\n", frame.c_str());
  // The text's line breaks and tabs are the program's own layout; what it
  // quotes from outside is shown with escapes all the same.
  const std::vector<std::string> lines = VisibleLines(box.text);
  // Lines break at the terminal's edge between words, behind the frame.
  const std::size_t width = static_cast<std::size_t>(std::max(Columns() - 2, 20));
  for (const std::string& line : WrapLaidOut(box.text, width)) std::fprintf(out_, "| %s\n", line.c_str());
  std::string choices;
  for (int i = 0; i < count; ++i) {
    const char* label = ButtonLabel(ButtonId(box.style, i));
    choices += std::string(i ? "  " : "") + "[" + label[0] + "]" + (label + 1);
  }
  for (;;) {
    std::string line;
    if (!ReadLine(line, "+ " + choices + " > ")) {
      const int answer = SafeDefaultAnswer(box.style);
      std::fprintf(out_, "\n");
      std::string said;
      for (const std::string& part : lines) said += (said.empty() ? "" : " ") + part;
      Notice(box.caption + ": " + said + " [no answer; taken as " + ButtonLabel(answer) + "]");
      return answer;
    }
    std::string word = Lower(Trim(line));
    if (word.empty() && count == 1) return ButtonId(box.style, 0);
    for (int i = 0; i < count; ++i) {
      const int id = ButtonId(box.style, i);
      std::string label = Lower(ButtonLabel(id));
      if (!word.empty() && (word == label || (word.size() == 1 && word[0] == label[0]))) return id;
    }
    std::fprintf(out_, "  please answer with one of: %s\n", choices.c_str());
  }
}

// --- dialogs ---

void TerminalBackend::DrawSession(DialogSession& session, const std::string& note) {
  const DialogSnapshot snap = session.Snapshot();
  const auto controls = TerminalControls(snap, &session.Template());
  std::fprintf(out_, "\n");
  for (const std::string& line : DrawDialog(snap, controls, Columns())) {
    std::fprintf(out_, "%s\n", line.c_str());
  }
  // A note's line breaks are the backend's own; what it quotes is visible
  // already.
  if (!note.empty()) {
    for (const std::string& line : VisibleLines(note)) std::fprintf(out_, "  %s\n", line.c_str());
  }
  std::fprintf(out_, "%s\n", kDialogHint);
}

void TerminalBackend::RunModalDialog(DialogSession& session) {
  if (!Interactive()) {
    Notice(session.Snapshot().caption + ": nobody can answer here; the dialog was cancelled");
    session.Cancel();
    return;
  }
  std::string note;
  while (!session.Ended()) {
    DrawSession(session, note);
    std::string line;
    if (!ReadLine(line, "> ", [&session](const std::string& read) { return PasswordTextStart(session, read); })) {
      std::fprintf(out_, "\n");
      Notice(session.Snapshot().caption + ": no answer; the dialog was cancelled");
      session.Cancel();
      return;
    }
    note = Act(session, line);
  }
}

std::string TerminalBackend::Prompted(DialogSession& s, int number) {
  const auto controls = TerminalControls(s.Snapshot(), &s.Template());
  const TerminalControl* c = ByNumber(controls, number);
  if (c == nullptr) return "There is no control " + std::to_string(number) + ".";
  if (std::string why = Unavailable(*c); !why.empty()) return why;
  switch (c->Kind()) {
    case ControlRole::kEdit: {
      std::string text;
      if (c->state.password) {
        std::fprintf(out_, "  %s: type the password (it is not shown), then Enter;\n  an empty line keeps it\n",
                     NameOf(*c).c_str());
        if (!ReadSecret(text, "  > ")) return "";
      } else {
        std::fprintf(out_, "  %s: type the new text, then Enter;\n  an empty line keeps it\n", NameOf(*c).c_str());
        if (!ReadLine(text, "  > ")) return "";
      }
      if (text.empty()) return "Nothing was changed.";
      return PutText(s, *c, text);
    }
    case ControlRole::kListBox:
    case ControlRole::kComboBox: {
      ListItems(out_, *c);
      std::fprintf(out_, "  Choose by number%s; an empty line keeps the choice\n",
                   IsMultiList(*c) ? " (several: 1 3 5-7; +n adds or takes away one)" : "");
      std::string wanted;
      if (!ReadLine(wanted, "  > ") || Trim(wanted).empty()) return "";
      return ChooseItems(s, *c, wanted);
    }
    default:
      return Explain(s.Click(c->state.id), *c);
  }
}

std::string TerminalBackend::Act(DialogSession& s, const std::string& raw) {
  std::size_t b = raw.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  const std::string line = raw.substr(b);
  const std::string word = Lower(Trim(line));
  if (word == "?" || word == "help") return DialogHelp(s.HasCloseBox());
  if (word == "enter") {
    s.PressEnter();
    return "";
  }
  if (word == "esc" || word == "escape") {
    s.PressEscape();
    return s.Ended() ? "" : "Esc does not close this dialog.";
  }
  if (word == "tab") {
    s.Tab(false);
    return "";
  }
  if (word == "back" || word == "shift tab" || word == "shift-tab") {
    s.Tab(true);
    return "";
  }
  if (word == "close") {
    const InputResult r = s.CloseBox();
    return r == InputResult::kNoCloseBox ? "This dialog has no close box." : "";
  }
  const auto controls = TerminalControls(s.Snapshot(), &s.Template());
  if (word.rfind("clear ", 0) == 0) {
    const TerminalControl* c = ByNumber(controls, Number(Trim(word.substr(6))));
    if (c == nullptr || c->Kind() != ControlRole::kEdit) return "clear takes the number of a field.";
    if (std::string why = Unavailable(*c); !why.empty()) return why;
    return Explain(s.ClearText(c->state.id), *c);
  }
  std::size_t digits = 0;
  while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
  if (digits > 0 && (digits == line.size() || line[digits] == ' ')) {
    const int number = Number(line.substr(0, digits));
    std::string rest = digits < line.size() ? line.substr(digits + 1) : "";
    if (Trim(rest).empty()) return Prompted(s, number);
    const TerminalControl* c = ByNumber(controls, number);
    if (c == nullptr) return "There is no control " + std::to_string(number) + ".";
    if (std::string why = Unavailable(*c); !why.empty()) return why;
    switch (c->Kind()) {
      case ControlRole::kEdit:
        // What is typed at a terminal stays on its screen and in its
        // scrollback; from a pipe or a file nothing is shown.
        if (c->state.password && InputIsTerminal()) {
          return NameOf(*c) + " was left as it was: type " + std::to_string(number) +
                 " alone to enter a password without showing it.";
        }
        return PutText(s, *c, rest);
      case ControlRole::kCheckBox: return SetCheckFromWord(s, *c, rest);
      case ControlRole::kListBox:
      case ControlRole::kComboBox: return ChooseItems(s, *c, rest);
      default:
        return NameOf(*c) + " takes no text; type " + std::to_string(number) + " alone to use it.";
    }
  }
  // A push button by its name: "ok", "cancel".
  const TerminalControl* named = nullptr;
  for (const auto& c : controls) {
    std::string label = Lower(Trim(c.label));
    while (!label.empty() && label.back() == '.') label.pop_back();
    if (c.Kind() == ControlRole::kPushButton && c.state.visible && label == word) {
      named = &c;
      break;
    }
  }
  if (named != nullptr) {
    if (std::string why = Unavailable(*named); !why.empty()) return why;
    return Explain(s.Click(named->state.id), *named);
  }
  return "I did not understand \"" + Visible(Trim(line)) + "\". Type ? for help.";
}

// --- popup menus ---

int TerminalBackend::TrackPopupMenu(MenuRequest& menu) {
  const MenuView* shown = &menu.Top();
  std::vector<const MenuView*> trail;
  std::string note;
  for (;;) {
    std::fprintf(out_, "\n+-- %s --\n", shown->title.empty() ? "Menu" : Visible(shown->title).c_str());
    // Every item has its number, greyed ones too, so that a number means
    // one item whatever the state.
    std::vector<const MenuItemView*> numbered;
    for (const auto& item : shown->items) {
      if (item.separator) {
        std::fprintf(out_, "|     ----------\n");
        continue;
      }
      const std::string mark = item.checked ? "* " : "  ";
      const std::string more = item.submenu != nullptr ? "  >" : "";
      const std::string label = Visible(item.Label());
      numbered.push_back(&item);
      std::fprintf(out_, "| %2zu %s%s%s%s\n", numbered.size(), mark.c_str(), label.c_str(), more.c_str(),
                   item.Choosable() ? "" : "  (not available)");
    }
    if (!note.empty()) std::fprintf(out_, "  %s\n", Visible(note).c_str());
    note.clear();
    std::string line;
    if (!ReadLine(line, std::string("+ number (0 or empty: close") + (trail.empty() ? "" : ", b: back") + ") > ")) {
      std::fprintf(out_, "\n");
      Notice("menu: no answer; closed without a choice");
      return 0;
    }
    const std::string word = Lower(Trim(line));
    if (word.empty() || word == "0") return 0;
    if ((word == "b" || word == "back") && !trail.empty()) {
      shown = trail.back();
      trail.pop_back();
      continue;
    }
    const MenuItemView* item = nullptr;
    const int n = Number(word);
    if (n >= 1 && n <= static_cast<int>(numbered.size())) {
      item = numbered[static_cast<std::size_t>(n - 1)];
    } else if (n < 0) {
      item = shown->ItemByLabel(Trim(line));
    }
    if (item != nullptr && !item->Choosable()) {
      note = "\"" + item->Label() + "\" is not available.";
      continue;
    }
    if (item == nullptr) {
      note = "Type the number of an item, or 0 to close the menu.";
      continue;
    }
    if (item->submenu != nullptr) {
      const MenuView* sub = menu.OpenSubmenu(shown->menu, item->position);
      if (sub == nullptr) {
        note = "\"" + item->Label() + "\" cannot be opened.";
        continue;
      }
      trail.push_back(shown);
      shown = sub;
      continue;
    }
    if (menu.CanChoose(item->id)) return static_cast<int>(item->id);
    note = "\"" + item->Label() + "\" is not available.";
  }
}

// --- file dialogs ---

FileDialogAnswer TerminalBackend::ShowFileDialog(const FileDialogRequest& request) {
  // A copy, because the type command changes the filter while the dialog is open.
  FileDialogRequest r = request;
  const bool save = r.kind == FileDialogRequest::Kind::kSave;
  std::fprintf(out_, "\n+-- %s --\n", Visible(r.title).c_str());
  std::fprintf(out_, "| %s\n", save ? "Choose where to save." : "Choose a file to open.");
  std::fprintf(out_, "| Folder: %s\n", Visible(r.initialDir).c_str());
  auto showTypes = [&] {
    for (std::size_t i = 0; i < r.filters.size(); ++i) {
      // Types are numbered from 1 on screen, while filterIndex counts from 0.
      std::fprintf(out_, "| %s %zu %s\n", static_cast<int>(i) == r.filterIndex ? "Type:" : "     ", i + 1,
                   Visible(r.filters[i].description).c_str());
    }
  };
  showTypes();
  if (!r.defaultExtension.empty()) {
    std::fprintf(out_, "| A name without an extension gets .%s\n", Visible(r.defaultExtension).c_str());
  }
  if (!r.initialFile.empty()) std::fprintf(out_, "| Name so far: %s\n", Visible(r.initialFile).c_str());
  // Asked again without a name: the person opened a folder.
  if (r.attempt > 1 && r.initialFile.empty()) ListFolder(out_, r.initialDir, Patterns(r));
  for (;;) {
    std::string line;
    if (!ReadLine(line, std::string("+ path (ls: list the folder") + (r.filters.size() > 1 ? ", type <n>" : "") +
                            ", empty: cancel) > ")) {
      std::fprintf(out_, "\n");
      Notice(r.title + ": no answer; cancelled");
      // An answer left at its defaults means cancelled; `chosen` is set only when a path was
      // typed.
      return FileDialogAnswer{};
    }
    const std::string path = Trim(line);
    if (path.empty()) return FileDialogAnswer{};
    // The word is taken as a command, so a file of that name has to be typed with a folder, such
    // as "./ls".
    if (path == "ls") {
      ListFolder(out_, r.initialDir, Patterns(r));
      continue;
    }
    // A command only where there are several types; otherwise the line is taken as a path like any
    // other.
    if (path.rfind("type ", 0) == 0 && r.filters.size() > 1) {
      const int n = Number(Trim(path.substr(5)));
      if (n >= 1 && n <= static_cast<int>(r.filters.size())) {
        r.filterIndex = n - 1;
        showTypes();
      } else {
        std::fprintf(out_, "  type takes 1 to %zu\n", r.filters.size());
      }
      continue;
    }
    FileDialogAnswer answer;
    answer.chosen = true;
    // Apart from the home folder, the path is passed on as typed; whether it exists is not tested
    // here.
    answer.path = ExpandHome(path);
    answer.filterIndex = r.filterIndex;
    return answer;
  }
}

// --- the backend in use ---

namespace {
// Not owned: whoever sets a backend must keep it alive until another one, or nullptr, is set.
Backend* g_backend = nullptr;
}

Backend& CurrentBackend() {
  if (g_backend != nullptr) return *g_backend;
  // Built on first use without a backend set, then kept for the rest of the program, so returning
  // a reference is valid.
  static TerminalBackend terminal(stdin, stdout, stderr);
  return terminal;
}

// Passing nullptr brings the terminal back into use. The former backend is not deleted.
void SetBackend(Backend* backend) { g_backend = backend; }

}  // namespace platform::ui
