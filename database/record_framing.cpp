#include "database/record_framing.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/url_entry.h"

namespace record_framing {

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Reads up to `wanted` integers as the pattern "%d\t" repeated does, one
// byte at a time, so that a buffer and a stream share one reading.
class LengthScanner {
 public:
  explicit LengthScanner(int wanted) : wanted_(wanted) {}

  // False once no further byte is wanted; the byte that ends the reading
  // is not taken.
  bool Feed(unsigned char c) {
    switch (state_) {
      case State::kSkip:
        if (IsSpace(c)) return true;
        negative_ = false;
        if (c == '+' || c == '-') {
          negative_ = (c == '-');
          state_ = State::kSign;
          return true;
        }
        if (IsDigit(c)) {
          magnitude_ = c - '0';
          state_ = State::kDigits;
          return true;
        }
        state_ = State::kStopped;
        return false;
      case State::kSign:
        if (IsDigit(c)) {
          magnitude_ = c - '0';
          state_ = State::kDigits;
          return true;
        }
        state_ = State::kStopped;
        return false;
      case State::kDigits:
        if (IsDigit(c)) {
          magnitude_ = magnitude_ * 10 + (c - '0');
          // INT_MIN has one more unit of magnitude than INT_MAX.
          if (magnitude_ > 2147483647LL + (negative_ ? 1 : 0)) {
            overflowed_ = true;
            state_ = State::kStopped;
            return false;
          }
          return true;
        }
        Complete();
        if (state_ == State::kStopped) return false;
        // The pattern's TAB, then the next "%d", both skip white space.
        return Feed(c);
      case State::kStopped:
        return false;
    }
    return false;
  }

  void Finish() {
    if (state_ == State::kDigits) Complete();
    state_ = State::kStopped;
  }

  bool Overflowed() const { return overflowed_; }
  int Count() const { return count_; }
  int Value(int i) const { return values_[i]; }

  // Takes the values that a reading in the writer's own form found.
  template <typename Plain>
  void Take(const Plain& plain) {
    for (count_ = 0; count_ < plain.Count(); ++count_) values_[count_] = plain.Value(count_);
    state_ = State::kStopped;
  }

 private:
  enum class State { kSkip, kSign, kDigits, kStopped };

  void Complete() {
    values_[count_++] = static_cast<int>(negative_ ? -magnitude_ : magnitude_);
    state_ = (count_ == wanted_) ? State::kStopped : State::kSkip;
  }

  int wanted_;
  State state_ = State::kSkip;
  bool negative_ = false;
  bool overflowed_ = false;
  long long magnitude_ = 0;
  int count_ = 0;
  int values_[kMaxFields] = {};
};

// The lengths in the form the writer gives them, each digits and a TAB.
// Such a record is read here at a few instructions a byte; the first byte
// out of that form hands the record to LengthScanner, which reads every
// form (and this one the same way).
class PlainLengths {
 public:
  enum class Step { kMore, kDone, kStray };

  explicit PlainLengths(int wanted) : wanted_(wanted) {}

  Step Feed(unsigned char c) {
    if (IsDigit(c)) {
      value_ = (inNumber_ ? value_ * 10 : 0) + (c - '0');
      inNumber_ = true;
      return value_ > 2147483647LL ? Step::kStray : Step::kMore;
    }
    if (c != '\t' || !inNumber_) return Step::kStray;
    values_[count_++] = static_cast<int>(value_);
    inNumber_ = false;
    return count_ == wanted_ ? Step::kDone : Step::kMore;
  }

  int Count() const { return count_; }
  int Value(int i) const { return values_[i]; }

 private:
  int wanted_;
  bool inNumber_ = false;
  long long value_ = 0;
  int count_ = 0;
  int values_[kMaxFields] = {};
};

// Every length within its slot (room for a NUL behind it).
bool LengthsFit(const LengthScanner& scanner, const std::size_t* sizes, int n) {
  for (int i = 0; i < n; ++i) {
    const int len = scanner.Value(i);
    if (len < 0 || static_cast<std::size_t>(len) >= sizes[i]) return false;
  }
  return true;
}

// Fills `out` with the stream's next `size` bytes; false when the stream
// ends or fails first. Most fields are a few bytes long, fewer than a call
// into fread costs to set up.
bool TakeBytes(std::FILE* stream, char* out, std::size_t size) {
  constexpr std::size_t kShortField = 64;
  if (size > kShortField) return fread_unlocked(out, 1, size, stream) == size;
  for (std::size_t i = 0; i < size; ++i) {
    const int c = getc_unlocked(stream);
    if (c == EOF) return false;
    out[i] = static_cast<char>(c);
  }
  return true;
}

}  // namespace

bool ReadDecimal(const char* text, std::size_t size, int& value) {
  LengthScanner scanner(1);
  std::size_t pos = 0;
  while (pos < size && scanner.Feed(static_cast<unsigned char>(text[pos]))) ++pos;
  scanner.Finish();
  if (scanner.Overflowed() || scanner.Count() < 1) return false;
  value = scanner.Value(0);
  return true;
}

namespace {

enum class Lengths { kEnd, kDamaged, kRead };

// Reads the n lengths of the record at buffer[start, end) and finds where its
// first field begins (first). Without n lengths the table ends (kEnd) at
// nothing at all, a one-byte buffer or white space (kStrict: holding fewer
// than n TABs); anything else there is damage.
Lengths ReadLengths(const char* buffer, unsigned int start, unsigned int end, bool oneByte, Framing framing,
                    const std::size_t* sizes, int n, LengthScanner& scanner, unsigned long long& first) {
  // Where the byte that ended the last length stands.
  unsigned int lengthsEnd = start;
  PlainLengths plain(n);
  PlainLengths::Step step = PlainLengths::Step::kMore;
  while (lengthsEnd < end &&
         (step = plain.Feed(static_cast<unsigned char>(buffer[lengthsEnd]))) == PlainLengths::Step::kMore) {
    ++lengthsEnd;
  }
  // In the plain form the last length's TAB is the n-th TAB.
  const bool plainForm = step == PlainLengths::Step::kDone;
  if (plainForm) {
    scanner.Take(plain);
  } else {
    for (lengthsEnd = start; lengthsEnd < end; ++lengthsEnd) {
      if (!scanner.Feed(static_cast<unsigned char>(buffer[lengthsEnd]))) break;
    }
  }
  scanner.Finish();

  if (scanner.Overflowed()) return Lengths::kDamaged;
  if (scanner.Count() < n) {
    if (start >= end || oneByte) return Lengths::kEnd;
    int tabs = 0;
    for (unsigned int pos = start; pos < end; ++pos) {
      const unsigned char c = static_cast<unsigned char>(buffer[pos]);
      if (!IsSpace(c)) return Lengths::kDamaged;
      if (c == '\t') ++tabs;
    }
    return (framing == Framing::kLenient || tabs < n) ? Lengths::kEnd : Lengths::kDamaged;
  }
  if (!LengthsFit(scanner, sizes, n)) return Lengths::kDamaged;

  unsigned int tabAt = plainForm ? lengthsEnd : start;
  int tabs = plainForm ? n : 0;
  for (; tabs < n && tabAt < end; ++tabAt) {
    if (buffer[tabAt] == '\t' && ++tabs == n) break;
  }
  // A TAB in the white space before or among the lengths would move the
  // first field: damage.
  if (tabs < n || tabAt < lengthsEnd) return Lengths::kDamaged;
  first = static_cast<unsigned long long>(tabAt) + 1;
  return Lengths::kRead;
}

// The lengths as the writer gives them (digits, each followed by a TAB, from
// `start` on), each within its slot: ReadLengths finds the same lengths and
// the same first field there, at a fraction of its cost. False for any
// other form, which ReadLengths then reads.
bool ReadWriterLengths(const char* buffer, unsigned int start, unsigned int end, const std::size_t* sizes, int n,
                       int* lengths, unsigned long long& first) {
  constexpr unsigned int kMostDigits = 9;  // below INT_MAX whatever they are
  unsigned int at = start;
  for (int i = 0; i < n; ++i) {
    const unsigned int digits = at;
    unsigned long long value = 0;
    while (at < end && at - digits < kMostDigits && IsDigit(static_cast<unsigned char>(buffer[at]))) {
      value = value * 10 + static_cast<unsigned long long>(buffer[at] - '0');
      ++at;
    }
    if (at == digits || at >= end || buffer[at] != '\t' || value >= sizes[i]) return false;
    lengths[i] = static_cast<int>(value);
    ++at;
  }
  first = at;
  return true;
}

}  // namespace

void FrameRecord(const char* buffer, unsigned int start, unsigned int lastIndex, const std::size_t* sizes, int n,
                 FieldSpan* fields, int& consumed, int& status, Framing framing) {
  consumed = 1;
  status = PARSE_MALFORMED;
  if (n < 1 || n > kMaxFields) return;
  // One past the last valid byte; an empty buffer's last index wraps to 0.
  const unsigned int end = lastIndex + 1u;

  int lengths[kMaxFields];
  unsigned long long first = 0;
  if (!ReadWriterLengths(buffer, start, end, sizes, n, lengths, first)) {
    LengthScanner scanner(n);
    switch (ReadLengths(buffer, start, end, start == 0 && lastIndex == 0, framing, sizes, n, scanner, first)) {
      case Lengths::kEnd:
        status = PARSE_END;
        return;
      case Lengths::kDamaged:
        return;
      case Lengths::kRead:
        break;
    }
    for (int i = 0; i < n; ++i) lengths[i] = scanner.Value(i);
  }

  // Each length is below its slot size, so the sum cannot overflow here.
  unsigned long long total = 0;
  for (int i = 0; i < n; ++i) total += static_cast<unsigned long long>(lengths[i]);
  // The LF stands at first + total + n and must lie inside the buffer.
  if (first + total + static_cast<unsigned long long>(n) > lastIndex) {
    consumed = static_cast<int>(first - start + 1);
    return;
  }
  // The writer puts a TAB behind every field and an LF behind the last
  // TAB; any other byte there means the lengths do not describe the bytes
  // that follow them.
  unsigned long long pos = first;
  if (framing == Framing::kStrict) {
    for (int i = 0; i < n; ++i) {
      pos += static_cast<unsigned long long>(lengths[i]);
      if (buffer[pos] != '\t') return;
      ++pos;
    }
    if (buffer[pos] != '\n') return;
    pos = first;
  }

  for (int i = 0; i < n; ++i) {
    const int len = lengths[i];
    fields[i] = {buffer + pos, len};
    pos += static_cast<unsigned long long>(len) + 1;  // the field's TAB
  }
  pos += 1;  // the LF
  status = PARSE_RECORD;
  consumed = static_cast<int>(pos - start);
}

void ParseRecord(const char* buffer, unsigned int start, unsigned int lastIndex, const FieldSlot* slots, int n,
                 int& consumed, int& status, Framing framing) {
  std::size_t sizes[kMaxFields] = {};
  FieldSpan fields[kMaxFields] = {};
  const int known = n < 1 || n > kMaxFields ? 0 : n;
  for (int i = 0; i < known; ++i) sizes[i] = slots[i].size;
  FrameRecord(buffer, start, lastIndex, sizes, n, fields, consumed, status, framing);
  if (status != PARSE_RECORD) return;
  for (int i = 0; i < n; ++i) {
    std::memcpy(slots[i].data, fields[i].data, static_cast<std::size_t>(fields[i].length));
    *slots[i].length = fields[i].length;
  }
}

int ReadRecord(std::FILE* stream, const FieldSlot* slots, int n) {
  if (!stream || n < 1 || n > kMaxFields) return PARSE_MALFORMED;
  // A table's stream belongs to the one operation reading it, so the bytes
  // are taken from its buffer without the stream's lock.
  // The record's bytes up to the n-th TAB, where its first field begins: a
  // stream that ends before that has no further record.
  std::string bytes;
  int tabs = 0;
  while (tabs < n) {
    const int c = getc_unlocked(stream);
    // A read error must not pass for the end of the table.
    if (c == EOF) return ferror_unlocked(stream) ? PARSE_MALFORMED : PARSE_END;
    bytes += static_cast<char>(c);
    if (c == '\t') ++tabs;
  }
  if (bytes.size() >= UINT_MAX) return PARSE_MALFORMED;
  std::size_t sizes[kMaxFields] = {};
  for (int i = 0; i < n; ++i) sizes[i] = slots[i].size;
  LengthScanner scanner(n);
  unsigned long long first = 0;
  if (ReadLengths(bytes.data(), 0, static_cast<unsigned int>(bytes.size()), false, Framing::kStrict, sizes, n, scanner,
                  first) != Lengths::kRead) {
    return PARSE_MALFORMED;
  }
  // The fields, each with its TAB, and the LF.
  std::size_t rest = static_cast<std::size_t>(n) + 1;
  for (int i = 0; i < n; ++i) rest += static_cast<std::size_t>(scanner.Value(i));
  const std::size_t head = bytes.size();
  bytes.resize(head + rest);
  if (!TakeBytes(stream, bytes.data() + head, rest)) return PARSE_MALFORMED;
  // The whole record is framed as the buffer parser frames it.
  int consumed = 0;
  int status = PARSE_MALFORMED;
  ParseRecord(bytes.data(), 0, static_cast<unsigned int>(bytes.size()) - 1u, slots, n, consumed, status,
              Framing::kStrict);
  return status == PARSE_RECORD && static_cast<std::size_t>(consumed) == bytes.size() ? PARSE_RECORD : PARSE_MALFORMED;
}

bool AppendRecord(std::string& text, const FieldBytes* fields, int n) {
  if (n < 1 || n > kMaxFields) return false;
  for (int i = 0; i < n; ++i) {
    const std::int32_t len = fields[i].length;
    if (len < 0 || static_cast<std::size_t>(len) >= fields[i].size) return false;
    if (len > 0 && !fields[i].data) return false;
  }
  char number[40];
  for (int i = 0; i < n; ++i) {
    std::snprintf(number, sizeof number, "%d", static_cast<int>(fields[i].length));
    text += number;
    text += '\t';
  }
  for (int i = 0; i < n; ++i) {
    text.append(fields[i].data ? fields[i].data : "", static_cast<std::size_t>(fields[i].length));
    text += '\t';
  }
  text += '\n';
  return true;
}

HRESULT WriteText(std::FILE* stream, const std::string& text) {
  if (!stream) return E_FAIL;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) return E_FAIL;
  // Flushed here so that a full disk is reported to the writer's caller,
  // which still holds the former content to write back.
  if (std::fflush(stream) != 0 || std::ferror(stream)) return E_FAIL;
  return S_OK;
}

bool SlotTextLength(const char* text, std::size_t size, std::size_t& length) {
  const void* nul = std::memchr(text, 0, size);
  if (!nul) return false;
  length = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
  return true;
}

bool EncipherField(CDataCodec& codec, const char* text, std::size_t textLength, char* slot, std::size_t slotSize,
                   std::int32_t& length) {
  if (!text || textLength >= slotSize) return false;
  DWORD produced = 0;
  if (!codec.Encrypt(text, reinterpret_cast<BYTE*>(slot), &produced)) return false;
  if (produced != textLength) return false;
  std::memset(slot + produced, 0, slotSize - produced);
  length = static_cast<std::int32_t>(produced);
  return true;
}

bool DecipherField(CDataCodec& codec, const char* bytes, std::int32_t length, char* slot, std::size_t slotSize) {
  if (length < 0 || static_cast<std::size_t>(length) >= slotSize) return false;
  return codec.Decrypt(reinterpret_cast<const BYTE*>(bytes), slot, static_cast<DWORD>(length)) != FALSE;
}

bool KeyStream::Make(CDataCodec& codec, std::size_t length) {
  bytes_.clear();
  if (length > 0xFFFFFFFEu) return false;
  // Deciphering zeros gives the stream itself.
  std::string zeros(length, '\0');
  bytes_.assign(length + 1, '\0');
  if (!codec.Decrypt(reinterpret_cast<const BYTE*>(zeros.data()), bytes_.data(), static_cast<DWORD>(length))) {
    bytes_.clear();
    return false;
  }
  bytes_.resize(length);
  return true;
}

SealedText::SealedText(const KeyStream& stream, const char* text, std::size_t length)
    : stream_(stream), sealed_(text, length) {
  for (std::size_t i = 0; i < length; ++i) {
    sealed_[i] = static_cast<char>(static_cast<unsigned char>(sealed_[i]) ^ stream.At(i));
  }
}

bool SealedText::Equals(const char* bytes, std::int32_t length) const {
  const std::size_t n = sealed_.size();
  if (length < 0 || static_cast<std::size_t>(length) < n) return false;
  // Compared in place: the texts looked for are a few bytes, and a scan asks
  // once for every record, where a call to memcmp costs more than the bytes.
  const char* const sealed = sealed_.data();
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] != sealed[i]) return false;
  }
  // A longer field is the same text when a NUL follows it.
  return static_cast<std::size_t>(length) == n || static_cast<unsigned char>(bytes[n]) == stream_.At(n);
}

bool SealedText::SharesPrefix(const char* bytes, std::int32_t length, std::size_t limit) const {
  const std::size_t n = std::min(limit, sealed_.size());
  const std::size_t stored = length < 0 ? 0 : static_cast<std::size_t>(length);
  for (std::size_t i = 0; i < n && i < stored; ++i) {
    if (bytes[i] == sealed_[i]) continue;
    // The field's text ends at a NUL here: as far as both go, they agree.
    return static_cast<unsigned char>(bytes[i]) == stream_.At(i);
  }
  return true;
}

bool TokensFit(const char* text, int tokens, std::size_t size) {
  for (int token = 0; token < tokens; ++token) {
    while (*text && IsSpace(static_cast<unsigned char>(*text))) ++text;
    const char* begin = text;
    while (*text && !IsSpace(static_cast<unsigned char>(*text))) ++text;
    if (static_cast<std::size_t>(text - begin) >= size) return false;
  }
  return true;
}

}  // namespace record_framing

int CLittleBigDataBase::ParseUrlEntry(const char* buffer, unsigned int start, unsigned int lastIndex, CUrlEntry& entry,
                                      int& consumed, int& status) {
  entry.Clear();
  record_framing::ParseRecord(buffer, start, lastIndex, entry.Fields().data(), CUrlEntry::kFieldCount, consumed,
                              status);
  return 0;
}

int CLittleBigDataBase::ParseImportedUrlEntry(const char* buffer, unsigned int start, unsigned int lastIndex,
                                              CUrlEntry& entry, int& consumed, int& status) {
  entry.Clear();
  // An exchange record carries no owner: fields 2 to 5 only.
  record_framing::ParseRecord(buffer, start, lastIndex, entry.Fields().data() + 1, CUrlEntry::kFieldCount - 1, consumed,
                              status);
  return 0;
}

int CLittleBigDataBase::ParseGlobalUserEntry(const char* buffer, unsigned int start, unsigned int lastIndex,
                                             CGlobalUserEntry& entry, int& consumed, int& status) {
  entry.Clear();
  record_framing::ParseRecord(buffer, start, lastIndex, entry.Fields().data(), CGlobalUserEntry::kFieldCount, consumed,
                              status, record_framing::Framing::kStrict);
  return 0;
}

int CLittleBigDataBase::ReadGlobalUserEntry(std::FILE* stream, CGlobalUserEntry& entry, int& status) {
  status = PARSE_END;
  entry.Clear();
  status = record_framing::ReadRecord(stream, entry.Fields().data(), CGlobalUserEntry::kFieldCount);
  return 0;
}

HRESULT CLittleBigDataBase::AppendUrlRecordText(std::FILE* out, std::string& text, const CUrlEntry& entry, int mode,
                                                const char* firstField, int firstFieldLen, BYTE flush) {
  auto fields = entry.Fields();
  switch (mode) {
    case APPEND_TABLE_RECORD:
      if (!record_framing::AppendRecord(text, fields.data(), CUrlEntry::kFieldCount)) return E_FAIL;
      return flush ? record_framing::WriteText(out, text) : S_OK;
    case APPEND_EXCHANGE_RECORD:
      if (flush) return record_framing::WriteText(out, text);
      return record_framing::AppendRecord(text, fields.data() + 1, CUrlEntry::kFieldCount - 1) ? S_OK : E_FAIL;
    case APPEND_REKEYED_RECORD:
      if (flush) return record_framing::WriteText(out, text);
      // The given owner ID must fit the owner slot that reads it back.
      fields[0] = {firstField, firstFieldLen, sizeof entry.m_szUserId};
      return record_framing::AppendRecord(text, fields.data(), CUrlEntry::kFieldCount) ? S_OK : E_FAIL;
    default:
      return S_OK;
  }
}

HRESULT
CLittleBigDataBase::WriteGlobalUserRecord(std::FILE* out, std::string& text, const CGlobalUserEntry& entry) {
  if (!record_framing::AppendRecord(text, entry.Fields().data(), CGlobalUserEntry::kFieldCount)) return E_FAIL;
  return record_framing::WriteText(out, text);
}
