/*
 * Frees and copies variants according to their type tag, and builds and reads dispatch argument
 * lists on top of that. KnownType screens the tag before VariantClear or VariantCopy acts on the
 * value, and DispatchArguments uses these two to own its copies.
 */
#include "platform/com/variant.h"

#include <cstring>

namespace {

// Bits outside the type mask and VT_BYREF are refused: 0x4008, a string by reference, passes, but
// 0x2008 does not. VT_VARIANT is accepted by reference alone.
bool KnownType(VARTYPE vt) {
  switch (vt & VT_TYPEMASK) {
    case VT_EMPTY:
    case VT_NULL:
      return (vt & VT_BYREF) == 0 && (vt & ~(VT_TYPEMASK | VT_BYREF)) == 0;
    case VT_I4:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_INT:
    case VT_INT_PTR:
      return (vt & ~(VT_TYPEMASK | VT_BYREF)) == 0;
    case VT_VARIANT:
      return vt == (VT_BYREF | VT_VARIANT);
    default:
      return false;
  }
}

void Reset(VARIANTARG* v) {
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

}  // namespace

void VariantInit(VARIANTARG* pvarg) {
  if (pvarg != nullptr) Reset(pvarg);
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  if (!KnownType(pvarg->vt)) return DISP_E_BADVARTYPE;
  // Switches on the full tag, so a by-reference value such as VT_BYREF | VT_BSTR reaches the
  // default and what it points to is not freed.
  switch (pvarg->vt) {
    case VT_BSTR:
      SysFreeString(pvarg->bstrVal);
      break;
    case VT_DISPATCH:
      if (pvarg->pdispVal != nullptr) pvarg->pdispVal->Release();
      break;
    case VT_UNKNOWN:
      if (pvarg->punkVal != nullptr) pvarg->punkVal->Release();
      break;
    default:
      break;
  }
  Reset(pvarg);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (pvargDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  if (!KnownType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  // The source may live inside what the destination owns; copy it first.
  VARIANT copy = *pvargSrc;
  switch (copy.vt) {
    case VT_BSTR:
      if (pvargSrc->bstrVal != nullptr) {
        copy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
        if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
      }
      break;
    case VT_DISPATCH:
      if (copy.pdispVal != nullptr) copy.pdispVal->AddRef();
      break;
    case VT_UNKNOWN:
      if (copy.punkVal != nullptr) copy.punkVal->AddRef();
      break;
    default:
      break;
  }
  if (HRESULT hr = VariantClear(pvargDest); FAILED(hr)) {
    // Gives back the string or reference just acquired, since the destination did not take it.
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}

namespace platform::com {

DispatchArguments::DispatchArguments(std::initializer_list<VARIANT> inOrder) : args_(inOrder.size()) {
  // Fills from the back: of two arguments, the first lands in slot 1 and the second in slot 0.
  std::size_t slot = args_.size();
  for (const VARIANT& arg : inOrder) {
    --slot;
    VariantInit(&args_[slot]);
    VariantCopy(&args_[slot], &arg);
  }
  params_.rgvarg = args_.empty() ? nullptr : args_.data();
  params_.cArgs = static_cast<UINT>(args_.size());
}

DispatchArguments::~DispatchArguments() {
  for (VARIANT& arg : args_) VariantClear(&arg);
}

VARIANT* Argument(const DISPPARAMS& params, UINT position) {
  if (params.rgvarg == nullptr || position >= params.cArgs) return nullptr;
  // With three arguments, position 0 is rgvarg[2].
  return &params.rgvarg[params.cArgs - 1 - position];
}

}  // namespace platform::com
