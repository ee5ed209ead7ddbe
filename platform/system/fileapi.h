#pragma once
// Opening files by name as the system's code expects, for callers that make
// or check a file before handing its path on: a handle that only marks the
// file as open until CloseHandle. A file this creates is readable and
// writable by its owner only; only a regular file is opened (a symbolic
// link or anything else in its place fails as a file that cannot be opened).
// Share modes have no meaning here: nothing else is kept from the file.

#include "platform/base/win_types.h"
#include "platform/system/handleapi.h"

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

// Creation dispositions; the two the program uses.
constexpr DWORD CREATE_ALWAYS = 2;  // creates, or empties an existing file
constexpr DWORD OPEN_ALWAYS = 4;    // opens, or creates when there is none

constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080u;

// A handle that stands for no file: what CreateFileA returns on failure.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

constexpr LONG ERROR_FILE_EXISTS = 80;
constexpr LONG ERROR_ALREADY_EXISTS = 183;

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Opens or creates lpFileName with the access asked for (GENERIC_READ,
// GENERIC_WRITE or both). On success the last error is ERROR_ALREADY_EXISTS
// when the file was there already, else 0. On failure INVALID_HANDLE_VALUE
// and the last error: ERROR_INVALID_PARAMETER for an access or disposition
// that is not one of the above, ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND /
// ERROR_ACCESS_DENIED as the file system says. Security attributes and the
// template file are not used.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

namespace platform::system {

// Closes a handle that CreateFileA returned; false when it is none (or was
// closed already). CloseHandle calls it.
bool CloseFileHandle(HANDLE handle);
// Whether the handle is one of CreateFileA's that is still open.
bool IsOpenFileHandle(HANDLE handle);

}  // namespace platform::system
