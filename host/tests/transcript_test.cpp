// The host program itself, given its input through a file or a pipe as a
// script or another program would: what it writes is the transcript of the
// session, with every line read after its prompt and no password in it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/private_memory.h"
#include "testing/test_environment.h"

extern char** environ;

namespace {

class TranscriptTest : public testing_support::SandboxTest {
 protected:
  std::vector<std::string> Arguments() {
    return {HV_HOST_PROGRAM, "--home", sandbox().Root() + "/home", "--site",
            std::string("https://mail.example.test=") + HV_DEMO_SITE, "https://mail.example.test/"};
  }

  // Starts the host with stdin from inFd, stdout into outFd (else a file)
  // and stderr into a file; its pid.
  pid_t Start(int inFd, int outFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inFd, 0);
    if (outFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, OutPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, 2, ErrPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = Arguments();
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, HV_HOST_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    return rc == 0 ? pid : -1;
  }

  // Runs the host on the typed lines (a file as its input) to its end.
  void Run(const std::string& typed) {
    const std::string inPath = sandbox().Root() + "/typed";
    testing_support::WriteFileBytes(inPath, typed);
    const int in = open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    const pid_t pid = Start(in);
    close(in);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  std::string OutPath() { return sandbox().Root() + "/out"; }
  std::string ErrPath() { return sandbox().Root() + "/err"; }
  std::string Out() { return testing_support::ReadFileBytes(OutPath()); }
  std::string Err() { return testing_support::ReadFileBytes(ErrPath()); }
};

// A first record on the demo's sign-in page: the user is registered in the
// dialogs the record opens, then the page is recalled. Commands and answers
// alike come from the file, passwords among them.
TEST_F(TranscriptTest, EveryLineReadIsShownAfterItsPromptWithPasswordsMasked) {
  Run("type 1 alice@example.test\n"
      "type 2 Other55pw\n"
      "type 2\n"
      "SitePw123\n"
      "ctrl+2\n"
      "y\n"
      "n\n"
      "1 bob\n"
      "2 Master9pw\n"
      "3\n"
      "Master9pw\n"
      "4\n"
      "o\n"
      "1 bob\n"
      "2 Master9pw\n"
      "3\n"
      "o\n"
      "reload\n"
      "ctrl+1\n"
      "# \x1b]0;title\x07 and \x1b[2J\n"
      "show\n");
  const std::string out = Out();
  const std::string err = Err();
  // Each line read, as shown, right after its prompt and ended there.
  const std::vector<std::string> shown = {
      "[1]> type 1 alice@example.test\n",
      "[1]> type 2 *********\n",
      "[1]> type 2\nText for 2: *********\n",
      "[1]> ctrl+2\n",
      "+ [Y]es  [N]o > y\n",
      "+ [Y]es  [N]o > n\n",
      "> 1 bob\n",
      "> 2 *********\n",
      "> 3\n",
      "  > *********\n",
      "> 4\n",
      // The answer, then the next prompt on a line of its own.
      "+ [O]K > o\n",
      "+ [O]K > o\n[1]> reload\n",
      "[1]> ctrl+1\n",
      "[1]> # \\x1b]0;title\\x07 and \\x1b[2J\n",
      "[1]> show\n",
  };
  for (const std::string& line : shown) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  // The recall filled the page and sent it.
  EXPECT_NE(out.find("Window 1: https://mail.example.test/welcome.html"), std::string::npos) << out;
  // The input ended after its last line: the last prompt ends its line too.
  EXPECT_EQ(out.substr(out.size() - 6), "[1]> \n");
  for (const char* password : {"Other55pw", "SitePw123", "Master9pw"}) {
    EXPECT_EQ(out.find(password), std::string::npos) << password << "\n" << out;
    EXPECT_EQ(err.find(password), std::string::npos) << password << "\n" << err;
  }
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
}

// Reads fd until text has come (none: to its end); all that was read.
std::string ReadUntil(int fd, const std::string& text) {
  std::string read;
  char buffer[4096];
  while (text.empty() || read.find(text) == std::string::npos) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    read.append(buffer, static_cast<std::size_t>(n));
  }
  return read;
}

// A pipe, as another program gives the host its lines, is shown the same
// way; while the host waits for its first line, the kernel shows its limits.
TEST_F(TranscriptTest, APipedSessionIsShownAsWellAndTheHostIsKeptOutOfCoreDumps) {
  int in[2];
  int out[2];
  // Not inherited: the host must see its input end.
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  // Started with core files allowed, as far as this process may allow them.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &before), 0);
  rlimit allowed = before;
  allowed.rlim_cur = before.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &allowed), 0);
  const pid_t pid = Start(in[0], out[1]);
  setrlimit(RLIMIT_CORE, &before);
  close(in[0]);
  close(out[1]);
  ASSERT_GT(pid, 0);
  // The first prompt: the host waits for its first line.
  std::string shown = ReadUntil(out[0], "[1]> ");
  std::string limits;
  {
    std::ifstream file("/proc/" + std::to_string(pid) + "/limits");
    std::ostringstream text;
    text << file.rdbuf();
    limits = text.str();
  }
  const std::string typed = "type 2 Pipe4pw\n";
  EXPECT_EQ(write(in[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  close(in[1]);
  shown += ReadUntil(out[0], "");
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(shown.find("[1]> type 2 *******\nChanged: 2 password = \"*******\"\n[1]> \n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Pipe4pw"), std::string::npos) << shown;
  std::istringstream lines(limits);
  std::string core;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Max core file size", 0) == 0) core = line.substr(std::string("Max core file size").size());
  }
  std::istringstream fields(core);
  std::string soft, hard;
  fields >> soft >> hard;
  EXPECT_EQ(soft, "0") << limits;
  EXPECT_EQ(hard, "0") << limits;
}

// What the host does first, in a process of its own: no core file at any
// size, and not dumpable (no dump, no ptrace by the same user).
TEST(PrivateMemoryTest, TheProcessHasNoCoreFileAndIsNotDumpable) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Core files allowed, as far as they may be, before.
    rlimit allowed{};
    getrlimit(RLIMIT_CORE, &allowed);
    allowed.rlim_cur = allowed.rlim_max;
    setrlimit(RLIMIT_CORE, &allowed);
    std::string error;
    int failed = host::KeepMemoryPrivate(error) ? 0 : 1;
    rlimit core{};
    if (getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) failed |= 2;
    if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) failed |= 4;
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: refused, 2: core file limit, 4: dumpable";
}

}  // namespace
