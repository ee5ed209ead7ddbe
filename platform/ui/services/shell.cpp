/*
 * Checks requests to open an address or a help file, packs the accepted ones into a ShellRequest
 * and hands them to the current shell service. ShellExecuteA and HtmlHelpA do their checks before
 * the service is asked, so a service gets just the targets they let through. The default service
 * launches the opener program, or tells the person the target when there is no opener.
 */
#include "platform/ui/services/shell.h"

#include <sys/stat.h>

#include <cstdint>

#include "platform/base/strings.h"
#include "platform/base/visible_text.h"
#include "platform/system/process.h"

namespace platform::ui {
namespace {

// Not owned: the installed service has to outlive its use here. Null selects the built-in opener.
ShellService* g_service = nullptr;

HINSTANCE Code(int value) { return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(value)); }

bool HasControlCharacters(std::string_view s) {
  for (char c : s) {
    // Where char is signed, bytes from 0x80 up would be negative and compare below 0x20, so text
    // in UTF-8 would be refused without this cast.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && platform::EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

// The help file of a help request: what comes before a topic ("::") or a
// window name (">").
std::string HelpFilePath(std::string_view file) {
  std::size_t end = file.size();
  const std::size_t topic = file.find("::");
  if (topic != std::string_view::npos) end = std::min(end, topic);
  const std::size_t window = file.find('>');
  // The nearer mark ends the path: "guide.chm::/a.htm>main" and "guide.chm>main" both give
  // "guide.chm".
  if (window != std::string_view::npos) end = std::min(end, window);
  return std::string(file.substr(0, end));
}

// "guide.chm" as "guide.html"; empty for a path that names no compiled help.
std::string HtmlDocumentOf(const std::string& path) {
  constexpr std::string_view kCompiled = ".chm";
  // With <= a bare ".chm" is turned down too, as it has no name in front; "docs/Guide.CHM" becomes
  // "docs/Guide.html".
  if (path.size() <= kCompiled.size() ||
      !platform::EqualsIgnoreCase(std::string_view(path).substr(path.size() - kCompiled.size()), kCompiled)) {
    return {};
  }
  return path.substr(0, path.size() - kCompiled.size()) + ".html";
}

// The empty path is refused here because HtmlDocumentOf returns one for a name it can't convert. A
// directory does not count as a file.
bool IsExistingFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

LRESULT HelpWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcA(h, msg, wParam, lParam); }

// The help viewer's window, which the caller may keep as the result.
HWND HelpWindow() {
  static HWND window = nullptr;
  // The caller holds this handle and may destroy the window, so the kept one is tested first and a
  // new one is made when it is gone. The class is registered separately and outlives the window.
  if (window != nullptr && IsWindow(window)) return window;
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &HelpWindowProc;
    wc.lpszClassName = "HH Parent";
    wc.style = CS_GLOBALCLASS;
    registered = RegisterClassExA(&wc) != 0;
  }
  window = CreateWindowExA(0, "HH Parent", "Help", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  return window;
}

}  // namespace

ShellService& CurrentShellService() {
  static OpenerShellService opener;
  return g_service != nullptr ? *g_service : opener;
}

void SetShellService(ShellService* service) { g_service = service; }

std::string Opener() {
  const auto& surroundings = platform::system::CurrentSurroundings();
  std::string opener = surroundings.Variable("HALDOVERINE_OPENER");
  // A non-empty variable wins even without a desktop session; an empty one counts as unset.
  if (opener.empty() && platform::system::HasDesktopSession(surroundings)) opener = "xdg-open";
  return opener;
}

bool OpenerShellService::Open(const ShellRequest& request) {
  const std::string opener = Opener();
  // Program and target are separate arguments, so blanks or shell characters in the target stay
  // part of that one argument.
  if (!opener.empty()) return platform::system::CurrentProcessLauncher().Launch({opener, request.target});
  const char* what = request.kind == ShellRequest::Kind::kHelp ? "Open this file: " : "Open this address: ";
  platform::system::CurrentSurroundings().Tell(what + platform::Visible(request.target));
  // Telling the target counts as opened, so ShellExecuteA reports success and HtmlHelpA returns
  // its window even when no program was started.
  return true;
}

bool IsOpenableAddress(std::string_view target) {
  if (HasControlCharacters(target)) return false;
  for (std::string_view scheme : {"http://", "https://", "mailto:", "file:"}) {
    // The scheme is matched without regard to case, and something has to follow it: "mailto:"
    // alone is refused.
    if (StartsWithIgnoreCase(target, scheme) && target.size() > scheme.size()) return true;
  }
  return false;
}

}  // namespace platform::ui

using namespace platform::ui;

HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR, INT) {
  // A null operation means open; other verbs are refused before the file is looked at.
  if (operation != nullptr && !platform::EqualsIgnoreCase(operation, "open")) return Code(SE_ERR_NOASSOC);
  if (file == nullptr || *file == '\0') return Code(SE_ERR_FNF);
  // The opener gets the target alone, never further arguments.
  if (parameters != nullptr && *parameters != '\0') return Code(SE_ERR_NOASSOC);
  if (!IsOpenableAddress(file)) return Code(SE_ERR_NOASSOC);
  ShellRequest request;
  request.kind = ShellRequest::Kind::kOpen;
  request.owner = hwnd;
  request.target = file;
  if (!CurrentShellService().Open(request)) return Code(SE_ERR_FNF);
  // Callers test for a value above 32, so 42 reads as success and must not drop into the range of
  // the error codes.
  return Code(42);
}

HWND HtmlHelpA(HWND caller, LPCSTR file, UINT command, DWORD_PTR) {
  switch (command) {
    case HH_DISPLAY_TOPIC:
    case HH_DISPLAY_TOC:
    case HH_DISPLAY_INDEX:
    case HH_DISPLAY_SEARCH:
    case HH_HELP_CONTEXT:
      break;
    default:
      // Other commands, HH_CLOSE_ALL among them, show nothing and give no window.
      return nullptr;
  }
  if (file == nullptr) return nullptr;
  std::string path = HelpFilePath(file);
  if (HasControlCharacters(path)) return nullptr;
  if (!IsExistingFile(path)) {
    // No help viewer reads compiled help here: a help file that is not
    // there is shown from the HTML document of the same name beside it.
    path = HtmlDocumentOf(path);
    // Also catches a missing file that is not a ".chm", since HtmlDocumentOf then returned an
    // empty path.
    if (!IsExistingFile(path)) return nullptr;
  }
  ShellRequest request;
  request.kind = ShellRequest::Kind::kHelp;
  request.owner = caller;
  request.target = path;
  request.helpCommand = command;
  if (!CurrentShellService().Open(request)) return nullptr;
  // Asked for last, so a refused or failed request creates no window.
  return HelpWindow();
}
