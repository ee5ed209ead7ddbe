#pragma once
// Opening files that only their owner may read and write, in directories
// that others may be able to write to, and reading such files whole.

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The most that any reader of the program's files takes of one: far beyond
// any real table, hive, options or exchange file (a URL table of a million
// records is about 170 MB), and short of what would exhaust memory.
inline constexpr std::size_t kMaxFileReadBytes = std::size_t{1} << 30;

// fopen, except that a file it creates gets the permissions rw------- (an
// existing file keeps its own), and that it opens nothing but a regular
// file: a symbolic link, a directory or a device in the path's place makes
// it fail, as a file that cannot be opened does.
std::FILE* OpenOwnerOnly(const char* path, const char* mode);

// Whether the path's last part is a symbolic link (dangling or not).
bool IsSymbolicLink(const char* path);

// What ReadRegularFile found.
struct FileRead {
  // 0 when the file was read whole, else why not as an errno value: ENOENT
  // there is no file, ELOOP a symbolic link is in its place, EINVAL
  // something else than a regular file is, EFBIG it is larger than the
  // limit, ENOMEM there is no memory for it, or what open or read gave.
  int error = 0;
  std::size_t limit = kMaxFileReadBytes;
  // The file's, as it was opened; valid when error is 0.
  struct stat info{};

  bool ok() const { return error == 0; }
  // Why it could not be read, for a log line ("is a symbolic link", ...).
  std::string Reason() const;
};

// Reads the regular file at `path` whole into `text` (empty unless read).
// A symbolic link in its last part is not followed and a FIFO or device
// neither blocks nor is read: each is a file that cannot be read. So is a
// file larger than `limit` (bytes, at most kMaxFileReadBytes), before
// anything is read, and one for which no memory can be had; no allocation
// failure leaves it.
FileRead ReadRegularFile(const char* path, std::string& text, std::size_t limit = kMaxFileReadBytes);

// A file's bytes for a reader that only looks at them: the buffer is not
// cleared before the file is read into it, which for a large file is as
// much work as the read.
class FileBytes {
 public:
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::string_view View() const { return {data_.get(), size_}; }
  // Gives the memory back.
  void Clear() {
    data_.reset();
    size_ = capacity_ = 0;
  }

 private:
  friend class FileBytesAccess;
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// As ReadRegularFile into a string.
FileRead ReadRegularFile(const char* path, FileBytes& bytes, std::size_t limit = kMaxFileReadBytes);

}  // namespace platform
