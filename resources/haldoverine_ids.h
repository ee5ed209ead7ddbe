#pragma once
// The identifiers of the module's type library, its classes and their
// interfaces.

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

inline constexpr GUID LIBID_HALDOVERINELib = platform::com::GuidFromText("{C19E4B72-3D05-4A8F-B6E3-91F2A07D5C48}");
inline constexpr CLSID CLSID_morvidex = platform::com::GuidFromText("{3F1C7A92-4B6D-4E08-9A53-C2E1D7B48F60}");
inline constexpr CLSID CLSID_MorvidexQV_ToolBar = platform::com::GuidFromText("{B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25}");
inline constexpr char kToolBarClsidText[] = "{B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25}";

// The browser helper's dual interface; it has no methods of its own.
struct Imorvidex : IDispatch {};
HV_INTERFACE_ID(Imorvidex, "{8D24B0E7-61F3-4C95-B2AE-5F0D93C6A718}");

// The toolbar band's dual interface; no methods of its own either.
struct IMorvidexQV_ToolBar : IDispatch {};
HV_INTERFACE_ID(IMorvidexQV_ToolBar, "{4A7F1D3C-95B2-4E60-A8C1-0D6E2B97F354}");
