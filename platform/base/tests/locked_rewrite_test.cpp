#include "platform/base/locked_rewrite.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/test_environment.h"
#include "testing/unsafe_files.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

class LockedRewriteTest : public testing_support::SandboxTest {
 protected:
  std::string Table() { return sandbox().DataFile("table.cdb"); }
  // The iterator skips only "." and "..", so temporary files count too although their names begin
  // with a dot.
  std::size_t EntriesInDataDir() {
    std::size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(sandbox().DataDir())) {
      (void)e;
      ++n;
    }
    return n;
  }
};

// One whole rewrite: the old content is taken after Begin, under the lock, so a line added by
// another writer in the meantime is part of it. The result of fwrite needs no check here, because
// Commit fails when the stream has an error.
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
  // The first Append creates the file with 0600, and the second reads those bits and sets them on
  // its replacement.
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
  // Begin fails on opening the directory, before there is a lock or a stream; Commit then has
  // nothing to commit and returns false.
  EXPECT_FALSE(rewrite.Begin(sandbox().Root() + "/nowhere/table.cdb"));
  EXPECT_FALSE(rewrite.Commit());
}

TEST_F(LockedRewriteTest, ConcurrentProcessesLoseNothing) {
  constexpr int kWriters = 6;
  constexpr int kEach = 25;
  std::vector<std::unique_ptr<testing_support::ChildProcess>> children;
  for (int w = 0; w < kWriters; ++w) {
    // `w` is captured by value, as the loop goes on changing its own. A writer that read the table
    // before it had the lock would drop lines that others renamed into place meanwhile.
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
      // The line feed is part of what is searched for, so "w0-1" is not found in "w0-10".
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
    // Moves the bytes from the stream's buffer into the temporary file, so that the kill finds a
    // file really half written.
    std::fflush(rewrite.Stream());
    testing_support::NotifyParent("half written");
    // Never returns, so the destructor cannot remove the temporary file before the kill.
    for (;;) pause();
  });
  ASSERT_EQ(writer.WaitForNote(), std::optional<std::string>("half written"));
  writer.Kill();
  EXPECT_EQ(ReadFileBytes(Table()), old);
  EXPECT_EQ(EntriesInDataDir(), 2u);  // the dead writer's temporary file
  // The dead writer's lock went with its process, so Begin gets it at once and removes the stale
  // temporary file before making its own.
  ASSERT_TRUE(Append(Table(), "!"));
  EXPECT_EQ(ReadFileBytes(Table()), old + "!");
  EXPECT_EQ(EntriesInDataDir(), 1u);
}

// A directory whose entries take many reads of it: every dead writer's
// temporary file of this table goes, whatever its place among the entries,
// and nothing else does, not even another table's temporary files.
TEST_F(LockedRewriteTest, EveryStaleTemporaryFileGoesInADirectoryOfManyEntries) {
  WriteFileBytes(Table(), "old");
  const std::string longName(150, 'x');
  for (int i = 0; i < 400; ++i) {
    WriteFileBytes(sandbox().DataFile(".table.cdb.rewrite-" + std::to_string(i) + longName), "dead");
    WriteFileBytes(sandbox().DataFile("other" + std::to_string(i) + longName), "kept");
  }
  WriteFileBytes(sandbox().DataFile(".other.cdb.rewrite-abcdef"), "another table's");
  ASSERT_TRUE(Append(Table(), "!"));
  EXPECT_EQ(ReadFileBytes(Table()), "old!");
  EXPECT_EQ(EntriesInDataDir(), 402u);
  EXPECT_TRUE(FileExists(sandbox().DataFile(".other.cdb.rewrite-abcdef")));
}

TEST_F(LockedRewriteTest, ALinkInTheFilesPlaceIsNotReplaced) {
  const std::string target = sandbox().Root() + "/elsewhere.txt";
  const std::string folder = sandbox().Root() + "/folder";
  std::filesystem::create_directory(folder);
  struct Case {
    const char* name;
    std::string pointsTo;
  } const cases[] = {
      {"link to a file", target},
      {"dangling link", sandbox().Root() + "/nothing.txt"},
      {"link to a directory", folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(target, "not a table");
    // Removes the link of the previous case itself, not what it points to.
    std::filesystem::remove(Table());
    std::filesystem::create_symlink(c.pointsTo, Table());
    {
      platform::LockedRewrite rewrite;
      // The link is refused when the file is read, before a temporary file exists. Following a
      // dangling link would instead report a missing file, which Begin takes for a new one.
      EXPECT_FALSE(rewrite.Begin(Table()));
      EXPECT_EQ(rewrite.Stream(), nullptr);
      EXPECT_FALSE(rewrite.Commit());
      EXPECT_EQ(platform::DirectoryLocksHeld(), 0);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(Table()));
    EXPECT_EQ(ReadFileBytes(target), "not a table");
    EXPECT_FALSE(FileExists(sandbox().Root() + "/nothing.txt"));
    // The one entry is the link.
    EXPECT_EQ(EntriesInDataDir(), 1u);
  }
  // The lock was let go: the next writer of the directory gets it.
  EXPECT_TRUE(Append(sandbox().DataFile("other.cdb"), "x"));
}

// Neither blocks nor reads what is not a table the program could have made.
TEST_F(LockedRewriteTest, AFifoOrAFilePastTheLimitIsNotRewritten) {
  testing_support::HangGuard guard;
  for (const auto kind : {testing_support::UnsafeFile::kFifo, testing_support::UnsafeFile::kOverLimit}) {
    SCOPED_TRACE(Describe(kind));
    testing_support::PlantUnsafeFile(Table(), kind, "old");
    struct stat before{};
    ASSERT_EQ(lstat(Table().c_str(), &before), 0);
    {
      platform::LockedRewrite rewrite;
      EXPECT_FALSE(rewrite.Begin(Table()));
      EXPECT_EQ(rewrite.Stream(), nullptr);
      EXPECT_EQ(platform::DirectoryLocksHeld(), 0);
    }
    struct stat after{};
    ASSERT_EQ(lstat(Table().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(EntriesInDataDir(), 1u);
  }
}

TEST_F(LockedRewriteTest, AFileForItsOwnerOnlyIsSoWhateverItReplaces) {
  for (const mode_t before : {0644, 0600, 04755, 0666}) {
    SCOPED_TRACE(before);
    WriteFileBytes(Table(), "old");
    ASSERT_EQ(chmod(Table().c_str(), before), 0);
    platform::LockedRewrite rewrite;
    ASSERT_TRUE(rewrite.Begin(Table(), platform::LockedRewrite::Permissions::kOwnerOnly));
    std::fputs("new", rewrite.Stream());
    ASSERT_TRUE(rewrite.Commit());
    struct stat st{};
    ASSERT_EQ(stat(Table().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFileBytes(Table()), "new");
  }
}

TEST_F(LockedRewriteTest, AReplacedFileKeepsOnlyItsPermissionBits) {
  struct Case {
    mode_t before;
    mode_t after;
  } const cases[] = {{0644, 0644}, {0600, 0600}, {04755, 0755}, {02640, 0640}, {01666, 0666}, {07777, 0777}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    WriteFileBytes(Table(), "old");
    ASSERT_EQ(chmod(Table().c_str(), c.before), 0);
    ASSERT_TRUE(Append(Table(), "+"));
    struct stat st{};
    ASSERT_EQ(stat(Table().c_str(), &st), 0);
    // Masked with 07777 rather than 0777, so that a set-id or sticky bit left on the file would
    // show: 04755 has to come out as 0755.
    EXPECT_EQ(st.st_mode & 07777, c.after);
    EXPECT_EQ(ReadFileBytes(Table()), "old+");
  }
}

// Makes every later fchmod of this process fail with EPERM.
bool RefuseFchmod() {
  // Loads the system call's number; if it is fchmod, the next statement returns EPERM, otherwise
  // the jump skips that one and the call is allowed.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fchmod, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  // Without no-new-privileges the kernel refuses a filter from an unprivileged process.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The new file's mode cannot be set (a file system that refuses it): the
// rewrite does not go ahead with a temporary file of the wrong mode.
TEST_F(LockedRewriteTest, AModeThatCannotBeSetFailsTheRewrite) {
  WriteFileBytes(Table(), "old");
  ASSERT_EQ(chmod(Table().c_str(), 0640), 0);
  // In a child, so that the filter binds it alone. Exit codes: 0 as wanted,
  // 2 no filter to be had here, 1 wrong.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!RefuseFchmod()) _exit(2);
    platform::LockedRewrite rewrite;
    const bool begun = rewrite.Begin(Table());
    // _exit runs no destructors, so the entry count taken by the parent shows what the failed
    // Begin itself cleaned up.
    _exit(!begun && rewrite.Stream() == nullptr && platform::DirectoryLocksHeld() == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no system call filter here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes(Table()), "old");
  EXPECT_EQ(EntriesInDataDir(), 1u);
}

TEST_F(LockedRewriteTest, DeferredWorkWaitsForTheLastLockOfTheThread) {
  std::vector<std::string> done;
  platform::RunWhenNoDirectoryLock([&] { done.push_back("at once"); });
  EXPECT_EQ(done, std::vector<std::string>{"at once"});
  done.clear();
  {
    platform::LockedRewrite outer;
    ASSERT_TRUE(outer.Begin(Table()));
    platform::RunWhenNoDirectoryLock([&] {
      done.push_back("first");
      // Work that locks again and defers more: that waits for its release,
      // behind what was deferred before.
      platform::LockedRewrite again;
      ASSERT_TRUE(again.Begin(sandbox().Root() + "/again.txt"));
      platform::RunWhenNoDirectoryLock([&] { done.push_back("third"); });
      EXPECT_EQ(done.size(), 1u);
      again.Abort();
      EXPECT_EQ(done.back(), "third");
    });
    {
      // A lock of another directory, released while the first is held.
      platform::LockedRewrite inner;
      // It has to be another directory: a second lock on the same one would wait for `outer`
      // forever.
      ASSERT_TRUE(inner.Begin(sandbox().Root() + "/inner.txt"));
      EXPECT_EQ(platform::DirectoryLocksHeld(), 2);
      platform::RunWhenNoDirectoryLock([&] { done.push_back("second"); });
      // The count falls from 2 to 1, so nothing deferred runs yet.
      EXPECT_TRUE(inner.Commit());
    }
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(platform::DirectoryLocksHeld(), 1);
    // Releasing the last lock runs "first" with "second" still queued. "third" is queued behind
    // that, and again.Abort() brings the count back to 0, which runs both before it returns.
    EXPECT_TRUE(outer.Commit());
  }
  EXPECT_EQ(done, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(platform::DirectoryLocksHeld(), 0);
  // A failed Begin holds nothing afterwards, however far it got.
  platform::LockedRewrite failing;
  EXPECT_FALSE(failing.Begin(sandbox().Root() + "/nowhere/table.cdb"));
  std::filesystem::create_directory(Table() + ".d");
  // This one fails later than the line above: the parent directory is already locked when the path
  // turns out to be a directory, so the lock has to be given back.
  EXPECT_FALSE(failing.Begin(Table() + ".d"));
  EXPECT_EQ(platform::DirectoryLocksHeld(), 0);
}

}  // namespace
