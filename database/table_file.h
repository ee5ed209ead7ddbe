#pragma once
// Whole-file access to the tables: a read takes the file as it stands, and
// every change is a rewrite under the data directory's lock (see
// platform/base/locked_rewrite.h), so concurrent writers lose nothing and a
// crash never leaves a cut table.

#include <cstddef>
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

// The parsers count white space before a record as part of it; a record cut
// out of a table starts at its first length digit, so that stray bytes
// between records stay where they are, unless that white space holds a TAB:
// the parser counted it toward the record's fields, so it goes with them.
void SkipSpaceBeforeRecord(const std::string& text, std::size_t& begin, std::size_t& length);
