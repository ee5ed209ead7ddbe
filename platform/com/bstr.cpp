/*
 * Allocates, measures and frees BSTRs, each a single heap block of length, characters and NUL.
 * Callers hold a pointer to the first character, so Header steps back to reach the length and the
 * address to free. The other two allocators end in SysAllocStringLen, where g_live goes up;
 * SysFreeString takes it down.
 */
#include "platform/com/bstr.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

std::atomic<std::size_t> g_live{0};

// The length in bytes sits in the four bytes before the first character.
DWORD* Header(BSTR s) { return reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(s) - sizeof(DWORD)); }

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT cch) {
  // Keeps prefix, characters and terminator within a DWORD's range, so the length below fits its
  // four bytes.
  if (cch > (std::numeric_limits<DWORD>::max() - sizeof(DWORD) - sizeof(OLECHAR)) / sizeof(OLECHAR)) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(cch) * sizeof(OLECHAR);
  auto* block = static_cast<BYTE*>(std::malloc(sizeof(DWORD) + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const DWORD length = static_cast<DWORD>(bytes);
  std::memcpy(block, &length, sizeof length);
  BSTR s = reinterpret_cast<BSTR>(block + sizeof(DWORD));
  if (strIn != nullptr) {
    std::memcpy(s, strIn, bytes);
  } else {
    std::memset(s, 0, bytes);
  }
  s[cch] = u'\0';
  ++g_live;
  return s;
}

BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(std::char_traits<char16_t>::length(psz)));
}

void SysFreeString(BSTR bstrString) {
  if (bstrString == nullptr) return;
  --g_live;
  std::free(Header(bstrString));
}

UINT SysStringLen(BSTR pbstr) {
  if (pbstr == nullptr) return 0;
  DWORD length = 0;
  std::memcpy(&length, Header(pbstr), sizeof length);
  // Stored in bytes, returned in characters: three characters store 6 and give 3.
  return length / sizeof(OLECHAR);
}

namespace platform::com {

BSTR AllocUtf8String(const char* text) {
  const std::u16string wide = ToUtf16(text != nullptr ? text : "");
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// A null BSTR has length 0, so the view is empty and the pointer is not read.
std::string BstrToUtf8(BSTR text) { return ToUtf8(std::u16string_view(text, SysStringLen(text))); }

std::size_t LiveStringCount() { return g_live.load(); }

}  // namespace platform::com
