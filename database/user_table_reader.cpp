/*
 * Steps through user records from an open file or from a table text in memory, and deciphers
 * chosen fields of a record. Each reader has a full read that goes through the database object's
 * own parser and a scratch read that resets only the found flag and the field lengths. The file
 * reader closes its stream at the end or at damage, so later reads report the end.
 */
#include "database/user_table_reader.h"

#include <cstddef>

#include "database/record_framing.h"

namespace user_table {

Reader::Reader(CLittleBigDataBase& db) : db_(db), stream_(std::fopen(db.m_szGlobalDbPath, "rb")) {}

Reader::~Reader() { Close(); }

// A failed seek closes the stream, so a later Read gives kEnd and Position gives -1.
bool Reader::Seek(long position) {
  if (stream_ == nullptr) return false;
  if (position < 0 || std::fseek(stream_, position, SEEK_SET) != 0) {
    Close();
    return false;
  }
  return true;
}

long Reader::Position() const { return stream_ != nullptr ? std::ftell(stream_) : -1; }

Next Reader::Read(CGlobalUserEntry& record) {
  if (stream_ == nullptr) return Next::kEnd;
  int status = PARSE_END;
  db_.ReadGlobalUserEntry(stream_, record, status);
  if (status == PARSE_RECORD) return Next::kRecord;
  // Nothing more can be read; the file is let go before any box is shown.
  Close();
  return status == PARSE_END ? Next::kEnd : Next::kDamaged;
}

Next Reader::ReadScratch(CGlobalUserEntry& record) {
  if (stream_ == nullptr) return Next::kEnd;
  record.m_bFound = 0;
  // The slots keep bytes of the previous record, so a field may be read only up to its length.
  for (const auto& field : record.Fields()) *field.length = 0;
  const int status = record_framing::ReadRecord(stream_, record.Fields().data(), CGlobalUserEntry::kFieldCount);
  if (status == PARSE_RECORD) return Next::kRecord;
  Close();
  return status == PARSE_END ? Next::kEnd : Next::kDamaged;
}

void Reader::Close() {
  // Read may have closed the stream before the destructor runs; the null check prevents a second
  // fclose.
  if (stream_ == nullptr) return;
  std::fclose(stream_);
  stream_ = nullptr;
}

// The parser holds references, so db and record must outlive it.
RecordParser ParserInto(CLittleBigDataBase& db, CGlobalUserEntry& record) {
  return [&db, &record](const char* buffer, unsigned int start, unsigned int last, int& consumed, int& status) {
    db.ParseGlobalUserEntry(buffer, start, last, record, consumed, status);
  };
}

RecordParser ScratchParserInto(CGlobalUserEntry& record) {
  return [&record](const char* buffer, unsigned int start, unsigned int last, int& consumed, int& status) {
    record.m_bFound = 0;
    for (const auto& field : record.Fields()) *field.length = 0;
    record_framing::ParseRecord(buffer, start, last, record.Fields().data(), CGlobalUserEntry::kFieldCount, consumed,
                                status);
  };
}

TextReader::TextReader(CLittleBigDataBase& db, const std::string& text)
    : text_(text, [this, &db](const char* buffer, unsigned int start, unsigned int last, int& consumed, int& status) {
        // Runs inside text_.Read(), so Read and ScratchRead must set target_ and scratch_ first.
        if (!scratch_) {
          db.ParseGlobalUserEntry(buffer, start, last, *target_, consumed, status);
          return;
        }
        // Clearing every slot of every record costs more than the rest of
        // a scan together.
        target_->m_bFound = 0;
        for (const auto& field : target_->Fields()) *field.length = 0;
        record_framing::ParseRecord(buffer, start, last, target_->Fields().data(), CGlobalUserEntry::kFieldCount,
                                    consumed, status);
      }) {}

Next TextReader::Read(CGlobalUserEntry& record) {
  target_ = &record;
  scratch_ = false;
  return text_.Read();
}

Next TextReader::ReadScratch(CGlobalUserEntry& record) {
  target_ = &record;
  scratch_ = true;
  return text_.Read();
}

// A Field's value is its index in Fields(). On failure, fields deciphered earlier in the list stay
// written in plain.
bool DecipherFields(CDataCodec& codec, const CGlobalUserEntry& record, std::initializer_list<Field> fields,
                    CGlobalUserEntry& plain) {
  const auto from = record.Fields();
  const auto to = plain.Fields();
  for (const Field field : fields) {
    const auto i = static_cast<std::size_t>(field);
    if (!record_framing::DecipherField(codec, from[i].data, from[i].length, to[i].data, to[i].size)) return false;
  }
  return true;
}

}  // namespace user_table
