// The URL table's bytes as a file holds them: cut record by record as the
// table scan cuts them, each record deciphered, each written back and cut
// again; then the table's own scan (smart search, asked and unasked) and the
// removal of one record, which must leave every other record as it was.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database/littlebigdatabase.h"
#include "database/url_entry.h"
#include "fuzz/support/fuzz_environment.h"

namespace {

// One record's enciphered fields, byte for byte.
struct Fields {
  std::string f[5];
  bool operator==(const Fields& o) const {
    for (int i = 0; i < 5; ++i) {
      if (f[i] != o.f[i]) return false;
    }
    return true;
  }
};

Fields FieldsOf(const CUrlEntry& e) {
  Fields out;
  out.f[0].assign(e.m_szUserId, static_cast<std::size_t>(e.m_nUserIdLen));
  out.f[1].assign(e.m_szUrl, static_cast<std::size_t>(e.m_nUrlLen));
  out.f[2].assign(e.m_szLogin, static_cast<std::size_t>(e.m_nLoginLen));
  out.f[3].assign(e.m_szPassword, static_cast<std::size_t>(e.m_nPasswordLen));
  out.f[4].assign(e.m_szTimestampNFlags, static_cast<std::size_t>(e.m_nTimestampNFlagsLen));
  return out;
}

bool LengthsFit(const CUrlEntry& e) {
  auto fits = [](std::int32_t len, std::size_t size) { return len >= 0 && static_cast<std::size_t>(len) < size; };
  return fits(e.m_nUserIdLen, sizeof e.m_szUserId) && fits(e.m_nUrlLen, sizeof e.m_szUrl) &&
         fits(e.m_nLoginLen, sizeof e.m_szLogin) && fits(e.m_nPasswordLen, sizeof e.m_szPassword) &&
         fits(e.m_nTimestampNFlagsLen, sizeof e.m_szTimestampNFlags);
}

template <std::size_t N>
bool Terminated(const char (&slot)[N]) {
  return std::memchr(slot, 0, N) != nullptr;
}

bool AllBlank(const char* text, std::size_t from, std::size_t size) {
  for (std::size_t i = from; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!(c == ' ' || (c >= '\t' && c <= '\r'))) return false;
  }
  return true;
}

// The records of a table text as the scan sees them; `clean` when the scan
// reached the end and every record deciphered; `selfContained` when every
// record parses the same from its own bytes alone (a damaged record may take
// its lengths from bytes behind its end, which removing the next record
// changes).
struct Scan {
  std::vector<Fields> records;
  std::vector<std::string> userIds;  // deciphered, up to their NUL
  std::vector<std::string> urls;
  bool clean = false;
  bool selfContained = true;
};

struct Objects {
  CLittleBigDataBase db;
  CUrlEntry scratch;
  CUrlEntry plain;
  CUrlEntry again;
};

Scan ScanTable(Objects& o, const std::string& text) {
  Scan scan;
  const char* buffer = text.data();
  const std::size_t size = text.size();
  const unsigned int lastIndex = static_cast<unsigned int>(size) - 1u;
  std::size_t position = 0;
  for (;;) {
    int consumed = -1;
    int status = -1;
    o.db.ParseUrlEntry(buffer, static_cast<unsigned int>(position), lastIndex, o.scratch, consumed, status);
    FUZZ_CHECK(status == PARSE_END || status == PARSE_MALFORMED || status == PARSE_RECORD, "unknown parse status");
    FUZZ_CHECK(consumed >= 1, "a parse consumed nothing");
    if (status == PARSE_END) {
      FUZZ_CHECK(AllBlank(buffer, position, size) || size == 1, "end of table reported before its last record");
      scan.clean = true;
      return scan;
    }
    if (status == PARSE_MALFORMED) return scan;

    FUZZ_CHECK(static_cast<std::size_t>(consumed) <= size - position, "a record reaches past the buffer");
    FUZZ_CHECK(LengthsFit(o.scratch), "a parsed length does not fit its slot");

    // The writer's form of the record cuts back to the same fields.
    std::string written;
    FUZZ_CHECK(o.db.AppendUrlRecordText(nullptr, written, o.scratch, APPEND_TABLE_RECORD, nullptr, 0, 0) == S_OK,
               "a parsed record cannot be written");
    int consumedAgain = -1;
    int statusAgain = -1;
    o.db.ParseUrlEntry(written.data(), 0, static_cast<unsigned int>(written.size()) - 1u, o.again, consumedAgain,
                       statusAgain);
    FUZZ_CHECK(statusAgain == PARSE_RECORD, "a written record does not parse");
    FUZZ_CHECK(static_cast<std::size_t>(consumedAgain) == written.size(), "a written record parses to another size");
    FUZZ_CHECK(FieldsOf(o.again) == FieldsOf(o.scratch), "a written record parses to other fields");

    scan.records.push_back(FieldsOf(o.scratch));
    // Alone (a length read from behind its end is missing then), and
    // followed by a digit (a length that runs to its end takes it in).
    const std::string alone = text.substr(position, static_cast<std::size_t>(consumed));
    for (const std::string& bytes : {alone, alone + "1"}) {
      o.db.ParseUrlEntry(bytes.data(), 0, static_cast<unsigned int>(bytes.size()) - 1u, o.again, consumedAgain,
                         statusAgain);
      if (statusAgain != PARSE_RECORD || consumedAgain != consumed || !(FieldsOf(o.again) == scan.records.back())) {
        scan.selfContained = false;
      }
    }
    if (FAILED(o.scratch.DecryptInto(o.plain))) return scan;
    FUZZ_CHECK(Terminated(o.plain.m_szUserId) && Terminated(o.plain.m_szUrl) && Terminated(o.plain.m_szLogin) &&
                   Terminated(o.plain.m_szPassword) && Terminated(o.plain.m_szTimestampNFlags) &&
                   Terminated(o.plain.m_szTimestamp) && Terminated(o.plain.m_szFlags),
               "a deciphered field has no NUL in its slot");
    scan.userIds.emplace_back(o.plain.m_szUserId);
    scan.urls.emplace_back(o.plain.m_szUrl);
    position += static_cast<std::size_t>(consumed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::SetUp();
  static Objects* objects = new Objects;
  Objects& o = *objects;
  fuzz_support::EmptyLog();

  const std::string text(reinterpret_cast<const char*>(data), size);
  const Scan scan = ScanTable(o, text);

  // The searches of the table itself, over the same bytes; the seeds' owner
  // and site, so that records match.
  CUrlEntry& found = o.again;
  const HRESULT unasked = o.db.SearchUrlTable(text, "1", "https://www.example.com/login", found, SEARCH_SMART, 1);
  FUZZ_CHECK(unasked == S_OK || unasked == E_FAIL, "unexpected search result");
  FUZZ_CHECK(found.GetFoundFlag() == 0 || std::strcmp(found.m_szUserId, "1") == 0, "found another owner's record");
  const HRESULT asked = o.db.SearchUrlTable(text, "1", "https://www.example.com/other", found, SEARCH_SMART, 0);
  FUZZ_CHECK(asked == S_OK || asked == E_FAIL, "unexpected search result");

  // Removing the first record of one key leaves the others as they were.
  if (scan.clean && !scan.selfContained) {
    fuzz_support::Note("lengths-past-record", "a record's lengths run to its end or past it", data, size);
  }
  if (scan.clean && scan.selfContained && !scan.records.empty()) {
    const std::size_t pick = data[0] % scan.records.size();
    const std::string& userId = scan.userIds[pick];
    const std::string& url = scan.urls[pick];
    std::size_t removed = 0;
    while (scan.userIds[removed] != userId || scan.urls[removed] != url) ++removed;
    std::string rest = text;
    FUZZ_CHECK(o.db.RemoveUrlRecord(rest, userId.c_str(), url.c_str()) == S_OK, "removal from a clean table failed");
    std::vector<Fields> expected = scan.records;
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(removed));
    const Scan after = ScanTable(o, rest);
    FUZZ_CHECK(after.clean, "removing a record damaged the table");
    FUZZ_CHECK(after.records == expected, "removing a record changed the other records");
  } else if (!scan.records.empty()) {
    std::string rest = text;
    const HRESULT removal = o.db.RemoveUrlRecord(rest, scan.userIds.empty() ? "1" : scan.userIds[0].c_str(),
                                                 scan.urls.empty() ? "" : scan.urls[0].c_str());
    FUZZ_CHECK(removal == S_OK || rest == text, "a failed removal changed the table text");
  }
  return 0;
}
