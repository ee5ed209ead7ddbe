#include "database/littlebigdatabase.h"

#include <cstring>

#include "database/data_directory.h"
#include "database/file_names.h"
#include "database/program_texts.h"
#include "database/registry_names.h"
#include "platform/registry/registry.h"
#include "platform/ui/services/messagebox.h"

namespace {

constexpr char kUrlDbFileName[] = "morvidexLP.cdb";
constexpr char kGlobalDbFileName[] = "morvidexGP.cdb";

// directory + name into out; false, with out empty, when it does not fit.
bool JoinPath(char* out, std::size_t size, const char* directory, const char* name) {
  const std::size_t d = std::strlen(directory);
  const std::size_t n = std::strlen(name);
  // The 1 is for the NUL: a directory of 20 characters and the 14 of morvidexLP.cdb need 35 bytes.
  // No separator is put in, so the directory must end with its own backslash.
  if (d + n + 1 > size) {
    std::memset(out, 0, size);
    return false;
  }
  std::memcpy(out, directory, d);
  std::memcpy(out + d, name, n + 1);
  return true;
}

void CopyName(char* out, std::size_t size, const char* name) {
  std::memset(out, 0, size);
  JoinPath(out, size, "", name);
}

}  // namespace

std::string ProgramRegistryKey() { return std::string(g_strRegBaseKey) + g_strRegProductKey; }

CLittleBigDataBase::CLittleBigDataBase()
    : m_szUrlDbPath{},
      m_szGlobalDbPath{},
      m_szDbDirectory{},
      m_szConfigPath{},
      m_szUrlDbFileName{},
      m_szGlobalDbFileName{},
      m_hWndOwner(nullptr),
      m_pLogonFlag(nullptr),
      m_tsSessionTimeout(0, 1, 0, 0) {
  Initialize();
}

CLittleBigDataBase::~CLittleBigDataBase() = default;

HRESULT CLittleBigDataBase::Initialize() {
  // The span's arguments are days, hours, minutes and seconds, so this is one hour.
  m_tsSessionTimeout.SetDateTimeSpan(0, 1, 0, 0);
  m_hWndOwner = nullptr;
  // The file names must be in place before the registry is read, since the paths are joined from
  // them.
  CopyName(m_szUrlDbFileName, sizeof m_szUrlDbFileName, kUrlDbFileName);
  CopyName(m_szGlobalDbFileName, sizeof m_szGlobalDbFileName, kGlobalDbFileName);
  if (FAILED(ReadDbPathsFromRegistry())) {
    MessageBoxA(nullptr, "This Windows user does not have enough privileges to run Morvidex!", captions::kError,
                MB_ICONERROR);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CLittleBigDataBase::ReadDbPathsFromRegistry() {
  std::memset(m_szDbDirectory, 0, sizeof m_szDbDirectory);
  std::memset(m_szUrlDbPath, 0, sizeof m_szUrlDbPath);
  std::memset(m_szGlobalDbPath, 0, sizeof m_szGlobalDbPath);
  std::memset(m_szConfigPath, 0, sizeof m_szConfigPath);

  const std::string keyName = ProgramRegistryKey();
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    MessageBoxA(m_hWndOwner, texts::kRegistryUnreadable, captions::kError, MB_ICONERROR);
    return E_FAIL;
  }
  char value[kNameBufferSize];
  const LONG rc = QueryDBasePath(key, value, sizeof value);
  RegCloseKey(key);

  if (rc == ERROR_FILE_NOT_FOUND) {
    MessageBoxA(m_hWndOwner, texts::kRegistryEntryUnreadable, captions::kError, MB_ICONERROR);
    return E_FAIL;
  }
  // Any other read error leaves the paths empty without a word; every file
  // operation then fails in its own way.
  if (rc != ERROR_SUCCESS) return S_OK;

  // The paths are all built from the value or all left empty.
  if (!JoinPath(m_szUrlDbPath, sizeof m_szUrlDbPath, value, m_szUrlDbFileName) ||
      !JoinPath(m_szGlobalDbPath, sizeof m_szGlobalDbPath, value, m_szGlobalDbFileName) ||
      !JoinPath(m_szConfigPath, sizeof m_szConfigPath, value, kConfigFileName)) {
    std::memset(m_szUrlDbPath, 0, sizeof m_szUrlDbPath);
    std::memset(m_szGlobalDbPath, 0, sizeof m_szGlobalDbPath);
    std::memset(m_szConfigPath, 0, sizeof m_szConfigPath);
    return S_OK;
  }
  std::memcpy(m_szDbDirectory, value, sizeof m_szDbDirectory);
  return S_OK;
}

void CLittleBigDataBase::SetOwner(HWND hWndOwner, int* pLogonFlag) {
  // Only the pointer is kept and a later logon writes through it, so the int must outlive that
  // use.
  m_hWndOwner = hWndOwner;
  m_pLogonFlag = pLogonFlag;
}
