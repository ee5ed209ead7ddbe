#pragma once
// Record-by-record reading of the user table from its file, for the
// searches that stop at the first match.

#include <cstdio>
#include <initializer_list>

#include "database/data_codec.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"

namespace user_table {

// The user table of db, open for reading from its start. The file is closed
// once a read finds the end or a damaged record, by Close(), or at the
// latest by the destructor: close it before anything rewrites the table.
class Reader {
 public:
  enum class Next { kRecord, kEnd, kDamaged };

  explicit Reader(CLittleBigDataBase& db);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // False when the table could not be opened (or was closed).
  bool IsOpen() const { return stream_ != nullptr; }
  // Moves to a byte offset; false (and the file closed) when that fails.
  bool Seek(long position);
  // The byte offset of the next record.
  long Position() const;
  // The next record, enciphered, into `record`.
  Next Read(CGlobalUserEntry& record);
  void Close();

 private:
  CLittleBigDataBase& db_;
  std::FILE* stream_;
};

// The fields of a user record, as they stand in CGlobalUserEntry::Fields().
enum class Field { kUserId, kLogin, kPassword, kStatus, kProfile, kTimestamp };

// Deciphers the given fields of an enciphered record into plain's slots, in
// the order given, with the one cipher object; stops at the first that
// fails. True when all of them deciphered.
bool DecipherFields(CDataCodec& codec, const CGlobalUserEntry& record, std::initializer_list<Field> fields,
                    CGlobalUserEntry& plain);

}  // namespace user_table
