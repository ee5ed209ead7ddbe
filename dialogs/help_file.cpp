#include "dialogs/help_file.h"

#include <vector>

#include "database/data_directory.h"
#include "database/file_names.h"
#include "database/log_writer.h"
#include "database/program_texts.h"
#include "database/registry_names.h"
#include "platform/registry/registry.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/services/shell.h"

namespace {

constexpr char kHelpPathTooLongLog[] = "Error - The path of Morvidex help file is too long to be opened!\n";

}  // namespace

HRESULT GetHelpFilePath(HWND hWndOwner, std::string& path) {
  path.clear();
  const std::string keyName = ProgramRegistryKey();
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    MessageBoxA(hWndOwner, texts::kRegistryUnreadable, captions::kError, MB_ICONERROR);
    return E_FAIL;
  }
  // The value is read whole, whatever its length: only the finished path is
  // held to the limit.
  DWORD type = REG_NONE;
  DWORD size = 0;
  LONG rc = RegQueryValueExA(key, kDBasePathValue, nullptr, &type, nullptr, &size);
  std::vector<char> value;
  if (rc == ERROR_SUCCESS) {
    value.resize(static_cast<std::size_t>(size) + 1);
    rc = QueryDBasePath(key, value.data(), value.size());
  }
  RegCloseKey(key);
  if (rc == ERROR_FILE_NOT_FOUND) {
    MessageBoxA(hWndOwner, texts::kRegistryEntryUnreadable, captions::kError, MB_ICONERROR);
    return E_FAIL;
  }
  if (rc != ERROR_SUCCESS) return E_FAIL;

  std::string built = std::string(value.data()) + kHelpFileName;
  if (built.size() + 1 > MAX_PATH) {
    WriteLogMessage(kHelpPathTooLongLog, LOG_STAMPED);
    return E_FAIL;
  }
  path = std::move(built);
  return S_OK;
}

HRESULT ShowHelpFile(HWND hWndOwner) {
  std::string path;
  if (FAILED(GetHelpFilePath(hWndOwner, path))) return E_FAIL;
  HtmlHelpA(hWndOwner, path.c_str(), HH_DISPLAY_TOPIC, 0);
  return S_OK;
}
