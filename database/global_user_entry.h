#pragma once
// One record of the user table in memory, either enciphered (raw ciphertext
// in the slots, byte counts in the lengths) or plain (NUL-terminated texts,
// lengths 0).

#include <array>
#include <cstdint>

#include "database/littlebigdatabase.h"
#include "database/record_framing.h"
#include "platform/base/win_types.h"

class CGlobalUserEntry {
 public:
  CGlobalUserEntry();
  // Wipes the password slot. A copy overwrites every byte of the slot it
  // replaces.
  ~CGlobalUserEntry();
  CGlobalUserEntry(const CGlobalUserEntry&) = default;
  CGlobalUserEntry& operator=(const CGlobalUserEntry&) = default;

  void Clear();
  // A copy of a plain record: the found flag, the lengths and the texts.
  void CopyFrom(const CGlobalUserEntry& source);
  void SetUserId(int userId);

  BYTE GetFoundFlag() const { return m_bFound; }
  void SetFoundFlag(BYTE found) { m_bFound = found; }

  // This enciphered record into target's plain form. target must be another
  // record.
  HRESULT DecryptInto(CGlobalUserEntry& target) const;
  // The same with a cipher the caller holds.
  HRESULT DecryptInto(CGlobalUserEntry& target, CDataCodec& codec) const;
  // This plain record into target's enciphered form.
  HRESULT EncryptInto(CGlobalUserEntry& target) const;
  // The enciphered replacement of this plain record: each text that is
  // given replaces this record's own field (the login is kept). Dropping the
  // never-expires bit ends the session ("-1" timestamp, here as well);
  // newly asking for auto-submit stores 0 in *pLogonFlag.
  HRESULT EncryptUpdatedInto(CGlobalUserEntry& target, const char* userId, const char* password, const char* status,
                             const char* profile, const char* timestamp, int* pLogonFlag);
  HRESULT EncryptUpdatedInto(CGlobalUserEntry& target, CDataCodec& codec, const char* userId, const char* password,
                             const char* status, const char* profile, const char* timestamp, int* pLogonFlag);

  // The six fields in file order, each with its slot and length: the one
  // list that every per-field loop works through.
  static constexpr int kFieldCount = 6;
  std::array<record_framing::FieldSlot, kFieldCount> Fields();
  std::array<record_framing::FieldBytes, kFieldCount> Fields() const;

  BYTE m_bFound;
  std::int32_t m_nUserIdLen;
  std::int32_t m_nLoginLen;
  std::int32_t m_nPasswordLen;
  std::int32_t m_nStatusLen;
  std::int32_t m_nProfileLen;
  std::int32_t m_nTimestampLen;
  char m_szUserId[kFieldBufferSize];
  char m_szLogin[kFieldBufferSize];
  char m_szPassword[kFieldBufferSize];
  char m_szStatus[kFieldBufferSize];
  char m_szProfile[kFieldBufferSize];
  char m_szTimestamp[kFieldBufferSize];

 private:
  template <typename Entry>
  static auto ListFields(Entry& e) {
    const record_framing::FieldOf make;
    return std::array{make(e.m_szUserId, e.m_nUserIdLen),     make(e.m_szLogin, e.m_nLoginLen),
                      make(e.m_szPassword, e.m_nPasswordLen), make(e.m_szStatus, e.m_nStatusLen),
                      make(e.m_szProfile, e.m_nProfileLen),   make(e.m_szTimestamp, e.m_nTimestampLen)};
  }
};

inline std::array<record_framing::FieldSlot, CGlobalUserEntry::kFieldCount> CGlobalUserEntry::Fields() {
  return ListFields(*this);
}

inline std::array<record_framing::FieldBytes, CGlobalUserEntry::kFieldCount> CGlobalUserEntry::Fields() const {
  return ListFields(*this);
}
