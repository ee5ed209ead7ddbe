// The user table's bytes as a file holds them, read by both readers: the
// buffer parser as the table's scans use it and the stream reader over the
// file, as the record-by-record searches use it. Each record is deciphered
// and written back and cut again. Where the two readers disagree (on the
// records, on where the table ends or where its damage lies), and where the
// lookups built on them disagree, the input is noted, not treated as a crash.
// Removing one user must leave every other record as it was.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/user_table_reader.h"
#include "fuzz/support/fuzz_environment.h"

namespace {

struct Fields {
  std::string f[6];
  bool operator==(const Fields& o) const {
    for (int i = 0; i < 6; ++i) {
      if (f[i] != o.f[i]) return false;
    }
    return true;
  }
};

Fields FieldsOf(const CGlobalUserEntry& e) {
  Fields out;
  const char* slots[6] = {e.m_szUserId, e.m_szLogin, e.m_szPassword, e.m_szStatus, e.m_szProfile, e.m_szTimestamp};
  const std::int32_t lengths[6] = {e.m_nUserIdLen, e.m_nLoginLen,   e.m_nPasswordLen,
                                   e.m_nStatusLen, e.m_nProfileLen, e.m_nTimestampLen};
  for (int i = 0; i < 6; ++i) {
    FUZZ_CHECK(lengths[i] >= 0 && static_cast<std::size_t>(lengths[i]) < kFieldBufferSize,
               "a parsed length does not fit its slot");
    out.f[i].assign(slots[i], static_cast<std::size_t>(lengths[i]));
  }
  return out;
}

bool AllBlank(const std::string& text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!(c == ' ' || (c >= '\t' && c <= '\r'))) return false;
  }
  return true;
}

// A deciphered record's texts, up to their NULs.
struct Plain {
  bool ok = false;
  std::string userId;
  std::string login;
  std::string password;
};

// The records as one reader sees them, where each ends, and how the reading
// stopped.
struct Reading {
  std::vector<Fields> records;
  std::vector<long> ends;  // offset just behind each record
  bool damaged = false;
  // Every record parses the same from its own bytes alone (a damaged record
  // may take its lengths from bytes behind its end).
  bool selfContained = true;
};

struct Objects {
  CLittleBigDataBase db;
  CGlobalUserEntry record;
  CGlobalUserEntry plain;
  CGlobalUserEntry again;
  std::FILE* sink = std::fopen("/dev/null", "wb");
};

Reading ReadBuffer(Objects& o, const std::string& text, std::vector<Plain>* plains) {
  Reading reading;
  const unsigned int lastIndex = static_cast<unsigned int>(text.size()) - 1u;
  std::size_t position = 0;
  for (;;) {
    int consumed = -1;
    int status = -1;
    o.db.ParseGlobalUserEntry(text.data(), static_cast<unsigned int>(position), lastIndex, o.record, consumed,
                              status);
    FUZZ_CHECK(status == PARSE_END || status == PARSE_MALFORMED || status == PARSE_RECORD, "unknown parse status");
    FUZZ_CHECK(consumed >= 1, "a parse consumed nothing");
    if (status == PARSE_END) {
      FUZZ_CHECK(AllBlank(text, position) || text.size() == 1, "end of table reported before its last record");
      return reading;
    }
    if (status == PARSE_MALFORMED) {
      reading.damaged = true;
      return reading;
    }
    FUZZ_CHECK(static_cast<std::size_t>(consumed) <= text.size() - position, "a record reaches past the buffer");
    reading.records.push_back(FieldsOf(o.record));
    position += static_cast<std::size_t>(consumed);
    reading.ends.push_back(static_cast<long>(position));

    // The writer's form of the record cuts back to the same fields.
    std::string written;
    FUZZ_CHECK(o.db.WriteGlobalUserRecord(o.sink, written, o.record) == S_OK, "a parsed record cannot be written");
    int consumedAgain = -1;
    int statusAgain = -1;
    o.db.ParseGlobalUserEntry(written.data(), 0, static_cast<unsigned int>(written.size()) - 1u, o.again,
                              consumedAgain, statusAgain);
    FUZZ_CHECK(statusAgain == PARSE_RECORD, "a written record does not parse");
    FUZZ_CHECK(static_cast<std::size_t>(consumedAgain) == written.size(), "a written record parses to another size");
    FUZZ_CHECK(FieldsOf(o.again) == reading.records.back(), "a written record parses to other fields");
    // Alone (a length read from behind its end is missing then), and
    // followed by a digit (a length that runs to its end takes it in).
    const std::string alone = text.substr(position - static_cast<std::size_t>(consumed), consumed);
    for (const std::string& bytes : {alone, alone + "1"}) {
      o.db.ParseGlobalUserEntry(bytes.data(), 0, static_cast<unsigned int>(bytes.size()) - 1u, o.again, consumedAgain,
                                statusAgain);
      if (statusAgain != PARSE_RECORD || consumedAgain != consumed || !(FieldsOf(o.again) == reading.records.back())) {
        reading.selfContained = false;
      }
    }

    if (plains != nullptr) {
      Plain p;
      p.ok = SUCCEEDED(o.record.DecryptInto(o.plain));
      if (p.ok) {
        p.userId = o.plain.m_szUserId;
        p.login = o.plain.m_szLogin;
        p.password = o.plain.m_szPassword;
      }
      plains->push_back(p);
    }
  }
}

Reading ReadStream(Objects& o) {
  Reading reading;
  user_table::Reader reader(o.db);
  FUZZ_CHECK(reader.IsOpen(), "the table file does not open");
  for (;;) {
    const auto next = reader.Read(o.record);
    if (next == user_table::Next::kEnd) return reading;
    if (next == user_table::Next::kDamaged) {
      reading.damaged = true;
      return reading;
    }
    reading.records.push_back(FieldsOf(o.record));
    reading.ends.push_back(reader.Position());
  }
}

std::string Describe(const Reading& r) {
  return std::to_string(r.records.size()) + " records, then " + (r.damaged ? "damage" : "the end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::SetUp();
  static Objects* objects = new Objects;
  Objects& o = *objects;
  FUZZ_CHECK(o.sink != nullptr, "cannot open /dev/null");
  fuzz_support::EmptyLog();

  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz_support::WriteFile(o.db.m_szGlobalDbPath, data, size);

  std::vector<Plain> plains;
  const Reading buffer = ReadBuffer(o, text, &plains);
  const Reading stream = ReadStream(o);
  if (buffer.damaged != stream.damaged || buffer.records.size() != stream.records.size()) {
    const char* kind = buffer.damaged == stream.damaged ? "readers-stop-elsewhere"
                       : buffer.damaged                 ? "buffer-damage-stream-end"
                                                        : "stream-damage-buffer-end";
    fuzz_support::Note(kind, "buffer parser: " + Describe(buffer) + "; stream reader: " + Describe(stream), data, size);
  } else if (buffer.records != stream.records || buffer.ends != stream.ends) {
    fuzz_support::Note("readers-records", "the readers cut the same number of records differently", data, size);
  }

  if (buffer.records.empty()) return 0;
  const std::size_t pick = data[0] % buffer.records.size();

  // The lookup by login through the buffer and through the stream.
  if (plains[pick].ok) {
    const std::string& login = plains[pick].login;
    CGlobalUserEntry& entry = o.again;
    bool foundByBuffer = false;
    const HRESULT byBuffer = o.db.FindUserByLogin(login.c_str(), entry, foundByBuffer);
    const std::string bufferPassword = foundByBuffer ? entry.m_szPassword : "";
    const std::string bufferUserId = foundByBuffer ? entry.m_szUserId : "";
    char password[kFieldBufferSize] = {};
    char userId[kFieldBufferSize] = {};
    bool foundByStream = false;
    const HRESULT byStream = o.db.LookupLogin(login.c_str(), password, userId, foundByStream);
    if (byBuffer != byStream || foundByBuffer != foundByStream ||
        (foundByBuffer && (bufferPassword != password || bufferUserId != userId))) {
      fuzz_support::Note("lookups", "the login lookups through the buffer and the stream give different answers",
                         data, size);
    }
  }

  // Removing the first record of one user ID leaves the others as they were.
  bool allDeciphered = true;
  for (const Plain& p : plains) allDeciphered = allDeciphered && p.ok;
  if (!buffer.damaged && !buffer.selfContained) {
    fuzz_support::Note("lengths-past-record", "a record's lengths run to its end or past it", data, size);
  }
  if (!buffer.damaged && buffer.selfContained && allDeciphered) {
    const std::string& userId = plains[pick].userId;
    std::size_t removed = 0;
    while (plains[removed].userId != userId) ++removed;
    std::string rest = text;
    FUZZ_CHECK(o.db.RemoveGlobalUserRecord(rest, userId.c_str()) == S_OK, "removal from a clean table failed");
    std::vector<Fields> expected = buffer.records;
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(removed));
    const Reading after = ReadBuffer(o, rest, nullptr);
    FUZZ_CHECK(!after.damaged, "removing a user damaged the table");
    FUZZ_CHECK(after.records == expected, "removing a user changed the other records");
  }
  return 0;
}
