#include "database/user_table_reader.h"

#include <cstdint>

#include "database/record_framing.h"

namespace user_table {

Reader::Reader(CLittleBigDataBase& db) : db_(db), stream_(std::fopen(db.m_szGlobalDbPath, "rb")) {}

Reader::~Reader() { Close(); }

bool Reader::Seek(long position) {
  if (stream_ == nullptr) return false;
  if (position < 0 || std::fseek(stream_, position, SEEK_SET) != 0) {
    Close();
    return false;
  }
  return true;
}

long Reader::Position() const { return stream_ != nullptr ? std::ftell(stream_) : -1; }

Reader::Next Reader::Read(CGlobalUserEntry& record) {
  if (stream_ == nullptr) return Next::kEnd;
  int status = PARSE_END;
  db_.ReadGlobalUserEntry(stream_, record, status);
  if (status == PARSE_RECORD) return Next::kRecord;
  // Nothing more can be read; the file is let go before any box is shown.
  Close();
  return status == PARSE_END ? Next::kEnd : Next::kDamaged;
}

void Reader::Close() {
  if (stream_ == nullptr) return;
  std::fclose(stream_);
  stream_ = nullptr;
}

namespace {

struct FieldPair {
  const char* bytes;
  std::int32_t length;
  char* slot;
};

FieldPair PairOf(const CGlobalUserEntry& record, Field field, CGlobalUserEntry& plain) {
  switch (field) {
    case Field::kUserId:
      return {record.m_szUserId, record.m_nUserIdLen, plain.m_szUserId};
    case Field::kLogin:
      return {record.m_szLogin, record.m_nLoginLen, plain.m_szLogin};
    case Field::kPassword:
      return {record.m_szPassword, record.m_nPasswordLen, plain.m_szPassword};
    case Field::kStatus:
      return {record.m_szStatus, record.m_nStatusLen, plain.m_szStatus};
    case Field::kProfile:
      return {record.m_szProfile, record.m_nProfileLen, plain.m_szProfile};
    case Field::kTimestamp:
      return {record.m_szTimestamp, record.m_nTimestampLen, plain.m_szTimestamp};
  }
  return {nullptr, 0, nullptr};
}

}  // namespace

bool DecipherFields(CDataCodec& codec, const CGlobalUserEntry& record, std::initializer_list<Field> fields,
                    CGlobalUserEntry& plain) {
  for (const Field field : fields) {
    const FieldPair pair = PairOf(record, field, plain);
    if (pair.slot == nullptr ||
        !record_framing::DecipherField(codec, pair.bytes, pair.length, pair.slot, kFieldBufferSize)) {
      return false;
    }
  }
  return true;
}

}  // namespace user_table
