#pragma once
// The exchange file (*.mqv): a header record (version, "YES" or "NO",
// password) and one record per exported URL record (its fields 2 to 5 as
// the URL table holds them), each enciphered under the installation's key
// and framed as the tables are. The reader below is the import's: it cuts
// and deciphers the header and then the records, one after the other.

#include <cstddef>
#include <string>

#include "database/impexp_header.h"
#include "database/littlebigdatabase.h"
#include "database/url_entry.h"

inline constexpr char kProtectedYes[] = "YES";
inline constexpr char kProtectedNo[] = "NO";
// The password field of a file without a password; nothing compares it.
inline constexpr char kNoPasswordFiller[] = "LetTheCodeSpeak";

// Whether a deciphered timestamp-and-flags field is one that the program
// writes: 14 digits or "-1", a TAB, a decimal number, nothing else (no NUL
// among its `length` bytes either). A file
// whose LFs became CR LF shifts the fields behind a ciphertext that held
// an LF, and this is where it shows.
bool IsTimestampNFlagsText(const char* text, std::size_t length);

class CExchangeFileReader {
 public:
  // text must outlive the reader and stay unchanged while it reads.
  CExchangeFileReader(CLittleBigDataBase& db, const std::string& text);

  // The header, deciphered: false when the file has none (empty, blank,
  // of another kind, cut or damaged) or a field does not decipher.
  bool ReadHeader(std::string& version, std::string& flag, std::string& password);

  enum class Next { kRecord, kEnd, kMalformed, kUndecipherable };
  // The next record, after the header: sealed as the file holds it (fields
  // 2 to 5), plain deciphered. kUndecipherable also for a record whose
  // timestamp and flags are not what the program writes.
  Next ReadRecord(CUrlEntry& sealed, CUrlEntry& plain);

  const CImpExpHeader& Header() const { return header_; }

 private:
  CLittleBigDataBase& db_;
  const std::string& text_;
  CImpExpHeader header_;
  unsigned int position_ = 0;
};
