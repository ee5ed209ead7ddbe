#include "platform/base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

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

FileRead ReadRegularFile(const char* path, std::string& text, std::size_t limit) {
  FileRead result;
  result.limit = std::min(limit, kMaxFileReadBytes);
  text.clear();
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
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
      if (got == text.size()) {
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
        text.resize(std::min(std::max(got * 2, got + 4096), result.limit));
        text[got++] = more;
        continue;
      }
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result.error = errno;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
  } catch (const std::bad_alloc&) {
    result.error = ENOMEM;
  }
  close(fd);
  if (result.error != 0) {
    // Nothing of a file that could not be read stays, nor its memory.
    std::string().swap(text);
  }
  return result;
}

}  // namespace platform
