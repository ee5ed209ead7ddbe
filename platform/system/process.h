#pragma once
// Starting programs. A command line is split into its arguments as the
// platform's C runtime splits one, and the program is started directly with
// them, never through a shell; the caller does not wait for it.

#include <string>
#include <vector>

#include "platform/base/win_types.h"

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
// $HALDOVERINE_TEXT_VIEWER, by default xdg-open.
BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, void* lpProcessAttributes,
                    void* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                    LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);
BOOL CloseHandle(HANDLE hObject);

namespace platform::system {

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts argv[0] with the arguments, without waiting; false when it could
  // not be started.
  virtual bool Launch(const std::vector<std::string>& argv) = 0;
};

// Starts real processes (fork and exec, detached so that none is left behind
// as a zombie).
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
  std::vector<std::vector<std::string>> calls;
  bool succeed = true;
};

// Splits a command line into arguments: blanks separate them, double quotes
// group, a backslash run before a quote escapes as the C runtime defines.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The program that shows a text file: $HALDOVERINE_TEXT_VIEWER or xdg-open.
std::string TextViewer();

}  // namespace platform::system
