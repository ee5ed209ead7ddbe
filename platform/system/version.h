#pragma once
// Module file names, version resources and the global memory blocks that
// version readers use.
//
// A version resource is resource data that a program registers, as it
// registers its dialog templates: a string table of one language and code
// page with its named texts. The version functions find it through a module's
// file name: the running program's file, or a name the module loader gave a
// module handle.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/win_types.h"

constexpr LONG ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

// With no module handle, or one without a file name of its own: the running
// program's file.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// 0 with ERROR_FILE_NOT_FOUND for a file that is no module's, or with
// ERROR_RESOURCE_TYPE_NOT_FOUND for a module without a version resource.
DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// Sub-blocks "\StringFileInfo\<language and code page>\<name>" of a version
// block, names compared ignoring case; the length counts the text's NUL.
BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
HGLOBAL GlobalAlloc(UINT uFlags, std::size_t dwBytes);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
HGLOBAL GlobalFree(HGLOBAL hMem);

namespace platform::system {

struct VersionResource {
  // The string table's language and code page in hex ("040904B0": U.S.
  // English, Unicode).
  std::string stringTable = "040904B0";
  // Names and texts, in their order: {"FileVersion", "1.0.0.0"}, ...
  std::vector<std::pair<std::string, std::string>> strings;
};

// Gives the running program its version resource, replacing the one it had.
// Every module of the program that has no version resource of its own finds
// it.
void RegisterVersionResource(VersionResource resource);
// Gives another module (a library loaded by handle) a version resource of its
// own; nullptr stands for the running program.
void RegisterVersionResource(HMODULE module, VersionResource resource);

// Gives a module handle its file name (the module loader does this);
// nullptr stands for the running program, as SetHostProgramPath.
void RegisterModuleFileName(HMODULE module, const std::string& path);
// The handle's file name goes with the module (the loader does this when it
// unloads one).
void ForgetModuleFileName(HMODULE module);

// The running program's file as GetModuleFileNameA(NULL) and the version
// functions see it; nullopt returns to the real one (/proc/self/exe).
void SetHostProgramPath(std::optional<std::string> path);

// Tests: the running program's version resource reads as the registered one
// with this FileVersion (a resource of that text alone when none is
// registered), or as missing with nullopt, until ResetModuleFileVersion.
void SetModuleFileVersion(std::optional<std::string> version);
void ResetModuleFileVersion();

}  // namespace platform::system
