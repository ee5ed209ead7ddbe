#pragma once
// Whole-file access to the tables: a read takes the file as it stands, and
// every change is a rewrite under the data directory's lock (see
// platform/base/locked_rewrite.h), so concurrent writers lose nothing and a
// crash never leaves a cut table.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/parse_status.h"
#include "database/record_framing.h"
#include "platform/base/files.h"
#include "platform/base/win_types.h"

// The whole file in binary; false when it cannot be opened for reading: as
// platform::ReadRegularFile reads, so also when a link or anything but a
// regular file is in its place, or it is past the size limit (that and a
// failed allocation are logged).
bool ReadTableFile(const char* path, std::string& text);
// The same, for a reader that only parses the table.
bool ReadTableFile(const char* path, platform::FileBytes& bytes);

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

enum class TableNext { kRecord, kEnd, kDamaged };

// The records of a table text, read one after another from its start,
// through a parser callable as RecordParser is. A scan over a large table
// gives the parser's own type, so that each record's parse is a direct call.
template <typename Parse>
class BasicTableText {
 public:
  using Next = TableNext;

  // Reads from `start` on; text must outlive the reader and stay unchanged
  // while it reads.
  BasicTableText(std::string_view text, Parse parse, std::size_t start = 0)
      : text_(text), parse_(std::move(parse)), position_(start) {}

  Next Read() {
    // Positions are unsigned ints in the parsers.
    if (text_.size() >= UINT_MAX) return Next::kDamaged;
    int consumed = 0;
    int status = PARSE_END;
    parse_(text_.data(), static_cast<unsigned int>(position_), static_cast<unsigned int>(text_.size()) - 1u, consumed,
           status);
    if (status == PARSE_END) return Next::kEnd;
    if (status != PARSE_RECORD || consumed <= 0) return Next::kDamaged;
    begin_ = position_;
    size_ = static_cast<std::size_t>(consumed);
    position_ += size_;
    while (size_ > 0 && record_framing::IsSpace(static_cast<unsigned char>(text_[begin_]))) {
      // The parser counts a TAB here toward the record's fields: left behind
      // when the record is cut out, it would move the next record's fields.
      if (text_[begin_] == '\t') break;
      ++begin_;
      --size_;
    }
    return Next::kRecord;
  }
  // The record last read: where it begins and how many bytes it has. The
  // parsers count white space before a record as part of it; here it
  // begins at its first length digit, so that a record cut out of a table
  // leaves stray bytes between records where they are, but for a TAB in
  // that white space and what follows it, which the parser counted toward
  // the record's fields.
  std::size_t RecordBegin() const { return begin_; }
  std::size_t RecordSize() const { return size_; }
  // Where the next read starts: the end of the record last read.
  std::size_t Position() const { return position_; }

 private:
  std::string_view text_;
  Parse parse_;
  std::size_t position_ = 0;
  std::size_t begin_ = 0;
  std::size_t size_ = 0;
};

using TableText = BasicTableText<RecordParser>;

// The new content of a table that is being rewritten: the text read under
// the lock, with records cut out of it and records appended to it, and what
// it must read back as before it may replace the table.
class TableChange {
 public:
  TableChange(std::string text, RecordParser parse);

  // The new content so far. Writers append records to it; each append is
  // followed by TakeAppended().
  std::string& Text() { return text_; }
  // Cuts out one record of the current text, as TableText found it.
  void Cut(std::size_t begin, std::size_t size);
  // The records appended to Text() since the last call become part of the
  // change.
  void TakeAppended();
  // Whether the new text reads back, from its start, as exactly the records
  // the original text held before its end or its first damage, less those
  // cut out, followed by those appended: each one whole, none shifted.
  // What follows the original's first damage stays unreadable, so nothing
  // may have been appended behind it.
  bool ReadsBack() const;

 private:
  // Positions within a text are below UINT_MAX (TableText reads no
  // longer one), so a large table's list of records takes half the room.
  struct Span {
    std::uint32_t begin;
    std::uint32_t size;
    bool operator==(const Span&) const = default;
  };
  static Span SpanOf(std::size_t begin, std::size_t size) {
    return {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(size)};
  }
  // The records of text_ from `from` on, up to its end or first damage;
  // false when it ended in damage.
  bool ReadSpans(std::size_t from, std::vector<Span>& spans) const;

  std::string text_;
  RecordParser parse_;
  std::vector<Span> expected_;
  std::size_t taken_ = 0;  // how much of text_ expected_ accounts for
  bool consistent_ = true;
};

// A change of one table text that cuts out at most one record and appends
// records behind it, worked out and written without a copy of the table:
// the records are read through it once, the record to cut is one of them,
// and the new text is written in pieces. Its read-back check gives what
// TableChange::ReadsBack gives for the same change; it reads again only
// where the new text differs (the cut and what is appended), as a record
// reads the same wherever its bytes stand, and a full check decides
// whatever that cannot settle.
class TableSplice {
 public:
  // text must outlive the splice and stay unchanged.
  TableSplice(const std::string& text, RecordParser parse);

  // Reads the original's records from its start, as TableText does.
  TableText::Next Read();
  std::size_t RecordBegin() const { return table_.RecordBegin(); }
  std::size_t RecordSize() const { return table_.RecordSize(); }
  // Reads the rest of the original up to its end or first damage.
  void ReadToEnd();
  // Cuts out the record last read; only one record, before anything is
  // appended.
  void CutLast();
  // Records written here are appended, taken together as one append.
  std::string& Appended() { return appended_; }
  // As TableChange::ReadsBack for the same cut and appended records; the
  // original must have been read to its end.
  bool ReadsBack() const;
  // The new text; false when the stream failed.
  bool Write(std::FILE* stream) const;

 private:
  enum class Check { kYes, kNo, kUnsure };
  Check QuickCheck() const;
  bool FullCheck() const;

  const std::string& text_;
  RecordParser parse_;
  TableText table_;
  std::size_t readFrom_ = 0;  // where the read of the record last read began
  bool ended_ = false;
  bool damaged_ = false;
  std::size_t tailFrom_ = 0;  // where the read that ended the original began
  bool cut_ = false;
  std::size_t cutFrom_ = 0, cutBegin_ = 0, cutSize_ = 0;
  // The record that followed the cut one.
  bool hasNext_ = false;
  bool awaitNext_ = false;
  std::size_t nextBegin_ = 0, nextSize_ = 0;
  std::string appended_;
  bool consistent_ = true;
};
