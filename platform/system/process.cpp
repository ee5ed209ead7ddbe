#include "platform/system/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/strings.h"

namespace platform::system {
namespace {

class ForkExecLauncher final : public ProcessLauncher {
 public:
  bool Launch(const std::vector<std::string>& argv) override {
    if (argv.empty() || argv[0].empty()) return false;
    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are made.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child < 0) {
      close(pipefd[0]);
      close(pipefd[1]);
      return false;
    }
    if (child == 0) {
      close(pipefd[0]);
      setsid();
      pid_t grandchild = fork();
      if (grandchild == 0) {
        execvp(args[0], args.data());
        int err = errno;
        ssize_t ignored = write(pipefd[1], &err, sizeof err);
        (void)ignored;
        _exit(127);
      }
      _exit(grandchild < 0 ? 1 : 0);
    }
    close(pipefd[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t n = 0;
    do {
      n = read(pipefd[0], &execError, sizeof execError);
    } while (n < 0 && errno == EINTR);
    close(pipefd[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
  }
};

ProcessLauncher* g_launcher = nullptr;

}  // namespace

ProcessLauncher& RealProcessLauncher() {
  static ForkExecLauncher launcher;
  return launcher;
}

void SetProcessLauncher(ProcessLauncher* launcher) { g_launcher = launcher; }
ProcessLauncher& CurrentProcessLauncher() { return g_launcher != nullptr ? *g_launcher : RealProcessLauncher(); }

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (;;) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        std::size_t slashes = 0;
        while (i < n && line[i] == '\\') {
          ++slashes;
          ++i;
        }
        if (i < n && line[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            arg.push_back('"');
            ++i;
          }
        } else {
          arg.append(slashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg.push_back('"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg.push_back(c);
      ++i;
    }
    args.push_back(arg);
  }
  return args;
}

std::string TextViewer() {
  const char* viewer = std::getenv("HALDOVERINE_TEXT_VIEWER");
  return (viewer != nullptr && *viewer != '\0') ? viewer : "xdg-open";
}

}  // namespace platform::system

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, void*, void*, BOOL, DWORD, LPVOID, LPCSTR,
                    LPSTARTUPINFOA, LPPROCESS_INFORMATION lpProcessInformation) {
  using namespace platform::system;
  std::vector<std::string> argv;
  if (lpCommandLine != nullptr) argv = SplitCommandLine(lpCommandLine);
  if (lpApplicationName != nullptr) {
    if (argv.empty()) argv.emplace_back();
    argv[0] = lpApplicationName;
  }
  if (argv.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (platform::EqualsIgnoreCase(argv[0], "notepad.exe") || platform::EqualsIgnoreCase(argv[0], "notepad")) {
    argv[0] = TextViewer();
  }
  if (!CurrentProcessLauncher().Launch(argv)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (lpProcessInformation != nullptr) {
    std::memset(lpProcessInformation, 0, sizeof *lpProcessInformation);
  }
  return TRUE;
}

BOOL CloseHandle(HANDLE) { return TRUE; }
