/*
 * Builds security identifiers in memory and turns them into account and domain names. Callers hold
 * a SID as an untyped pointer, and the functions that read one pass it through the same check
 * before they touch its fields. A lookup then makes sure that this machine is meant, maps the SID
 * to the local system or to a user of the current account service, and copies the names out only
 * if both buffers are large enough. A failed creation or lookup leaves its reason in the last
 * error.
 */
#include "platform/system/security.h"

#include <unistd.h>

#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "platform/base/strings.h"
#include "platform/system/accounts.h"

namespace {

constexpr BYTE kMaxAllocatedSubAuthorities = 8;

struct Sid {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[kMaxAllocatedSubAuthorities];
};

// Null, a revision other than 1 or a count above 8 gives null. The bound on the count keeps later
// indexing inside SubAuthority.
const Sid* AsSid(PSID sid) {
  const auto* s = static_cast<const Sid*>(sid);
  if (s == nullptr || s->Revision != SID_REVISION || s->SubAuthorityCount > kMaxAllocatedSubAuthorities) {
    return nullptr;
  }
  return s;
}

bool IsNtAuthority(const Sid& sid) {
  return std::memcmp(sid.IdentifierAuthority.Value, SECURITY_NT_AUTHORITY.Value, 6) == 0;
}

// The machine's name as a domain: the host name up to its first dot, in
// capitals.
std::string MachineName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "LOCALHOST";
  std::string name(host);
  name = name.substr(0, name.find('.'));
  return platform::ToUpperAscii(name);
}

bool IsLocalMachine(LPCSTR systemName) {
  if (systemName == nullptr || *systemName == '\0') return true;
  std::string_view name(systemName);
  if (name.substr(0, 2) == "\\\\") name.remove_prefix(2);
  return platform::EqualsIgnoreCase(name, MachineName()) || platform::EqualsIgnoreCase(name, "localhost");
}

struct Resolved {
  std::string name;
  std::string domain;
  SID_NAME_USE use;
};

// S-1-5-18 has one sub-authority, 18, and becomes SYSTEM. A user has exactly two: the account
// domain's number and the id that the account service turns into a name. An unknown id or another
// shape gives nothing, which the caller reports as ERROR_NONE_MAPPED.
std::optional<Resolved> Resolve(const Sid& sid) {
  if (!IsNtAuthority(sid)) return std::nullopt;
  if (sid.SubAuthorityCount == 1 && sid.SubAuthority[0] == SECURITY_LOCAL_SYSTEM_RID) {
    return Resolved{"SYSTEM", "NT AUTHORITY", SidTypeWellKnownGroup};
  }
  if (sid.SubAuthorityCount == 2 && sid.SubAuthority[0] == platform::system::kAccountDomainRid) {
    auto name = platform::system::CurrentAccountService().AccountName(sid.SubAuthority[1]);
    if (name && !name->empty()) return Resolved{*name, MachineName(), SidTypeUser};
  }
  return std::nullopt;
}

}  // namespace

BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* pIdentifierAuthority, BYTE nSubAuthorityCount,
                              DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2,
                              DWORD nSubAuthority3, DWORD nSubAuthority4, DWORD nSubAuthority5,
                              DWORD nSubAuthority6, DWORD nSubAuthority7, PSID* pSid) {
  // Cleared before the checks, so a failed call leaves null and not an old pointer.
  if (pSid != nullptr) *pSid = nullptr;
  if (pIdentifierAuthority == nullptr || pSid == nullptr || nSubAuthorityCount > kMaxAllocatedSubAuthorities) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* sid = new (std::nothrow) Sid{};
  if (sid == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  sid->Revision = SID_REVISION;
  sid->SubAuthorityCount = nSubAuthorityCount;
  sid->IdentifierAuthority = *pIdentifierAuthority;
  const DWORD all[kMaxAllocatedSubAuthorities] = {nSubAuthority0, nSubAuthority1, nSubAuthority2, nSubAuthority3,
                                                  nSubAuthority4, nSubAuthority5, nSubAuthority6, nSubAuthority7};
  // Entries past the count stay zero from the value-initialization above, whatever was passed for
  // them.
  for (BYTE i = 0; i < nSubAuthorityCount; ++i) sid->SubAuthority[i] = all[i];
  *pSid = sid;
  return TRUE;
}

LPVOID FreeSid(PSID pSid) {
  delete static_cast<Sid*>(pSid);
  return nullptr;
}

BOOL IsValidSid(PSID pSid) { return AsSid(pSid) != nullptr ? TRUE : FALSE; }

PSID_IDENTIFIER_AUTHORITY GetSidIdentifierAuthority(PSID pSid) {
  // Points into the SID itself, so it is valid until FreeSid and a write through it changes the
  // SID.
  return AsSid(pSid) != nullptr ? &static_cast<Sid*>(pSid)->IdentifierAuthority : nullptr;
}

BYTE* GetSidSubAuthorityCount(PSID pSid) {
  return AsSid(pSid) != nullptr ? &static_cast<Sid*>(pSid)->SubAuthorityCount : nullptr;
}

DWORD* GetSidSubAuthority(PSID pSid, DWORD nSubAuthority) {
  const Sid* sid = AsSid(pSid);
  // Bounded by the count in use, not by the array's eight places: with a count of 2, index 2 gives
  // null.
  if (sid == nullptr || nSubAuthority >= sid->SubAuthorityCount) return nullptr;
  return &static_cast<Sid*>(pSid)->SubAuthority[nSubAuthority];
}

BOOL LookupAccountSidA(LPCSTR lpSystemName, PSID Sid, LPSTR Name, LPDWORD cchName, LPSTR ReferencedDomainName,
                       LPDWORD cchReferencedDomainName, PSID_NAME_USE peUse) {
  // A null buffer is allowed with size 0, which is how a caller asks for the sizes.
  if (cchName == nullptr || cchReferencedDomainName == nullptr || peUse == nullptr ||
      (Name == nullptr && *cchName != 0) || (ReferencedDomainName == nullptr && *cchReferencedDomainName != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* sid = AsSid(Sid);
  if (sid == nullptr) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  if (!IsLocalMachine(lpSystemName)) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return FALSE;
  }
  const std::optional<Resolved> account = Resolve(*sid);
  if (!account) {
    SetLastError(ERROR_NONE_MAPPED);
    return FALSE;
  }
  const DWORD nameNeeded = static_cast<DWORD>(account->name.size() + 1);
  const DWORD domainNeeded = static_cast<DWORD>(account->domain.size() + 1);
  // One short buffer fails both, and neither is written. For SYSTEM in NT AUTHORITY the sizes
  // needed are 7 and 13; on success the lengths come back as 6 and 12.
  if (*cchName < nameNeeded || *cchReferencedDomainName < domainNeeded) {
    *cchName = nameNeeded;
    *cchReferencedDomainName = domainNeeded;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(Name, account->name.c_str(), nameNeeded);
  std::memcpy(ReferencedDomainName, account->domain.c_str(), domainNeeded);
  *cchName = nameNeeded - 1;
  *cchReferencedDomainName = domainNeeded - 1;
  *peUse = account->use;
  return TRUE;
}
