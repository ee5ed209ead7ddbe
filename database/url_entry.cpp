#include "database/url_entry.h"

#include <cstring>

#include "database/record_framing.h"

namespace {

// The next white-space-delimited token of text (as "%s" reads it) into a
// slot of `size` bytes; an absent token leaves the slot empty. False when
// the token and its NUL do not fit.
bool NextToken(const char*& text, char* slot, std::size_t size) {
  while (*text && record_framing::IsSpace(static_cast<unsigned char>(*text))) ++text;
  const char* begin = text;
  while (*text && !record_framing::IsSpace(static_cast<unsigned char>(*text))) ++text;
  const std::size_t length = static_cast<std::size_t>(text - begin);
  if (length >= size) return false;
  std::memcpy(slot, begin, length);
  slot[length] = '\0';
  return true;
}

}  // namespace

CUrlEntry::CUrlEntry() { Clear(); }

CUrlEntry::~CUrlEntry() = default;

void CUrlEntry::Clear() {
  m_bFound = 0;
  m_nUserIdLen = 0;
  m_nUrlLen = 0;
  m_nLoginLen = 0;
  m_nPasswordLen = 0;
  m_nTimestampNFlagsLen = 0;
  std::memset(m_szUserId, 0, sizeof m_szUserId);
  std::memset(m_szUrl, 0, sizeof m_szUrl);
  std::memset(m_szLogin, 0, sizeof m_szLogin);
  std::memset(m_szPassword, 0, sizeof m_szPassword);
  std::memset(m_szTimestampNFlags, 0, sizeof m_szTimestampNFlags);
  std::memset(m_szTimestamp, 0, sizeof m_szTimestamp);
  std::memset(m_szFlags, 0, sizeof m_szFlags);
}

HRESULT CUrlEntry::DecryptInto(CUrlEntry& target) {
  if (&target == this) return E_INVALIDARG;
  target.Clear();
  target.SetFoundFlag(0);
  const struct {
    const char* from;
    std::int32_t length;
    char* to;
    std::size_t size;
  } fields[] = {
      {m_szUserId, m_nUserIdLen, target.m_szUserId, sizeof target.m_szUserId},
      {m_szUrl, m_nUrlLen, target.m_szUrl, sizeof target.m_szUrl},
      {m_szLogin, m_nLoginLen, target.m_szLogin, sizeof target.m_szLogin},
      {m_szPassword, m_nPasswordLen, target.m_szPassword, sizeof target.m_szPassword},
      {m_szTimestampNFlags, m_nTimestampNFlagsLen, target.m_szTimestampNFlags, sizeof target.m_szTimestampNFlags},
  };
  for (const auto& f : fields) {
    if (!record_framing::DecipherField(m_Codec, f.from, f.length, f.to, f.size)) return E_FAIL;
  }
  const char* rest = target.m_szTimestampNFlags;
  if (!NextToken(rest, target.m_szTimestamp, sizeof target.m_szTimestamp)) return E_FAIL;
  if (!NextToken(rest, target.m_szFlags, sizeof target.m_szFlags)) return E_FAIL;
  return S_OK;
}

HRESULT CUrlEntry::EncryptInto(CUrlEntry& target) {
  if (&target == this) return E_INVALIDARG;
  target.Clear();
  target.SetFoundFlag(0);
  const struct {
    const char* from;
    char* to;
    std::size_t size;
    std::int32_t& length;
  } fields[] = {
      {m_szUserId, target.m_szUserId, sizeof target.m_szUserId, target.m_nUserIdLen},
      {m_szUrl, target.m_szUrl, sizeof target.m_szUrl, target.m_nUrlLen},
      {m_szLogin, target.m_szLogin, sizeof target.m_szLogin, target.m_nLoginLen},
      {m_szPassword, target.m_szPassword, sizeof target.m_szPassword, target.m_nPasswordLen},
      {m_szTimestampNFlags, target.m_szTimestampNFlags, sizeof target.m_szTimestampNFlags,
       target.m_nTimestampNFlagsLen},
  };
  for (const auto& f : fields) {
    std::size_t length = 0;
    if (!record_framing::SlotTextLength(f.from, f.size, length)) return E_FAIL;
    if (!record_framing::EncipherField(m_Codec, f.from, length, f.to, f.size, f.length)) return E_FAIL;
  }
  return S_OK;
}
