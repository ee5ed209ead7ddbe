#pragma once
// Module file names, version resources and the global memory blocks that
// version readers use.

#include <optional>
#include <string>

#include "platform/base/win_types.h"

// With no module handle: the running program's file.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// Sub-blocks "\StringFileInfo\040904B0\<name>" of a version block.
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

// The module's file version, "1.9.0.0" from the build unless set; nullopt
// makes the module carry no version resource.
void SetModuleFileVersion(std::optional<std::string> version);
std::optional<std::string> ModuleFileVersion();

// Gives a module handle its file name (the module loader does this).
void RegisterModuleFileName(HMODULE module, const std::string& path);

}  // namespace platform::system
