// The help file's path, built from the data directory, and showing it.

#include "dialogs/help_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "database/file_names.h"
#include "database/registry_names.h"
#include "platform/registry/registry.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/services/shell.h"
#include "testing/test_environment.h"

namespace {

// Checks how the help file's path is built from the data directory and which file the shell is
// then asked to show. The fixture runs on a sandbox whose data directory, registry key, shell
// requests and message boxes the tests set up or read back. A test first arranges files or
// registry values, then calls GetHelpFilePath or ShowHelpFile, and last compares the result, the
// recorded requests and the log. Those records pile up over calls, so the tests that loop over
// cases clear them in between.
constexpr char kHelpName[] = "Morvidex QV help.chm";
constexpr char kDocumentName[] = "Morvidex QV help.html";
constexpr char kTooLongLog[] = "Error - The path of Morvidex help file is too long to be opened!\n";
// No window is made for this handle. It is a recognisable value that must come back unchanged as
// the owner of shell requests and boxes.
HWND const kOwner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7171));

class HelpFileTest : public testing_support::SandboxTest {
 protected:
  // A data directory, made, whose help path has `length` characters.
  std::string DataDirForPathOf(std::size_t length) {
    std::string dir = sandbox().DataDir();
    // The file name takes 20 characters, so a path of 259 needs a directory of 239. A length below
    // 20 would wrap the unsigned subtraction.
    const std::size_t wanted = length - std::string(kHelpName).size();
    // Directory names of at most 200 characters, each ending in "/".
    while (dir.size() < wanted) {
      const std::size_t part = std::min<std::size_t>(200, wanted - dir.size());
      // With 201 characters left, the first pass adds 200 and the second has room for a lone "/".
      // That doubles the separator, which still names the same directory.
      dir += part == 1 ? std::string("/") : std::string(part - 1, 'd') + "/";
    }
    std::filesystem::create_directories(dir);
    return dir;
  }
  // Checks the kind and owner of the recorded requests on the way, so callers need to compare only
  // the targets, in the order they were opened.
  std::vector<std::string> Opened() {
    std::vector<std::string> out;
    for (const auto& call : sandbox().shell().calls) {
      EXPECT_EQ(call.kind, platform::ui::ShellRequest::Kind::kHelp);
      EXPECT_EQ(call.owner, kOwner);
      out.push_back(call.target);
    }
    return out;
  }
};

TEST_F(HelpFileTest, ThePathIsTheDataDirectoryAndTheHelpFilesName) {
  std::string path;
  EXPECT_EQ(GetHelpFilePath(kOwner, path), S_OK);
  EXPECT_EQ(path, sandbox().DataDir() + kHelpName);
}

// Without the compiled help file, the HTML document beside it is shown.
TEST_F(HelpFileTest, ShowsTheHelpFileOrTheDocumentBesideIt) {
  // Having nothing to show still counts as success; only the missing shell request tells the
  // difference.
  EXPECT_EQ(ShowHelpFile(kOwner), S_OK);
  EXPECT_TRUE(Opened().empty()) << "nothing to show";

  testing_support::WriteFileBytes(sandbox().DataFile(kDocumentName), "<html></html>");
  EXPECT_EQ(ShowHelpFile(kOwner), S_OK);
  // The HTML document stays in place, so the second request proves that the compiled file is
  // preferred when both exist.
  testing_support::WriteFileBytes(sandbox().DataFile(kHelpName), "compiled");
  EXPECT_EQ(ShowHelpFile(kOwner), S_OK);
  EXPECT_EQ(Opened(),
            (std::vector<std::string>{sandbox().DataFile(kDocumentName), sandbox().DataFile(kHelpName)}));
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(HelpFileTest, APathPastThePlatformsLimitOpensNothingAndLogsOneLine) {
  // A data directory too long for the log's buffer leaves the log in the
  // current directory: keep that inside the sandbox.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(sandbox().Root());
  struct Back {
    std::filesystem::path to;
    // Being a destructor, this runs however the test body is left, so later tests in the process
    // do not start in this sandbox's directory.
    ~Back() { std::filesystem::current_path(to); }
  } back{before};
  struct Case {
    std::size_t length;
    bool logged;  // the log lives in the data directory: one too long for the log has none
  } cases[] = {{MAX_PATH - 1, false}, {MAX_PATH, true}, {MAX_PATH + 60, true}, {MAX_PATH + 150, false}};
  // With MAX_PATH at 260 the lengths are 259, 260, 320 and 410; the limit counts the terminating
  // null, so 259 is the longest that fits.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string dir = DataDirForPathOf(c.length);
    sandbox().SetDBasePath(dir);
    testing_support::WriteFileBytes(dir + kDocumentName, "<html></html>");
    sandbox().shell().calls.clear();
    std::string path = "stale";
    const bool fits = c.length < MAX_PATH;
    EXPECT_EQ(GetHelpFilePath(kOwner, path), fits ? S_OK : E_FAIL);
    // The "stale" text must be gone after a failure too: the output is emptied, not left alone.
    EXPECT_EQ(path, fits ? dir + kHelpName : "");
    EXPECT_EQ(ShowHelpFile(kOwner), fits ? S_OK : E_FAIL);
    EXPECT_EQ(Opened().size(), fits ? 1u : 0u);
    const std::string line = std::string("09/03/2026  07:05:03 :: ") + kTooLongLog;
    // One line for each of the two calls.
    EXPECT_EQ(testing_support::ReadFileBytes(dir + kLogFileName), c.logged ? line + line : "");
    // Only the length of 410 gets here. Finding just its two lines also shows that the cases of
    // 260 and 320 wrote nothing to the current directory.
    if (c.length > MAX_PATH + 100) {
      EXPECT_EQ(testing_support::ReadFileBytes(sandbox().Root() + "/" + kLogFileName), line + line);
    }
  }
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(HelpFileTest, RegistryFailuresAreSaidAsTheDataDirectorysAreOrNotAtAll) {
  struct Case {
    const char* name;
    void (*prepare)(testing_support::Sandbox&);
    const char* box;  // nullptr: none
  } cases[] = {
      {"no program key", [](testing_support::Sandbox& s) { s.DeleteProgramKey(); }, "Could not read from Registry !!"},
      {"no DBasePath", [](testing_support::Sandbox& s) { s.DeleteProgramValue("DBasePath"); },
       "Could not read entry from Registry !!"},
      {"DBasePath not a string",
       [](testing_support::Sandbox& s) {
         s.DeleteProgramValue("DBasePath");
         HKEY key = nullptr;
         ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProgramRegistryKey().c_str(), 0, KEY_ALL_ACCESS, &key),
                   ERROR_SUCCESS);
         const DWORD value = 7;
         RegSetValueExA(key, "DBasePath", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
         RegCloseKey(key);
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back what the previous case deleted or replaced, so that the cases do not depend on
    // their order.
    sandbox().InstallProgramKey();
    c.prepare(sandbox());
    ui().ClearRecord();
    if (c.box != nullptr) ui().AnswerBox(IDOK, c.box);
    std::string path = "stale";
    EXPECT_EQ(GetHelpFilePath(kOwner, path), E_FAIL);
    EXPECT_EQ(path, "");
    // Fatal on a mismatch, because the checks below index the first box.
    ASSERT_EQ(ui().Boxes().size(), c.box != nullptr ? 1u : 0u);
    if (c.box != nullptr) {
      EXPECT_EQ(ui().Boxes()[0].caption, "Morvidex Error...");
      EXPECT_EQ(ui().Boxes()[0].style, static_cast<UINT>(MB_ICONERROR));
      EXPECT_EQ(ui().Boxes()[0].owner, kOwner);
    }
  }
  EXPECT_TRUE(sandbox().shell().calls.empty());
}

}  // namespace
