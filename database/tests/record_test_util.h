#pragma once
// Helpers shared by the record tests: the records and the data directory's
// lock as every folder's tests see them (testing/system/records.h), raw
// enciphered slots, and writes on a full disk.

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <string>

#include "database/global_user_entry.h"
#include "database/url_entry.h"
#include "testing/child_process.h"
#include "testing/system/records.h"

namespace record_test {

// Puts raw bytes into an enciphered slot with its length.
template <std::size_t N>
void SetBytes(char (&slot)[N], std::int32_t& length, const std::string& bytes) {
  SetText(slot, bytes);
  length = static_cast<std::int32_t>(bytes.size());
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
