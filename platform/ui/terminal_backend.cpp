/*
 * Shows message boxes as framed text and turns typed lines into button ids, asking again until a
 * line matches a button. When input ends, the style's safe default is returned and the box is
 * repeated on stderr. The rest of the layer gets its backend from CurrentBackend, which prefers
 * one installed through SetBackend and otherwise uses a terminal on the standard streams.
 */
#include "platform/ui/terminal_backend.h"


#include <cctype>
#include <string>

#include "platform/ui/messagebox.h"

namespace platform::ui {
namespace {

// Null means the style has no icon, and the frame then omits the parentheses.
const char* IconWord(UINT style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONERROR: return "error";
    case MB_ICONQUESTION: return "question";
    case MB_ICONWARNING: return "warning";
    case MB_ICONINFORMATION: return "information";
    default: return nullptr;
  }
}

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for negative values other than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

TerminalBackend::TerminalBackend(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}

bool TerminalBackend::Interactive() const { return in_ != nullptr; }

// A last line without a newline still counts: "ok" and end of input gives true, and false comes on
// the next call.
bool TerminalBackend::ReadLine(std::string& line) {
  line.clear();
  if (in_ == nullptr) return false;
  int c = 0;
  bool any = false;
  while ((c = std::fgetc(in_)) != EOF) {
    any = true;
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  return any;
}

int TerminalBackend::ShowMessageBox(const MessageBoxRequest& box) {
  const int count = ButtonCount(box.style);
  const char* icon = IconWord(box.style);
  std::string frame = "+-- " + box.caption + (icon != nullptr ? std::string(" (") + icon + ")" : "") + " --";
  std::fprintf(out_, "\n%s\n", frame.c_str());
  std::string text = box.text;
  std::size_t start = 0;
  // Using <= lets an empty text still print one line; "a\n" prints two.
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::fprintf(out_, "| %s\n", line.c_str());
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  std::string choices;
  for (int i = 0; i < count; ++i) {
    const char* label = ButtonLabel(ButtonId(box.style, i));
    // Brackets the letter that suffices as an answer: "OK" becomes "[O]K".
    choices += std::string(i ? "  " : "") + "[" + label[0] + "]" + (label + 1);
  }
  for (;;) {
    std::fprintf(out_, "+ %s > ", choices.c_str());
    std::fflush(out_);
    std::string line;
    if (!ReadLine(line)) {
      const int answer = SafeDefaultAnswer(box.style);
      std::fprintf(out_, "\n");
      std::fflush(out_);
      std::fprintf(stderr, "%s: %s [no answer; taken as %s]\n", box.caption.c_str(), box.text.c_str(),
                   ButtonLabel(answer));
      return answer;
    }
    std::string word = Lower(Trim(line));
    // Bare Enter is accepted only where there is nothing to choose.
    if (word.empty() && count == 1) return ButtonId(box.style, 0);
    for (int i = 0; i < count; ++i) {
      const int id = ButtonId(box.style, i);
      std::string label = Lower(ButtonLabel(id));
      // If labels share an initial, the earlier button wins.
      if (!word.empty() && (word == label || (word.size() == 1 && word[0] == label[0]))) return id;
    }
    std::fprintf(out_, "  please answer with one of: %s\n", choices.c_str());
  }
}

namespace {
Backend* g_backend = nullptr;
}

Backend& CurrentBackend() {
  // The installed backend is borrowed, so it must outlive its use; SetBackend(nullptr) returns to
  // the terminal.
  if (g_backend != nullptr) return *g_backend;
  static TerminalBackend terminal(stdin, stdout);
  return terminal;
}

void SetBackend(Backend* backend) { g_backend = backend; }

}  // namespace platform::ui
