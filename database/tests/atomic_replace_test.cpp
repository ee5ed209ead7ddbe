// Every change of a table puts a whole new file in place of the old one:
// a reader that has the old file open keeps reading the old bytes, and a
// writer that dies before its new file is in place leaves the old table as
// it was, with a temporary file that the next writer removes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "database/data_codec.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/url_entry.h"
#include "database/user_ids.h"
#include "platform/base/locked_rewrite.h"
#include "testing/child_process.h"
#include "testing/test_environment.h"

namespace {

using testing_support::ChildProcess;
using testing_support::FileExists;
using testing_support::ReadFileBytes;

HWND const kOwner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5150));

class AtomicReplaceTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    user_ids::SetRandomSource([] {
      static unsigned n = 0;
      return n++;
    });
    db_ = std::make_unique<CLittleBigDataBase>();
    db_->SetOwner(kOwner, nullptr);
    // The key container exists before any writer runs, so that no writer
    // makes it (and logs it) on the way.
    { CDataCodec warm; }
    ASSERT_EQ(db().StoreUrlRecord("7", "http://a.example/", "la", "pa", 0, STORE_QUIET, STORE_KIND_PAGE), S_OK);
    ASSERT_EQ(db().StoreUrlRecord("7", "http://b.example/", "lb", "pb", 1, STORE_QUIET, STORE_KIND_PAGE), S_OK);
    ASSERT_EQ(db().AddGlobalUser("ann", "a", nullptr), S_OK);
    ASSERT_EQ(db().AddGlobalUser("bob", "b", nullptr), S_OK);
    ASSERT_EQ(Login("ann").first, "a");
    annId_ = Login("ann").second;
  }
  void TearDown() override {
    db_.reset();
    user_ids::SetRandomSource(nullptr);
    SandboxTest::TearDown();
  }

  CLittleBigDataBase& db() { return *db_; }
  std::string UrlTable() const { return db_->m_szUrlDbPath; }
  std::string UserTable() const { return db_->m_szGlobalDbPath; }

  // The stored login of a URL record of user 7; "" when there is none.
  std::string StoredLogin(const std::string& url) {
    CGlobalUserEntry user;
    std::strcpy(user.m_szUserId, "7");
    std::strcpy(user.m_szProfile, "0");
    auto entry = std::make_unique<CUrlEntry>();
    EXPECT_EQ(db().FindUrlRecord(user, url.c_str(), *entry, 1, nullptr), S_OK);
    return entry->GetFoundFlag() ? entry->m_szLogin : "";
  }
  // The password and user ID of a login; empty when there is no such user.
  std::pair<std::string, std::string> Login(const std::string& login) {
    std::string password(kFieldBufferSize, '\0');
    std::string id(kFieldBufferSize, '\0');
    bool found = false;
    EXPECT_EQ(db().LookupLogin(login.c_str(), password.data(), id.data(), found), S_OK);
    if (!found) return {};
    return {password.c_str(), id.c_str()};
  }

  std::set<std::string> DataDirNames() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(sandbox().DataDir())) names.insert(e.path().filename());
    return names;
  }

  // One change of one table: what it does, and how to see that it was done.
  struct Change {
    const char* name;
    std::string table;
    std::function<HRESULT()> run;
    std::function<bool()> done;
  };
  std::vector<Change> Changes() {
    return {
        {"a store that adds a URL record", UrlTable(),
         [this] { return db().StoreUrlRecord("7", "http://c.example/", "lc", "pc", 0, STORE_QUIET, STORE_KIND_PAGE); },
         [this] { return StoredLogin("http://c.example/") == "lc"; }},
        {"a store that replaces a URL record", UrlTable(),
         [this] {
           return db().StoreUrlRecord("7", "http://a.example/", "la2", "pa2", -1, STORE_QUIET, STORE_KIND_PAGE);
         },
         [this] { return StoredLogin("http://a.example/") == "la2"; }},
        {"a new user", UserTable(), [this] { return db().AddGlobalUser("cy", "c", nullptr); },
         [this] { return Login("cy").first == "c"; }},
        {"an updated user", UserTable(),
         [this] { return db().UpdateGlobalUser(annId_.c_str(), "a2", "ON", nullptr, nullptr); },
         [this] { return Login("ann").first == "a2"; }},
    };
  }

 private:
  std::unique_ptr<CLittleBigDataBase> db_;
  std::string annId_;
};

std::string ReadRest(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

TEST_F(AtomicReplaceTest, EachChangePutsANewFileInPlaceAndAnOpenReaderKeepsTheOldBytes) {
  for (const Change& change : Changes()) {
    SCOPED_TRACE(change.name);
    const std::string old = ReadFileBytes(change.table);
    ASSERT_GT(old.size(), 2u);
    // A reader half way through the table when the change comes.
    const int reader = open(change.table.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string seen(old.size() / 2, '\0');
    ASSERT_EQ(read(reader, seen.data(), seen.size()), static_cast<ssize_t>(seen.size()));

    ASSERT_EQ(change.run(), S_OK);
    EXPECT_TRUE(change.done());

    struct stat opened{};
    struct stat now{};
    ASSERT_EQ(fstat(reader, &opened), 0);
    ASSERT_EQ(stat(change.table.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, opened.st_ino) << "the table was written where it lay";
    EXPECT_EQ(opened.st_nlink, 0u) << "the old table is still linked";
    seen += ReadRest(reader);
    close(reader);
    EXPECT_EQ(seen, old) << "the reader did not read the table it had opened";
    EXPECT_NE(ReadFileBytes(change.table), old);
  }
}

// The writer tells the parent where it stopped and waits to be killed.
void StopBeforeRename(const std::string& tempPath, const std::string& path) {
  testing_support::NotifyParent(tempPath + "\n" + path);
  for (;;) pause();
}

TEST_F(AtomicReplaceTest, AWriterKilledBeforeItsRenameLeavesTheOldTableAndTheNextWriterCleansUp) {
  for (const Change& change : Changes()) {
    SCOPED_TRACE(change.name);
    const std::string oldUrls = ReadFileBytes(UrlTable());
    const std::string oldUsers = ReadFileBytes(UserTable());
    const std::string old = ReadFileBytes(change.table);
    const std::set<std::string> names = DataDirNames();

    ChildProcess writer([&] {
      platform::SetBeforeRenameHookForTesting(&StopBeforeRename);
      change.run();
      ADD_FAILURE() << "the writer went on past its rename";
    });
    const std::optional<std::string> note = writer.WaitForNote();
    ASSERT_TRUE(note.has_value()) << "the writer never reached its rename";
    const std::string tempPath = note->substr(0, note->find('\n'));
    EXPECT_EQ(note->substr(note->find('\n') + 1), change.table);

    // Stopped with its new table whole beside the old one.
    ASSERT_TRUE(FileExists(tempPath));
    EXPECT_EQ(std::filesystem::path(tempPath).parent_path(), std::filesystem::path(change.table).parent_path());
    EXPECT_GT(ReadFileBytes(tempPath).size(), 0u);
    EXPECT_NE(ReadFileBytes(tempPath), old);
    EXPECT_EQ(ReadFileBytes(change.table), old);

    writer.Kill();
    EXPECT_EQ(ReadFileBytes(UrlTable()), oldUrls);
    EXPECT_EQ(ReadFileBytes(UserTable()), oldUsers);
    EXPECT_TRUE(FileExists(tempPath));
    std::set<std::string> withTemp = names;
    withTemp.insert(std::filesystem::path(tempPath).filename());
    EXPECT_EQ(DataDirNames(), withTemp);

    // The next writer of that table makes the change and takes the dead
    // writer's file away.
    EXPECT_EQ(change.run(), S_OK);
    EXPECT_TRUE(change.done());
    EXPECT_FALSE(FileExists(tempPath));
    EXPECT_EQ(DataDirNames(), names);
  }
  EXPECT_TRUE(ui().Boxes().empty());
}

}  // namespace
