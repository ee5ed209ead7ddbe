#include "database/url_entry.h"

#include <cstring>
#include <utility>

#include "database/record_framing.h"
#include "database/secret_text.h"

namespace {

// The next white-space-delimited token of text (as "%s" reads it) into a
// slot of `size` bytes; an absent token leaves the slot empty. False when
// the token and its NUL do not fit.
bool NextToken(const char*& text, char* slot, std::size_t size) {
  while (*text && record_framing::IsSpace(static_cast<unsigned char>(*text))) ++text;
  const char* begin = text;
  while (*text && !record_framing::IsSpace(static_cast<unsigned char>(*text))) ++text;
  const std::size_t length = static_cast<std::size_t>(text - begin);
  // The NUL needs a byte too: a 40-byte slot takes at most 39 characters.
  if (length >= size) return false;
  std::memcpy(slot, begin, length);
  slot[length] = '\0';
  return true;
}

}  // namespace

CUrlEntry::CUrlEntry() { Clear(); }

// A plain record holds the password in clear, which must not stay behind in
// memory that is reused or dumped.
CUrlEntry::~CUrlEntry() { WipeSecret(m_szPassword, sizeof m_szPassword); }

void CUrlEntry::Clear() {
  m_bFound = 0;
  for (const auto& field : Fields()) {
    std::memset(field.data, 0, field.size);
    *field.length = 0;
  }
  std::memset(m_szTimestamp, 0, sizeof m_szTimestamp);
  std::memset(m_szFlags, 0, sizeof m_szFlags);
}

HRESULT CUrlEntry::DecryptInto(CUrlEntry& target) {
  // Clearing the target would wipe the source if both were the same record.
  if (&target == this) return E_INVALIDARG;
  target.Clear();
  target.SetFoundFlag(0);
  // as_const picks the read-only field list, whose lengths are values rather than pointers.
  const auto from = std::as_const(*this).Fields();
  const auto to = target.Fields();
  for (int i = 0; i < kFieldCount; ++i) {
    if (!record_framing::DecipherField(m_Codec, from[i].data, from[i].length, to[i].data, to[i].size)) return E_FAIL;
  }
  // rest moves past the first token, so timestamp must be read before flags.
  const char* rest = target.m_szTimestampNFlags;
  if (!NextToken(rest, target.m_szTimestamp, sizeof target.m_szTimestamp)) return E_FAIL;
  if (!NextToken(rest, target.m_szFlags, sizeof target.m_szFlags)) return E_FAIL;
  return S_OK;
}

HRESULT CUrlEntry::DecryptFrom(const record_framing::FieldSpan* fields) {
  Clear();
  const auto to = Fields();
  for (int i = 0; i < kFieldCount; ++i) {
    if (!record_framing::DecipherField(m_Codec, fields[i].data, fields[i].length, to[i].data, to[i].size)) return E_FAIL;
  }
  const char* rest = m_szTimestampNFlags;
  if (!NextToken(rest, m_szTimestamp, sizeof m_szTimestamp)) return E_FAIL;
  if (!NextToken(rest, m_szFlags, sizeof m_szFlags)) return E_FAIL;
  return S_OK;
}

HRESULT CUrlEntry::EncryptInto(CUrlEntry& target) {
  if (&target == this) return E_INVALIDARG;
  target.Clear();
  target.SetFoundFlag(0);
  const auto from = std::as_const(*this).Fields();
  const auto to = target.Fields();
  for (int i = 0; i < kFieldCount; ++i) {
    std::size_t length = 0;
    // Plain records carry length 0, so the length is measured from the text within its slot.
    if (!record_framing::SlotTextLength(from[i].data, from[i].size, length)) return E_FAIL;
    if (!record_framing::EncipherField(m_Codec, from[i].data, length, to[i].data, to[i].size, *to[i].length)) {
      return E_FAIL;
    }
  }
  return S_OK;
}
