// An exchange file's bytes as the import reads them: the header cut and
// deciphered, then the records one after the other, each deciphered and
// checked, each written back as the export writes it and cut again to the
// same fields. The reader must end (at the end, at damage or at a record
// that does not decipher) within the file, never before its last record.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "database/impexp_header.h"
#include "database/littlebigdatabase.h"
#include "database/url_entry.h"
#include "exchange/exchange_file.h"
#include "fuzz/support/fuzz_environment.h"

namespace {

// One set serves every run in the process. The reader fills sealed (a record as enciphered in the
// file) and plain (the same record deciphered); again and header take only the re-parsed copies,
// so a written record is compared with its source and not with itself.
struct Objects {
  CLittleBigDataBase db;
  CUrlEntry sealed;
  CUrlEntry plain;
  CUrlEntry again;
  CImpExpHeader header;
};

// Copies by length rather than up to a NUL, so NUL bytes inside a ciphertext count in the
// comparison. The length must not be negative: the cast would turn it into a huge size.
std::string Field(const char* slot, std::int32_t length) { return std::string(slot, static_cast<std::size_t>(length)); }

// Fields 2 to 5 of a record, byte for byte.
std::string Fields(const CUrlEntry& e) {
  return Field(e.m_szUrl, e.m_nUrlLen) + '|' + Field(e.m_szLogin, e.m_nLoginLen) + '|' +
         Field(e.m_szPassword, e.m_nPasswordLen) + '|' + Field(e.m_szTimestampNFlags, e.m_nTimestampNFlagsLen);
}

// Takes the slot as an array so that N is its real size and the search stays inside it.
template <std::size_t N>
bool Terminated(const char (&slot)[N]) {
  return std::memchr(slot, 0, N) != nullptr;
}

// Serializes the header the reader holds, parses that text into o.header and compares the three
// enciphered fields. Nothing is deciphered here.
void CheckHeaderWritesBack(Objects& o, const CImpExpHeader& read) {
  std::string written;
  FUZZ_CHECK(read.Serialize(written) == S_OK, "a parsed header cannot be written");
  // As a size_t, -1 is larger than any written text, so a parse that leaves consumed untouched
  // cannot pass the check below.
  int consumed = -1;
  int status = -1;
  // The range is given by first and last offset while consumed is a count: a text of 40 bytes is
  // passed as 0 and 39, and consumed must come back as 40.
  o.header.Parse(written.data(), 0, static_cast<unsigned int>(written.size()) - 1u, consumed, status);
  FUZZ_CHECK(status == PARSE_RECORD && static_cast<std::size_t>(consumed) == written.size(),
             "a written header does not parse whole");
  FUZZ_CHECK(Field(o.header.m_szVerEnc, o.header.m_nVerLen) == Field(read.m_szVerEnc, read.m_nVerLen) &&
                 Field(o.header.m_szExistPassEnc, o.header.m_nExistPassLen) ==
                     Field(read.m_szExistPassEnc, read.m_nExistPassLen) &&
                 Field(o.header.m_szPasswdEnc, o.header.m_nPasswdLen) == Field(read.m_szPasswdEnc, read.m_nPasswdLen),
             "a written header parses to other fields");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::SetUp();
  static Objects* objects = new Objects;
  Objects& o = *objects;
  fuzz_support::EmptyLog();

  const std::string text(reinterpret_cast<const char*>(data), size);
  CExchangeFileReader reader(o.db, text);
  std::string version;
  std::string flag;
  std::string password;
  const bool header = reader.ReadHeader(version, flag, password);
  if (!header) return 0;
  CheckHeaderWritesBack(o, reader.Header());
  FUZZ_CHECK(version.size() == static_cast<std::size_t>(reader.Header().m_nVerLen) &&
                 flag.size() == static_cast<std::size_t>(reader.Header().m_nExistPassLen) &&
                 password.size() == static_cast<std::size_t>(reader.Header().m_nPasswdLen),
             "a deciphered header field has another length than its ciphertext");

  // Each record takes at least its lengths, its TABs and its LF.
  const std::size_t mostRecords = size / 9 + 1;
  // The bound turns an endless loop into a failed check. For 90 bytes of input mostRecords is 11,
  // so n may run from 0 to 11 and a thirteenth read aborts.
  for (std::size_t n = 0;; ++n) {
    FUZZ_CHECK(n <= mostRecords, "the reader does not come to an end");
    const CExchangeFileReader::Next next = reader.ReadRecord(o.sealed, o.plain);
    if (next == CExchangeFileReader::Next::kEnd || next == CExchangeFileReader::Next::kMalformed) break;
    FUZZ_CHECK(o.sealed.m_nUserIdLen == 0, "an exchange record came with an owner");
    std::string written;
    // This round trip needs only the enciphered fields, so it also covers a record that was parsed
    // but could not be deciphered.
    FUZZ_CHECK(o.db.AppendUrlRecordText(nullptr, written, o.sealed, APPEND_EXCHANGE_RECORD, nullptr, 0, 0) == S_OK,
               "a parsed record cannot be written");
    int consumed = -1;
    int status = -1;
    o.db.ParseImportedUrlEntry(written.data(), 0, static_cast<unsigned int>(written.size()) - 1u, o.again, consumed,
                               status);
    FUZZ_CHECK(status == PARSE_RECORD && static_cast<std::size_t>(consumed) == written.size(),
               "a written record does not parse whole");
    FUZZ_CHECK(Fields(o.again) == Fields(o.sealed), "a written record parses to other fields");
    // Checked only after the round trip. Past this point plain is examined, which needs a record
    // that did decipher.
    if (next == CExchangeFileReader::Next::kUndecipherable) break;

    // Must come before the strlen and strcmp calls below, which rely on a NUL inside the slot.
    FUZZ_CHECK(Terminated(o.plain.m_szUrl) && Terminated(o.plain.m_szLogin) && Terminated(o.plain.m_szPassword) &&
                   Terminated(o.plain.m_szTimestampNFlags) && Terminated(o.plain.m_szTimestamp) &&
                   Terminated(o.plain.m_szFlags),
               "a deciphered field has no NUL in its slot");
    const char* stamp = o.plain.m_szTimestampNFlags;
    FUZZ_CHECK(IsTimestampNFlagsText(stamp, std::strlen(stamp)), "a record with a foreign field 5 was taken");
    const std::size_t stampLength = std::strlen(o.plain.m_szTimestamp);
    // The first test is on length alone: 09032026070503 passes with its 14 characters, while -1
    // passes by comparison.
    FUZZ_CHECK(stampLength == 14 || std::strcmp(o.plain.m_szTimestamp, "-1") == 0,
               "a taken record's timestamp is neither 14 digits nor -1");
  }
  return 0;
}
