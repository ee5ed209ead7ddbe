#include "database/data_directory.h"

#include <cstring>

#include "database/registry_names.h"
#include "platform/registry/registry.h"

LONG QueryDBasePath(HKEY key, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return ERROR_INVALID_PARAMETER;
  std::memset(buffer, 0, size);
  DWORD type = REG_NONE;
  DWORD cb = static_cast<DWORD>(size);
  LONG rc = RegQueryValueExA(key, kDBasePathValue, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &cb);
  if (rc == ERROR_SUCCESS) {
    // REG_EXPAND_SZ is taken as it stands, without expanding.
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      rc = ERROR_UNSUPPORTED_TYPE;
    } else if (cb == 0 || cb > size || buffer[cb - 1] != '\0') {
      // The registry hands back the bytes as stored, so the last one counted must itself be the
      // NUL.
      rc = ERROR_INVALID_DATA;
    }
  }
  // A rejected value may already have been copied in.
  if (rc != ERROR_SUCCESS) std::memset(buffer, 0, size);
  return rc;
}
