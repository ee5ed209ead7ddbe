/*
 * Checks the two promises a Sandbox makes about directories: it changes nothing when it cannot
 * make its own, and it removes nothing but its own. Each test builds a second sandbox while the
 * fixture's is in use, steering it with TMPDIR, and then looks at what is left on disk.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/ui/services/backend.h"
#include "testing/test_environment.h"

namespace {

using testing_support::Sandbox;
using testing_support::SandboxUnavailable;

std::set<std::string> Tree(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    names.insert(std::filesystem::relative(e.path(), dir).string());
  }
  return names;
}

// Sets TMPDIR for one scope.
class TmpDir {
 public:
  explicit TmpDir(const std::string& value) {
    // old_ stays empty when the variable was not set, which differs from set but empty; the
    // destructor then removes it instead of setting it.
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", value.c_str(), 1);
  }
  ~TmpDir() {
    if (old_) {
      setenv("TMPDIR", old_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

// Builds a sandbox that must fail; one that is made anyway is kept alive,
// so that its destructor cannot remove whatever directory it took.
void BuildFailingSandbox(std::unique_ptr<Sandbox>& made) {
  try {
    made = std::make_unique<Sandbox>();
  } catch (const SandboxUnavailable&) {
  }
}

using SandboxTest = testing_support::SandboxTest;

TEST_F(SandboxTest, WithoutItsDirectoryASandboxFailsAndRemovesNothing) {
  testing_support::WriteFileBytes(sandbox().Root() + "/plain-file", "keep");
  struct Case {
    const char* name;
    std::string tmpdir;
  };
  // mkdtemp can create nothing below a plain file or below a directory that does not exist.
  const Case cases[] = {
      {"a file", sandbox().Root() + "/plain-file"},
      {"a missing directory", sandbox().Root() + "/missing"},
  };
  // Copied, since a later setenv may invalidate the pointer getenv gave.
  const std::string home = std::getenv("HOME");
  platform::ui::Backend* const backend = &platform::ui::CurrentBackend();
  const std::set<std::string> before = Tree(sandbox().Root());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Sandbox> made;
    {
      TmpDir tmpdir(c.tmpdir);
      EXPECT_NONFATAL_FAILURE(BuildFailingSandbox(made), "cannot create the sandbox's directory in " + c.tmpdir);
    }
    if (made) {
      ADD_FAILURE() << "a sandbox was set up in " << made->Root();
      (void)made.release();
      continue;
    }
    // The same names as before: the failed attempt left nothing behind and took nothing away.
    EXPECT_EQ(Tree(sandbox().Root()), before);
    EXPECT_EQ(testing_support::ReadFileBytes(sandbox().Root() + "/plain-file"), "keep");
    // The sandbox in use stays in use.
    EXPECT_EQ(std::getenv("HOME"), home);
    EXPECT_EQ(&platform::ui::CurrentBackend(), backend);
  }
}

TEST_F(SandboxTest, ADirectoryPutInPlaceOfTheSandboxsOwnIsLeftAlone) {
  // The inner sandbox lies within the outer one, whose end also clears away what this test leaves.
  // TMPDIR is back to its old value when the lambda returns.
  auto inner = [&] {
    TmpDir tmpdir(sandbox().Root());
    return std::make_unique<Sandbox>(false);
  }();
  const std::string root = inner->Root();
  // Moved, not deleted: while the old directory exists its inode number is taken, so the new one
  // at the same path is sure to have another.
  std::filesystem::rename(root, sandbox().Root() + "/moved");
  std::filesystem::create_directory(root);
  testing_support::WriteFileBytes(root + "/someone-elses", "keep");
  EXPECT_NONFATAL_FAILURE(inner.reset(), "was replaced");
  EXPECT_EQ(testing_support::ReadFileBytes(root + "/someone-elses"), "keep");
}

}  // namespace
