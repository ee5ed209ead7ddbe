#include "database/log_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "database/file_names.h"
#include "database/registry_names.h"
#include "platform/system/process.h"
#include "platform/ui/services/messagebox.h"
#include "testing/test_environment.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// The sandbox clock as a stamped entry begins with it. The comparisons are exact, so they hold
// only while that clock stands still.
constexpr char kStamp[] = "09/03/2026  07:05:03 :: ";
constexpr char kPermissionText[] =
    "Morvidex requires from a user to have permission for writing/reading in the target installation directory! "
    "Otherwise it cannot work properly!";

class LogWriterTest : public testing_support::SandboxTest {
 protected:
  std::string LogPath() { return sandbox().DataFile(kLogFileName); }
  std::string LogText() { return ReadFileBytes(LogPath()); }
  // A data directory that does not exist, so the log cannot be opened.
  void PointAtMissingDirectory() { sandbox().SetDBasePath(sandbox().Root() + "/missing/"); }
  void ExpectPermissionBox(std::size_t index) {
    ASSERT_LT(index, ui().Boxes().size());
    const auto& box = ui().Boxes()[index];
    EXPECT_EQ(box.text, kPermissionText);
    EXPECT_EQ(box.caption, "Morvidex Warning...");
    EXPECT_EQ(box.style, MB_ICONINFORMATION);
    EXPECT_EQ(box.owner, nullptr);
  }
};

TEST_F(LogWriterTest, StampedEntryContinuedByPlainEntryMakesOneLine) {
  // The first entry has no line end, so the plain entry that follows completes the same line. The
  // code is written as lower-case hexadecimal without a prefix, here 80090008.
  ASSERT_EQ(WriteLogMessage("Error - Error during CryptDeriveKey! :: ", LOG_STAMPED), S_OK);
  char code[16];
  std::snprintf(code, sizeof code, "%x\n", 0x80090008u);
  ASSERT_EQ(WriteLogMessage(code, LOG_PLAIN), S_OK);
  EXPECT_EQ(LogText(), std::string(kStamp) + "Error - Error during CryptDeriveKey! :: 80090008\n");
}

TEST_F(LogWriterTest, EntriesAppendAndUnknownModesWritePlain) {
  WriteFileBytes(LogPath(), "earlier\n");
  ASSERT_EQ(WriteLogMessage("Info - no line end", LOG_STAMPED), S_OK);
  // The values 7 and -1 are unknown modes: the text is appended without a stamp and the call still
  // succeeds. The quiet mode, in contrast, does write the stamp.
  ASSERT_EQ(WriteLogMessage(" continued\n", 7), S_OK);
  ASSERT_EQ(WriteLogMessage("quiet\n", LOG_STAMPED_QUIET), S_OK);
  ASSERT_EQ(WriteLogMessage("negative\n", -1), S_OK);
  EXPECT_EQ(LogText(), "earlier\n" + std::string(kStamp) + "Info - no line end continued\n" + kStamp +
                           "quiet\nnegative\n");
}

TEST_F(LogWriterTest, ProbeWritesNothing) {
  WriteFileBytes(LogPath(), "unchanged\n");
  EXPECT_EQ(WriteLogMessage("ignored\n", LOG_PROBE), S_OK);
  EXPECT_EQ(LogText(), "unchanged\n");
}

TEST_F(LogWriterTest, UnwritableLogShowsPermissionBoxUnlessQuiet) {
  PointAtMissingDirectory();
  // The last value is an unknown mode, which must fail as loudly as the known ones.
  const short loud[] = {LOG_STAMPED, LOG_PLAIN, LOG_PROBE, 9};
  for (short mode : loud) {
    SCOPED_TRACE(mode);
    ui().ClearRecord();
    ui().AnswerBox(IDOK);
    EXPECT_EQ(WriteLogMessage("Error - x\n", mode), E_FAIL);
    ASSERT_EQ(ui().Boxes().size(), 1u);
    ExpectPermissionBox(0);
  }
  // No answer is queued from here on, since neither the quiet mode nor clearing may show a box
  // when the file cannot be opened.
  ui().ClearRecord();
  EXPECT_EQ(WriteLogMessage("Error - x\n", LOG_STAMPED_QUIET), E_FAIL);
  EXPECT_EQ(WriteLogMessage(nullptr, LOG_CLEAR), E_FAIL);
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(LogWriterTest, ClearTruncatesAndLaterEntriesAppend) {
  WriteFileBytes(LogPath(), "old entries\nmore\n");
  ASSERT_EQ(ClearLogFile(), S_OK);
  // Clearing has to keep the file and empty it, not delete it.
  EXPECT_TRUE(FileExists(LogPath()));
  EXPECT_EQ(LogText(), "");
  ASSERT_EQ(WriteLogMessage("Info - after clear\n", LOG_STAMPED), S_OK);
  EXPECT_EQ(LogText(), std::string(kStamp) + "Info - after clear\n");
}

TEST_F(LogWriterTest, LogFileIsOwnerOnly) {
  ASSERT_EQ(WriteLogMessage("x\n", LOG_PLAIN), S_OK);
  const auto perms = std::filesystem::status(LogPath()).permissions();
  // Masks out the owner's bits, so a single read, write or execute bit for the group or for others
  // fails the check.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

TEST_F(LogWriterTest, ViewPassesThePathAsOneArgumentEvenWithBlanks) {
  const std::string dir = sandbox().Root() + "/data dir with blanks/";
  std::filesystem::create_directories(dir);
  sandbox().SetDBasePath(dir);
  ASSERT_EQ(ViewLogFile(), S_OK);
  ASSERT_EQ(sandbox().launcher().calls.size(), 1u);
  // The launcher receives a list of arguments, not a command line. The path must be one element of
  // it, or the blanks would split it into several file names.
  const std::vector<std::string> expected = {platform::system::TextViewer(), dir + kLogFileName};
  EXPECT_EQ(sandbox().launcher().calls[0], expected);
}

TEST_F(LogWriterTest, ViewFailsWhenTheViewerCannotStart) {
  sandbox().launcher().succeed = false;
  EXPECT_EQ(WriteLogMessage(nullptr, LOG_VIEW), E_FAIL);
  // The start was attempted once and failed; the failure is told by the return value alone.
  EXPECT_EQ(sandbox().launcher().calls.size(), 1u);
  EXPECT_TRUE(ui().Boxes().empty());
}

// Someone who may write to the data directory puts a link where the log
// belongs: no mode writes, truncates or shows what it points to.
TEST_F(LogWriterTest, ALinkInTheLogsPlaceIsALogThatCannotBeOpened) {
  const std::string target = sandbox().Root() + "/precious.txt";
  const std::string missing = sandbox().Root() + "/not-there.txt";
  struct Case {
    short mode;
    bool box;
  } const cases[] = {{LOG_STAMPED, true}, {LOG_PLAIN, true}, {LOG_PROBE, true}, {LOG_STAMPED_QUIET, false},
                     {LOG_CLEAR, false},  {LOG_VIEW, false}};
  // The missing target matters as much as the existing one: opening for append with creation would
  // follow the link and create the file it names.
  for (const std::string& pointsTo : {target, missing}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(pointsTo + ", mode " + std::to_string(c.mode));
      // Written anew in each round, so that damage done by one mode cannot be mistaken for the
      // work of the next.
      WriteFileBytes(target, "precious\n");
      // Removes the link itself and not its target. Without this the next link could not be
      // created, because the name would be taken.
      std::filesystem::remove(LogPath());
      std::filesystem::create_symlink(pointsTo, LogPath());
      ui().ClearRecord();
      sandbox().launcher().calls.clear();
      if (c.box) ui().AnswerBox(IDOK);
      EXPECT_EQ(WriteLogMessage("Error - x\n", c.mode), E_FAIL);
      EXPECT_EQ(ui().Boxes().size(), c.box ? 1u : 0u);
      if (c.box) ExpectPermissionBox(0);
      EXPECT_TRUE(sandbox().launcher().calls.empty());
      EXPECT_EQ(ReadFileBytes(target), "precious\n");
      EXPECT_FALSE(FileExists(missing));
      EXPECT_TRUE(std::filesystem::is_symlink(LogPath()));
    }
  }
}

// Without a readable DBasePath the log is the bare file name, taken relative
// to the current directory.
class LogWriterCurrentDirectoryTest : public LogWriterTest {
 protected:
  void SetUp() override {
    LogWriterTest::SetUp();
    // The current directory belongs to the whole process, so it is remembered here and put back in
    // TearDown; otherwise later tests would run in this test's sandbox.
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(sandbox().Root());
  }
  void TearDown() override {
    // Leaves the sandbox directory before the base class takes the sandbox down.
    std::filesystem::current_path(saved_);
    LogWriterTest::TearDown();
  }
  std::filesystem::path saved_;
};

TEST_F(LogWriterCurrentDirectoryTest, MissingValueLogsIntoCurrentDirectory) {
  sandbox().DeleteProgramValue(kDBasePathValue);
  ASSERT_EQ(WriteLogMessage("Info - here\n", LOG_STAMPED), S_OK);
  EXPECT_EQ(ReadFileBytes(sandbox().Root() + "/" + kLogFileName), std::string(kStamp) + "Info - here\n");
  EXPECT_FALSE(FileExists(LogPath()));
  ASSERT_EQ(ViewLogFile(), S_OK);
  ASSERT_EQ(sandbox().launcher().calls.size(), 1u);
  EXPECT_EQ(sandbox().launcher().calls[0].at(1), kLogFileName);
}

// A missing key differs from a missing value: the path becomes empty and not the bare file name,
// so writing and clearing fail. Viewing still starts the viewer, with an empty argument.
TEST_F(LogWriterCurrentDirectoryTest, MissingKeyLeavesThePathEmpty) {
  sandbox().DeleteProgramKey();
  ui().AnswerBox(IDOK);
  EXPECT_EQ(WriteLogMessage("Info - nowhere\n", LOG_STAMPED), E_FAIL);
  ExpectPermissionBox(0);
  EXPECT_EQ(ClearLogFile(), E_FAIL);
  EXPECT_FALSE(FileExists(sandbox().Root() + "/" + kLogFileName));
  ASSERT_EQ(ViewLogFile(), S_OK);
  ASSERT_EQ(sandbox().launcher().calls.size(), 1u);
  const std::vector<std::string> expected = {platform::system::TextViewer(), ""};
  EXPECT_EQ(sandbox().launcher().calls[0], expected);
}

}  // namespace
