#include "platform/system/fileapi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace platform::system {
namespace {

// The open files by handle value. Handle values are counted up from a base
// that no pointer-sized null or INVALID_HANDLE_VALUE reaches, and are never
// given out twice, so a stale handle cannot close another file.
struct HandleTable {
  std::mutex mutex;
  std::map<std::uintptr_t, int> files;
  std::uintptr_t next = 0x10000;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // lives as long as the process
  return *table;
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

}  // namespace

bool CloseFileHandle(HANDLE handle) {
  HandleTable& table = Table();
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.files.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table.files.end()) return false;
    fd = it->second;
    table.files.erase(it);
  }
  return close(fd) == 0;
}

bool IsOpenFileHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.files.count(reinterpret_cast<std::uintptr_t>(handle)) != 0;
}

}  // namespace platform::system

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                   DWORD, HANDLE) {
  using namespace platform::system;
  const DWORD access = dwDesiredAccess & (GENERIC_READ | GENERIC_WRITE);
  if (lpFileName == nullptr || *lpFileName == '\0' || access == 0 || access != dwDesiredAccess ||
      (dwCreationDisposition != CREATE_ALWAYS && dwCreationDisposition != OPEN_ALWAYS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  int flags = access == (GENERIC_READ | GENERIC_WRITE) ? O_RDWR : (access == GENERIC_WRITE ? O_WRONLY : O_RDONLY);
  flags |= O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

  // Whether the file is there decides the last error; a file made between
  // this look and the open counts as made here.
  struct stat before{};
  const bool existed = lstat(lpFileName, &before) == 0;
  const int fd = open(lpFileName, flags, 0600);
  if (fd < 0) {
    SetLastError(errno == ELOOP ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Emptied only once it is known to be a regular file.
  if (dwCreationDisposition == CREATE_ALWAYS && st.st_size != 0 && ftruncate(fd, 0) != 0) {
    const int error = errno;
    close(fd);
    SetLastError(ErrorFromErrno(error));
    return INVALID_HANDLE_VALUE;
  }

  HandleTable& table = Table();
  std::uintptr_t value = 0;
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    value = table.next;
    table.next += 4;
    table.files[value] = fd;
  }
  SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
  return reinterpret_cast<HANDLE>(value);
}
