#pragma once
// The framing shared by the user table, the URL table and the exchange file:
// n decimal lengths, each followed by a TAB, then the n fields, each followed
// by a TAB, then an LF. Fields are ciphertext and may hold any byte; only the
// lengths delimit them. Every file format, byte by byte: docs/formats.md.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "database/data_codec.h"
#include "platform/base/win_types.h"

namespace record_framing {

// The most fields any record kind has.
constexpr int kMaxFields = 6;

// Where a parser puts one field: a slot of `size` bytes, which holds at most
// size - 1 bytes so that a NUL still fits behind them.
struct FieldSlot {
  char* data;
  std::size_t size;
  std::int32_t* length;
};

// One field a writer emits: `length` bytes of a slot of `size` bytes.
struct FieldBytes {
  const char* data;
  std::int32_t length;
  std::size_t size;
};

// A record class's slot and length as the one or the other of the above:
// writable for a record that may change, read-only for one that may not.
struct FieldOf {
  template <std::size_t N>
  FieldSlot operator()(char (&slot)[N], std::int32_t& length) const {
    return {slot, N, &length};
  }
  template <std::size_t N>
  FieldBytes operator()(const char (&slot)[N], const std::int32_t& length) const {
    return {slot, length, N};
  }
};

// Reads one decimal integer the way "%d" does (leading white space, an
// optional sign, at least one digit) from text[0, size). False when there is
// no number or it does not fit an int.
bool ReadDecimal(const char* text, std::size_t size, int& value);

// How much a parser demands of the bytes it does not take into fields. The
// exchange file and the URL table (kLenient) take whatever stands behind a
// field, so that a file that went through a CR LF conversion still
// imports, and white space ends the table. The user table (kStrict) is read
// record by record as well as whole, and both readings must find the same
// records: it takes only the writer's TABs and LF behind the fields, and
// white space holding n TABs, which a reader looking for the n-th TAB would
// take for a record's start, is damage.
enum class Framing { kLenient, kStrict };

// Cuts one record of n fields out of buffer[start, lastIndex]. lastIndex is
// one below zero (unsigned) for an empty buffer. The slots should be cleared
// by the caller; fields are copied into them without a NUL.
void ParseRecord(const char* buffer, unsigned int start, unsigned int lastIndex, const FieldSlot* slots, int n,
                 int& consumed, int& status, Framing framing = Framing::kLenient);

// Where one field of a framed record stands in its buffer.
struct FieldSpan {
  const char* data;
  std::int32_t length;
};

// Frames the record as ParseRecord does, for fields of slots of the given
// sizes, without copying them: fields[i] receives where field i stands.
void FrameRecord(const char* buffer, unsigned int start, unsigned int lastIndex, const std::size_t* sizes, int n,
                 FieldSpan* fields, int& consumed, int& status, Framing framing = Framing::kLenient);

// A record in the writer's own form (each length a few digits and a TAB,
// each field within its slot and followed by a TAB, an LF behind the last),
// whole within buffer[0, end): framed as FrameRecord frames it, which reads
// that form the same way with either framing. False, with nothing framed,
// for anything else, which FrameRecord then frames. Inline: a scan frames
// every record of a table through it.
template <int N>
inline bool FrameWriterForm(const char* buffer, unsigned int start, unsigned int end, const std::size_t (&sizes)[N],
                            FieldSpan* fields, int& consumed) {
  // Lengths of this many digits at most are read here; a longer one goes
  // to FrameRecord.
  constexpr int kMostDigits = 4;
  // Room for the longest lengths this reads, so that they need no bound
  // check byte by byte; a record that ends closer to the end of the text
  // than that goes to FrameRecord.
  constexpr unsigned int kLengthsRoom = N * (kMostDigits + 1);
  if (start >= end || end - start < kLengthsRoom) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(buffer) + start;
  std::uint32_t lengths[N];
  for (int i = 0; i < N; ++i) {
    std::uint32_t value = static_cast<std::uint32_t>(*p) - '0';
    if (value > 9) return false;
    ++p;
    for (int digits = 1;; ++digits, ++p) {
      const std::uint32_t digit = static_cast<std::uint32_t>(*p) - '0';
      if (digit > 9) break;
      if (digits == kMostDigits) return false;
      value = value * 10 + digit;
    }
    if (*p != '\t' || value >= sizes[i]) return false;
    ++p;
    lengths[i] = value;
  }
  // Each field and its TAB, then the LF, all before the end.
  unsigned int pos = static_cast<unsigned int>(p - reinterpret_cast<const unsigned char*>(buffer));
  for (int i = 0; i < N; ++i) {
    if (end - pos <= lengths[i]) return false;
    fields[i] = {buffer + pos, static_cast<std::int32_t>(lengths[i])};
    pos += lengths[i];
    if (buffer[pos] != '\t') return false;
    ++pos;
  }
  if (pos >= end || buffer[pos] != '\n') return false;
  consumed = static_cast<int>(pos + 1 - start);
  return true;
}

// Reads one record of n fields at the stream's position, framed as
// ParseRecord frames it (kStrict); returns the status. A stream that ends
// before the record's n-th TAB has no further record (PARSE_END).
int ReadRecord(std::FILE* stream, const FieldSlot* slots, int n);

// Appends one record; false, with nothing appended, when a length does not
// fit its slot or a field has no bytes to take it from.
bool AppendRecord(std::string& text, const FieldBytes* fields, int n);

// Writes the whole string; E_FAIL when the stream is left in a failed state.
HRESULT WriteText(std::FILE* stream, const std::string& text);

// White space as "%d" and "%s" skip it. Inline: scans call it per byte.
inline bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the text in a slot of `size` bytes; false when the slot
// holds no NUL.
bool SlotTextLength(const char* text, std::size_t size, std::size_t& length);

// Enciphers text (textLength bytes before its NUL) into a slot of slotSize
// bytes and stores the ciphertext's length; the rest of the slot is zeroed.
// False when the text and a NUL do not fit the slot or the cipher fails.
bool EncipherField(CDataCodec& codec, const char* text, std::size_t textLength, char* slot, std::size_t slotSize,
                   std::int32_t& length);

// Deciphers `length` bytes into a slot of slotSize bytes, with a NUL behind
// them. False when they and the NUL do not fit or the cipher fails.
bool DecipherField(CDataCodec& codec, const char* bytes, std::int32_t length, char* slot, std::size_t slotSize);

// The start of the key stream that every field is enciphered with: each
// field starts it anew, so a text's enciphered bytes follow from it byte for
// byte, and a field can be compared with a text without deciphering it.
class KeyStream {
 public:
  // The stream's first `length` bytes; false when the cipher fails.
  bool Make(CDataCodec& codec, std::size_t length);
  std::size_t Size() const { return bytes_.size(); }
  unsigned char At(std::size_t i) const { return static_cast<unsigned char>(bytes_[i]); }

 private:
  std::string bytes_;
};

// A text as an enciphered field holding it would read, compared with fields
// as their deciphered texts would be: up to their first NUL.
class SealedText {
 public:
  // The stream must be longer than the text by one byte at least.
  SealedText(const KeyStream& stream, const char* text, std::size_t length);

  // Whether the field's text is this text (as strcmp finds it).
  bool Equals(const char* bytes, std::int32_t length) const;
  // Whether the field's text and this text agree in their first
  // min(limit, the one's length, the other's length) characters.
  bool SharesPrefix(const char* bytes, std::int32_t length, std::size_t limit) const;

 private:
  const KeyStream& stream_;
  std::string sealed_;
};

// Whether the first `tokens` white-space-delimited tokens of text each fit a
// slot of `size` bytes with a NUL.
bool TokensFit(const char* text, int tokens, std::size_t size);

}  // namespace record_framing
