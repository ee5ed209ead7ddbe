/*
 * Converts GUIDs to and from their braced text at run time, as narrow strings and in the OLECHAR
 * form of the Windows calls. The wide functions go through the narrow pair, so there is one format
 * and one parser.
 */
#include "platform/com/guid.h"

#include <cstdio>

#include "platform/com/com_errors.h"

namespace platform::com {

std::string GuidToString(const GUID& guid) {
  // The text takes 38 characters, 39 with its NUL.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(guid.Data1),
                guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return buf;
}

std::optional<GUID> ParseGuid(std::string_view text) {
  GUID guid{};
  if (!detail::ParseBraced(text, guid)) return std::nullopt;
  return guid;
}

}  // namespace platform::com

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (lpsz == nullptr || cchMax < 39) return 0;
  const std::string text = platform::com::GuidToString(rguid);
  for (std::size_t i = 0; i < text.size(); ++i) lpsz[i] = static_cast<OLECHAR>(text[i]);
  lpsz[text.size()] = u'\0';
  return static_cast<int>(text.size() + 1);
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (pclsid == nullptr) return E_INVALIDARG;
  if (lpsz == nullptr) return CO_E_CLASSSTRING;
  std::string narrow;
  for (const OLECHAR* p = lpsz; *p != u'\0'; ++p) {
    // At most 39 characters are copied: longer text is refused here, and text of exactly 39 by
    // ParseGuid's length check.
    if (*p > 0x7F || narrow.size() > 38) return CO_E_CLASSSTRING;
    narrow.push_back(static_cast<char>(*p));
  }
  std::optional<GUID> guid = platform::com::ParseGuid(narrow);
  if (!guid) return CO_E_CLASSSTRING;
  *pclsid = *guid;
  return S_OK;
}
