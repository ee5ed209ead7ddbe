#pragma once
// One record of the URL table in memory, either enciphered (raw ciphertext
// in the slots, byte counts in the lengths) or plain (NUL-terminated texts,
// lengths 0, field 5 also split into timestamp and flags). Each record owns
// its cipher object, so a scan that reuses one record derives the key once.

#include <array>
#include <cstddef>
#include <cstdint>

#include "database/data_codec.h"
#include "database/littlebigdatabase.h"
#include "database/record_framing.h"
#include "platform/base/win_types.h"

constexpr std::size_t kUserIdBufferSize = 40;
constexpr std::size_t kTimestampNFlagsBufferSize = 80;
constexpr std::size_t kTokenBufferSize = 40;

class CUrlEntry {
 public:
  CUrlEntry();
  // Wipes the password slot.
  ~CUrlEntry();
  CUrlEntry(const CUrlEntry&) = delete;
  CUrlEntry& operator=(const CUrlEntry&) = delete;

  // Empties every slot; the cipher object stays.
  void Clear();

  BYTE GetFoundFlag() const { return m_bFound; }
  void SetFoundFlag(BYTE found) { m_bFound = found; }

  // This enciphered record into target's plain form, with field 5 split
  // into m_szTimestamp and m_szFlags. target must be another record.
  HRESULT DecryptInto(CUrlEntry& target);
  // The enciphered fields, in file order, into this record's plain form as
  // DecryptInto makes it, with this record's cipher object.
  HRESULT DecryptFrom(const record_framing::FieldSpan* fields);
  // This plain record into target's enciphered form.
  HRESULT EncryptInto(CUrlEntry& target);

  // The five fields in file order, each with its slot and length: the one
  // list that every per-field loop works through.
  static constexpr int kFieldCount = 5;
  std::array<record_framing::FieldSlot, kFieldCount> Fields();
  std::array<record_framing::FieldBytes, kFieldCount> Fields() const;

  BYTE m_bFound;
  std::int32_t m_nUserIdLen;
  std::int32_t m_nUrlLen;
  std::int32_t m_nLoginLen;
  std::int32_t m_nPasswordLen;
  std::int32_t m_nTimestampNFlagsLen;
  char m_szUserId[kUserIdBufferSize];
  char m_szUrl[kFieldBufferSize];
  char m_szLogin[kFieldBufferSize];
  char m_szPassword[kFieldBufferSize];
  char m_szTimestampNFlags[kTimestampNFlagsBufferSize];
  char m_szTimestamp[kTokenBufferSize];
  char m_szFlags[kTokenBufferSize];
  CDataCodec m_Codec;

 private:
  template <typename Entry>
  static auto ListFields(Entry& e) {
    const record_framing::FieldOf make;
    return std::array{make(e.m_szUserId, e.m_nUserIdLen), make(e.m_szUrl, e.m_nUrlLen),
                      make(e.m_szLogin, e.m_nLoginLen), make(e.m_szPassword, e.m_nPasswordLen),
                      make(e.m_szTimestampNFlags, e.m_nTimestampNFlagsLen)};
  }
};

inline std::array<record_framing::FieldSlot, CUrlEntry::kFieldCount> CUrlEntry::Fields() { return ListFields(*this); }

inline std::array<record_framing::FieldBytes, CUrlEntry::kFieldCount> CUrlEntry::Fields() const {
  return ListFields(*this);
}
