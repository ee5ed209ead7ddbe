#include "platform/base/locked_rewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/test_environment.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

class LockedRewriteTest : public testing_support::SandboxTest {
 protected:
  std::string Table() { return sandbox().DataFile("table.cdb"); }
  std::size_t EntriesInDataDir() {
    std::size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(sandbox().DataDir())) {
      (void)e;
      ++n;
    }
    return n;
  }
};

bool Append(const std::string& path, const std::string& line) {
  platform::LockedRewrite rewrite;
  if (!rewrite.Begin(path)) return false;
  std::string text = rewrite.Content() + line;
  std::fwrite(text.data(), 1, text.size(), rewrite.Stream());
  return rewrite.Commit();
}

TEST_F(LockedRewriteTest, ReplacesContentAndLeavesNoOtherFile) {
  ASSERT_TRUE(Append(Table(), "one\n"));
  ASSERT_TRUE(Append(Table(), "two\n"));
  EXPECT_EQ(ReadFileBytes(Table()), "one\ntwo\n");
  EXPECT_EQ(EntriesInDataDir(), 1u);
  struct stat st{};
  ASSERT_EQ(stat(Table().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LockedRewriteTest, AbortKeepsTheOriginal) {
  WriteFileBytes(Table(), "old");
  {
    platform::LockedRewrite rewrite;
    ASSERT_TRUE(rewrite.Begin(Table()));
    EXPECT_TRUE(rewrite.Existed());
    EXPECT_EQ(rewrite.Content(), "old");
    std::fputs("new", rewrite.Stream());
  }  // destroyed without Commit
  EXPECT_EQ(ReadFileBytes(Table()), "old");
  EXPECT_EQ(EntriesInDataDir(), 1u);
}

TEST_F(LockedRewriteTest, MissingDirectoryFailsCleanly) {
  platform::LockedRewrite rewrite;
  EXPECT_FALSE(rewrite.Begin(sandbox().Root() + "/nowhere/table.cdb"));
  EXPECT_FALSE(rewrite.Commit());
}

TEST_F(LockedRewriteTest, ConcurrentProcessesLoseNothing) {
  constexpr int kWriters = 6;
  constexpr int kEach = 25;
  std::vector<std::unique_ptr<testing_support::ChildProcess>> children;
  for (int w = 0; w < kWriters; ++w) {
    children.push_back(std::make_unique<testing_support::ChildProcess>([&, w] {
      for (int i = 0; i < kEach; ++i) {
        ASSERT_TRUE(Append(Table(), "w" + std::to_string(w) + "-" + std::to_string(i) + "\n"));
      }
    }));
  }
  for (const auto& child : children) EXPECT_TRUE(child->Wait());
  const std::string text = ReadFileBytes(Table());
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kEach; ++i) {
      EXPECT_NE(text.find("w" + std::to_string(w) + "-" + std::to_string(i) + "\n"), std::string::npos);
    }
  }
  EXPECT_EQ(EntriesInDataDir(), 1u);
}

TEST_F(LockedRewriteTest, WriterKilledMidRewriteLeavesOldTableAndNextWriterCleansUp) {
  const std::string old(100000, 'o');
  WriteFileBytes(Table(), old);
  testing_support::ChildProcess writer([&] {
    platform::LockedRewrite rewrite;
    ASSERT_TRUE(rewrite.Begin(Table()));
    const std::string half(50000, 'n');
    std::fwrite(half.data(), 1, half.size(), rewrite.Stream());
    std::fflush(rewrite.Stream());
    testing_support::NotifyParent("half written");
    for (;;) pause();
  });
  ASSERT_EQ(writer.WaitForNote(), std::optional<std::string>("half written"));
  writer.Kill();
  EXPECT_EQ(ReadFileBytes(Table()), old);
  EXPECT_EQ(EntriesInDataDir(), 2u);  // the dead writer's temporary file
  ASSERT_TRUE(Append(Table(), "!"));
  EXPECT_EQ(ReadFileBytes(Table()), old + "!");
  EXPECT_EQ(EntriesInDataDir(), 1u);
}

}  // namespace
