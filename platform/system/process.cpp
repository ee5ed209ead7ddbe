/*
 * Starts programs for callers of CreateProcessA. That function splits the command line into
 * arguments, swaps the notepad names for a text viewer, and passes the list to the current
 * launcher; when there is no viewer, the files go to a pager in the terminal or their names to
 * stderr. The launcher and the surroundings sit behind two replaceable pointers, read anew at each
 * call, where null means the real object. Tests can thus stand in for processes, environment and
 * terminal, and whoever sets a pointer keeps its object alive.
 */
#include "platform/system/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/base/strings.h"
#include "platform/base/visible_text.h"
#include "platform/system/fileapi.h"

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
    // Both ends close on exec. A successful execvp thus shuts the last write end and the parent
    // reads end of file; a failed one leaves it open for the error number.
    if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child < 0) {
      close(pipefd[0]);
      close(pipefd[1]);
      return false;
    }
    if (child == 0) {
      close(pipefd[0]);
      // A session of its own takes the child away from this program's terminal, so Ctrl+C there
      // does not reach the started program.
      setsid();
      // The middle process exits at once and is reaped below; the program itself is then adopted
      // by init or a subreaper, so this process never has to wait for it.
      pid_t grandchild = fork();
      if (grandchild == 0) {
        execvp(args[0], args.data());
        int err = errno;
        ssize_t ignored = write(pipefd[1], &err, sizeof err);
        (void)ignored;
        // _exit skips the exit handlers and leaves alone the stdio buffers copied from the parent,
        // which would otherwise be written twice.
        _exit(127);
      }
      _exit(grandchild < 0 ? 1 : 0);
    }
    // The parent's own write end has to go first, or the read below would never see end of file.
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
    // Status 0 tells that the second fork worked, and n == 0 that the exec did. A missing program
    // gives status 0 but n == 4 where int has four bytes, so the result is false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
  }

  bool RunInForeground(const std::vector<std::string>& argv) override {
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // What this program drew must be on the terminal before the child takes it.
    std::fflush(stdout);
    std::fflush(stderr);
    // As system() does: Ctrl+C and Ctrl+\ reach the whole foreground group,
    // and they are meant for the child, so this program ignores them until
    // the child ends; the child gets them back as this program had them.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction savedInt {};
    struct sigaction savedQuit {};
    sigaction(SIGINT, &ignore, &savedInt);
    sigaction(SIGQUIT, &ignore, &savedQuit);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so one that was not ignored before has to be
    // reset to its default in the child. If SIGINT was ignored before this call, it stays out of
    // the set and the child ignores it too.
    if (savedInt.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
    if (savedQuit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int rc = posix_spawnp(&child, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc == 0) {
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    // Restored also when nothing was started. The child's exit status is not looked at, so a pager
    // that ends with an error still counts as run.
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
    return rc == 0;
  }
};

class RealSurroundingsImpl final : public Surroundings {
 public:
  std::string Variable(const std::string& name) const override {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
  }
  bool HasTerminal() const override {
    // A job in the background would be stopped as soon as the pager read
    // the terminal, and this program would wait for ever.
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1 && tcgetpgrp(STDIN_FILENO) == getpgrp();
  }
  void Tell(const std::string& line) override {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
};

ProcessLauncher* g_launcher = nullptr;
Surroundings* g_surroundings = nullptr;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Splits $PAGER into words as a shell would, without expanding anything:
// blanks separate words, single quotes keep everything, double quotes keep
// everything but a backslash before " or \, and outside quotes a backslash
// keeps the next character. Nothing when a quote or a backslash is left open.
std::optional<std::vector<std::string>> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n) break;
    std::string word;
    // Quoted and bare parts that touch form one word: a'b c'd gives ab cd. A pair of quotes with
    // nothing inside gives an empty word.
    while (i < n && !IsBlank(text[i])) {
      const char c = text[i++];
      if (c == '\\') {
        if (i >= n) return std::nullopt;
        word.push_back(text[i++]);
      } else if (c == '\'') {
        const std::size_t close = text.find('\'', i);
        if (close == std::string::npos) return std::nullopt;
        word.append(text, i, close - i);
        i = close + 1;
      } else if (c == '"') {
        for (;;) {
          if (i >= n) return std::nullopt;
          const char d = text[i++];
          if (d == '"') break;
          if (d == '\\' && i < n && (text[i] == '"' || text[i] == '\\')) {
            word.push_back(text[i++]);
          } else {
            word.push_back(d);
          }
        }
      } else {
        word.push_back(c);
      }
    }
    words.push_back(word);
  }
  return words;
}

// The pager and its own arguments: $PAGER, else less.
std::vector<std::string> PagerCommand(Surroundings& surroundings) {
  const std::string pager = surroundings.Variable("PAGER");
  const auto words = SplitWords(pager);
  if (words && !words->empty()) return *words;
  if (!words) surroundings.Tell("Cannot split PAGER into words: " + platform::Visible(pager) + "; using less");
  return {"less"};
}

// The files of a viewer's command line, for the person to open.
std::string JoinedFiles(const std::vector<std::string>& argv) {
  std::string files;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (i > 1) files += ' ';
    files += platform::Visible(argv[i]);
  }
  return files;
}

// Shows the files of "notepad.exe <files>" where there is no desktop viewer.
bool ShowWithoutDesktop(const std::vector<std::string>& argv) {
  Surroundings& surroundings = CurrentSurroundings();
  // Writing the path counts as success, so CreateProcessA returns TRUE although no program ran.
  if (!surroundings.HasTerminal()) {
    surroundings.Tell("Open this file: " + JoinedFiles(argv));
    return true;
  }
  std::vector<std::string> command = PagerCommand(surroundings);
  for (std::size_t i = 1; i < argv.size(); ++i) {
    // A file whose name begins with '-' must not be taken for an option.
    command.push_back(argv[i].starts_with('-') ? "./" + argv[i] : argv[i]);
  }
  if (!CurrentProcessLauncher().RunInForeground(command)) {
    surroundings.Tell("Could not start the pager " + platform::Visible(command[0]) +
                      "; open this file: " + JoinedFiles(argv));
    return false;
  }
  return true;
}

}  // namespace

ProcessLauncher& RealProcessLauncher() {
  static ForkExecLauncher launcher;
  return launcher;
}

void SetProcessLauncher(ProcessLauncher* launcher) { g_launcher = launcher; }
ProcessLauncher& CurrentProcessLauncher() { return g_launcher != nullptr ? *g_launcher : RealProcessLauncher(); }

Surroundings& RealSurroundings() {
  static RealSurroundingsImpl surroundings;
  return surroundings;
}

void SetSurroundings(Surroundings* surroundings) { g_surroundings = surroundings; }
Surroundings& CurrentSurroundings() { return g_surroundings != nullptr ? *g_surroundings : RealSurroundings(); }

bool HasDesktopSession(const Surroundings& surroundings) {
  return !surroundings.Variable("DISPLAY").empty() || !surroundings.Variable("WAYLAND_DISPLAY").empty();
}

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
        // Before a quote each pair of backslashes yields one: with two, one is kept and the quote,
        // left in place, opens or closes a group; with three, one is kept and the quote becomes
        // text. A run before anything else is kept whole, as in C:\dir.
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
        // Inside a group two quotes give one quote and the group goes on: "a""b" becomes a"b.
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
    // Reached for an empty pair of quotes too, which gives an empty argument; a group left open
    // ends with the line.
    args.push_back(arg);
  }
  return args;
}

std::string TextViewer() {
  const Surroundings& surroundings = CurrentSurroundings();
  std::string viewer = surroundings.Variable("HALDOVERINE_TEXT_VIEWER");
  if (viewer.empty() && HasDesktopSession(surroundings)) viewer = "xdg-open";
  return viewer;
}

}  // namespace platform::system

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, void*, void*, BOOL, DWORD, LPVOID, LPCSTR,
                    LPSTARTUPINFOA, LPPROCESS_INFORMATION lpProcessInformation) {
  using namespace platform::system;
  std::vector<std::string> argv;
  if (lpCommandLine != nullptr) argv = SplitCommandLine(lpCommandLine);
  // The application name takes the program's place and leaves the arguments alone; with no command
  // line it becomes the only entry.
  if (lpApplicationName != nullptr) {
    if (argv.empty()) argv.emplace_back();
    argv[0] = lpApplicationName;
  }
  if (argv.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool started = false;
  // Only the bare names match, in upper or lower case; a path that ends in notepad.exe is started
  // as given.
  if (platform::EqualsIgnoreCase(argv[0], "notepad.exe") || platform::EqualsIgnoreCase(argv[0], "notepad")) {
    std::string viewer = TextViewer();
    if (viewer.empty()) {
      started = ShowWithoutDesktop(argv);
    } else {
      // The viewer is put in whole, as one program name: unlike PAGER it is not split into words.
      argv[0] = std::move(viewer);
      started = CurrentProcessLauncher().Launch(argv);
    }
  } else {
    started = CurrentProcessLauncher().Launch(argv);
  }
  if (!started) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // Null handles and zero ids: the launcher hands back no process, and CloseHandle takes null as
  // success.
  if (lpProcessInformation != nullptr) {
    std::memset(lpProcessInformation, 0, sizeof *lpProcessInformation);
  }
  return TRUE;
}

BOOL CloseHandle(HANDLE hObject) {
  if (hObject == nullptr) return TRUE;
  if (platform::system::CloseFileHandle(hObject)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
