#pragma once
// The data files' records as the tests build and read them, independently
// of the program's writers and parsers, and the data directory's lock.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace record_test {

// A framed record built independently of the writers.
inline std::string Frame(std::initializer_list<std::string> fields) {
  std::string out;
  for (const auto& f : fields) out += std::to_string(f.size()) + "\t";
  for (const auto& f : fields) out += f + "\t";
  return out + "\n";
}

// The last index the callers pass: one below zero for an empty buffer.
inline unsigned int LastIndex(const std::string& buffer) { return static_cast<unsigned int>(buffer.size()) - 1u; }

inline std::string Slot(const char* slot, int length) { return std::string(slot, static_cast<std::size_t>(length)); }

template <std::size_t N>
void SetText(char (&slot)[N], const std::string& text) {
  std::memset(slot, 0, N);
  std::memcpy(slot, text.data(), text.size() < N ? text.size() : N);
}

// Whether another writer could take the data directory's lock now.
inline bool DataDirLockIsFree(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool isFree = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return isFree;
}

}  // namespace record_test
