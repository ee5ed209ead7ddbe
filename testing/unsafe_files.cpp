#include "testing/unsafe_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/base/files.h"
#include "testing/test_environment.h"

namespace testing_support {
namespace {

void OnAlarm(int) {
  static const char kText[] = "\nA test blocked (a file opened or read that should not have been); ending.\n";
  const ssize_t ignored = write(STDERR_FILENO, kText, sizeof kText - 1);
  (void)ignored;
  _exit(1);
}

}  // namespace

const char* Describe(UnsafeFile kind) {
  switch (kind) {
    case UnsafeFile::kFifo:
      return "a FIFO";
    case UnsafeFile::kLink:
      return "a symbolic link to a readable file";
    case UnsafeFile::kOverLimit:
      return "a file past the size limit";
  }
  return "";
}

void PlantUnsafeFile(const std::string& path, UnsafeFile kind, const std::string& content) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  switch (kind) {
    case UnsafeFile::kFifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
      break;
    case UnsafeFile::kLink:
      WriteFileBytes(path + ".real", content);
      std::filesystem::create_symlink(path + ".real", path, ec);
      ASSERT_FALSE(ec) << path << ": " << ec.message();
      break;
    case UnsafeFile::kOverLimit: {
      WriteFileBytes(path, content);
      const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0) << path;
      const int rc = ftruncate(fd, static_cast<off_t>(platform::kMaxFileReadBytes) + 1);
      close(fd);
      ASSERT_EQ(rc, 0) << path;
      break;
    }
  }
}

HangGuard::HangGuard(unsigned seconds) {
  signal(SIGALRM, OnAlarm);
  alarm(seconds);
}

HangGuard::~HangGuard() {
  alarm(0);
  signal(SIGALRM, SIG_DFL);
}

}  // namespace testing_support
