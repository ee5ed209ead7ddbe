#pragma once
// Opening files that only their owner may read and write.

#include <cstdio>

namespace platform {

// fopen, except that a file it creates gets the permissions rw------- (an
// existing file keeps its own).
std::FILE* OpenOwnerOnly(const char* path, const char* mode);

}  // namespace platform
