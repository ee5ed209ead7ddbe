/*
 * Cuts an exchange file's text into its header and its URL records, deciphers them and turns away
 * what does not read as expected. ReadHeader must come first: it leaves position_ just behind the
 * header, and ReadRecord starts from there and moves it on. The timestamp check is the last gate
 * before a record is handed out as good.
 */
#include "exchange/exchange_file.h"

#include <cstring>

#include "database/data_codec.h"
#include "database/record_framing.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(const char* begin, const char* end) {
  if (begin == end) return false;
  for (const char* p = begin; p != end; ++p) {
    if (!IsDigit(*p)) return false;
  }
  return true;
}

// The plain text is as long as the ciphertext, so length serves for both. Assigning by length
// keeps a NUL inside the field, which the import looks for in the version.
bool Decipher(CDataCodec& codec, const char* bytes, std::int32_t length, std::string& out) {
  char plain[kFieldBufferSize];
  if (!record_framing::DecipherField(codec, bytes, length, plain, sizeof plain)) return false;
  out.assign(plain, static_cast<std::size_t>(length));
  return true;
}

}  // namespace

bool IsTimestampNFlagsText(const char* text, std::size_t length) {
  // strchr and strlen below run on to the terminating NUL, so text needs one behind its length
  // bytes.
  if (text == nullptr || strnlen(text, length) != length) return false;
  const char* tab = std::strchr(text, '\t');
  if (tab == nullptr) return false;
  // For example, "-1", a TAB and "0" pass, as do 14 digits, a TAB and "-5"; "-1" and a TAB alone
  // fail, as AllDigits refuses an empty range.
  const bool noTime = tab - text == 2 && std::memcmp(text, "-1", 2) == 0;
  if (!noTime && !(tab - text == 14 && AllDigits(text, tab))) return false;
  const char* flags = tab + 1;
  if (*flags == '-') ++flags;
  return AllDigits(flags, flags + std::strlen(flags));
}

CExchangeFileReader::CExchangeFileReader(CLittleBigDataBase& db, const std::string& text) : db_(db), text_(text) {}

bool CExchangeFileReader::ReadHeader(std::string& version, std::string& flag, std::string& password) {
  position_ = 0;
  const unsigned int lastIndex = static_cast<unsigned int>(text_.size()) - 1u;
  int consumed = 0;
  int status = 0;
  header_.Parse(text_.data(), 0, lastIndex, consumed, status);
  if (status != PARSE_RECORD) return false;
  position_ = static_cast<unsigned int>(consumed);
  CDataCodec codec;
  return Decipher(codec, header_.m_szVerEnc, header_.m_nVerLen, version) &&
         Decipher(codec, header_.m_szExistPassEnc, header_.m_nExistPassLen, flag) &&
         Decipher(codec, header_.m_szPasswdEnc, header_.m_nPasswdLen, password);
}

CExchangeFileReader::Next CExchangeFileReader::ReadRecord(CUrlEntry& sealed, CUrlEntry& plain) {
  const unsigned int lastIndex = static_cast<unsigned int>(text_.size()) - 1u;
  int consumed = 0;
  int status = 0;
  db_.ParseImportedUrlEntry(text_.data(), position_, lastIndex, sealed, consumed, status);
  if (status == PARSE_END) return Next::kEnd;
  if (status != PARSE_RECORD) return Next::kMalformed;
  // Moved before deciphering, so an undecipherable record is already passed, while a malformed one
  // leaves position_ where it was.
  position_ += static_cast<unsigned int>(consumed);
  // The owner's field is empty in the file and deciphers to nothing.
  if (FAILED(sealed.DecryptInto(plain))) return Next::kUndecipherable;
  if (!IsTimestampNFlagsText(plain.m_szTimestampNFlags, static_cast<std::size_t>(sealed.m_nTimestampNFlagsLen))) {
    return Next::kUndecipherable;
  }
  return Next::kRecord;
}
