#include "database/global_user_entry.h"

#include <cstdio>
#include <cstring>

#include "database/data_codec.h"
#include "database/record_framing.h"

namespace {

constexpr int kProfileSessionNeverExpires = 2;
constexpr int kProfileAutoSubmit = 1;

// The profile bits of a text, 0 when it holds no number.
int ProfileBits(const char* text, std::size_t size) {
  int value = 0;
  if (!record_framing::ReadDecimal(text, size, value)) return 0;
  return value;
}

// The text of a slot, or none when it holds no NUL.
const char* SlotText(const char* slot, std::size_t size, std::size_t& length) {
  return record_framing::SlotTextLength(slot, size, length) ? slot : nullptr;
}

}  // namespace

CGlobalUserEntry::CGlobalUserEntry() { Clear(); }

void CGlobalUserEntry::Clear() {
  m_bFound = 0;
  m_nUserIdLen = 0;
  m_nLoginLen = 0;
  m_nPasswordLen = 0;
  m_nStatusLen = 0;
  m_nProfileLen = 0;
  m_nTimestampLen = 0;
  std::memset(m_szUserId, 0, sizeof m_szUserId);
  std::memset(m_szLogin, 0, sizeof m_szLogin);
  std::memset(m_szPassword, 0, sizeof m_szPassword);
  std::memset(m_szStatus, 0, sizeof m_szStatus);
  std::memset(m_szProfile, 0, sizeof m_szProfile);
  std::memset(m_szTimestamp, 0, sizeof m_szTimestamp);
}

void CGlobalUserEntry::CopyFrom(const CGlobalUserEntry& source) {
  if (&source == this) return;
  Clear();
  m_bFound = source.m_bFound;
  m_nUserIdLen = source.m_nUserIdLen;
  m_nLoginLen = source.m_nLoginLen;
  m_nPasswordLen = source.m_nPasswordLen;
  m_nStatusLen = source.m_nStatusLen;
  m_nProfileLen = source.m_nProfileLen;
  m_nTimestampLen = source.m_nTimestampLen;
  // Texts up to their NUL; the last byte of each slot stays a NUL.
  const auto copy = [](char* to, const char* from) {
    const std::size_t n = strnlen(from, kFieldBufferSize - 1);
    std::memcpy(to, from, n);
    std::memset(to + n, 0, kFieldBufferSize - n);
  };
  copy(m_szUserId, source.m_szUserId);
  copy(m_szLogin, source.m_szLogin);
  copy(m_szPassword, source.m_szPassword);
  copy(m_szStatus, source.m_szStatus);
  copy(m_szProfile, source.m_szProfile);
  copy(m_szTimestamp, source.m_szTimestamp);
}

void CGlobalUserEntry::SetUserId(int userId) {
  std::memset(m_szUserId, 0, sizeof m_szUserId);
  std::snprintf(m_szUserId, sizeof m_szUserId, "%d", userId);
}

HRESULT CGlobalUserEntry::DecryptInto(CGlobalUserEntry& target) const {
  if (&target == this) return E_INVALIDARG;
  target.Clear();
  target.SetFoundFlag(0);
  CDataCodec TryToCodec;
  const struct {
    const char* from;
    std::int32_t length;
    char* to;
  } fields[] = {
      {m_szUserId, m_nUserIdLen, target.m_szUserId},       {m_szLogin, m_nLoginLen, target.m_szLogin},
      {m_szPassword, m_nPasswordLen, target.m_szPassword}, {m_szStatus, m_nStatusLen, target.m_szStatus},
      {m_szProfile, m_nProfileLen, target.m_szProfile},    {m_szTimestamp, m_nTimestampLen, target.m_szTimestamp},
  };
  for (const auto& f : fields) {
    if (!record_framing::DecipherField(TryToCodec, f.from, f.length, f.to, kFieldBufferSize)) return E_FAIL;
  }
  return S_OK;
}

HRESULT CGlobalUserEntry::EncryptInto(CGlobalUserEntry& target) const {
  if (&target == this) return E_INVALIDARG;
  target.Clear();
  target.SetFoundFlag(0);
  CDataCodec TryToCodec;
  const struct {
    const char* from;
    char* to;
    std::int32_t& length;
  } fields[] = {
      {m_szUserId, target.m_szUserId, target.m_nUserIdLen},
      {m_szLogin, target.m_szLogin, target.m_nLoginLen},
      {m_szPassword, target.m_szPassword, target.m_nPasswordLen},
      {m_szStatus, target.m_szStatus, target.m_nStatusLen},
      {m_szProfile, target.m_szProfile, target.m_nProfileLen},
      {m_szTimestamp, target.m_szTimestamp, target.m_nTimestampLen},
  };
  for (const auto& f : fields) {
    std::size_t length = 0;
    if (!record_framing::SlotTextLength(f.from, kFieldBufferSize, length)) return E_FAIL;
    if (!record_framing::EncipherField(TryToCodec, f.from, length, f.to, kFieldBufferSize, f.length)) return E_FAIL;
  }
  return S_OK;
}

HRESULT CGlobalUserEntry::EncryptUpdatedInto(CGlobalUserEntry& target, const char* userId, const char* password,
                                             const char* status, const char* profile, const char* timestamp,
                                             int* pLogonFlag) {
  if (&target == this) return E_INVALIDARG;
  CDataCodec TryToCodec;

  // A given text, or this record's own field when none is given.
  const auto pick = [](const char* given, const char* own, std::size_t& length) -> const char* {
    if (given) {
      length = std::strlen(given);
      return given;
    }
    return SlotText(own, kFieldBufferSize, length);
  };
  const auto encipher = [&TryToCodec](const char* text, std::size_t length, char* slot, std::int32_t& slotLength) {
    return text && record_framing::EncipherField(TryToCodec, text, length, slot, kFieldBufferSize, slotLength);
  };

  std::size_t length = 0;
  const char* text = pick(userId, m_szUserId, length);
  if (!encipher(text, length, target.m_szUserId, target.m_nUserIdLen)) return E_FAIL;
  text = pick(nullptr, m_szLogin, length);
  if (!encipher(text, length, target.m_szLogin, target.m_nLoginLen)) return E_FAIL;
  text = pick(password, m_szPassword, length);
  if (!encipher(text, length, target.m_szPassword, target.m_nPasswordLen)) return E_FAIL;
  text = pick(status, m_szStatus, length);
  if (!encipher(text, length, target.m_szStatus, target.m_nStatusLen)) return E_FAIL;
  text = pick(profile, m_szProfile, length);
  if (!encipher(text, length, target.m_szProfile, target.m_nProfileLen)) return E_FAIL;

  const int ownBits = ProfileBits(m_szProfile, sizeof m_szProfile);
  const int newBits = profile ? ProfileBits(profile, std::strlen(profile)) : ownBits;
  if (profile && (ownBits & kProfileSessionNeverExpires) && !(newBits & kProfileSessionNeverExpires)) {
    // A session that may expire again starts out expired.
    std::memset(m_szTimestamp, 0, sizeof m_szTimestamp);
    std::memcpy(m_szTimestamp, "-1", 3);
    text = pick(nullptr, m_szTimestamp, length);
  } else {
    text = pick(timestamp, m_szTimestamp, length);
  }
  if (!encipher(text, length, target.m_szTimestamp, target.m_nTimestampLen)) return E_FAIL;

  if (profile && pLogonFlag && !(ownBits & kProfileAutoSubmit) && (newBits & kProfileAutoSubmit)) *pLogonFlag = 0;
  return S_OK;
}
