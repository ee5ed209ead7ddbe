/*
 * Gives a fuzzing process a private world under one temporary root: a data directory, a registry
 * and a message box backend that answers by itself. A global with an early priority calls SetUp
 * before ordinary globals are built, and SetUp registers AtExit, which prints the tally of notes
 * and removes the root. All of it works on one State reached through Current(). A failed check
 * ends in abort, which skips AtExit, so the directory then stays behind and no tally is printed.
 */
#include "fuzz/support/fuzz_environment.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/ui/services/backend.h"

namespace fuzz_support {
namespace {

// Nobody is there to answer: every box takes the answer that changes nothing.
class QuietBackend : public platform::ui::Backend {
 public:
  int ShowMessageBox(const platform::ui::MessageBoxRequest& box) override {
    ++shown_;
    return platform::ui::SafeDefaultAnswer(box.style);
  }
  unsigned long Shown() const { return shown_; }

 private:
  unsigned long shown_ = 0;
};

struct State {
  bool ready = false;
  std::string root;
  std::string dataDir;
  QuietBackend backend;
  std::map<std::string, int> notes;
};

// Built on first use, so it is ready even when called from a constructor that runs before this
// file's other globals.
State& Current() {
  static State* state = new State;  // outlives every static destructor
  return *state;
}

void AtExit() {
  State& s = Current();
  platform::ui::SetBackend(nullptr);
  std::error_code ec;
  // The error_code form does not throw, so a root that cannot be removed does not disturb the
  // exit.
  std::filesystem::remove_all(s.root, ec);
  // One line that scripts/fuzz reads: how many runs met each kind of note.
  if (!s.notes.empty()) {
    // Every entry ends with a semicolon and pop_back drops the last one, as in "fuzz notes: odd in
    // 3 runs; slow in 1 runs".
    std::string line = "fuzz notes:";
    for (const auto& [kind, count] : s.notes) line += " " + kind + " in " + std::to_string(count) + " runs;";
    line.pop_back();
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void SetProgramKey(const std::string& dataDir) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Solvane\\Draventis", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    Fail(__FILE__, __LINE__, "cannot create the program's registry key");
  }
  // The size includes the closing NUL, as REG_SZ data should. The result is kept in rc so that the
  // key is closed before a failure aborts.
  const LONG rc = RegSetValueExA(key, "DBasePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(dataDir.c_str()),
                                 static_cast<DWORD>(dataDir.size() + 1));
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) Fail(__FILE__, __LINE__, "cannot set DBasePath");
}

}  // namespace

void SetUp() {
  State& s = Current();
  if (s.ready) return;
  // Set before the work starts, so a call that comes back here during the setup returns at once.
  s.ready = true;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/haldoverine-fuzz-XXXXXX";
  // mkdtemp replaces the XXXXXX in place and so needs a writable buffer that ends with a NUL.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) Fail(__FILE__, __LINE__, "cannot create a temporary directory");
  s.root = buf.data();
  s.dataDir = s.root + "/data/";
  const std::string registry = s.root + "/registry";
  std::filesystem::create_directories(s.dataDir);
  std::filesystem::create_directories(registry);
  setenv("HOME", s.root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (s.root + "/config").c_str(), 1);
  // The environment and the registry directory are set before SetProgramKey, whose writes must
  // land in the temporary registry.
  setenv("HALDOVERINE_REGISTRY", registry.c_str(), 1);
  platform::registry::SetDirectory(registry);
  platform::ui::SetBackend(&s.backend);
  SetProgramKey(s.dataDir);
  // Exit handlers and static destructors run in reverse order, so globals built after this call
  // are destroyed before AtExit removes their files.
  std::atexit(AtExit);
}

// The system's global objects read the registry as they are built, before
// any fuzz target runs: they must find this one, not the person's.
namespace {
struct EarlySetUp {
  EarlySetUp() { SetUp(); }
};
// 101 is the earliest priority open to programs, since lower ones are reserved. Globals without a
// priority are built later.
__attribute__((init_priority(101))) EarlySetUp g_earlySetUp;
}  // namespace

const std::string& DataDir() { return Current().dataDir; }

void EmptyLog() {
  // Absent until something is logged; nothing to empty then.
  if (truncate((Current().dataDir + "MorvidexLog.txt").c_str(), 0) != 0) return;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Fail(__FILE__, __LINE__, "cannot write " + path);
  // Empty content skips fwrite, as data may be null then. Buffered bytes may fail only when
  // flushed, so the result of fclose counts too.
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) Fail(__FILE__, __LINE__, "cannot write " + path);
}

unsigned long BoxesShown() { return Current().backend.Shown(); }

void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "FUZZ CHECK FAILED at %s:%d: %s\n", file, line, what.c_str());
  std::fflush(stderr);
  std::abort();
}

void Note(const std::string& kind, const std::string& detail, const std::uint8_t* data, std::size_t size) {
  constexpr int kKeptPerKind = 5;
  int& count = Current().notes[kind];
  ++count;
  if (count == 1) std::fprintf(stderr, "NOTE %s: %s\n", kind.c_str(), detail.c_str());
  const char* dir = std::getenv("HALDOVERINE_FUZZ_NOTES");
  // Later inputs are still counted above. Seven notes of one kind leave files 1 to 5, one line on
  // stderr and "in 7 runs" at exit.
  if (dir == nullptr || *dir == '\0' || count > kKeptPerKind) return;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string stem = std::string(dir) + "/" + kind + "-" + std::to_string(count);
  std::FILE* f = std::fopen((stem + ".bin").c_str(), "wb");
  if (f != nullptr) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  f = std::fopen((stem + ".txt").c_str(), "w");
  if (f != nullptr) {
    std::fprintf(f, "%s\n", detail.c_str());
    std::fclose(f);
  }
}

}  // namespace fuzz_support
