#include "database/user_url_records.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "database/littlebigdatabase.h"
#include "database/record_framing.h"
#include "database/table_file.h"
#include "database/url_entry.h"

namespace {

// The flags token as a number; 0 when it holds none.
int FlagsValue(const char* text) {
  int value = 0;
  if (!record_framing::ReadDecimal(text, std::strlen(text), value)) return 0;
  return value;
}

}  // namespace

bool SealedStampFits(CDataCodec& codec, const char* bytes, std::int32_t length) {
  if (length < static_cast<std::int32_t>(kTokenBufferSize)) return true;
  char text[kTimestampNFlagsBufferSize];
  return record_framing::DecipherField(codec, bytes, length, text, sizeof text) &&
         record_framing::TokensFit(text, 2, kTokenBufferSize);
}

UserUrlsStatus ReadUserUrlRecords(CLittleBigDataBase& db, const char* userId, std::vector<UserUrlRecord>& out,
                                  const UserUrlQuery& query) {
  std::string table;
  if (!ReadTableFile(db.m_szUrlDbPath, table)) return UserUrlsStatus::kNoTable;
  auto read = std::make_unique<CUrlEntry>();
  auto plain = std::make_unique<CUrlEntry>();
  TableText records(table, [&](const char* buffer, unsigned int start, unsigned int last, int& consumed, int& status) {
    // The slots are read only through the lengths set here.
    read->m_bFound = 0;
    for (const auto& field : read->Fields()) *field.length = 0;
    record_framing::ParseRecord(buffer, start, last, read->Fields().data(), CUrlEntry::kFieldCount, consumed, status);
  });
  // The owner is compared enciphered; only the owner's records are
  // deciphered.
  const std::size_t ownerLength = std::strlen(userId);
  record_framing::KeyStream stream;
  std::optional<record_framing::SealedText> owner;
  std::size_t taken = 0;
  for (;;) {
    switch (records.Read()) {
      case TableText::Next::kDamaged:
        return UserUrlsStatus::kDamaged;
      case TableText::Next::kEnd:
        return UserUrlsStatus::kOk;
      case TableText::Next::kRecord:
        break;
    }
    if (!owner) {
      if (!stream.Make(read->m_Codec, ownerLength + 1)) return UserUrlsStatus::kUndecipherable;
      owner.emplace(stream, userId, ownerLength);
    }
    if (!SealedStampFits(read->m_Codec, read->m_szTimestampNFlags, read->m_nTimestampNFlagsLen)) return UserUrlsStatus::kUndecipherable;
    if (!owner->Equals(read->m_szUserId, read->m_nUserIdLen)) continue;
    if (FAILED(read->DecryptInto(*plain))) return UserUrlsStatus::kUndecipherable;
    if (std::strcmp(plain->m_szUserId, userId) != 0) continue;
    const int flags = FlagsValue(plain->m_szFlags);
    if ((flags & query.requiredFlags) != query.requiredFlags) continue;
    if (taken >= query.limit) return UserUrlsStatus::kLimitReached;
    ++taken;
    out.push_back(UserUrlRecord{plain->m_szUrl, flags});
  }
}
