#pragma once
// What every fuzz target shares: a temporary registry and data directory set
// up once per process (so nothing reaches the person's home or registry), a
// user interface that answers every box as nobody can, checks that abort
// with a message, and notes for findings that are reported, not fatal.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_support {

// Sets the environment up on the first call, which a fuzz target that
// links this file makes before the program's global objects are built;
// later calls do nothing. The program's key holds DBasePath = the data
// directory. Removed at exit.
void SetUp();

// The data directory, ending with "/"; SetUp() first.
const std::string& DataDir();

// Empties the program's log, which would otherwise grow with every input.
void EmptyLog();

// Replaces a file's content with the bytes given; aborts when it cannot.
void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);

// How many message boxes have been shown since the process began.
unsigned long BoxesShown();

// Prints the failed check and aborts, so that the fuzzer keeps the input.
[[noreturn]] void Fail(const char* file, int line, const std::string& what);

// Keeps an input that shows something worth reporting but not a crash. The
// kind is a short word; the first few inputs of each kind are written to
// $HALDOVERINE_FUZZ_NOTES/<kind>-<n>.bin with <kind>-<n>.txt holding the
// detail, and the first of each kind is printed on stderr.
void Note(const std::string& kind, const std::string& detail, const std::uint8_t* data, std::size_t size);

}  // namespace fuzz_support

#define FUZZ_CHECK(condition, what)                                                  \
  do {                                                                               \
    if (!(condition)) ::fuzz_support::Fail(__FILE__, __LINE__, std::string(what));   \
  } while (false)
