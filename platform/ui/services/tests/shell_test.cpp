// Opening addresses and help through the shell service, and the hyperlink
// control that does it on a click.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ui/backends/scripted_backend.h"
#include "platform/ui/services/shell.h"
#include "platform/ui/tests/sample_dialog.h"
#include "testing/test_environment.h"

namespace {

using platform::ui::RecordingShellService;
using platform::ui::ShellRequest;

// Fixture that starts and ends each test with no service of its own installed. A test that wants
// to record requests puts the address of a local RecordingShellService into SetShellService; one
// that doesn't gets the default service, whose program starts land in the sandbox's launcher.
class ShellTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    // The click test runs the sample dialog, and DoModal can only build it from a registered
    // template.
    sample::RegisterTemplates();
    // The person's shell service, over the sandbox's recording launcher.
    platform::ui::SetShellService(nullptr);
  }
  void TearDown() override {
    // By now a recorder declared in the test body has been destroyed, so the pointer to it must be
    // dropped before anything else asks for the service.
    platform::ui::SetShellService(nullptr);
    SandboxTest::TearDown();
  }
  // ShellExecute reports success as a handle value above 32; values up to 32 are error codes, so
  // 32 itself counts as a failure.
  static bool Opened(HINSTANCE result) { return reinterpret_cast<std::intptr_t>(result) > 32; }
};

// Follows one click from the scripted user through the dialog's hyperlink to the service, then
// checks what the dialog and its snapshot kept of it.
TEST_F(ShellTest, AClickOnAHyperlinkOpensItsTargetThroughTheShell) {
  RecordingShellService shell;
  platform::ui::SetShellService(&shell);
  // The script is laid down before DoModal, which returns only once the dialog has ended. Typing
  // puts the focus in the edit, the link is clicked next, and OK closes the dialog.
  ui().OnDialog(sample::kDialog).Type(sample::kName, "a").Click(sample::kLink).Click(IDOK);
  sample::CSampleDlg dlg;
  dlg.DoModal();
  // Stops the test here if nothing was recorded, because the next lines index the first call.
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0].kind, ShellRequest::Kind::kOpen);
  // This is the address CSampleDlg::OnInitDialog gives the link, not the label that is shown for
  // it.
  EXPECT_EQ(shell.calls[0].target, "https://example.org/contact");
  EXPECT_TRUE(dlg.m_link.IsVisited());
  // The template's text for this control is "Contact"; the snapshot must show the label set during
  // initialisation instead.
  const auto& shown = ui().Dialogs().back().shown;
  EXPECT_EQ(shown.Find(sample::kLink)->text, "Visit us");
  // The click took the focus from the edit first.
  EXPECT_NE(std::find(dlg.log.begin(), dlg.log.end(), "101:EN_KILLFOCUS"), dlg.log.end());
}

// Runs a table of requests through ShellExecuteA and checks both the result and whether the
// service heard of it. A null verb counts as "open", and the scheme is matched without regard to
// case, so "HTTPS:" passes. A bare path, a line break inside the address, a scheme with nothing
// after it, another verb or extra parameters are each refused.
TEST_F(ShellTest, OnlyWebMailAndFileAddressesAreOpened) {
  RecordingShellService shell;
  platform::ui::SetShellService(&shell);
  struct Case {
    const char* verb;
    const char* target;
    const char* parameters;
    bool opened;
  } cases[] = {
      {"open", "http://example.org/", nullptr, true},
      {nullptr, "HTTPS://example.org/a?b=c", nullptr, true},
      {"open", "mailto:someone@example.org", nullptr, true},
      {"open", "file:///tmp/readme.txt", nullptr, true},
      {"open", "javascript:alert(1)", nullptr, false},
      {"open", "ftp://example.org/", nullptr, false},
      {"open", "/etc/passwd", nullptr, false},
      {"open", "--help", nullptr, false},
      {"open", "http://example.org/\nsecond", nullptr, false},
      {"open", "http://", nullptr, false},
      {"open", "", nullptr, false},
      {"edit", "http://example.org/", nullptr, false},
      {"open", "http://example.org/", "--new-window", false},
  };
  // Grows by one for each row that should open, so after the four accepted rows it stands at 4 and
  // the nine refused rows must leave it there.
  std::size_t expectedCalls = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(Opened(ShellExecuteA(nullptr, c.verb, c.target, c.parameters, nullptr, SW_SHOWNORMAL)), c.opened)
        << c.target;
    if (c.opened) {
      ++expectedCalls;
      // Checked before back(), which needs a non-empty vector.
      ASSERT_EQ(shell.calls.size(), expectedCalls);
      // The target arrives exactly as written, with its upper-case scheme kept.
      EXPECT_EQ(shell.calls.back().target, c.target);
    }
  }
  // The refused rows all come after the accepted ones, so this last count is what would show that
  // one of them had reached the service.
  EXPECT_EQ(shell.calls.size(), expectedCalls);
}

// Uses the default service, so the checks are on the argument lists handed to the launcher. The
// blank, the semicolon and the tilde must stay inside one argument rather than be split or
// interpreted as a command line.
TEST_F(ShellTest, ThePersonsOpenerGetsTheTargetAsItsOneArgument) {
  ASSERT_TRUE(Opened(ShellExecuteA(nullptr, "open", "http://example.org/a b;rm -rf ~", nullptr, nullptr, SW_SHOW)));
  // Set between two calls on purpose: the first must start xdg-open and the second the named
  // program, so the setting has to be looked up again for each request.
  sandbox().surroundings().variables["HALDOVERINE_OPENER"] = "/opt/bin/my-browser";
  ASSERT_TRUE(Opened(ShellExecuteA(nullptr, "open", "mailto:x@example.org", nullptr, nullptr, SW_SHOW)));
  const auto& calls = sandbox().launcher().calls;
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-open", "http://example.org/a b;rm -rf ~"}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"/opt/bin/my-browser", "mailto:x@example.org"}));
  // A launcher that cannot start the program must come back to the caller as a value of 32 or
  // less.
  sandbox().launcher().succeed = false;
  EXPECT_FALSE(Opened(ShellExecuteA(nullptr, "open", "http://example.org/", nullptr, nullptr, SW_SHOW)));
}

// Of five help requests only the two that name an existing file start a program; the others return
// null.
TEST_F(ShellTest, HelpOpensOnlyAnExistingHelpFile) {
  const std::string help = sandbox().DataFile("guide.chm");
  testing_support::WriteFileBytes(help, "help");
  EXPECT_NE(HtmlHelpA(nullptr, help.c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
  // Everything from "::" on names a topic inside the help file. It is cut off before the file is
  // looked up, which is why both recorded calls carry the same plain path.
  EXPECT_NE(HtmlHelpA(nullptr, (help + "::/index.htm>main").c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
  EXPECT_EQ(HtmlHelpA(nullptr, sandbox().DataFile("missing.chm").c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
  // A directory exists but is not a file, so existence alone is not enough.
  EXPECT_EQ(HtmlHelpA(nullptr, sandbox().DataDir().c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
  // Closing help names no file and must start nothing.
  EXPECT_EQ(HtmlHelpA(nullptr, nullptr, HH_CLOSE_ALL, 0), nullptr);
  const auto& calls = sandbox().launcher().calls;
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-open", help}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"xdg-open", help}));
}

// Covers the fallback from name.chm to name.html in the same directory, first with a desktop and
// then at a bare terminal.
TEST_F(ShellTest, AMissingCompiledHelpFileIsShownFromTheHtmlDocumentBesideIt) {
  const std::string document = sandbox().DataFile("guide.html");
  testing_support::WriteFileBytes(document, "<html></html>");
  // The compiled file, when it is there, comes first.
  testing_support::WriteFileBytes(sandbox().DataFile("both.chm"), "help");
  testing_support::WriteFileBytes(sandbox().DataFile("both.html"), "<html></html>");
  EXPECT_NE(HtmlHelpA(nullptr, sandbox().DataFile("guide.chm").c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
  // The extension is recognised in upper case too, and the topic is dropped before it is swapped,
  // so "guide.CHM::/keys.htm" ends as guide.html.
  EXPECT_NE(HtmlHelpA(nullptr, (sandbox().DataFile("guide.CHM") + "::/keys.htm").c_str(), HH_DISPLAY_TOPIC, 0),
            nullptr);
  EXPECT_NE(HtmlHelpA(nullptr, sandbox().DataFile("both.chm").c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
  // Only a compiled help file has a document beside it, and only one that exists.
  EXPECT_EQ(HtmlHelpA(nullptr, sandbox().DataFile("guide").c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
  // Neither other.chm nor other.html was written, so there is nothing to fall back on.
  EXPECT_EQ(HtmlHelpA(nullptr, sandbox().DataFile("other.chm").c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
  const auto& calls = sandbox().launcher().calls;
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-open", document}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"xdg-open", sandbox().DataFile("guide.html")}));
  EXPECT_EQ(calls[2], (std::vector<std::string>{"xdg-open", sandbox().DataFile("both.chm")}));

  // At a terminal without a desktop the person is told the document's path.
  sandbox().surroundings().variables.clear();
  // With the variables cleared there is neither a display nor an opener setting, which leaves
  // telling the person as the way to answer.
  sandbox().surroundings().terminal = true;
  // Emptied so that the comparison below sees the message of this one call alone.
  sandbox().surroundings().told.clear();
  // Showing the path counts as success, so the result is not null although no program was started.
  EXPECT_NE(HtmlHelpA(nullptr, sandbox().DataFile("guide.chm").c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
  EXPECT_EQ(sandbox().surroundings().told, (std::vector<std::string>{"Open this file: " + document}));
}

// Each row describes surroundings and the program expected to start in them. DISPLAY,
// WAYLAND_DISPLAY or an opener setting is enough to start one; an empty DISPLAY counts as unset.
// With none of them the target is told, even when no terminal is attached.
TEST_F(ShellTest, WithoutADesktopTheTargetIsShownForThePersonToOpen) {
  const std::string help = sandbox().DataFile("guide.chm");
  testing_support::WriteFileBytes(help, "help");
  struct Case {
    const char* what;
    std::map<std::string, std::string> variables;
    bool terminal;
    std::vector<std::string> started;  // the program, or nothing when the target was shown
  } cases[] = {
      {"X desktop", {{"DISPLAY", ":1"}}, false, {"xdg-open"}},
      {"Wayland desktop", {{"WAYLAND_DISPLAY", "wayland-0"}}, true, {"xdg-open"}},
      {"setting without a desktop", {{"HALDOVERINE_OPENER", "/opt/open"}}, true, {"/opt/open"}},
      {"empty DISPLAY at a terminal", {{"DISPLAY", ""}}, true, {}},
      {"nobody at a terminal", {}, false, {}},
  };
  // Surroundings, messages and recorded calls are all replaced per row, so no row can pass on what
  // an earlier one left behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox().surroundings().variables = c.variables;
    sandbox().surroundings().terminal = c.terminal;
    sandbox().surroundings().told.clear();
    sandbox().launcher().calls.clear();
    EXPECT_TRUE(Opened(ShellExecuteA(nullptr, "open", "https://example.org/a?b", nullptr, nullptr, SW_SHOW)));
    EXPECT_NE(HtmlHelpA(nullptr, (help + "::/index.htm").c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
    // An empty list of programs means the row expects two messages and no start; otherwise it
    // expects two starts and no message.
    if (c.started.empty()) {
      EXPECT_TRUE(sandbox().launcher().calls.empty());
      EXPECT_EQ(sandbox().surroundings().told,
                (std::vector<std::string>{"Open this address: https://example.org/a?b", "Open this file: " + help}));
    } else {
      EXPECT_EQ(sandbox().launcher().calls,
                (std::vector<std::vector<std::string>>{{c.started[0], "https://example.org/a?b"}, {c.started[0], help}}));
      EXPECT_TRUE(sandbox().surroundings().told.empty());
    }
  }
  // What is shown cannot drive the terminal.
  sandbox().surroundings().variables.clear();
  sandbox().surroundings().told.clear();
  // Handed straight to the service, without ShellExecuteA in front, so the escaping tested is the
  // service's own. The escape and bell bytes must come out as the visible characters \x1b and
  // \x07.
  ShellRequest request;
  request.target = "http://example.org/\x1b[2J\x1b]0;title\x07";
  EXPECT_TRUE(platform::ui::OpenerShellService().Open(request));
  EXPECT_EQ(sandbox().surroundings().told,
            (std::vector<std::string>{"Open this address: http://example.org/\\x1b[2J\\x1b]0;title\\x07"}));
}

}  // namespace
