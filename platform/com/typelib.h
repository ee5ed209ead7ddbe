#pragma once
// Type libraries: the description of a module's classes and interfaces that
// dispatch interfaces and class information hand out. A library is resource
// data of its module (TYPELIB, com_resources.h); loading it gives an
// ITypeLib, and each of its coclasses and dual interfaces an ITypeInfo.
// Registration writes HKCR\TypeLib\{LIBID}\<major.minor> (the library's help
// string; 0\win32 the module's file; FLAGS; HELPDIR) and
// HKCR\Interface\{IID} for each interface (its name; TypeLib with Version).

#include "platform/com/bstr.h"
#include "platform/com/com_resources.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

struct ITypeLib;

enum TYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD,
  TKIND_MODULE,
  TKIND_INTERFACE,
  TKIND_DISPATCH,
  TKIND_COCLASS,
  TKIND_ALIAS,
  TKIND_UNION,
  TKIND_MAX
};

enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32, SYS_MAC, SYS_WIN64 };

constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
constexpr WORD TYPEFLAG_FDUAL = 0x40;
constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;
constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;

using HREFTYPE = DWORD;

struct TLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
};

// What a type says of itself. A coclass has one implemented interface, its
// default; a dual interface is TKIND_DISPATCH with TYPEFLAG_FDUAL, and its
// functions are its members.
struct TYPEATTR {
  GUID guid;
  LCID lcid;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
};

struct ITypeInfo : IUnknown {
  STDMETHOD(GetTypeAttr)(TYPEATTR** ppTypeAttr) = 0;
  STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR* pTypeAttr) = 0;
  // The names of an interface's members, compared ignoring case: the first
  // is the member, any further ones its arguments (which members here do not
  // have). DISP_E_UNKNOWNNAME with DISPID_UNKNOWN for each name not found.
  STDMETHOD(GetIDsOfNames)(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
  // The type's members are described, not reachable late-bound:
  // DISP_E_MEMBERNOTFOUND.
  STDMETHOD(Invoke)(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                    EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
  // MEMBERID_NIL: the type's name and help string; else the member's name.
  // Any out pointer may be nullptr.
  STDMETHOD(GetDocumentation)(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                              BSTR* pBstrHelpFile) = 0;
  // A coclass's default interface (index 0).
  STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* pRefType) = 0;
  STDMETHOD(GetImplTypeFlags)(UINT index, INT* pImplTypeFlags) = 0;
  STDMETHOD(GetRefTypeInfo)(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
  STDMETHOD(GetContainingTypeLib)(ITypeLib** ppTLib, UINT* pIndex) = 0;
};
HV_INTERFACE_ID(ITypeInfo, "{00020401-0000-0000-C000-000000000046}");

struct ITypeLib : IUnknown {
  STDMETHOD_(UINT, GetTypeInfoCount)() = 0;
  STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo** ppTInfo) = 0;
  STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND* pTKind) = 0;
  // TYPE_E_ELEMENTNOTFOUND (and nullptr) for a GUID the library does not
  // describe.
  STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo** ppTinfo) = 0;
  STDMETHOD(GetLibAttr)(TLIBATTR** ppTLibAttr) = 0;
  STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR* pTLibAttr) = 0;
  // Index -1: the library's name and help string.
  STDMETHOD(GetDocumentation)(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                              BSTR* pBstrHelpFile) = 0;
};
HV_INTERFACE_ID(ITypeLib, "{00020402-0000-0000-C000-000000000046}");

// The class information of an object: its coclass's type.
struct IProvideClassInfo : IUnknown {
  STDMETHOD(GetClassInfo)(ITypeInfo** ppTI) = 0;
};
HV_INTERFACE_ID(IProvideClassInfo, "{B196B283-BAB4-101A-B69C-00AA00341D07}");

// The type library of the module whose file this is (its TYPELIB 1);
// TYPE_E_CANTLOADLIBRARY when no module of this process has that file or the
// module has no type library.
HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
// S_OK, or TYPE_E_REGISTRYACCESS when the registry cannot be written. Without
// a help directory, the file's own directory.
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
// Removes the version's registration and the interfaces registered with it;
// S_OK also when nothing was registered.
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);

namespace platform::com {

// The module's TYPELIB resource of that id; TYPE_E_CANTLOADLIBRARY when it
// has none, or when a coclass's default interface is not in the library.
HRESULT LoadTypeLibResource(HMODULE module, int id, ITypeLib** pptlib);
// The type of guid from the loaded type library libid (major, at least
// minor) of any module of this process; TYPE_E_LIBNOTREGISTERED when none
// carries it, TYPE_E_ELEMENTNOTFOUND when it lacks the type.
HRESULT TypeInfoFromLibrary(const GUID& libid, WORD major, WORD minor, const GUID& guid, ITypeInfo** ppTInfo);

}  // namespace platform::com
