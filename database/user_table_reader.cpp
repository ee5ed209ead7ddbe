#include "database/user_table_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "database/parse_status.h"
#include "database/record_framing.h"

namespace user_table {

namespace {

constexpr int kFields = CGlobalUserEntry::kFieldCount;
constexpr std::size_t kSizes[kFields] = {sizeof CGlobalUserEntry::m_szUserId,   sizeof CGlobalUserEntry::m_szLogin,
                                         sizeof CGlobalUserEntry::m_szPassword, sizeof CGlobalUserEntry::m_szStatus,
                                         sizeof CGlobalUserEntry::m_szProfile,  sizeof CGlobalUserEntry::m_szTimestamp};

}  // namespace

void Frames::Frame(const char* buffer, unsigned int start, unsigned int last, int& consumed, int& status) {
  // One past the last valid byte; an empty buffer's last index wraps to 0.
  const unsigned int end = last + 1u;
  if (record_framing::FrameWriterForm(buffer, start, end, kSizes, fields_, consumed)) {
    status = PARSE_RECORD;
    return;
  }
  record_framing::FrameRecord(buffer, start, last, kSizes, kFields, fields_, consumed, status,
                              record_framing::Framing::kStrict);
}

void Frames::CopyInto(CGlobalUserEntry& sealed) const {
  sealed.m_bFound = 0;
  const auto slots = sealed.Fields();
  for (int i = 0; i < kFields; ++i) {
    std::memcpy(slots[i].data, fields_[i].data, static_cast<std::size_t>(fields_[i].length));
    *slots[i].length = fields_[i].length;
  }
}

Reader::Reader(CLittleBigDataBase& db) : db_(db) {
  if (ReadTableFile(db.m_szGlobalDbPath, text_)) records_.emplace(db_, text_);
}

bool Reader::Seek(long position) {
  if (!IsOpen()) return false;
  if (position < 0) {
    Close();
    return false;
  }
  // Beyond the last byte there is no further record, as for a file.
  position_ = std::min(static_cast<std::size_t>(position), text_.size());
  records_.reset();
  records_.emplace(db_, text_, position_);
  return true;
}

long Reader::Position() const { return IsOpen() ? static_cast<long>(position_) : -1; }

Next Reader::Took(Next next) {
  if (next == Next::kRecord) {
    position_ = records_->RecordBegin() + records_->RecordSize();
  } else {
    Close();
  }
  return next;
}

Next Reader::Read(CGlobalUserEntry& record) { return IsOpen() ? Took(records_->Read(record)) : Next::kEnd; }

Next Reader::ReadScratch(CGlobalUserEntry& record) {
  return IsOpen() ? Took(records_->ReadScratch(record)) : Next::kEnd;
}

void Reader::Close() {
  records_.reset();
  text_.clear();
  text_.shrink_to_fit();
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
                                status, record_framing::Framing::kStrict);
  };
}

TextReader::TextReader(CLittleBigDataBase& db, const std::string& text, std::size_t start)
    : text_(
          text,
          [this, &db](const char* buffer, unsigned int at, unsigned int last, int& consumed, int& status) {
            if (!scratch_) {
              db.ParseGlobalUserEntry(buffer, at, last, *target_, consumed, status);
              return;
            }
            // Clearing every slot of every record costs more than the rest of
            // a scan together.
            target_->m_bFound = 0;
            for (const auto& field : target_->Fields()) *field.length = 0;
            record_framing::ParseRecord(buffer, at, last, target_->Fields().data(), CGlobalUserEntry::kFieldCount,
                                        consumed, status, record_framing::Framing::kStrict);
          },
          start) {}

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
