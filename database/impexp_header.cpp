/*
 * Enciphers, writes and reads the three fields of an exchange file's header. SetEncrypted followed
 * by Serialize makes a record, while Parse fills the same members from one. Both ways of filling
 * clear the object first, so nothing of an earlier record stays behind.
 */
#include "database/impexp_header.h"

#include <cstring>

#include "database/record_framing.h"

CImpExpHeader::CImpExpHeader() { Clear(); }

void CImpExpHeader::Clear() {
  m_nVerLen = 0;
  m_nPasswdLen = 0;
  m_nExistPassLen = 0;
  std::memset(m_szVerEnc, 0, sizeof m_szVerEnc);
  std::memset(m_szPasswdEnc, 0, sizeof m_szPasswdEnc);
  std::memset(m_szExistPassEnc, 0, sizeof m_szExistPassEnc);
}

HRESULT CImpExpHeader::SetEncrypted(CDataCodec& codec, const char* version, const char* yesNo, const char* password) {
  Clear();
  const struct {
    const char* text;
    char* to;
    std::int32_t& length;
  } fields[] = {
      {version, m_szVerEnc, m_nVerLen},
      {yesNo, m_szExistPassEnc, m_nExistPassLen},
      {password, m_szPasswdEnc, m_nPasswdLen},
  };
  for (const auto& f : fields) {
    // A failure here leaves the fields before it filled, so the object is a whole header only
    // after S_OK.
    if (!f.text) return E_FAIL;
    if (!record_framing::EncipherField(codec, f.text, std::strlen(f.text), f.to, kFieldBufferSize, f.length)) {
      return E_FAIL;
    }
    if (f.length < 1) return E_FAIL;
  }
  return S_OK;
}

HRESULT CImpExpHeader::Serialize(std::string& text) const {
  text.clear();
  // File order: version, protection flag, password.
  const record_framing::FieldBytes fields[3] = {
      {m_szVerEnc, m_nVerLen, sizeof m_szVerEnc},
      {m_szExistPassEnc, m_nExistPassLen, sizeof m_szExistPassEnc},
      {m_szPasswdEnc, m_nPasswdLen, sizeof m_szPasswdEnc},
  };
  if (!record_framing::AppendRecord(text, fields, 3)) {
    text.clear();
    return E_FAIL;
  }
  return S_OK;
}

int CImpExpHeader::Parse(const char* buffer, unsigned int start, unsigned int lastIndex, int& consumed, int& status) {
  Clear();
  // The slots must keep the field order of Serialize, not that of the members: the password is the
  // second length member but the third field in the file.
  const record_framing::FieldSlot slots[3] = {
      {m_szVerEnc, sizeof m_szVerEnc, &m_nVerLen},
      {m_szExistPassEnc, sizeof m_szExistPassEnc, &m_nExistPassLen},
      {m_szPasswdEnc, sizeof m_szPasswdEnc, &m_nPasswdLen},
  };
  // The outcome is in status alone, as the return value is 0 either way.
  record_framing::ParseRecord(buffer, start, lastIndex, slots, 3, consumed, status);
  return 0;
}
