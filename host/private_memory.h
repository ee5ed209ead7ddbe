#pragma once
// The host's memory holds passwords in clear while it fills and records
// forms: it is kept out of core dumps and away from other processes of the
// same user (no dump, no ptrace, /proc/<pid> files owned by root).

#include <string>

namespace host {

// No core file at any size, and the process not dumpable; false with the
// reason when either could not be set.
bool KeepMemoryPrivate(std::string& error);

}  // namespace host
