#pragma once
// Security identifiers and the lookup of the account a SID names. The accounts
// are those of the account service (accounts.h); S-1-5-18 is the local system.

#include "platform/base/win_types.h"

constexpr LONG ERROR_INVALID_SID = 1337;
constexpr LONG RPC_S_SERVER_UNAVAILABLE = 1722;

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
using PSID_IDENTIFIER_AUTHORITY = SID_IDENTIFIER_AUTHORITY*;
using PSID = void*;

enum SID_NAME_USE {
  SidTypeUser = 1,
  SidTypeGroup,
  SidTypeDomain,
  SidTypeAlias,
  SidTypeWellKnownGroup,
  SidTypeDeletedAccount,
  SidTypeInvalid,
  SidTypeUnknown,
  SidTypeComputer,
  SidTypeLabel,
};
using PSID_NAME_USE = SID_NAME_USE*;

constexpr BYTE SID_REVISION = 1;
inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_NT_AUTHORITY = {{0, 0, 0, 0, 0, 5}};
constexpr DWORD SECURITY_LOCAL_SYSTEM_RID = 18;
constexpr DWORD SECURITY_NT_NON_UNIQUE = 21;

// A SID with the first nSubAuthorityCount (at most 8) of the sub-authorities;
// FreeSid releases it.
BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* pIdentifierAuthority, BYTE nSubAuthorityCount,
                              DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2,
                              DWORD nSubAuthority3, DWORD nSubAuthority4, DWORD nSubAuthority5,
                              DWORD nSubAuthority6, DWORD nSubAuthority7, PSID* pSid);
// NULL when freed.
LPVOID FreeSid(PSID pSid);

BOOL IsValidSid(PSID pSid);
PSID_IDENTIFIER_AUTHORITY GetSidIdentifierAuthority(PSID pSid);
BYTE* GetSidSubAuthorityCount(PSID pSid);
DWORD* GetSidSubAuthority(PSID pSid, DWORD nSubAuthority);

// The account and domain that a SID names, on this machine (lpSystemName
// NULL, empty or this machine's name). Sizes are in characters: on entry the
// buffers' sizes, on success the lengths without the NUL; when either buffer
// is too small both get the sizes needed with the NUL and the call fails with
// ERROR_INSUFFICIENT_BUFFER. A SID that names no account fails with
// ERROR_NONE_MAPPED.
BOOL LookupAccountSidA(LPCSTR lpSystemName, PSID Sid, LPSTR Name, LPDWORD cchName, LPSTR ReferencedDomainName,
                       LPDWORD cchReferencedDomainName, PSID_NAME_USE peUse);
