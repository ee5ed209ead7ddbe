#include "platform/system/version.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/strings.h"

#ifndef HALDOVERINE_FILE_VERSION
#define HALDOVERINE_FILE_VERSION "0.0.0.0"
#endif

namespace platform::system {
namespace {

std::mutex g_mutex;
std::optional<std::string> g_version = std::string(HALDOVERINE_FILE_VERSION);
std::map<HMODULE, std::string> g_moduleNames;

// A version block: this magic, then NUL-separated name and value pairs, then
// an empty name.
constexpr char kMagic[] = "VS_VERSION_INFO";
constexpr const char* kStringTable = "\\StringFileInfo\\040904B0\\";

std::string BuildBlock(const std::string& version) {
  std::string block(kMagic, sizeof kMagic);
  auto add = [&](const char* name, const std::string& value) {
    block.append(name);
    block.push_back('\0');
    block.append(value);
    block.push_back('\0');
  };
  add("FileVersion", version);
  add("ProductVersion", version);
  add("ProductName", "Morvidex QV");
  block.push_back('\0');
  return block;
}

}  // namespace

void SetModuleFileVersion(std::optional<std::string> version) {
  std::lock_guard lock(g_mutex);
  g_version = std::move(version);
}

std::optional<std::string> ModuleFileVersion() {
  std::lock_guard lock(g_mutex);
  return g_version;
}

void RegisterModuleFileName(HMODULE module, const std::string& path) {
  std::lock_guard lock(g_mutex);
  g_moduleNames[module] = path;
}

}  // namespace platform::system

using namespace platform::system;

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::string path;
  {
    std::lock_guard lock(g_mutex);
    auto it = g_moduleNames.find(hModule);
    if (it != g_moduleNames.end()) path = it->second;
  }
  if (path.empty()) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
    path.assign(buf, static_cast<std::size_t>(n));
  }
  if (lpFilename == nullptr || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() + 1 > nSize) {
    std::memcpy(lpFilename, path.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::memcpy(lpFilename, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

// Every file of the installation carries the module's version resource.
DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle != nullptr) *lpdwHandle = 0;
  auto version = ModuleFileVersion();
  if (lptstrFilename == nullptr || *lptstrFilename == '\0' || !version) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  return static_cast<DWORD>(BuildBlock(*version).size());
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  auto version = ModuleFileVersion();
  if (lptstrFilename == nullptr || *lptstrFilename == '\0' || !version || lpData == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::string block = BuildBlock(*version);
  if (dwLen < block.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpData, block.data(), block.size());
  return TRUE;
}

BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
  if (pBlock == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr || puLen == nullptr) return FALSE;
  const char* block = static_cast<const char*>(pBlock);
  if (std::memcmp(block, kMagic, sizeof kMagic) != 0) return FALSE;
  const std::string sub = lpSubBlock;
  const std::string prefix = kStringTable;
  if (sub.size() <= prefix.size() || !platform::EqualsIgnoreCase(sub.substr(0, prefix.size()), prefix)) {
    return FALSE;
  }
  const std::string wanted = sub.substr(prefix.size());
  const char* p = block + sizeof kMagic;
  while (*p != '\0') {
    const char* name = p;
    const char* value = name + std::strlen(name) + 1;
    if (platform::EqualsIgnoreCase(name, wanted)) {
      *lplpBuffer = const_cast<char*>(value);
      *puLen = static_cast<UINT>(std::strlen(value) + 1);
      return TRUE;
    }
    p = value + std::strlen(value) + 1;
  }
  return FALSE;
}

HGLOBAL GlobalAlloc(UINT uFlags, std::size_t dwBytes) {
  void* p = (uFlags & GMEM_ZEROINIT) ? std::calloc(dwBytes ? dwBytes : 1, 1) : std::malloc(dwBytes ? dwBytes : 1);
  if (p == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return static_cast<HGLOBAL>(p);
}
LPVOID GlobalLock(HGLOBAL hMem) { return hMem; }
BOOL GlobalUnlock(HGLOBAL) { return TRUE; }
HGLOBAL GlobalFree(HGLOBAL hMem) {
  std::free(hMem);
  return nullptr;
}
