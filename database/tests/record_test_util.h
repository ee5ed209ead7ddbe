#pragma once
// Helpers shared by the record tests.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

#include "database/global_user_entry.h"
#include "database/url_entry.h"
#include "testing/child_process.h"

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

// Puts raw bytes into an enciphered slot with its length.
template <std::size_t N>
void SetBytes(char (&slot)[N], std::int32_t& length, const std::string& bytes) {
  SetText(slot, bytes);
  length = static_cast<std::int32_t>(bytes.size());
}

// Whether another writer could take the data directory's lock now.
inline bool DataDirLockIsFree(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool isFree = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return isFree;
}

// Runs body in a child process (see testing/child_process.h) whose writes
// beyond `limit` bytes fail, as on a full disk; true when the child ran
// clean: no failed check, no box.
inline bool RunUnderFileSizeLimit(std::size_t limit, const std::function<void()>& body) {
  testing_support::ChildProcess child([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit rl{};
    getrlimit(RLIMIT_FSIZE, &rl);
    rl.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &rl);
    body();
  });
  return child.Wait();
}

}  // namespace record_test
