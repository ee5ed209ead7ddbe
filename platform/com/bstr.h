#pragma once
// BSTR, the string that interfaces pass: 16-bit characters with their length
// kept in front of them and a NUL after them, so it may hold NULs of its own.
// A null BSTR is the empty string. Whoever receives one from a call frees it
// with SysFreeString.

#include <cstddef>

#include "platform/base/win_types.h"
#include "platform/com/wide_text.h"

using BSTR = OLECHAR*;
using LPBSTR = BSTR*;

// A copy up to the NUL; nullptr for nullptr.
BSTR SysAllocString(const OLECHAR* psz);
// A string of cch characters copied from strIn, or zeros when strIn is
// nullptr.
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT cch);
void SysFreeString(BSTR bstrString);
// Characters, not counting the NUL; 0 for nullptr.
UINT SysStringLen(BSTR pbstr);

namespace platform::com {

// A BSTR of UTF-8 text; text of a null BSTR is empty.
BSTR AllocUtf8String(const char* text);
std::string BstrToUtf8(BSTR text);

// BSTRs allocated and not freed yet in this process (tests: a leak shows).
std::size_t LiveStringCount();

}  // namespace platform::com
