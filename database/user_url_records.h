#pragma once
// The URL records of one user, read from the URL table for the lists that
// show them (stored forms, favorites manager, favorites menu). The reader
// shows no box and writes no log line; each caller chooses its own from
// the status.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class CDataCodec;
class CLittleBigDataBase;

// One of the user's records, deciphered: its URL and its flags (0 when the
// flags token holds no number).
struct UserUrlRecord {
  std::string url;
  int flags = 0;
};

enum class UserUrlsStatus {
  kOk,              // the whole table was read
  kNoTable,         // the table file cannot be read; nothing was read
  kDamaged,         // the table is damaged after the records read
  kUndecipherable,  // a record (of any user) does not decipher
  kLimitReached,    // one more record would have passed the limit
};

// Which of the user's records are wanted: those with every bit of
// requiredFlags set, at most `limit` of them.
struct UserUrlQuery {
  int requiredFlags = 0;
  std::size_t limit = std::numeric_limits<std::size_t>::max();
};

// Appends to out the records of userId in table order, up to the first
// damage or record that does not decipher (one of another user stops the
// reading too), or until a wanted record beyond the limit is met.
UserUrlsStatus ReadUserUrlRecords(CLittleBigDataBase& db, const char* userId, std::vector<UserUrlRecord>& out,
                                  const UserUrlQuery& query = {});

// Whether an enciphered record's timestamp and flags split as deciphering
// the record splits them, each token within its slot: the one part of a
// URL record that can keep it from deciphering. Only a field as long as a
// token's slot can hold a token too long, so a shorter one is taken as it
// is, not deciphered.
bool SealedStampFits(CDataCodec& codec, const char* bytes, std::int32_t length);
