#include "bench/bench_sandbox.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/registry/registry.h"

namespace bench {
namespace {

// A new directory in parent; empty when it cannot be made.
std::string MakeTempDirIn(const std::string& parent) {
  std::string pattern = parent + "/haldoverine-bench-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) return "";
  return buf.data();
}

void Report(const std::string& message) { std::fprintf(stderr, "bench: %s\n", message.c_str()); }

}  // namespace

Sandbox::Sandbox()
    : plain_({.tag = "bench",
              .owner = "benchmark",
              .account = "bencher",
              .onUnexpectedBox =
                  [this](const std::string& message) {
                    ++unexpected_;
                    Report("unexpected box: " + message);
                  },
              .onFault = Report}) {
  UseDataDir(DataDir());
  // Where /dev/shm is a memory file system that this user may write to.
  memoryRoot_ = MakeTempDirIn("/dev/shm");
  if (!memoryRoot_.empty()) {
    memoryDataDir_ = memoryRoot_ + "/data/";
    std::filesystem::create_directories(memoryDataDir_);
  }
}

Sandbox::~Sandbox() {
  if (memoryRoot_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(memoryRoot_, ec);
}

void Sandbox::UseDataDir(const std::string& dir) {
  const testing_support::RegistryWrite written =
      testing_support::WriteRegistryString(HKEY_LOCAL_MACHINE, testing_support::kProgramKey, "DBasePath", dir);
  if (written.created != ERROR_SUCCESS) throw std::runtime_error("cannot create the program's registry key");
  if (written.set != ERROR_SUCCESS) throw std::runtime_error("cannot point the program's key at " + dir);
}

}  // namespace bench
