#pragma once
// Rewriting a whole file safely while other threads and processes may do the
// same: the file's directory is locked exclusively, the current content is
// read under the lock, the new content goes to a temporary file beside it,
// and the temporary file is renamed over the original. A crash or a full disk
// leaves either the old or the new file, and a writer never works from a copy
// that another writer has since replaced.

#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// The directory lock that a LockedRewrite takes, held across several
// rewrites of files in that directory, so that they all happen while no
// other writer can come in between. It counts as a lock this thread holds
// (DirectoryLocksHeld) until it is released.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock();  // releases it
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Waits for the directory's lock; false when it cannot be opened or locked.
  bool Lock(const std::string& directory);
  void Unlock();
  bool Held() const { return fd_ >= 0; }

 private:
  friend class LockedRewrite;
  int fd_ = -1;
};

class LockedRewrite {
 public:
  LockedRewrite() = default;
  ~LockedRewrite();  // abandons an uncommitted rewrite
  LockedRewrite(const LockedRewrite&) = delete;
  LockedRewrite& operator=(const LockedRewrite&) = delete;

  // The permission bits of the file once it is replaced: those it had
  // (rw------- for a new file), or rw------- in any case.
  enum class Permissions { kKeep, kOwnerOnly };

  // Locks the directory of `path` (waiting for other writers), reads the
  // file's current content (empty when it does not exist) and opens the
  // temporary file. False when any of that fails, and when `path` is a
  // symbolic link or anything but a regular file, or a file that
  // platform::ReadRegularFile cannot read (one past its size limit);
  // nothing is changed then. A rewrite is begun and ended on one thread.
  bool Begin(const std::string& path, Permissions permissions = Permissions::kKeep);
  // The same under a lock the caller holds already on the directory of
  // `path` (false when it holds none there); Commit and Abort leave it held.
  bool Begin(const std::string& path, const DirectoryLock& held, Permissions permissions = Permissions::kKeep);
  // The content the file had when Begin took the lock; existed() tells
  // whether there was a file at all.
  const std::string& Content() const { return content_; }
  bool Existed() const { return existed_; }
  // The temporary file's stream, opened for binary writing.
  std::FILE* Stream() const { return temp_; }
  // Flushes and syncs the temporary file and renames it over the original
  // (created rw------- when new; a replaced file keeps its permission bits,
  // never a set-id or sticky bit, unless Begin was told otherwise). False, with the original untouched, when
  // the stream failed or any step fails.
  bool Commit();
  // Drops the temporary file and releases the lock; the original is untouched.
  void Abort();

 private:
  bool BeginLocked(const std::string& dir, const std::string& base, Permissions permissions);
  void Release();

  std::string path_;
  std::string tempPath_;
  std::string content_;
  bool existed_ = false;
  int dirFd_ = -1;
  bool locked_ = false;  // dirFd_ is this rewrite's own lock
  std::FILE* temp_ = nullptr;
};

// For tests only: a function that Commit calls once the temporary file is
// complete and synced, just before it replaces the original, with the paths
// of both; a test can stop or kill a writer there. nullptr removes it.
using BeforeRenameHook = void (*)(const std::string& tempPath, const std::string& path);
void SetBeforeRenameHookForTesting(BeforeRenameHook hook);

// Work that must not run while this thread holds the lock of a rewrite:
// anything that may show a box, since the box's message loop can start
// another rewrite of the same directory on this thread, which would wait for
// the lock forever. Runs `action` at once when the thread holds no lock,
// else right after it has released the last one, in the order deferred.
void RunWhenNoDirectoryLock(std::function<void()> action);
// How many rewrite locks this thread holds now.
int DirectoryLocksHeld();

}  // namespace platform
