#include "database/global_user_entry.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "database/data_codec.h"
#include "database/record_framing.h"
#include "database/secret_text.h"
#include "database/timestamps.h"

namespace {

// Separate bits of one decimal number: a profile of 3 has both set.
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

// A plain record holds the program password in clear.
CGlobalUserEntry::~CGlobalUserEntry() { WipeSecret(m_szPassword, sizeof m_szPassword); }

void CGlobalUserEntry::Clear() {
  m_bFound = 0;
  for (const auto& field : Fields()) {
    std::memset(field.data, 0, field.size);
    *field.length = 0;
  }
}

void CGlobalUserEntry::CopyFrom(const CGlobalUserEntry& source) {
  // Clear below would wipe the source as well if both were the same record.
  if (&source == this) return;
  Clear();
  m_bFound = source.m_bFound;
  const auto from = source.Fields();
  const auto to = Fields();
  for (int i = 0; i < kFieldCount; ++i) {
    // Texts up to their NUL; the last byte of each slot stays a NUL.
    std::memcpy(to[i].data, from[i].data, strnlen(from[i].data, from[i].size - 1));
    *to[i].length = from[i].length;
  }
}

// The slot's stored length is left alone; the enciphering methods measure the text themselves.
void CGlobalUserEntry::SetUserId(int userId) {
  std::memset(m_szUserId, 0, sizeof m_szUserId);
  std::snprintf(m_szUserId, sizeof m_szUserId, "%d", userId);
}

HRESULT CGlobalUserEntry::DecryptInto(CGlobalUserEntry& target) const {
  if (&target == this) return E_INVALIDARG;
  CDataCodec TryToCodec;
  return DecryptInto(target, TryToCodec);
}

HRESULT CGlobalUserEntry::DecryptInto(CGlobalUserEntry& target, CDataCodec& TryToCodec) const {
  if (&target == this) return E_INVALIDARG;
  target.Clear();
  target.SetFoundFlag(0);
  const auto from = Fields();
  const auto to = target.Fields();
  for (int i = 0; i < kFieldCount; ++i) {
    if (!record_framing::DecipherField(TryToCodec, from[i].data, from[i].length, to[i].data, to[i].size)) {
      return E_FAIL;
    }
  }
  return S_OK;
}

HRESULT CGlobalUserEntry::EncryptInto(CGlobalUserEntry& target) const {
  if (&target == this) return E_INVALIDARG;
  target.Clear();
  target.SetFoundFlag(0);
  CDataCodec TryToCodec;
  const auto from = Fields();
  const auto to = target.Fields();
  for (int i = 0; i < kFieldCount; ++i) {
    std::size_t length = 0;
    // Measured afresh because a record filled by DecryptInto has stored lengths of 0.
    if (!record_framing::SlotTextLength(from[i].data, from[i].size, length)) return E_FAIL;
    if (!record_framing::EncipherField(TryToCodec, from[i].data, length, to[i].data, to[i].size, *to[i].length)) {
      return E_FAIL;
    }
  }
  return S_OK;
}

HRESULT CGlobalUserEntry::EncryptUpdatedInto(CGlobalUserEntry& target, const char* userId, const char* password,
                                             const char* status, const char* profile, const char* timestamp,
                                             int* pLogonFlag) {
  if (&target == this) return E_INVALIDARG;
  CDataCodec TryToCodec;
  return EncryptUpdatedInto(target, TryToCodec, userId, password, status, profile, timestamp, pLogonFlag);
}

HRESULT CGlobalUserEntry::EncryptUpdatedInto(CGlobalUserEntry& target, CDataCodec& TryToCodec, const char* userId,
                                             const char* password, const char* status, const char* profile,
                                             const char* timestamp, int* pLogonFlag) {
  if (&target == this) return E_INVALIDARG;

  const int ownBits = ProfileBits(m_szProfile, sizeof m_szProfile);
  const int newBits = profile ? ProfileBits(profile, std::strlen(profile)) : ownBits;
  // A session that may expire again starts out expired.
  const bool sessionEnds =
      profile && (ownBits & kProfileSessionNeverExpires) && !(newBits & kProfileSessionNeverExpires);

  // Each given text replaces this record's own field; a login never changes.
  const char* const given[kFieldCount] = {userId, nullptr, password, status, profile,
                                          sessionEnds ? kNoTimestamp : timestamp};
  const auto own = std::as_const(*this).Fields();
  const auto to = target.Fields();
  for (int i = 0; i < kFieldCount; ++i) {
    std::size_t length = 0;
    const char* text = given[i];
    if (text != nullptr) {
      length = std::strlen(text);
    } else {
      text = SlotText(own[i].data, own[i].size, length);
    }
    if (text == nullptr ||
        !record_framing::EncipherField(TryToCodec, text, length, to[i].data, to[i].size, *to[i].length)) {
      return E_FAIL;
    }
  }
  if (sessionEnds) {
    std::memset(m_szTimestamp, 0, sizeof m_szTimestamp);
    std::memcpy(m_szTimestamp, kNoTimestamp, sizeof kNoTimestamp);
  }

  if (profile && pLogonFlag && !(ownBits & kProfileAutoSubmit) && (newBits & kProfileAutoSubmit)) *pLogonFlag = 0;
  return S_OK;
}
