/*
 * Answers the Win32 calls for module file names, version resources and global memory. Registration
 * calls fill process-wide state guarded by g_mutex; the query functions turn a file name back into
 * a module, pick its resource and write it as one flat block of NUL-terminated texts. A caller
 * gets a path from GetModuleFileNameA, the size from GetFileVersionInfoSizeA, the block from
 * GetFileVersionInfoA and single texts from VerQueryValueA, which reads the caller's copy and so
 * takes no lock. The global memory functions stand apart and use the C heap.
 */
#include "platform/system/version.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/strings.h"

namespace platform::system {
namespace {

// Guards the variables below. It is not recursive, so code that holds it must not call the public
// functions, which lock it themselves.
std::mutex g_mutex;
// Never holds nullptr: RegisterModuleFileName sends that handle to g_hostPath, so a lookup of
// nullptr falls through to the program's own path.
std::map<HMODULE, std::string> g_moduleNames;
std::optional<std::string> g_hostPath;
// Version resources by module; nullptr is the running program.
std::map<HMODULE, VersionResource> g_resources;
// The tests' stand-in for the program's FileVersion: unset, or a text or none.
bool g_overridden = false;
std::optional<std::string> g_overrideVersion;

// A version block: this magic, the string table's name, then NUL-terminated
// name and text pairs, then an empty name.
constexpr char kMagic[] = "VS_VERSION_INFO";
constexpr std::string_view kStringFileInfo = "\\StringFileInfo\\";

// With table 040904B0 and the one pair FileVersion, 1.0, the block has 16 bytes of magic with its
// NUL, 9 of table name, 12 of name, 4 of text and the closing NUL, 42 in all.
std::string BuildBlock(const VersionResource& resource) {
  std::string block(kMagic, sizeof kMagic);
  block.append(resource.stringTable);
  block.push_back('\0');
  for (const auto& [name, text] : resource.strings) {
    if (name.empty()) continue;  // would end the table
    block.append(name);
    block.push_back('\0');
    block.append(text);
    block.push_back('\0');
  }
  block.push_back('\0');
  return block;
}

// The caller holds the mutex.
std::string ProgramFileName() {
  if (g_hostPath) return *g_hostPath;
  char buf[4096];
  // readlink adds no NUL, so the returned length makes the string. A failure gives an empty path,
  // which GetModuleFileNameA reports as file not found.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The program's resource as the tests may have replaced it; caller holds the
// mutex.
std::optional<VersionResource> ProgramResource() {
  auto it = g_resources.find(nullptr);
  std::optional<VersionResource> resource;
  if (it != g_resources.end()) resource = it->second;
  if (!g_overridden) return resource;
  if (!g_overrideVersion) return std::nullopt;
  if (!resource) resource.emplace();
  bool replaced = false;
  for (auto& [name, text] : resource->strings) {
    if (EqualsIgnoreCase(name, "FileVersion")) {
      text = *g_overrideVersion;
      replaced = true;
    }
  }
  if (!replaced) resource->strings.emplace_back("FileVersion", *g_overrideVersion);
  return resource;
}

// The version block of the module whose file this is; 0 with the error code
// when there is none.
DWORD FindBlock(LPCSTR fileName, std::string& block) {
  if (fileName == nullptr || *fileName == '\0') return ERROR_FILE_NOT_FOUND;
  std::lock_guard lock(g_mutex);
  // Set when the path belongs to a named module without a resource of its own, which then reads
  // the program's. The loop still goes on, because another handle with the same path may have one.
  bool programModule = false;
  for (const auto& [module, path] : g_moduleNames) {
    if (path != fileName) continue;
    auto own = g_resources.find(module);
    if (module != nullptr && own != g_resources.end()) {
      block = BuildBlock(own->second);
      return ERROR_SUCCESS;
    }
    programModule = true;
  }
  if (!programModule && ProgramFileName() != fileName) return ERROR_FILE_NOT_FOUND;
  const std::optional<VersionResource> resource = ProgramResource();
  if (!resource) return ERROR_RESOURCE_TYPE_NOT_FOUND;
  block = BuildBlock(*resource);
  return ERROR_SUCCESS;
}

}  // namespace

void RegisterVersionResource(VersionResource resource) { RegisterVersionResource(nullptr, std::move(resource)); }

void RegisterVersionResource(HMODULE module, VersionResource resource) {
  std::lock_guard lock(g_mutex);
  g_resources[module] = std::move(resource);
}

void RegisterModuleFileName(HMODULE module, const std::string& path) {
  // Done before the lock is taken, because SetHostProgramPath locks the same mutex.
  if (module == nullptr) {
    SetHostProgramPath(path);
    return;
  }
  std::lock_guard lock(g_mutex);
  g_moduleNames[module] = path;
}

void ForgetModuleFileName(HMODULE module) {
  std::lock_guard lock(g_mutex);
  g_moduleNames.erase(module);
}

void SetHostProgramPath(std::optional<std::string> path) {
  std::lock_guard lock(g_mutex);
  g_hostPath = std::move(path);
}

void SetModuleFileVersion(std::optional<std::string> version) {
  std::lock_guard lock(g_mutex);
  g_overridden = true;
  g_overrideVersion = std::move(version);
}

void ResetModuleFileVersion() {
  std::lock_guard lock(g_mutex);
  g_overridden = false;
  g_overrideVersion.reset();
}

}  // namespace platform::system

using namespace platform::system;

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::string path;
  {
    std::lock_guard lock(g_mutex);
    auto it = g_moduleNames.find(hModule);
    path = it != g_moduleNames.end() ? it->second : ProgramFileName();
  }
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (lpFilename == nullptr || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A path of 8 characters needs nSize 9. With nSize 5 the first 4 characters and a NUL are
  // written and 5 is returned, so a result equal to nSize marks a cut name.
  if (path.size() + 1 > nSize) {
    std::memcpy(lpFilename, path.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::memcpy(lpFilename, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle != nullptr) *lpdwHandle = 0;
  std::string block;
  if (const DWORD error = FindBlock(lptstrFilename, block); error != ERROR_SUCCESS) {
    SetLastError(error);
    return 0;
  }
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  if (lpData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string block;
  if (const DWORD error = FindBlock(lptstrFilename, block); error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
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
  // No length is passed in, so pBlock must be a whole block from GetFileVersionInfoA: the parsing
  // relies on its NULs and on the empty name at the end.
  if (std::memcmp(block, kMagic, sizeof kMagic) != 0) return FALSE;
  std::string_view sub = lpSubBlock;
  if (sub.size() <= kStringFileInfo.size() ||
      !platform::EqualsIgnoreCase(sub.substr(0, kStringFileInfo.size()), kStringFileInfo)) {
    return FALSE;
  }
  sub.remove_prefix(kStringFileInfo.size());
  const std::size_t slash = sub.find('\\');
  if (slash == std::string_view::npos) return FALSE;
  const std::string_view table = sub.substr(0, slash);
  const std::string_view wanted = sub.substr(slash + 1);
  const char* p = block + sizeof kMagic;
  if (!platform::EqualsIgnoreCase(p, table) || wanted.empty()) return FALSE;
  p += std::strlen(p) + 1;
  while (*p != '\0') {
    const char* name = p;
    const char* value = name + std::strlen(name) + 1;
    // The first match wins when names repeat. The result points into pBlock, so it lives as long
    // as the caller's buffer and is not freed by itself.
    if (platform::EqualsIgnoreCase(name, wanted)) {
      *lplpBuffer = const_cast<char*>(value);
      *puLen = static_cast<UINT>(std::strlen(value) + 1);
      return TRUE;
    }
    p = value + std::strlen(value) + 1;
  }
  return FALSE;
}

// A handle is the heap pointer itself, so GlobalLock returns it as it is and the moveable flag
// changes nothing. Zero bytes are raised to 1, so that a null result means lack of memory and not
// an empty block.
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
