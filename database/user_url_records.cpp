#include "database/user_url_records.h"

#include <cstring>
#include <memory>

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

UserUrlsStatus ReadUserUrlRecords(CLittleBigDataBase& db, const char* userId, std::vector<UserUrlRecord>& out,
                                  const UserUrlQuery& query) {
  std::string table;
  if (!ReadTableFile(db.m_szUrlDbPath, table)) return UserUrlsStatus::kNoTable;
  auto read = std::make_unique<CUrlEntry>();
  auto plain = std::make_unique<CUrlEntry>();
  TableText records(table, [&](const char* buffer, unsigned int start, unsigned int last, int& consumed, int& status) {
    db.ParseUrlEntry(buffer, start, last, *read, consumed, status);
  });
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
    if (FAILED(read->DecryptInto(*plain))) return UserUrlsStatus::kUndecipherable;
    if (std::strcmp(plain->m_szUserId, userId) != 0) continue;
    const int flags = FlagsValue(plain->m_szFlags);
    if ((flags & query.requiredFlags) != query.requiredFlags) continue;
    if (taken >= query.limit) return UserUrlsStatus::kLimitReached;
    ++taken;
    out.push_back(UserUrlRecord{plain->m_szUrl, flags});
  }
}
