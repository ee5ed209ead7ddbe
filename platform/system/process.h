#pragma once
// Starting programs. A command line is split into its arguments as the
// platform's C runtime splits one, and the program is started directly with
// them, never through a shell; the caller does not wait for it, except for
// the terminal's pager, which has the terminal until it ends.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/system/handleapi.h"

constexpr DWORD CREATE_DEFAULT_ERROR_MODE = 0x04000000;

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// "notepad.exe" as the program stands for the text viewer of this machine:
// $HALDOVERINE_TEXT_VIEWER when set, else xdg-open in a desktop session.
// Without a desktop the file is shown in the terminal's pager ($PAGER, else
// less), and the call returns when the pager ends; without a terminal either,
// the file's path is written on stderr.
BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, void* lpProcessAttributes,
                    void* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                    LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);

namespace platform::system {

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts argv[0] with the arguments, without waiting; false when it could
  // not be started.
  virtual bool Launch(const std::vector<std::string>& argv) = 0;
  // Starts argv[0] on the program's own terminal (it inherits stdin, stdout
  // and stderr) and waits until it ends; false when it could not be started.
  virtual bool RunInForeground(const std::vector<std::string>& argv) = 0;
};

// Starts real processes: detached ones by fork and exec, so that none is left
// behind as a zombie; a foreground one with this program's interrupt and quit
// keys ignored while it runs, as they are meant for it.
ProcessLauncher& RealProcessLauncher();
void SetProcessLauncher(ProcessLauncher* launcher);
ProcessLauncher& CurrentProcessLauncher();

// A launcher for tests that records every call and starts nothing.
class RecordingProcessLauncher : public ProcessLauncher {
 public:
  bool Launch(const std::vector<std::string>& argv) override {
    calls.push_back(argv);
    return succeed;
  }
  bool RunInForeground(const std::vector<std::string>& argv) override {
    foregroundCalls.push_back(argv);
    return succeed;
  }
  std::vector<std::vector<std::string>> calls;
  std::vector<std::vector<std::string>> foregroundCalls;
  bool succeed = true;
};

// What the choice of a viewer or an opener looks at: the environment
// variables, whether the program has a terminal, and where a line for the
// person goes.
class Surroundings {
 public:
  virtual ~Surroundings() = default;
  // The variable's value; empty when it is not set.
  virtual std::string Variable(const std::string& name) const = 0;
  // stdin and stdout are a terminal, and this program is its foreground job.
  virtual bool HasTerminal() const = 0;
  // Writes one line for the person on stderr.
  virtual void Tell(const std::string& line) = 0;
};

Surroundings& RealSurroundings();
// Replaces the surroundings; nullptr returns to the real ones. The caller
// keeps ownership.
void SetSurroundings(Surroundings* surroundings);
Surroundings& CurrentSurroundings();

// Surroundings for tests: the variables given, a terminal or not, and the
// lines told kept.
class FixedSurroundings : public Surroundings {
 public:
  std::string Variable(const std::string& name) const override {
    const auto it = variables.find(name);
    return it != variables.end() ? it->second : std::string();
  }
  bool HasTerminal() const override { return terminal; }
  void Tell(const std::string& line) override { told.push_back(line); }
  std::map<std::string, std::string> variables;
  bool terminal = false;
  std::vector<std::string> told;
};

// A desktop session is one where DISPLAY or WAYLAND_DISPLAY is set.
bool HasDesktopSession(const Surroundings& surroundings);

// Splits a command line into arguments: blanks separate them, double quotes
// group, a backslash run before a quote escapes as the C runtime defines.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The program started beside this one to show a text file:
// $HALDOVERINE_TEXT_VIEWER, else xdg-open in a desktop session; empty
// without a desktop, where the pager shows it.
std::string TextViewer();

}  // namespace platform::system
