// No message box may appear while the data directory is locked: a box runs a
// message loop, and work started from it that rewrites a table would wait for
// the lock forever. The operations run with a log that cannot be opened, so
// that every log line asks for the log writer's box, and with cipher steps
// failing at each point in turn, inside the locked rewrite as well as before.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database/config_file.h"
#include "database/file_names.h"
#include "database/littlebigdatabase.h"
#include "platform/crypt/wincrypt.h"
#include "platform/ui/backends/scripted_backend.h"
#include "platform/ui/services/messagebox.h"
#include "testing/system/user_table.h"
#include "testing/test_environment.h"

namespace {

using platform::crypt::Step;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;
using user_test::User;

constexpr char kNow[] = "09032026070503";

// Whether someone holds the directory's lock: a fresh open of it has its own
// lock, which conflicts with every other, this process's included.
bool DirectoryLocked(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << "cannot open " << dir;
    return false;
  }
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (!locked) flock(fd, LOCK_UN);
  close(fd);
  return locked;
}

// Answers every box (Yes where it asks) and notes those that appeared while
// the data directory was locked.
class LockWatchingUi : public platform::ui::ScriptedBackend {
 public:
  explicit LockWatchingUi(std::string dir) : dir_(std::move(dir)) {
    SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
  }
  int ShowMessageBox(const platform::ui::MessageBoxRequest& box) override {
    if (DirectoryLocked(dir_)) underLock.push_back(box.text);
    AnswerBox((box.style & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK);
    return ScriptedBackend::ShowMessageBox(box);
  }
  std::vector<std::string> underLock;

 private:
  std::string dir_;
};

class LockBoxesTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    watcher_ = std::make_unique<LockWatchingUi>(sandbox().DataDir());
    platform::ui::SetBackend(watcher_.get());
    db_ = std::make_unique<CLittleBigDataBase>();
    db_->SetOwner(nullptr, &logonFlag_);

    // The tables as a running installation has them, written while the log
    // still works.
    { CDataCodec first; }
    WriteFileBytes(sandbox().DataFile("morvidexGP.cdb"),
                   user_test::TableBytes({User{"4", "ann", "a", "OFF", "101", "-1"},
                                          User{"5", "bob", "b", "ON", "101", kNow}}));
    for (const char* url : {"http://a.example/", "http://b.example/", "http://c.example/"}) {
      ASSERT_EQ(db_->StoreUrlRecord("5", url, "login", std::string(1500, 's').c_str(), 0, STORE_QUIET,
                                    STORE_KIND_PAGE),
                S_OK);
    }
    urlTable_ = ReadFileBytes(sandbox().DataFile("morvidexLP.cdb"));
    userTable_ = ReadFileBytes(sandbox().DataFile("morvidexGP.cdb"));
    std::filesystem::remove(sandbox().DataFile(kLogFileName));
    std::filesystem::create_directory(sandbox().DataFile(kLogFileName));
  }
  void TearDown() override {
    platform::ui::SetBackend(&sandbox().ui());
    db_.reset();
    watcher_.reset();
    SandboxTest::TearDown();
  }

  void RestoreTables() {
    WriteFileBytes(sandbox().DataFile("morvidexLP.cdb"), urlTable_);
    WriteFileBytes(sandbox().DataFile("morvidexGP.cdb"), userTable_);
  }

  CLittleBigDataBase& db() { return *db_; }
  LockWatchingUi& watcher() { return *watcher_; }

 private:
  std::unique_ptr<LockWatchingUi> watcher_;
  std::unique_ptr<CLittleBigDataBase> db_;
  int logonFlag_ = 1;
  std::string urlTable_;
  std::string userTable_;
};

TEST_F(LockBoxesTest, NoBoxWhileATableIsLocked) {
  struct Operation {
    const char* name;
    std::function<void(CLittleBigDataBase&)> run;
  };
  const Operation operations[] = {
      {"store",
       [](CLittleBigDataBase& db) {
         db.StoreUrlRecord("5", "http://b.example/", "new", "pw", -1, STORE_ASK_UPDATE, STORE_KIND_PAGE);
       }},
      {"new record",
       [](CLittleBigDataBase& db) {
         db.StoreUrlRecord("5", "http://d.example/", "new", "pw", 0, STORE_ADD_ONLY, STORE_KIND_PAGE);
       }},
      {"update", [](CLittleBigDataBase& db) { db.UpdateGlobalUser("5", "changed", "ON", nullptr, kNow); }},
      {"logout", [](CLittleBigDataBase& db) { db.LogoutUser(); }},
  };
  const Step steps[] = {Step::AcquireContext, Step::CreateHash, Step::HashData,
                        Step::DeriveKey,      Step::Encrypt,    Step::Decrypt};
  std::size_t boxes = 0;
  for (const Operation& op : operations) {
    for (const Step step : steps) {
      // The step fails from its k-th call on, for every k the operation reaches.
      for (int k = 0;; ++k) {
        SCOPED_TRACE(std::string(op.name) + ", step " + std::to_string(static_cast<int>(step)) + " failing from call " +
                     std::to_string(k));
        RestoreTables();
        watcher().ClearRecord();
        platform::crypt::ResetCallCounts();
        platform::crypt::FailStepAfter(step, k, NTE_FAIL, -1);
        op.run(db());
        platform::crypt::ClearFailures();
        EXPECT_EQ(watcher().underLock, std::vector<std::string>{});
        watcher().underLock.clear();
        boxes += watcher().Boxes().size();
        if (platform::crypt::CallCount(step) <= k) break;
      }
    }
  }
  EXPECT_GT(boxes, 0u);
}

TEST_F(LockBoxesTest, NoBoxWhileTheConfigurationIsToggled) {
  // Lines missing: a warning line each and the box that says the file is damaged.
  WriteFileBytes(sandbox().DataFile("MorvidexQV.cfg"), "DisableMorvidex = 0\n");
  EXPECT_EQ(db().ToggleMorvidexDisabled(), S_OK);
  EXPECT_EQ(watcher().underLock, std::vector<std::string>{});
  EXPECT_EQ(watcher().BoxTexts().back(),
            "Morvidex configuration file seems corrupted. Please check your log file for details...");
  bool disabled = false;
  EXPECT_EQ(db().IsMorvidexDisabled(disabled), S_OK);
  EXPECT_TRUE(disabled);
}

}  // namespace
