// The text viewer that "notepad.exe" stands for, with and without a desktop
// or a terminal, and the real launcher's foreground run of a program.

#include "platform/system/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "testing/test_environment.h"

namespace {

using Argv = std::vector<std::string>;

// Runs command lines through CreateProcessA against the sandbox. Its surroundings supply the
// variables, the terminal flag and the messages told, and its launcher records what would have
// been started.
class TextViewerTest : public testing_support::SandboxTest {
 protected:
  BOOL View(const std::string& commandLine) {
    // CreateProcessA takes a writable, NUL-terminated line, so the constant string is copied into
    // a buffer first. With a null application name, the program comes from the line's first word.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup{};
    PROCESS_INFORMATION process{};
    return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr,
                          nullptr, &startup, &process);
  }
};

TEST_F(TextViewerTest, TheViewerFollowsTheSettingTheDesktopAndTheTerminal) {
  // The blank in the folder name shows that a quoted file reaches the viewer as one argument.
  const std::string log = "/data dir/MorvidexLog.txt";
  const std::string quoted = "notepad.exe \"" + log + "\"";
  // At most one of beside and foreground is filled in a case. Both are empty when the user is
  // merely told the file's name.
  struct Case {
    const char* what;
    std::map<std::string, std::string> variables;
    bool terminal;
    std::string commandLine;
    Argv beside;      // started without waiting
    Argv foreground;  // run on the terminal
    std::vector<std::string> told;
  } cases[] = {
      {"X desktop", {{"DISPLAY", ":0"}}, true, quoted, {"xdg-open", log}, {}, {}},
      {"Wayland desktop", {{"WAYLAND_DISPLAY", "wayland-0"}}, false, quoted, {"xdg-open", log}, {}, {}},
      {"setting on a desktop", {{"DISPLAY", ":0"}, {"HALDOVERINE_TEXT_VIEWER", "/opt/view"}}, true, quoted,
       {"/opt/view", log}, {}, {}},
      {"setting without a desktop", {{"HALDOVERINE_TEXT_VIEWER", "/opt/view"}}, true, quoted, {"/opt/view", log}, {},
       {}},
      {"terminal, no PAGER", {}, true, quoted, {}, {"less", log}, {}},
      {"empty DISPLAY is no desktop", {{"DISPLAY", ""}}, true, quoted, {}, {"less", log}, {}},
      {"PAGER with an argument", {{"PAGER", "less -R"}}, true, quoted, {}, {"less", "-R", log}, {}},
      {"PAGER with blanks around", {{"PAGER", " \tmost  "}}, true, quoted, {}, {"most", log}, {}},
      {"blank PAGER", {{"PAGER", "   "}}, true, quoted, {}, {"less", log}, {}},
      {"PAGER is not run by a shell",
       {{"PAGER", "less; rm -rf ~ $(id) `id` >x"}},
       true,
       quoted,
       {},
       {"less;", "rm", "-rf", "~", "$(id)", "`id`", ">x", log},
       {}},
      {"PAGER with quotes",
       {{"PAGER", R"("/opt/my pager/p" -P'a b' c\ d "e\"f\\g\h")"}},
       true,
       quoted,
       {},
       {"/opt/my pager/p", "-Pa b", "c d", R"(e"f\g\h)", log},
       {}},
      {"PAGER with an open quote", {{"PAGER", "less \"-R"}}, true, quoted, {}, {"less", log},
       {"Cannot split PAGER into words: less \"-R; using less"}},
      {"PAGER ending in a backslash", {{"PAGER", "less\\"}}, true, quoted, {}, {"less", log},
       {"Cannot split PAGER into words: less\\; using less"}},
      {"a file that looks like an option", {}, true, "notepad.exe -n", {}, {"less", "./-n"}, {}},
      {"no terminal", {}, false, quoted, {}, {}, {"Open this file: " + log}},
      {"no terminal, control characters", {}, false, "notepad.exe \"/tmp/a\x1b]0;x\x07\"", {}, {},
       {"Open this file: /tmp/a\\x1b]0;x\\x07"}},
      {"other programs start as before", {}, true, "other.exe \"a b\" c", {"other.exe", "a b", "c"}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto& surroundings = sandbox().surroundings();
    // The whole map is replaced, so a DISPLAY or PAGER from the case before does not linger.
    surroundings.variables = c.variables;
    surroundings.terminal = c.terminal;
    // All cases share one sandbox, so the messages and both call lists are emptied before each
    // run.
    surroundings.told.clear();
    auto& launcher = sandbox().launcher();
    launcher.calls.clear();
    launcher.foregroundCalls.clear();
    // Success is expected even where nothing is started and the user is just told which file to
    // open.
    EXPECT_TRUE(View(c.commandLine));
    // An empty Argv in the case stands for no call. It must become an empty list, not a list
    // holding one empty command.
    EXPECT_EQ(launcher.calls, c.beside.empty() ? std::vector<Argv>{} : std::vector<Argv>{c.beside});
    EXPECT_EQ(launcher.foregroundCalls, c.foreground.empty() ? std::vector<Argv>{} : std::vector<Argv>{c.foreground});
    EXPECT_EQ(surroundings.told, c.told);
  }
}

TEST_F(TextViewerTest, APagerThatCannotStartFailsAndNamesTheFile) {
  sandbox().surroundings().variables = {{"PAGER", "no-such-pager -x"}};
  sandbox().surroundings().terminal = true;
  // Makes the launcher report failure. It still records the attempt, which is why the foreground
  // call can be checked below.
  sandbox().launcher().succeed = false;
  SetLastError(0);
  EXPECT_FALSE(View("notepad.exe \"/data/MorvidexLog.txt\""));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(sandbox().launcher().foregroundCalls, (std::vector<Argv>{{"no-such-pager", "-x", "/data/MorvidexLog.txt"}}));
  // The message names the pager by its first word, without the -x, and gives the file so that the
  // user can still open it.
  EXPECT_EQ(sandbox().surroundings().told,
            (std::vector<std::string>{"Could not start the pager no-such-pager; open this file: /data/MorvidexLog.txt"}));
}

// The real launcher's foreground run, with /bin/sh standing in for a pager.
class ForegroundRunTest : public testing_support::SandboxTest {
 protected:
  // Calls a launcher of its own instead of the sandbox's recording one, so real processes are
  // started.
  static bool Run(const Argv& argv) { return platform::system::RealProcessLauncher().RunInForeground(argv); }
  // Written from a signal handler, hence volatile sig_atomic_t. It is static because a handler is
  // a plain function with no object, and one count serves both signals.
  static inline volatile sig_atomic_t interrupts = 0;
  static void Count(int) { interrupts = interrupts + 1; }
};

TEST_F(ForegroundRunTest, WaitsForTheProgramAndLeavesNoChildBehind) {
  const std::string file = sandbox().DataFile("out.txt");
  // After -c and the script, sh takes the next word as $0 and the one after as $1. The path thus
  // arrives as an argument and is not parsed as script text.
  ASSERT_TRUE(Run({"/bin/sh", "-c", "echo done > \"$1\"", "sh", file}));
  EXPECT_EQ(testing_support::ReadFileBytes(file), "done\n");
  errno = 0;
  // With WNOHANG, 0 would mean a child still running and a positive number one that had ended but
  // was not yet reaped. ECHILD means there is no child at all.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // Three ways to fail to start: a path that does not exist, a bare name that is not found, and an
  // empty argument list.
  EXPECT_FALSE(Run({"/nonexistent/pager"}));
  EXPECT_FALSE(Run({"no-such-program-anywhere"}));
  EXPECT_FALSE(Run({}));
}

TEST_F(ForegroundRunTest, InterruptAndQuitKeysAreTheProgramsWhileItRuns) {
  struct sigaction count {};
  count.sa_handler = &Count;
  sigemptyset(&count.sa_mask);
  struct sigaction savedInt {};
  struct sigaction savedQuit {};
  // The counting handlers go in before the run, so that the test can see both whether they fire
  // during it and whether they are back after it.
  ASSERT_EQ(sigaction(SIGINT, &count, &savedInt), 0);
  ASSERT_EQ(sigaction(SIGQUIT, &count, &savedQuit), 0);
  interrupts = 0;

  // The keys reach the whole foreground group: here the child sends them.
  EXPECT_TRUE(Run({"/bin/sh", "-c", "kill -INT $PPID; kill -QUIT $PPID"}));
  // Both signals were sent to this process while it waited. A count of 0 shows that neither
  // reached the handler, and getting here shows that neither ended the process.
  EXPECT_EQ(interrupts, 0);
  // The child has them as this program had them, not ignored.
  const std::string file = sandbox().DataFile("survived");
  // The shell interrupts itself before the echo. An ignored signal stays ignored across exec, so
  // had the child inherited that, it would live on and write the file. Run still returns true,
  // since the program did start.
  EXPECT_TRUE(Run({"/bin/sh", "-c", "kill -INT $$; echo yes > \"$1\"", "sh", file}));
  EXPECT_FALSE(testing_support::FileExists(file));
  // Afterwards this program's own handling is back.
  raise(SIGINT);
  // raise returns after the handler has run, so the count is settled when it is read: one for each
  // signal.
  raise(SIGQUIT);
  EXPECT_EQ(interrupts, 2);

  // Signal handling is shared by the whole process, so the saved actions go back for the tests
  // that follow.
  sigaction(SIGINT, &savedInt, nullptr);
  sigaction(SIGQUIT, &savedQuit, nullptr);
}

}  // namespace
