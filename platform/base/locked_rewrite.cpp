#include "platform/base/locked_rewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "platform/base/files.h"

namespace platform {
namespace {

std::atomic<BeforeRenameHook> beforeRenameHook{nullptr};

void SplitPath(const std::string& path, std::string& dir, std::string& base) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir = ".";
    base = path;
  } else {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    base = path.substr(slash + 1);
  }
}

// The locks a thread holds and what waits for it to hold none.
struct ThreadLocks {
  int held = 0;
  std::deque<std::function<void()>> deferred;
};

ThreadLocks& Locks() {
  thread_local ThreadLocks locks;
  return locks;
}

void NoteLocked() { ++Locks().held; }

void NoteUnlocked() {
  ThreadLocks& locks = Locks();
  if (--locks.held > 0) return;
  // An action may take a lock and defer more; those wait for its release.
  while (locks.held == 0 && !locks.deferred.empty()) {
    std::function<void()> action = std::move(locks.deferred.front());
    locks.deferred.pop_front();
    action();
  }
}

std::string TempPrefix(const std::string& base) { return "." + base + ".rewrite-"; }

// Temporary files of writers that died before their rename. Only called with
// the lock held, so none of them belongs to a live writer. The entries are
// read through `dirFd`, the directory's own descriptor, which is fresh (at
// the directory's start) and is not read by anything else.
void RemoveStaleTemps(int dirFd, const std::string& dir, const std::string& base) {
  const std::string prefix = TempPrefix(base);
  std::vector<std::string> stale;
  alignas(8) char buffer[16384];
  for (;;) {
    const ssize_t got = getdents64(dirFd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) stale.emplace_back(entry->d_name);
      at += entry->d_reclen;
    }
  }
  for (const auto& name : stale) unlink((dir + "/" + name).c_str());
}

// Reads the file as it is under the lock, without following a link: a link
// in a directory that others may write to could point anywhere. `mode`
// receives its permission bits.
bool ReadWhole(const std::string& path, std::string& out, bool& existed, mode_t& mode) {
  const FileRead read = ReadRegularFile(path.c_str(), out);
  existed = read.error != ENOENT;
  if (!read.ok()) return !existed;
  mode = read.info.st_mode & 0777;
  return true;
}

}  // namespace

void SetBeforeRenameHookForTesting(BeforeRenameHook hook) { beforeRenameHook.store(hook); }

LockedRewrite::~LockedRewrite() { Abort(); }

DirectoryLock::~DirectoryLock() { Unlock(); }

bool DirectoryLock::Lock(const std::string& directory) {
  Unlock();
  fd_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return false;
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd_);
      fd_ = -1;
      return false;
    }
  }
  NoteLocked();
  return true;
}

void DirectoryLock::Unlock() {
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
  NoteUnlocked();
}

bool LockedRewrite::Begin(const std::string& path, Permissions permissions) {
  Abort();
  if (path.empty()) return false;
  std::string dir, base;
  SplitPath(path, dir, base);
  if (base.empty()) return false;
  dirFd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) return false;
  while (flock(dirFd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      Release();
      return false;
    }
  }
  locked_ = true;
  NoteLocked();
  path_ = path;
  return BeginLocked(dir, base, permissions);
}

bool LockedRewrite::Begin(const std::string& path, const DirectoryLock& held, Permissions permissions) {
  Abort();
  if (path.empty() || !held.Held()) return false;
  std::string dir, base;
  SplitPath(path, dir, base);
  if (base.empty()) return false;
  dirFd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) return false;
  // The lock must be the one of this very directory, however it was named.
  struct stat mine{}, locked{};
  if (fstat(dirFd_, &mine) != 0 || fstat(held.fd_, &locked) != 0 || mine.st_dev != locked.st_dev ||
      mine.st_ino != locked.st_ino) {
    Release();
    return false;
  }
  path_ = path;
  return BeginLocked(dir, base, permissions);
}

bool LockedRewrite::BeginLocked(const std::string& dir, const std::string& base, Permissions permissions) {
  RemoveStaleTemps(dirFd_, dir, base);
  // A new file is for its owner only.
  mode_t mode = 0600;
  if (!ReadWhole(path_, content_, existed_, mode)) {
    Release();
    return false;
  }
  if (permissions == Permissions::kOwnerOnly) mode = 0600;
  std::string pattern = dir + "/" + TempPrefix(base) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    Release();
    return false;
  }
  tempPath_ = name.data();
  // A replaced file keeps its permission bits and nothing more: a set-id or
  // sticky bit has no place on a data file.
  if (fchmod(fd, mode) != 0) {
    close(fd);
    Release();
    return false;
  }
  temp_ = fdopen(fd, "wb");
  if (temp_ == nullptr) {
    close(fd);
    Release();
    return false;
  }
  return true;
}

bool LockedRewrite::Commit() {
  if (temp_ == nullptr) return false;
  bool ok = std::fflush(temp_) == 0 && !std::ferror(temp_) && fsync(fileno(temp_)) == 0;
  ok = (std::fclose(temp_) == 0) && ok;
  temp_ = nullptr;
  if (BeforeRenameHook hook = beforeRenameHook.load(); ok && hook != nullptr) hook(tempPath_, path_);
  if (ok) ok = rename(tempPath_.c_str(), path_.c_str()) == 0;
  if (ok) {
    tempPath_.clear();
    fsync(dirFd_);
  }
  Release();
  return ok;
}

void LockedRewrite::Abort() {
  if (temp_ != nullptr) {
    std::fclose(temp_);
    temp_ = nullptr;
  }
  Release();
}

void LockedRewrite::Release() {
  if (!tempPath_.empty()) {
    unlink(tempPath_.c_str());
    tempPath_.clear();
  }
  if (dirFd_ >= 0) {
    if (locked_) flock(dirFd_, LOCK_UN);
    close(dirFd_);
    dirFd_ = -1;
  }
  if (locked_) {
    locked_ = false;
    NoteUnlocked();
  }
}

void RunWhenNoDirectoryLock(std::function<void()> action) {
  if (!action) return;
  ThreadLocks& locks = Locks();
  if (locks.held == 0) {
    action();
    return;
  }
  locks.deferred.push_back(std::move(action));
}

int DirectoryLocksHeld() { return Locks().held; }

}  // namespace platform
