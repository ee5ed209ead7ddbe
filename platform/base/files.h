#pragma once
// Opening files that only their owner may read and write, in directories
// that others may be able to write to.

#include <cstdio>

namespace platform {

// fopen, except that a file it creates gets the permissions rw------- (an
// existing file keeps its own), and that it opens nothing but a regular
// file: a symbolic link, a directory or a device in the path's place makes
// it fail, as a file that cannot be opened does.
std::FILE* OpenOwnerOnly(const char* path, const char* mode);

// Whether the path's last part is a symbolic link (dangling or not).
bool IsSymbolicLink(const char* path);

}  // namespace platform
