#include "platform/base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace platform {

std::FILE* OpenOwnerOnly(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr || *path == '\0') return nullptr;
  int flags = 0;
  const bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return nullptr;
  }
  // A link planted in the file's place would have the program write where
  // the link points; opening without blocking keeps a FIFO from hanging it.
  int fd = open(path, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return nullptr;
  struct stat st{};
  const int status = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* f = fdopen(fd, mode);
  if (f == nullptr) close(fd);
  return f;
}

bool IsSymbolicLink(const char* path) {
  struct stat st{};
  return path != nullptr && *path != '\0' && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

std::string FileRead::Reason() const {
  switch (error) {
    case 0:
      return {};
    case ELOOP:
      return "a symbolic link";
    case EINVAL:
      return "not a regular file";
    case EFBIG:
      return "larger than " + std::to_string(limit) + " bytes";
    default:
      return std::strerror(error);
  }
}

// Growing a buffer for the read: a string or FileBytes.
class FileBytesAccess {
 public:
  static void Clear(std::string& text) { text.clear(); }
  static void Release(std::string& text) { std::string().swap(text); }
  static std::size_t Size(const std::string& text) { return text.size(); }
  static char* Data(std::string& text) { return text.data(); }
  static void Resize(std::string& text, std::size_t size) { text.resize(size); }

  static void Clear(FileBytes& bytes) { bytes.size_ = 0; }
  static void Release(FileBytes& bytes) { bytes.Clear(); }
  static std::size_t Size(const FileBytes& bytes) { return bytes.size_; }
  static char* Data(FileBytes& bytes) { return bytes.data_.get(); }
  static void Resize(FileBytes& bytes, std::size_t size) {
    if (size > bytes.capacity_) {
      // Left uninitialised: the read fills what the size takes in.
      std::unique_ptr<char[]> larger(new char[size]);
      if (bytes.size_ > 0) std::memcpy(larger.get(), bytes.data_.get(), bytes.size_);
      bytes.data_ = std::move(larger);
      bytes.capacity_ = size;
    }
    bytes.size_ = size;
  }
};

namespace {

template <typename Buffer>
FileRead ReadInto(const char* path, Buffer& text, std::size_t limit) {
  using A = FileBytesAccess;
  FileRead result;
  result.limit = std::min(limit, kMaxFileReadBytes);
  A::Clear(text);
  if (path == nullptr || *path == '\0') {
    result.error = ENOENT;
    return result;
  }
  // A link in the file's place could point anywhere; opening without
  // blocking keeps a FIFO from holding the program.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  struct stat& st = result.info;
  if (fstat(fd, &st) != 0) {
    result.error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    result.error = EINVAL;
  } else if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > result.limit) {
    // Known before a byte is read, so a sparse file costs nothing.
    result.error = EFBIG;
  }
  if (result.error != 0) {
    close(fd);
    return result;
  }
  try {
    // One buffer of the file's size; only a file that grows while it is
    // read makes it larger.
    A::Resize(text, static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
      if (got == A::Size(text)) {
        char more = 0;
        const ssize_t n = read(fd, &more, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          result.error = errno;
          break;
        }
        if (n == 0) break;
        if (got >= result.limit) {
          result.error = EFBIG;
          break;
        }
        A::Resize(text, std::min(std::max(got * 2, got + 4096), result.limit));
        A::Data(text)[got++] = more;
        continue;
      }
      const ssize_t n = read(fd, A::Data(text) + got, A::Size(text) - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result.error = errno;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    A::Resize(text, got);
  } catch (const std::bad_alloc&) {
    result.error = ENOMEM;
  }
  close(fd);
  if (result.error != 0) {
    // Nothing of a file that could not be read stays, nor its memory.
    A::Release(text);
  }
  return result;
}


}  // namespace

FileRead ReadRegularFile(const char* path, std::string& text, std::size_t limit) {
  return ReadInto(path, text, limit);
}

FileRead ReadRegularFile(const char* path, FileBytes& bytes, std::size_t limit) {
  return ReadInto(path, bytes, limit);
}

}  // namespace platform
