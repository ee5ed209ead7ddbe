#pragma once
// What a test puts in a file's place that the program must not read: a FIFO
// with no writer (opened the usual way it blocks for ever), a symbolic link
// to a file the program could read, and a file past the readers' size limit
// (sparse, so it costs no disk and nothing of it is read by a correct
// reader). HangGuard ends the test program with a message instead of letting
// a read that blocks hang the run.

#include <string>
#include <vector>

namespace testing_support {

enum class UnsafeFile { kFifo, kLink, kOverLimit };

inline const std::vector<UnsafeFile>& AllUnsafeFiles() {
  static const std::vector<UnsafeFile> all = {UnsafeFile::kFifo, UnsafeFile::kLink, UnsafeFile::kOverLimit};
  return all;
}

const char* Describe(UnsafeFile kind);

// Replaces whatever is at `path` by `kind`: for kLink, a link to path +
// ".real" that holds `content`; for kOverLimit, `content` followed by a hole
// up to one byte past platform::kMaxFileReadBytes. A failure fails the test.
void PlantUnsafeFile(const std::string& path, UnsafeFile kind, const std::string& content);

// While it lives, a test that blocks for `seconds` ends the program (exit
// status 1) with a line saying so.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds = 30);
  ~HangGuard();
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};

}  // namespace testing_support
