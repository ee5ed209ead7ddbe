#pragma once
// Wide text: 16-bit characters (UTF-16), as interfaces pass strings, and the
// conversions to and from the system's 8-bit text. The 8-bit code page here is
// UTF-8, whether a caller names CP_ACP or CP_UTF8.

#include <string>
#include <string_view>

#include "platform/base/win_types.h"

using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPBOOL = BOOL*;

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

// Lengths are in characters of each side; -1 means the text ends at its NUL,
// which is then converted too. With an output size of 0 the size needed is
// returned. A result of 0 is a failure (GetLastError): ERROR_INVALID_PARAMETER
// for another code page or a missing text, ERROR_INSUFFICIENT_BUFFER when the
// output does not hold the whole text. Malformed input (a lone surrogate, a
// byte that begins no UTF-8 sequence) converts to U+FFFD. The flags and the
// default character are not used.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar);

namespace platform::com {

std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);
// Up to the NUL; an empty text for nullptr.
std::string ToUtf8(LPCWSTR text);

}  // namespace platform::com

// The object library's converting strings: a copy of the text in the other
// width that lives as long as the converter; nullptr stays nullptr.
class CW2A {
 public:
  explicit CW2A(LPCWSTR text) : null_(text == nullptr), text_(platform::com::ToUtf8(text)) {}
  CW2A(const CW2A&) = delete;
  CW2A& operator=(const CW2A&) = delete;
  operator LPSTR() { return null_ ? nullptr : text_.data(); }  // NOLINT: converts as the library's class does

 private:
  bool null_;
  std::string text_;
};

class CA2W {
 public:
  explicit CA2W(LPCSTR text) : null_(text == nullptr), text_(text != nullptr ? platform::com::ToUtf16(text) : u"") {}
  CA2W(const CA2W&) = delete;
  CA2W& operator=(const CA2W&) = delete;
  operator LPWSTR() { return null_ ? nullptr : text_.data(); }  // NOLINT

 private:
  bool null_;
  std::u16string text_;
};
