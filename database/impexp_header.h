#pragma once
// The header record of an exchange file, held enciphered only. The file
// carries version, protection flag, password; the members keep the flag
// last.

#include <cstdint>
#include <string>

#include "database/buffer_sizes.h"
#include "database/data_codec.h"
#include "platform/base/win_types.h"

class CImpExpHeader {
 public:
  CImpExpHeader();

  void Clear();
  // E_FAIL when a text is empty, too long for its slot, or not enciphered.
  HRESULT SetEncrypted(CDataCodec& codec, const char* version, const char* yesNo, const char* password);
  // Replaces text with the header record. E_FAIL, with text empty, when a
  // length does not fit its slot.
  HRESULT Serialize(std::string& text) const;
  // Parses one header record at start; returns 0, reports through status.
  int Parse(const char* buffer, unsigned int start, unsigned int lastIndex, int& consumed, int& status);

  std::int32_t m_nVerLen;
  std::int32_t m_nPasswdLen;
  std::int32_t m_nExistPassLen;
  char m_szVerEnc[kFieldBufferSize];
  char m_szPasswdEnc[kFieldBufferSize];
  char m_szExistPassEnc[kFieldBufferSize];
};
