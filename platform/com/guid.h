#pragma once
// GUIDs: the 128-bit identifiers of classes, interfaces and type libraries,
// and their braced text form "{3F1C7A92-4B6D-4E08-9A53-C2E1D7B48F60}".

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/com/wide_text.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
      if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
  }
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPCLSID = CLSID*;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

namespace platform::com {

namespace detail {
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The braced form, hex digits in either case; false for anything else.
constexpr bool ParseBraced(std::string_view text, GUID& out) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  // Positions of the dashes inside the braces.
  for (std::size_t dash : {9u, 14u, 19u, 24u}) {
    if (text[dash] != '-') return false;
  }
  unsigned long long parts[11] = {};
  // Field boundaries: Data1, Data2, Data3, two bytes, six bytes.
  constexpr std::size_t begin[11] = {1, 10, 15, 20, 22, 25, 27, 29, 31, 33, 35};
  constexpr std::size_t width[11] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
  for (int f = 0; f < 11; ++f) {
    for (std::size_t i = 0; i < width[f]; ++i) {
      const int d = HexDigit(text[begin[f] + i]);
      if (d < 0) return false;
      parts[f] = parts[f] * 16 + static_cast<unsigned>(d);
    }
  }
  out.Data1 = static_cast<DWORD>(parts[0]);
  out.Data2 = static_cast<WORD>(parts[1]);
  out.Data3 = static_cast<WORD>(parts[2]);
  for (int i = 0; i < 8; ++i) out.Data4[i] = static_cast<BYTE>(parts[3 + i]);
  return true;
}
}  // namespace detail

// A GUID written in code; a malformed text does not compile.
consteval GUID GuidFromText(std::string_view text) {
  GUID g{};
  if (!detail::ParseBraced(text, g)) throw "not a braced GUID";
  return g;
}

// The braced form, upper-case hex.
std::string GuidToString(const GUID& guid);
// The braced form only (hex digits in either case); nullopt otherwise.
std::optional<GUID> ParseGuid(std::string_view text);

// The identifier of an interface type, for the smart pointers and the
// interface maps; HV_INTERFACE_ID gives an interface its identifier. An
// interface without one of its own does not compile where its identifier is
// needed (it does not take its base's).
template <class Interface>
struct InterfaceTag {};

template <class Interface>
struct InterfaceId {
  static constexpr const IID& value = HvInterfaceIdOf(InterfaceTag<Interface>{});
};

template <class Interface>
constexpr const IID& IidOf() {
  return InterfaceId<Interface>::value;
}

}  // namespace platform::com

// Gives an interface type its IID and defines IID_<Interface>, once for each
// interface, in the interface's namespace.
#define HV_INTERFACE_ID(Interface, text)                                           \
  inline constexpr IID IID_##Interface = platform::com::GuidFromText(text);        \
  [[maybe_unused]] constexpr const IID& HvInterfaceIdOf(platform::com::InterfaceTag<Interface>) { \
    return IID_##Interface;                                                        \
  }                                                                                \
  static_assert(true)

inline constexpr GUID GUID_NULL = {};
inline constexpr IID IID_NULL = {};
inline constexpr CLSID CLSID_NULL = {};

// Writes the braced form with its NUL; the characters written, NUL included,
// or 0 when the buffer holds fewer than 39.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// The braced form only: S_OK, or CO_E_CLASSSTRING for any other text (a
// program identifier is not looked up).
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
