#pragma once
// VARIANT, the typed value that dispatch calls pass, DISPPARAMS, their
// argument lists, and IDispatch, the late-bound interface that event sinks
// answer.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

struct IDispatch;
struct ITypeInfo;

using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DISPID = LONG;
using MEMBERID = DISPID;
using LCID = DWORD;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// The value types used here. VT_BYREF with one of them: a pointer to such a
// value, which the variant does not own.
enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_INT = 22,
  VT_INT_PTR = 37,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

// The variant owns what it holds by value: a VT_BSTR's string, a
// VT_DISPATCH's or VT_UNKNOWN's reference.
struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;                // VT_I4
    INT intVal;               // VT_INT
    VARIANT_BOOL boolVal;     // VT_BOOL
    BSTR bstrVal;             // VT_BSTR
    IUnknown* punkVal;        // VT_UNKNOWN
    IDispatch* pdispVal;      // VT_DISPATCH
    LONGLONG llVal;           // VT_INT_PTR, see V_INT_PTR
    LONG* plVal;              // VT_BYREF | VT_I4
    INT* pintVal;             // VT_BYREF | VT_INT
    VARIANT_BOOL* pboolVal;   // VT_BYREF | VT_BOOL
    BSTR* pbstrVal;           // VT_BYREF | VT_BSTR
    IUnknown** ppunkVal;      // VT_BYREF | VT_UNKNOWN
    IDispatch** ppdispVal;    // VT_BYREF | VT_DISPATCH
    VARIANT* pvarVal;         // VT_BYREF | VT_VARIANT
    void* byref;              // any VT_BYREF
  };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

#define V_VT(X) ((X)->vt)
#define V_I4(X) ((X)->lVal)
#define V_INT(X) ((X)->intVal)
#define V_BOOL(X) ((X)->boolVal)
#define V_BSTR(X) ((X)->bstrVal)
#define V_UNKNOWN(X) ((X)->punkVal)
#define V_DISPATCH(X) ((X)->pdispVal)
#define V_INT_PTR(X) ((X)->llVal)
#define V_BYREF(X) ((X)->byref)

// VT_EMPTY.
void VariantInit(VARIANTARG* pvarg);
// Frees what the variant owns and leaves it VT_EMPTY; DISP_E_BADVARTYPE (the
// variant untouched) for a type not listed above.
HRESULT VariantClear(VARIANTARG* pvarg);
// Clears the destination, then copies: a new string for VT_BSTR, a new
// reference for an interface; a VT_BYREF copies the pointer.
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);

// The arguments of a dispatch call, last first: the first argument of an
// event is rgvarg[cArgs - 1].
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

constexpr LCID LOCALE_NEUTRAL = 0x0000;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

struct IDispatch : IUnknown {
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) = 0;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  // riid is IID_NULL; each name's DISPID, DISPID_UNKNOWN for a name the
  // interface lacks (DISP_E_UNKNOWNNAME).
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};
HV_INTERFACE_ID(IDispatch, "{00020400-0000-0000-C000-000000000046}");
using LPDISPATCH = IDispatch*;

namespace platform::com {

// Builds the argument list of a dispatch call from the arguments in their
// natural order and owns the copies until it goes.
//
//   DispatchArguments args{browserVariant, urlByRef};
//   sink->Invoke(252, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, args.Params(), nullptr, nullptr, nullptr);
class DispatchArguments {
 public:
  DispatchArguments() = default;
  DispatchArguments(std::initializer_list<VARIANT> inOrder);
  ~DispatchArguments();
  DispatchArguments(const DispatchArguments&) = delete;
  DispatchArguments& operator=(const DispatchArguments&) = delete;

  DISPPARAMS* Params() { return &params_; }

 private:
  std::vector<VARIANT> args_;
  DISPPARAMS params_{nullptr, nullptr, 0, 0};
};

// The argument at a position in natural order (0 = the first), or nullptr
// when the call has fewer.
VARIANT* Argument(const DISPPARAMS& params, UINT position);

}  // namespace platform::com
