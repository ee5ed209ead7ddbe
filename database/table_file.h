#pragma once
// Whole-file access to the tables: a read takes the file as it stands, and
// every change is a rewrite under the data directory's lock (see
// platform/base/locked_rewrite.h), so concurrent writers lose nothing and a
// crash never leaves a cut table.

#include <cstddef>
#include <functional>
#include <string>

#include "platform/base/win_types.h"

// The whole file in binary; false when it cannot be opened for reading.
bool ReadTableFile(const char* path, std::string& text);

// Shows the damaged-table error box (caption "Morvidex Error...") and the
// clear question (caption "Morvidex Question..."), both owned by `owner`.
// Yes empties the table; when that fails `logLine` is written (LOG_STAMPED).
void OfferToClearDamagedTable(HWND owner, const char* path, const char* damageText, const char* questionText,
                              const char* logLine);

// Empties the table (an empty file); false when it cannot be written.
bool EmptyTableFile(const char* path);

// A table's record parser bound to the record it fills: one of the
// CLittleBigDataBase parsers, called as (buffer, position, last index,
// consumed, status).
using RecordParser = std::function<void(const char*, unsigned int, unsigned int, int&, int&)>;

// The records of a table text, read one after another from its start.
class TableText {
 public:
  enum class Next { kRecord, kEnd, kDamaged };

  // Reads from `start` on; text must outlive the reader and stay unchanged
  // while it reads.
  TableText(const std::string& text, RecordParser parse, std::size_t start = 0);

  Next Read();
  // The record last read: where it begins and how many bytes it has. The
  // parsers count white space before a record as part of it; here it
  // begins at its first length digit, so that a record cut out of a table
  // leaves stray bytes between records where they are.
  std::size_t RecordBegin() const { return begin_; }
  std::size_t RecordSize() const { return size_; }

 private:
  const std::string& text_;
  RecordParser parse_;
  std::size_t position_ = 0;
  std::size_t begin_ = 0;
  std::size_t size_ = 0;
};
