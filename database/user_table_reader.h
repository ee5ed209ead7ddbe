#pragma once
// Reading the user table record by record: from its file, for the searches
// that stop at the first match, or from a text held in memory, for the
// operations that work on the whole table, both through the one buffer
// parser; and the one scan that every walk over the table goes through.

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>

#include "database/data_codec.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/table_file.h"

namespace user_table {

using Next = TableNext;

// A user table text, read from `start` on; text must outlive the reader.
class TextReader {
 public:
  TextReader(CLittleBigDataBase& db, const std::string& text, std::size_t start = 0);
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // The next record, enciphered, into `record`.
  Next Read(CGlobalUserEntry& record);
  // The same for a scan's own scratch record, whose slots are read only
  // through their lengths: they are not zero-filled first.
  Next ReadScratch(CGlobalUserEntry& record);
  // Where the record last read stands, from its first length digit.
  std::size_t RecordBegin() const { return text_.RecordBegin(); }
  std::size_t RecordSize() const { return text_.RecordSize(); }

 private:
  CGlobalUserEntry* target_ = nullptr;
  bool scratch_ = false;
  TableText text_;
};

// The user table of db, read record by record from its start, for the
// searches that stop at the first match. The file is taken whole when the
// reader is made and walked as a TextReader walks a text, so that both
// ways of reading the table find the same records and the same damage.
class Reader {
 public:
  explicit Reader(CLittleBigDataBase& db);
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // False when the table could not be read (or was closed).
  bool IsOpen() const { return records_.has_value(); }
  // Moves to a byte offset; false (and the reader closed) when that fails.
  bool Seek(long position);
  // The byte offset of the next record.
  long Position() const;
  // The next record, enciphered, into `record`.
  Next Read(CGlobalUserEntry& record);
  // The same for a scan's own scratch record, as TextReader::ReadScratch.
  Next ReadScratch(CGlobalUserEntry& record);
  void Close();

 private:
  Next Took(Next next);

  CLittleBigDataBase& db_;
  std::string text_;
  std::optional<TextReader> records_;
  std::size_t position_ = 0;
};

// Where the fields of the record last framed stand in the table text: the
// parser for the scans and changes that look at a few fields of most
// records, so that their fields are not copied.
class Frames {
 public:
  RecordParser Parser() {
    return [this](const char* buffer, unsigned int start, unsigned int last, int& consumed, int& status) {
      Frame(buffer, start, last, consumed, status);
    };
  }
  // The same parser as a plain call, for a BasicTableText that scans a
  // large table.
  struct DirectParser {
    Frames* frames;
    void operator()(const char* buffer, unsigned int start, unsigned int last, int& consumed, int& status) const {
      frames->Frame(buffer, start, last, consumed, status);
    }
  };
  DirectParser Direct() { return {this}; }
  // Frames the record at buffer[start] as ParseGlobalUserEntry does.
  void Frame(const char* buffer, unsigned int start, unsigned int last, int& consumed, int& status);
  const record_framing::FieldSpan& Field(int i) const { return fields_[i]; }
  // The record into the slots of an enciphered record (only as far as the
  // lengths tell).
  void CopyInto(CGlobalUserEntry& sealed) const;

 private:
  record_framing::FieldSpan fields_[CGlobalUserEntry::kFieldCount] = {};
};

// A Reader or a TextReader seen through ReadScratch, for Scan.
template <typename Source>
class ScratchReader {
 public:
  explicit ScratchReader(Source& source) : source_(source) {}
  Next Read(CGlobalUserEntry& record) { return source_.ReadScratch(record); }

 private:
  Source& source_;
};

// The user table parser filling `record`, for a TableChange.
RecordParser ParserInto(CLittleBigDataBase& db, CGlobalUserEntry& record);
// The same for a change's own scratch record, whose slots are read only
// through their lengths: they are not zero-filled first.
RecordParser ScratchParserInto(CGlobalUserEntry& record);

enum class ScanEnd { kEnd, kStopped, kDamaged };

// Reads records from `source` (a Reader or a TextReader) into `record` and
// hands each to visit(record), until visit returns true (kStopped), the
// table ends (kEnd) or a damaged record is met (kDamaged).
template <typename Source, typename Visit>
ScanEnd Scan(Source& source, CGlobalUserEntry& record, Visit&& visit) {
  for (;;) {
    switch (source.Read(record)) {
      case Next::kEnd:
        return ScanEnd::kEnd;
      case Next::kDamaged:
        return ScanEnd::kDamaged;
      case Next::kRecord:
        if (visit(static_cast<const CGlobalUserEntry&>(record))) return ScanEnd::kStopped;
        break;
    }
  }
}

// The fields of a user record, as they stand in CGlobalUserEntry::Fields().
enum class Field { kUserId, kLogin, kPassword, kStatus, kProfile, kTimestamp };

// Deciphers the given fields of an enciphered record into plain's slots, in
// the order given, with the one cipher object; stops at the first that
// fails. True when all of them deciphered.
bool DecipherFields(CDataCodec& codec, const CGlobalUserEntry& record, std::initializer_list<Field> fields,
                    CGlobalUserEntry& plain);

// UpdateGlobalUser of a user that the calling operation has just found in
// the table, with the cipher that found it: the search before the lock is
// left out, the record is still taken from the table as it stands under
// the lock, with the same boxes when it is damaged or gone.
HRESULT UpdateFoundUser(CLittleBigDataBase& db, CDataCodec& codec, const char* userId, const char* password,
                        const char* status, const char* profile, const char* timestamp);

}  // namespace user_table
