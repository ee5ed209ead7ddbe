#pragma once
// Rewriting a whole file safely while other threads and processes may do the
// same: the file's directory is locked exclusively, the current content is
// read under the lock, the new content goes to a temporary file beside it,
// and the temporary file is renamed over the original. A crash or a full disk
// leaves either the old or the new file, and a writer never works from a copy
// that another writer has since replaced.

#include <cstdio>
#include <string>

namespace platform {

class LockedRewrite {
 public:
  LockedRewrite() = default;
  ~LockedRewrite();  // abandons an uncommitted rewrite
  LockedRewrite(const LockedRewrite&) = delete;
  LockedRewrite& operator=(const LockedRewrite&) = delete;

  // Locks the directory of `path` (waiting for other writers), reads the
  // file's current content (empty when it does not exist) and opens the
  // temporary file. False when any of that fails; nothing is changed then.
  bool Begin(const std::string& path);
  // The content the file had when Begin took the lock; existed() tells
  // whether there was a file at all.
  const std::string& Content() const { return content_; }
  bool Existed() const { return existed_; }
  // The temporary file's stream, opened for binary writing.
  std::FILE* Stream() const { return temp_; }
  // Flushes and syncs the temporary file and renames it over the original
  // (created rw------- when new). False, with the original untouched, when
  // the stream failed or any step fails.
  bool Commit();
  // Drops the temporary file and releases the lock; the original is untouched.
  void Abort();

 private:
  void Release();

  std::string path_;
  std::string tempPath_;
  std::string content_;
  bool existed_ = false;
  int dirFd_ = -1;
  std::FILE* temp_ = nullptr;
};

// For tests only: a function that Commit calls once the temporary file is
// complete and synced, just before it replaces the original, with the paths
// of both; a test can stop or kill a writer there. nullptr removes it.
using BeforeRenameHook = void (*)(const std::string& tempPath, const std::string& path);
void SetBeforeRenameHookForTesting(BeforeRenameHook hook);

}  // namespace platform
