#pragma once
// Opening things through the shell: ShellExecuteA with the open verb (a web
// address, a mail address, a file URL) and the help viewer (HtmlHelpA with a
// help file). Both go through one shell service. For a person the service
// starts the opener ($HALDOVERINE_OPENER, else xdg-open in a desktop session)
// with the target as its one argument, never through a command shell;
// without a desktop it shows the target on stderr for the person to open.
// Tests install a recording service, or rely on the recording process
// launcher and fixed surroundings.
// Only http, https, mailto and file targets are opened, and help only for a
// local file that exists; a help file "name.chm" that does not exist is
// shown from the HTML document "name.html" beside it, when that exists.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/windowing/window.h"

constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int SE_ERR_NOASSOC = 31;

// Values above 32 mean success; otherwise an SE_ERR_ code.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        INT nShowCmd);

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
constexpr UINT HH_HELP_FINDER = 0x0000;
constexpr UINT HH_DISPLAY_TOC = 0x0001;
constexpr UINT HH_DISPLAY_INDEX = 0x0002;
constexpr UINT HH_DISPLAY_SEARCH = 0x0003;
constexpr UINT HH_HELP_CONTEXT = 0x000F;
constexpr UINT HH_CLOSE_ALL = 0x0012;

// Shows a help file ("file.chm", optionally "::/topic" or ">window"
// after it); returns the help window, or NULL when nothing was shown.
HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData);

namespace platform::ui {

struct ShellRequest {
  enum class Kind { kOpen, kHelp };
  Kind kind = Kind::kOpen;
  HWND owner = nullptr;
  std::string target;  // the address, or the help file's path
  UINT helpCommand = 0;
};

class ShellService {
 public:
  virtual ~ShellService() = default;
  // Opens an accepted target; false when it could not be opened.
  virtual bool Open(const ShellRequest& request) = 0;
};

// The service in use; the opener unless one was set.
ShellService& CurrentShellService();
// Replaces the service; nullptr returns to the opener. The caller keeps
// ownership.
void SetShellService(ShellService* service);

// Starts the opener through the current process launcher, or tells the
// target where there is no opener.
class OpenerShellService : public ShellService {
 public:
  bool Open(const ShellRequest& request) override;
};

// Records every request and opens nothing.
class RecordingShellService : public ShellService {
 public:
  bool Open(const ShellRequest& request) override {
    calls.push_back(request);
    return succeed;
  }
  std::vector<ShellRequest> calls;
  bool succeed = true;
};

// The program that opens targets: $HALDOVERINE_OPENER, else xdg-open in a
// desktop session; empty without a desktop.
std::string Opener();
// An http, https, mailto or file address without control characters.
bool IsOpenableAddress(std::string_view target);

}  // namespace platform::ui
