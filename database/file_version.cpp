// The module's own file version and the versions whose exchange files it takes.

#include <cstdio>
#include <cstring>

#include "database/file_version.h"
#include "database/littlebigdatabase.h"
#include "database/module_instance.h"
#include "database/timestamps.h"
#include "platform/system/version.h"
#include "resources/resources.h"

namespace {

constexpr char kFileVersionQuery[] = "\\StringFileInfo\\040904B0\\FileVersion";

// Version numbers whose exchange files this version imports.
constexpr int kCompatibleVersions[] = {9000, 100000, 104000, 105000, 106000, 107000, 107050, 108000, 109000};

}  // namespace

BOOL CLittleBigDataBase::GetModuleFileVersion(CString& version) { return ReadModuleFileVersion(version); }

// The result is assigned only after each step has succeeded, so a caller's earlier text survives a
// failure.
BOOL ReadModuleFileVersion(CString& version) {
  RegisterProgramResources();  // the version resource among them, on first use
  char fileName[MAX_PATH] = {};
  // A result equal to MAX_PATH means the path was cut off, and a cut path would name another file
  // or none.
  const DWORD nameLength = GetModuleFileNameA(ModuleInstance(), fileName, MAX_PATH);
  if (nameLength == 0 || nameLength >= MAX_PATH) return FALSE;

  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(fileName, &handle);
  if (size == 0) return FALSE;

  // GHND gives movable, zeroed memory, so the block has no usable address until GlobalLock returns
  // one.
  HGLOBAL block = GlobalAlloc(GHND, size);
  if (block == nullptr) return FALSE;
  BOOL found = FALSE;
  LPVOID data = GlobalLock(block);
  if (data != nullptr) {
    LPVOID value = nullptr;
    UINT valueLength = 0;
    if (GetFileVersionInfoA(fileName, handle, size, data) &&
        VerQueryValueA(data, kFileVersionQuery, &value, &valueLength) && value != nullptr && valueLength != 0) {
      const char* text = static_cast<const char*>(value);
      // The value points into the locked block and its length may count the NUL, so the text is
      // measured and copied out before the block is released.
      version = CString(text, static_cast<int>(strnlen(text, valueLength)));
      found = TRUE;
    }
    GlobalUnlock(block);
  }
  GlobalFree(block);
  return found;
}

// Only exact matches count, not ranges: 104000 is accepted by any version, while 104500 is
// accepted only when ownVersion is 104500 too.
HRESULT CLittleBigDataBase::CheckVersionCompatible(int ownVersion, int fileVersion, bool& compatible) {
  compatible = fileVersion == ownVersion;
  for (int known : kCompatibleVersions) {
    if (fileVersion == known) compatible = true;
  }
  return S_OK;
}
