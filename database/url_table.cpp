// The URL table morvidexLP.cdb: lookups, the exact and the smart scan, the
// store that adds or replaces one record, and the change that applies a
// list of edits.
//
// A store asks its questions on the copy it read, without any lock, and then
// applies its change to the file as it stands at the moment of writing, under
// the data directory's lock; so a store that waited on a question never
// writes back a stale copy over another store's record. The list of edits is
// decided on the file as it stands under the lock as well.

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "database/data_codec.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/log_writer.h"
#include "database/profile_bits.h"
#include "database/program_texts.h"
#include "database/record_framing.h"
#include "database/table_file.h"
#include "database/timestamps.h"
#include "database/url_entry.h"
#include "database/url_origin.h"
#include "database/user_url_records.h"
#include "platform/base/locked_rewrite.h"
#include "platform/ui/services/messagebox.h"

namespace {

constexpr char kSearchDamagedText[] =
    "Error while Morvidex was searching for a Url record...Database may belong to an older Morvidex version or is "
    "corrupt!";
constexpr char kRemoveDamagedText[] =
    "Error while Morvidex was searching its url tables...Database may belong to an older Morvidex version or is "
    "corrupt!";
constexpr char kClearQuestionText[] = "Would you like to clear the Morvidex url tables and start over ?";
constexpr char kClearFailedLog[] = "Error - Could not apply changes to the url tables!\nPlease check file permissions";
constexpr char kDecodeErrorText[] = "Error while Morvidex was decoding data from local database!";
constexpr char kNotFoundText[] = "No pertinent record found in Morvidex database...";
constexpr char kUpdateQuestionText[] = "A related record already exists in the Morvidex database. Update ?";
constexpr char kAppendQuestionText[] =
    "Morvidex has found no pertinent record in its database.\nShould Morvidex append this log on info to its "
    "database ?";
constexpr char kUpdatedText[] = "Morvidex Database was updated successfully...";

constexpr char kSmartCaption[] = "Morvidex Smart Url Processing...";

constexpr char kNoTableLog[] = "Information - No morvidex url table found. Creating a new one...\n";
constexpr char kReplaceWriteLog[] = "Error - Could not update/write to url database!\n";
constexpr char kAddWriteLog[] = "Error - Could not append to url database!\n";
constexpr char kReplaceLowLevelLog[] = "Error - Could not update/write to url database in low level!\n";
constexpr char kAddLowLevelLog[] = "Error - Could not append to url database in low level!\n";
constexpr char kTooLongLog[] = "Error - The form values are too long to be stored!\n";
constexpr char kEncipherLog[] = "Error - Could not encipher the url record to be stored!\n";

// What a rewrite reserves beyond the table for the records it appends:
// more than one record of the largest size.
constexpr std::size_t kAppendRoom = 16384;

// URLs of this many leading characters or more count as the same site.
constexpr std::size_t kSimilarPrefix = 17;
// How much of each URL the smart question shows.
constexpr std::size_t kShownUrlLength = 25;
constexpr std::size_t kSimilarUrlsInfoSize = 8400;

enum class ScanEnd { kEnd, kStopped, kDamaged, kUndecipherable };

// Where the fields of the record last framed stand in the table text: the
// URL table's parser for the scans and changes, which need no more than
// that of most records, so their fields are not copied.
class UrlFrames {
 public:
  // Frames a record as FrameRecord does; a plain call for a scan's
  // BasicTableText, or a RecordParser through Parser().
  struct DirectParser {
    UrlFrames* frames;
    void operator()(const char* buffer, unsigned int start, unsigned int last, int& consumed, int& status) const {
      // One past the last valid byte; an empty buffer's last index wraps to 0.
      if (record_framing::FrameWriterForm(buffer, start, last + 1u, kSizes, frames->fields_, consumed)) {
        status = PARSE_RECORD;
        return;
      }
      record_framing::FrameRecord(buffer, start, last, kSizes, CUrlEntry::kFieldCount, frames->fields_, consumed,
                                  status);
    }
  };
  DirectParser Direct() { return {this}; }
  RecordParser Parser() { return Direct(); }
  const record_framing::FieldSpan& Field(int i) const { return fields_[i]; }
  const record_framing::FieldSpan* Fields() const { return fields_; }

 private:
  static constexpr std::size_t kSizes[CUrlEntry::kFieldCount] = {
      sizeof CUrlEntry::m_szUserId, sizeof CUrlEntry::m_szUrl, sizeof CUrlEntry::m_szLogin,
      sizeof CUrlEntry::m_szPassword, sizeof CUrlEntry::m_szTimestampNFlags};
  record_framing::FieldSpan fields_[CUrlEntry::kFieldCount] = {};
};

// Which of the owner's records a scan hands over: those of the URL, or
// those of URLs similar to it (their first kSimilarPrefix characters, or
// all of the shorter, agree).
enum class UrlRule { kExact, kSimilar };

// Walks the records of text in file order; each record of the owner
// `userId` whose URL the rule takes is deciphered into plain and handed to
// visit(plain, begin, size), which returns true to stop at that record.
// Owner and URL are compared enciphered, so other records are not
// deciphered; they must still decipher as a whole record would, which only
// their timestamp and flags can keep them from.
// `table` reads the records through `frames`' parser.
template <typename Reader, typename Visit>
ScanEnd ScanRecordsOf(Reader& table, const UrlFrames& frames, const char* userId, const char* url, UrlRule rule,
                      CUrlEntry& plain, Visit&& visit) {
  CDataCodec& codec = plain.m_Codec;
  const std::size_t ownerLength = std::strlen(userId);
  const std::size_t urlLength = std::strlen(url);
  record_framing::KeyStream stream;
  std::optional<record_framing::SealedText> owner;
  std::optional<record_framing::SealedText> key;
  for (;;) {
    switch (table.Read()) {
      case TableText::Next::kEnd:
        return ScanEnd::kEnd;
      case TableText::Next::kDamaged:
        return ScanEnd::kDamaged;
      case TableText::Next::kRecord:
        break;
    }
    if (!owner) {
      // Made on the first record, which a failing cipher fails.
      if (!stream.Make(codec, std::max(ownerLength, urlLength) + 1)) return ScanEnd::kUndecipherable;
      owner.emplace(stream, userId, ownerLength);
      key.emplace(stream, url, urlLength);
    }
    const record_framing::FieldSpan& stamp = frames.Field(4);
    if (!SealedStampFits(codec, stamp.data, stamp.length)) return ScanEnd::kUndecipherable;
    const record_framing::FieldSpan& ownerId = frames.Field(0);
    if (!owner->Equals(ownerId.data, ownerId.length)) continue;
    const record_framing::FieldSpan& storedUrl = frames.Field(1);
    const bool taken = rule == UrlRule::kExact ? key->Equals(storedUrl.data, storedUrl.length)
                                               : key->SharesPrefix(storedUrl.data, storedUrl.length, kSimilarPrefix);
    if (!taken) continue;
    if (FAILED(plain.DecryptFrom(frames.Fields()))) return ScanEnd::kUndecipherable;
    if (visit(static_cast<const CUrlEntry&>(plain), table.RecordBegin(), table.RecordSize())) return ScanEnd::kStopped;
  }
}

template <typename Visit>
ScanEnd ScanRecords(std::string_view text, const char* userId, const char* url, UrlRule rule, CUrlEntry& plain,
                    Visit&& visit) {
  UrlFrames frames;
  BasicTableText table(text, frames.Direct());
  return ScanRecordsOf(table, frames, userId, url, rule, plain, std::forward<Visit>(visit));
}

// The flags token of a deciphered record; false when it is empty or does not
// read as a number.
bool ReadStoredFlags(const CUrlEntry& record, int& flags) {
  const std::size_t length = strnlen(record.m_szFlags, sizeof record.m_szFlags);
  return length > 0 && record_framing::ReadDecimal(record.m_szFlags, length, flags);
}

// Where the first record of a key stands in a table text.
struct KeyRecord {
  bool found = false;
  std::size_t begin = 0;
  std::size_t length = 0;
  bool hasFlags = false;
  int flags = 0;
};

// Finds the first record of a key; after a hit, Record() is that record,
// deciphered. Its two records are built once for any number of searches.
class KeyFinder {
 public:
  KeyFinder() = default;

  ScanEnd Find(const std::string& text, const char* userId, const char* url, KeyRecord& hit) {
    UrlFrames frames;
    BasicTableText table(text, frames.Direct());
    return FindIn(table, frames, userId, url, hit);
  }
  // The same, reading through `table`, which stops at the hit.
  template <typename Reader>
  ScanEnd FindIn(Reader& table, const UrlFrames& frames, const char* userId, const char* url, KeyRecord& hit) {
    hit = KeyRecord{};
    return ScanRecordsOf(table, frames, userId, url, UrlRule::kExact, plain_, [&](const CUrlEntry& record, std::size_t begin, std::size_t size) {
      if (std::strcmp(record.m_szUrl, url) != 0) return false;
      hit.found = true;
      hit.begin = begin;
      hit.length = size;
      hit.hasFlags = ReadStoredFlags(record, hit.flags);
      return true;
    });
  }
  const CUrlEntry& Record() const { return plain_; }

 private:
  CUrlEntry plain_;
};

// The boxes of a scan that met a damaged table or a record that does not
// decipher.
void ReportScanFailure(CLittleBigDataBase& db, ScanEnd end, const char* damageText) {
  if (end == ScanEnd::kDamaged) {
    OfferToClearDamagedTable(db.m_hWndOwner, db.m_szUrlDbPath, damageText, kClearQuestionText, kClearFailedLog);
  } else {
    MessageBoxA(db.m_hWndOwner, kDecodeErrorText, captions::kError, MB_ICONERROR);
  }
}

// A rewrite of the URL table under the data directory's lock, worked out on
// the table as it stands then. Nothing reaches the file unless the new table
// reads back whole up to and including its last changed record. No box may
// be shown while the lock is held (a box lets other work of the thread run,
// which may want the lock too): failures are reported once Abort() or
// Commit() has let it go.
class UrlTableRewrite {
 public:
  explicit UrlTableRewrite(CLittleBigDataBase& db) : db_(db) {}

  // False when the table could not be locked, read or rewritten. The new
  // table has room for `appendRoom` more bytes, so that appending a record
  // does not copy the whole table into a buffer twice its size.
  bool Begin(std::size_t appendRoom = kAppendRoom) {
    if (!rewrite_.Begin(db_.m_szUrlDbPath)) return false;
    std::string text;
    text.reserve(rewrite_.Content().size() + appendRoom);
    text.append(rewrite_.Content());
    change_.emplace(std::move(text), frames_.Parser());
    return true;
  }
  ScanEnd Find(const char* userId, const char* url, KeyRecord& hit) {
    return finder_.Find(change_->Text(), userId, url, hit);
  }
  // The record of the last hit, deciphered.
  const CUrlEntry& Found() const { return finder_.Record(); }
  void Cut(const KeyRecord& hit) { change_->Cut(hit.begin, hit.length); }
  // Appends one record, in one of the record writer's modes.
  HRESULT Append(const CUrlEntry& sealed, int mode, const char* firstField = nullptr, int firstFieldLen = 0) {
    const HRESULT hr = db_.AppendUrlRecordText(nullptr, change_->Text(), sealed, mode, firstField, firstFieldLen, 0);
    change_->TakeAppended();
    return hr;
  }

  enum class Outcome { kCommitted, kUnreadable, kWriteFailed };
  // Writes the new table and puts it in place of the old one, or leaves the
  // old one as it is.
  Outcome Commit() {
    if (!change_->ReadsBack()) {
      rewrite_.Abort();
      return Outcome::kUnreadable;
    }
    if (FAILED(record_framing::WriteText(rewrite_.Stream(), change_->Text())) || !rewrite_.Commit()) {
      rewrite_.Abort();
      return Outcome::kWriteFailed;
    }
    return Outcome::kCommitted;
  }
  void Abort() { rewrite_.Abort(); }

 private:
  CLittleBigDataBase& db_;
  platform::LockedRewrite rewrite_;
  UrlFrames frames_;
  KeyFinder finder_;
  std::optional<TableChange> change_;
};

// A store's rewrite of the URL table, which cuts out at most the key's
// record and appends one: the table read under the lock is read through
// once and written in pieces, never copied. Otherwise as UrlTableRewrite.
class UrlStoreRewrite {
 public:
  explicit UrlStoreRewrite(CLittleBigDataBase& db) : db_(db) {}

  bool Begin() {
    if (!rewrite_.Begin(db_.m_szUrlDbPath)) return false;
    splice_.emplace(rewrite_.Content(), frames_.Parser());
    return true;
  }
  // The key's first record, as KeyFinder finds it.
  ScanEnd Find(const char* userId, const char* url, KeyRecord& hit) {
    return finder_.FindIn(*splice_, frames_, userId, url, hit);
  }
  // Cuts out the record just found.
  void CutFound() { splice_->CutLast(); }
  HRESULT Append(const CUrlEntry& sealed) {
    return db_.AppendUrlRecordText(nullptr, splice_->Appended(), sealed, APPEND_TABLE_RECORD, nullptr, 0, 0);
  }
  UrlTableRewrite::Outcome Commit() {
    splice_->ReadToEnd();
    if (!splice_->ReadsBack()) {
      rewrite_.Abort();
      return UrlTableRewrite::Outcome::kUnreadable;
    }
    if (!splice_->Write(rewrite_.Stream()) || !rewrite_.Commit()) {
      rewrite_.Abort();
      return UrlTableRewrite::Outcome::kWriteFailed;
    }
    return UrlTableRewrite::Outcome::kCommitted;
  }
  void Abort() { rewrite_.Abort(); }

 private:
  CLittleBigDataBase& db_;
  platform::LockedRewrite rewrite_;
  UrlFrames frames_;
  KeyFinder finder_;
  std::optional<TableSplice> splice_;
};

// Two URLs agree in their first min(17, both lengths) bytes.
bool SimilarUrls(const char* stored, const char* wanted) {
  const std::size_t n = std::min({kSimilarPrefix, std::strlen(stored), std::strlen(wanted)});
  return std::memcmp(stored, wanted, n) == 0;
}

// The first characters of a URL as the smart question shows them.
void ShownUrl(const char* url, char (&out)[kShownUrlLength + 1]) {
  const std::size_t n = std::min(kShownUrlLength, std::strlen(url));
  std::memcpy(out, url, n);
  out[n] = '\0';
}

// Field 5 is the timestamp and the flags; the plain record is enciphered
// into sealed.
HRESULT SealRecord(CUrlEntry& plain, const char* timestamp, int flags, CUrlEntry& sealed) {
  std::snprintf(plain.m_szTimestampNFlags, sizeof plain.m_szTimestampNFlags, "%s\t%d", timestamp, flags);
  return plain.EncryptInto(sealed);
}

template <std::size_t N>
void CopyField(char (&slot)[N], const char* text) {
  std::memset(slot, 0, N);
  std::memcpy(slot, text, strnlen(text, N - 1));
}

}  // namespace

HRESULT CLittleBigDataBase::SearchUrlTable(std::string_view tableText, const char* userId, const char* url,
                                           CUrlEntry& entry, int nSearchMode, int bNoQuestion) {
  entry.Clear();
  entry.SetFoundFlag(0);
  if (userId == nullptr || url == nullptr) return E_INVALIDARG;

  // A question lets other work run, which may change the caller's text; a
  // scan that may ask one keeps its own copy.
  const bool mayAsk = nSearchMode == SEARCH_SMART;
  std::string copy;
  if (mayAsk) copy.assign(tableText);
  const std::string_view text = mayAsk ? std::string_view(copy) : tableText;
  const UrlRule rule = nSearchMode == SEARCH_SMART ? UrlRule::kSimilar : UrlRule::kExact;
  const ScanEnd end = ScanRecords(text, userId, url, rule, entry, [&](const CUrlEntry& record, std::size_t, std::size_t) {
    if (nSearchMode == SEARCH_EXACT) return std::strcmp(record.m_szUrl, url) == 0;
    if (nSearchMode != SEARCH_SMART || !SimilarUrls(record.m_szUrl, url)) return false;
    // Taken unasked only from the same site; another site's login is
    // offered, never handed over silently.
    if (bNoQuestion == 1 && SameUrlOrigin(record.m_szUrl, url)) return true;
    char CurrentUrl[kShownUrlLength + 1];
    char KeyUrl[kShownUrlLength + 1];
    ShownUrl(url, CurrentUrl);
    ShownUrl(record.m_szUrl, KeyUrl);
    char SimilarUrlsInfo[kSimilarUrlsInfoSize];
    std::snprintf(SimilarUrlsInfo, sizeof SimilarUrlsInfo,
                  "Morvidex has found that the current url: %s... is similar to %s... for which a record already "
                  "exists.\nShould we recall that record ?",
                  CurrentUrl, KeyUrl);
    return MessageBoxA(m_hWndOwner, SimilarUrlsInfo, kSmartCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
  });

  switch (end) {
    case ScanEnd::kStopped:
      entry.SetFoundFlag(1);
      return S_OK;
    case ScanEnd::kEnd:
      entry.Clear();
      entry.SetFoundFlag(0);
      return S_OK;
    case ScanEnd::kDamaged:
    case ScanEnd::kUndecipherable:
      entry.Clear();
      entry.SetFoundFlag(0);
      ReportScanFailure(*this, end, kSearchDamagedText);
      return E_FAIL;
  }
  return E_FAIL;
}

HRESULT CLittleBigDataBase::FindUrlRecord(const CGlobalUserEntry& user, const char* url, CUrlEntry& entry, int quiet,
                                          int* pSmartMatch) {
  if (url == nullptr) return E_INVALIDARG;
  platform::FileBytes table;
  if (ReadTableFile(m_szUrlDbPath, table)) {
    const std::string_view text = table.View();
    entry.Clear();
    entry.SetFoundFlag(0);
    if (FAILED(SearchUrlTable(text, user.m_szUserId, url, entry, SEARCH_EXACT, 0))) return E_FAIL;
    if (entry.GetFoundFlag()) return S_OK;

    int GotProfilInt = 0;
    if (!record_framing::ReadDecimal(user.m_szProfile, strnlen(user.m_szProfile, sizeof user.m_szProfile),
                                     GotProfilInt)) {
      GotProfilInt = 0;
    }
    if (GotProfilInt & PROFILE_SMART_URLS) {
      entry.Clear();
      entry.SetFoundFlag(0);
      const int bNoQuestion = (GotProfilInt & PROFILE_NO_SMART_QUESTION) ? 1 : 0;
      if (FAILED(SearchUrlTable(text, user.m_szUserId, url, entry, SEARCH_SMART, bNoQuestion))) return E_FAIL;
      if (entry.GetFoundFlag()) {
        if (pSmartMatch != nullptr) *pSmartMatch = 1;
        return S_OK;
      }
    }
  }

  if (quiet != 1) MessageBoxA(m_hWndOwner, kNotFoundText, captions::kInformation, MB_ICONINFORMATION);
  entry.Clear();
  entry.SetFoundFlag(0);
  return S_OK;
}

HRESULT CLittleBigDataBase::RemoveUrlRecord(std::string& tableText, const char* userId, const char* url) {
  if (userId == nullptr || url == nullptr) return E_INVALIDARG;
  KeyRecord hit;
  const ScanEnd end = KeyFinder().Find(tableText, userId, url, hit);
  if (end == ScanEnd::kDamaged || end == ScanEnd::kUndecipherable) {
    ReportScanFailure(*this, end, kRemoveDamagedText);
    return E_FAIL;
  }
  if (hit.found) tableText.erase(hit.begin, hit.length);
  return S_OK;
}

namespace {

// How a step of a store ends: the store goes on, is done (S_OK, nothing
// more to do) or has failed (E_FAIL, reported).
enum class StoreStep { kGoOn, kDone, kFailed };

// A value that does not fit its field is refused: a cut URL or password
// would be a different record, silently.
bool StoreValuesFit(const char* userId, const char* url, const char* login, const char* password) {
  if (std::strlen(userId) >= kUserIdBufferSize || std::strlen(url) >= kFieldBufferSize ||
      std::strlen(login) >= kFieldBufferSize || std::strlen(password) >= kFieldBufferSize) {
    WriteLogMessage(kTooLongLog, LOG_STAMPED);
    return false;
  }
  return true;
}

// The record a store writes, plain, with its time and flags. Its
// enciphered form is made once the stored flags are known.
struct PendingStore {
  CUrlEntry record;
  char timestamp[15];
  int flags = 0;
  // Flags -1 keep the stored record's flags, also for a replace, so that a
  // modified favourite stays one.
  bool keepStoredFlags = false;
};

// How many bytes the table text of a store's record may take: its fields,
// and for each its length and two TABs, and the LF. Flags that change under
// the lock change the record by a few bytes.
std::size_t RecordTextRoom(const CUrlEntry& sealed) {
  constexpr std::size_t kFramePerField = 16;
  constexpr std::size_t kFlagsChange = 16;
  std::size_t room = 1 + kFlagsChange;
  for (const auto& field : sealed.Fields()) room += static_cast<std::size_t>(field.length) + kFramePerField;
  return room;
}

// Whether the copy read holds the key, and the flags its record holds then.
StoreStep FindStoredKey(CLittleBigDataBase& db, const std::string& tableText, const char* userId, const char* url,
                        bool& keyFound, int& preexistingFlags) {
  CUrlEntry UrlScannedEntryTmpDec;
  if (FAILED(db.SearchUrlTable(tableText, userId, url, UrlScannedEntryTmpDec, SEARCH_EXACT, 0))) {
    return StoreStep::kFailed;
  }
  keyFound = UrlScannedEntryTmpDec.GetFoundFlag() != 0;
  if (keyFound && !ReadStoredFlags(UrlScannedEntryTmpDec, preexistingFlags)) preexistingFlags = 0;
  return StoreStep::kGoOn;
}

// The store's questions, asked on the copy read, without any lock.
StoreStep ConfirmStore(CLittleBigDataBase& db, const std::string& tableText, const char* userId, const char* url,
                       int nQuestionMode, bool replacePath, bool searched) {
  if (replacePath) {
    if (nQuestionMode == STORE_ADD_ONLY) return StoreStep::kDone;
    if (nQuestionMode == STORE_ASK_UPDATE &&
        MessageBoxA(db.m_hWndOwner, kUpdateQuestionText, captions::kQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES) {
      return StoreStep::kDone;
    }
    // A damaged table is reported on the copy read, before the lock is
    // taken, so that its clear question can rewrite the file. The search
    // before has scanned the same text up to the same record already, so
    // only a store that did not search needs to look.
    if (!searched) {
      std::string probe = tableText;
      if (FAILED(db.RemoveUrlRecord(probe, userId, url))) return StoreStep::kFailed;
    }
  } else if (nQuestionMode == STORE_ADD_ONLY &&
             MessageBoxA(db.m_hWndOwner, kAppendQuestionText, captions::kQuestion, MB_YESNO | MB_ICONQUESTION) !=
                 IDYES) {
    return StoreStep::kDone;
  }
  return StoreStep::kGoOn;
}

// Ends a store's rewrite once its record was appended (`appended`): the
// append's failure, or the commit and what it reports.
template <class Rewrite>
StoreStep EndStore(CLittleBigDataBase& db, Rewrite& rewrite, HRESULT appended, const char* lowLevelFailure,
                   const char* damageText) {
  if (FAILED(appended)) {
    rewrite.Abort();
    WriteLogMessage(lowLevelFailure, LOG_STAMPED);
    return StoreStep::kFailed;
  }
  switch (rewrite.Commit()) {
    case UrlTableRewrite::Outcome::kCommitted:
      break;
    case UrlTableRewrite::Outcome::kUnreadable:
      ReportScanFailure(db, ScanEnd::kDamaged, damageText);
      return StoreStep::kFailed;
    case UrlTableRewrite::Outcome::kWriteFailed:
      WriteLogMessage(lowLevelFailure, LOG_STAMPED);
      return StoreStep::kFailed;
  }
  return StoreStep::kGoOn;
}

// Writes the store into the table as it is now, under the lock: kGoOn once
// written, kDone when an add-only store finds the key stored meanwhile.
StoreStep WriteStore(CLittleBigDataBase& db, const char* userId, const char* url, int nQuestionMode,
                     bool replacePath, PendingStore& store, CUrlEntry& sealed) {
  const char* writeFailure = replacePath ? kReplaceWriteLog : kAddWriteLog;
  const char* lowLevelFailure = replacePath ? kReplaceLowLevelLog : kAddLowLevelLog;
  // The damage a scan under the lock meets is named as the scan that would
  // have met it before.
  const char* damageText = replacePath ? kRemoveDamagedText : kSearchDamagedText;

  UrlTableRewrite rewrite(db);
  if (!rewrite.Begin(RecordTextRoom(sealed))) {
    WriteLogMessage(writeFailure, LOG_STAMPED);
    return StoreStep::kFailed;
  }
  KeyRecord current;
  const ScanEnd end = rewrite.Find(userId, url, current);
  if (end == ScanEnd::kDamaged || end == ScanEnd::kUndecipherable) {
    rewrite.Abort();
    ReportScanFailure(db, end, damageText);
    return StoreStep::kFailed;
  }
  if (current.found) {
    // Stored by someone else meanwhile: an add-only store never replaces,
    // any other store replaces it so that the key stays unique.
    if (!replacePath && nQuestionMode == STORE_ADD_ONLY) return StoreStep::kDone;
    rewrite.Cut(current);
  }
  if (store.keepStoredFlags) {
    const int latestFlags = (current.found && current.hasFlags) ? current.flags : 0;
    if (latestFlags != store.flags) {
      store.flags = latestFlags;
      if (FAILED(SealRecord(store.record, store.timestamp, store.flags, sealed))) {
        rewrite.Abort();
        WriteLogMessage(kEncipherLog, LOG_STAMPED);
        return StoreStep::kFailed;
      }
    }
  }

  // The original file stays as it was until the new one is renamed over it,
  // so a failed write leaves the former table in place.
  return EndStore(db, rewrite, rewrite.Append(sealed, APPEND_TABLE_RECORD), lowLevelFailure, damageText);
}

// A store that asks no question: the table is read once, under the lock,
// and the key is found there; each step and its report is the one a store
// that searched a copy first would take on the same table. `begun` is false
// when the table could not be locked or read, which the store's usual
// course then meets and reports.
StoreStep StoreUnasked(CLittleBigDataBase& db, const char* userId, const char* url, int flags, int nStoreKind,
                       bool searched, PendingStore& store, bool& begun) {
  UrlStoreRewrite rewrite(db);
  begun = rewrite.Begin();
  if (!begun) return StoreStep::kFailed;
  // A store that looks nothing up has its record enciphered before it
  // looks at the table; one that looks up the stored flags, after.
  CUrlEntry sealed;
  const auto seal = [&] {
    if (SUCCEEDED(SealRecord(store.record, store.timestamp, store.flags, sealed))) return true;
    rewrite.Abort();
    WriteLogMessage(kEncipherLog, LOG_STAMPED);
    return false;
  };
  store.flags = flags;
  if (!searched && !seal()) return StoreStep::kFailed;
  KeyRecord current;
  const ScanEnd end = rewrite.Find(userId, url, current);
  const bool replacePath = nStoreKind == STORE_KIND_REPLACE || (nStoreKind == STORE_KIND_PAGE && current.found);
  if (end == ScanEnd::kDamaged || end == ScanEnd::kUndecipherable) {
    rewrite.Abort();
    // Named as the first scan would name it: the search, else a replace's
    // look for the record, else the write's.
    ReportScanFailure(db, end, !searched && replacePath ? kRemoveDamagedText : kSearchDamagedText);
    return StoreStep::kFailed;
  }
  if (current.found) rewrite.CutFound();
  if (searched) {
    if (store.keepStoredFlags) store.flags = (current.found && current.hasFlags) ? current.flags : 0;
    if (!seal()) return StoreStep::kFailed;
  }
  const char* lowLevelFailure = replacePath ? kReplaceLowLevelLog : kAddLowLevelLog;
  return EndStore(db, rewrite, rewrite.Append(sealed), lowLevelFailure,
                  replacePath ? kRemoveDamagedText : kSearchDamagedText);
}

}  // namespace

HRESULT CLittleBigDataBase::StoreUrlRecord(const char* userId, const char* url, const char* login,
                                           const char* password, int flags, int nQuestionMode, int nStoreKind) {
  if (userId == nullptr || url == nullptr || login == nullptr || password == nullptr) return E_INVALIDARG;
  if (!StoreValuesFit(userId, url, login, password)) return E_FAIL;

  PendingStore store;
  CopyField(store.record.m_szUserId, userId);
  CopyField(store.record.m_szUrl, url);
  CopyField(store.record.m_szLogin, login);
  CopyField(store.record.m_szPassword, password);
  MakeTimestampText(store.timestamp, sizeof store.timestamp);

  store.keepStoredFlags = flags == -1 && (nStoreKind == STORE_KIND_PAGE || nStoreKind == STORE_KIND_REPLACE);
  const bool searched = nStoreKind == STORE_KIND_PAGE || store.keepStoredFlags;
  // A store that cannot ask needs no copy of the table before the lock.
  if (nQuestionMode != STORE_ASK_UPDATE && nQuestionMode != STORE_ADD_ONLY) {
    bool begun = false;
    const StoreStep unasked = StoreUnasked(*this, userId, url, flags, nStoreKind, searched, store, begun);
    if (begun) {
      if (unasked != StoreStep::kGoOn) return E_FAIL;
      if (nQuestionMode != STORE_QUIET) {
        MessageBoxA(m_hWndOwner, kUpdatedText, captions::kInformation, MB_ICONINFORMATION);
      }
      return S_OK;
    }
  }

  std::string tableText;
  if (!ReadTableFile(m_szUrlDbPath, tableText) && nQuestionMode == STORE_ASK_UPDATE) {
    WriteLogMessage(kNoTableLog, LOG_STAMPED);
  }

  bool keyFound = false;
  int preexistingFlags = 0;
  if (searched && FindStoredKey(*this, tableText, userId, url, keyFound, preexistingFlags) == StoreStep::kFailed) {
    return E_FAIL;
  }
  store.flags = store.keepStoredFlags ? preexistingFlags : flags;

  CUrlEntry sealed;
  if (FAILED(SealRecord(store.record, store.timestamp, store.flags, sealed))) {
    WriteLogMessage(kEncipherLog, LOG_STAMPED);
    return E_FAIL;
  }

  const bool replacePath = nStoreKind == STORE_KIND_REPLACE || (nStoreKind == STORE_KIND_PAGE && keyFound);
  const StoreStep confirmed = ConfirmStore(*this, tableText, userId, url, nQuestionMode, replacePath, searched);
  if (confirmed != StoreStep::kGoOn) return confirmed == StoreStep::kDone ? S_OK : E_FAIL;

  // From here on the table as it is now counts, not the copy read above,
  // which is let go so as not to hold the table twice.
  std::string().swap(tableText);
  const StoreStep written = WriteStore(*this, userId, url, nQuestionMode, replacePath, store, sealed);
  if (written != StoreStep::kGoOn) return written == StoreStep::kDone ? S_OK : E_FAIL;

  if (nQuestionMode != STORE_QUIET) MessageBoxA(m_hWndOwner, kUpdatedText, captions::kInformation, MB_ICONINFORMATION);
  return S_OK;
}

CUrlTableEdit CUrlTableEdit::Remove(const char* userId, const char* url) {
  CUrlTableEdit edit;
  edit.nKind = URL_EDIT_REMOVE;
  edit.userId = userId != nullptr ? userId : "";
  edit.url = url != nullptr ? url : "";
  return edit;
}

CUrlTableEdit CUrlTableEdit::SetFlags(const char* userId, const char* url, int flags, int flagsMask) {
  CUrlTableEdit edit = Remove(userId, url);
  edit.nKind = URL_EDIT_SET_FLAGS;
  edit.nFlags = flags;
  edit.nFlagsMask = flagsMask;
  return edit;
}

CUrlTableEdit CUrlTableEdit::Add(const char* userId, const CUrlEntry& sealed) {
  CUrlTableEdit edit;
  edit.nKind = URL_EDIT_ADD;
  edit.userId = userId != nullptr ? userId : "";
  const auto fields = sealed.Fields();
  for (std::size_t i = 0; i < edit.sealedFields.size(); ++i) {
    const auto& field = fields[i + 1];
    if (field.length > 0) edit.sealedFields[i].assign(field.data, static_cast<std::size_t>(field.length));
  }
  return edit;
}

CUrlTableEdit CUrlTableEdit::Replace(const char* userId, const CUrlEntry& sealed) {
  CUrlTableEdit edit = Add(userId, sealed);
  edit.nKind = URL_EDIT_REPLACE;
  return edit;
}

namespace {

// What an appending edit needs ready before the lock is taken: its record,
// fields 2 to 5 enciphered as given, the owner's ID enciphered, and the
// plain URL of its key.
struct PreparedAppend {
  std::unique_ptr<CUrlEntry> sealed;
  char ownerId[kUserIdBufferSize] = {};
  std::int32_t ownerIdLength = 0;
  std::string url;
};

bool Appends(const CUrlTableEdit& edit) { return edit.nKind == URL_EDIT_ADD || edit.nKind == URL_EDIT_REPLACE; }

// E_INVALIDARG for an edit that is none of the kinds or does not fit a
// record; E_FAIL when the cipher fails.
HRESULT Prepare(const CUrlTableEdit& edit, CDataCodec& codec, PreparedAppend& out) {
  if (edit.userId.size() >= kUserIdBufferSize) return E_INVALIDARG;
  if (edit.nKind == URL_EDIT_REMOVE || edit.nKind == URL_EDIT_SET_FLAGS) {
    return edit.url.size() < kFieldBufferSize ? S_OK : E_INVALIDARG;
  }
  if (!Appends(edit)) return E_INVALIDARG;
  out.sealed = std::make_unique<CUrlEntry>();
  const auto slots = out.sealed->Fields();
  for (std::size_t i = 0; i < edit.sealedFields.size(); ++i) {
    const std::string& bytes = edit.sealedFields[i];
    const auto& slot = slots[i + 1];
    if (bytes.size() >= slot.size) return E_INVALIDARG;
    std::memcpy(slot.data, bytes.data(), bytes.size());
    *slot.length = static_cast<std::int32_t>(bytes.size());
  }
  char url[kFieldBufferSize];
  if (!record_framing::DecipherField(codec, out.sealed->m_szUrl, out.sealed->m_nUrlLen, url, sizeof url) ||
      !record_framing::EncipherField(codec, edit.userId.c_str(), edit.userId.size(), out.ownerId,
                                     sizeof out.ownerId, out.ownerIdLength)) {
    return E_FAIL;
  }
  out.url.assign(url, static_cast<std::size_t>(out.sealed->m_nUrlLen));
  return S_OK;
}

// Prepares every edit before the lock is taken; the first edit that cannot
// be prepared ends it (logged when the cipher failed).
HRESULT PrepareAll(const std::vector<CUrlTableEdit>& edits, std::vector<PreparedAppend>& prepared) {
  CDataCodec codec;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const HRESULT hr = Prepare(edits[i], codec, prepared[i]);
    if (hr == E_FAIL) WriteLogMessage(kEncipherLog, LOG_STAMPED);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// What became of one edit of a change, decided on the table as it stands.
enum class EditStep { kApplied, kPassed, kDamaged, kUndecipherable, kEncipherFailed, kAppendFailed };

// The records an edit is built in, made once for a whole change.
struct EditScratch {
  std::unique_ptr<CUrlEntry> record = std::make_unique<CUrlEntry>();
  std::unique_ptr<CUrlEntry> sealed = std::make_unique<CUrlEntry>();
  char timestamp[15];
};

// Applies one edit to the rewrite, setting its nResult unless it fails.
EditStep ApplyEdit(UrlTableRewrite& rewrite, CUrlTableEdit& edit, const PreparedAppend& append,
                   EditScratch& scratch) {
  const char* url = Appends(edit) ? append.url.c_str() : edit.url.c_str();
  KeyRecord hit;
  const ScanEnd end = rewrite.Find(edit.userId.c_str(), url, hit);
  if (end == ScanEnd::kDamaged) return EditStep::kDamaged;
  if (end == ScanEnd::kUndecipherable) return EditStep::kUndecipherable;
  if (!hit.found && (edit.nKind == URL_EDIT_REMOVE || edit.nKind == URL_EDIT_SET_FLAGS)) {
    edit.nResult = URL_EDIT_NOT_FOUND;
    return EditStep::kPassed;
  }
  if (hit.found && edit.nKind == URL_EDIT_ADD) {
    edit.nResult = URL_EDIT_EXISTS;
    return EditStep::kPassed;
  }

  HRESULT appended = S_OK;
  if (edit.nKind == URL_EDIT_SET_FLAGS) {
    // The record as stored now, with its new flags.
    const CUrlEntry& found = rewrite.Found();
    CUrlEntry& record = *scratch.record;
    record.Clear();
    CopyField(record.m_szUserId, found.m_szUserId);
    CopyField(record.m_szUrl, found.m_szUrl);
    CopyField(record.m_szLogin, found.m_szLogin);
    CopyField(record.m_szPassword, found.m_szPassword);
    const int stored = hit.hasFlags ? hit.flags : 0;
    const int flags = (stored & ~edit.nFlagsMask) | (edit.nFlags & edit.nFlagsMask);
    if (FAILED(SealRecord(record, scratch.timestamp, flags, *scratch.sealed))) return EditStep::kEncipherFailed;
    rewrite.Cut(hit);
    appended = rewrite.Append(*scratch.sealed, APPEND_TABLE_RECORD);
  } else if (Appends(edit)) {
    if (hit.found) rewrite.Cut(hit);
    appended = rewrite.Append(*append.sealed, APPEND_REKEYED_RECORD, append.ownerId, append.ownerIdLength);
  } else {
    rewrite.Cut(hit);
  }
  if (FAILED(appended)) return EditStep::kAppendFailed;
  edit.nResult = URL_EDIT_APPLIED;
  return EditStep::kApplied;
}

}  // namespace

HRESULT CLittleBigDataBase::ApplyUrlTableChange(std::vector<CUrlTableEdit>& edits) {
  for (auto& edit : edits) edit.nResult = URL_EDIT_NOT_APPLIED;
  std::vector<PreparedAppend> prepared(edits.size());
  if (const HRESULT hr = PrepareAll(edits, prepared); FAILED(hr)) return hr;
  EditScratch scratch;
  MakeTimestampText(scratch.timestamp, sizeof scratch.timestamp);

  UrlTableRewrite rewrite(*this);
  if (!rewrite.Begin()) {
    WriteLogMessage(kReplaceWriteLog, LOG_STAMPED);
    return E_FAIL;
  }
  // Each step's failure is reported only once the lock is let go.
  const auto fail = [&](auto report) {
    rewrite.Abort();
    for (auto& edit : edits) edit.nResult = URL_EDIT_NOT_APPLIED;
    report();
    return E_FAIL;
  };
  bool changed = false;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    switch (ApplyEdit(rewrite, edits[i], prepared[i], scratch)) {
      case EditStep::kApplied:
        changed = true;
        break;
      case EditStep::kPassed:
        break;
      case EditStep::kDamaged:
        return fail([&] { ReportScanFailure(*this, ScanEnd::kDamaged, kRemoveDamagedText); });
      case EditStep::kUndecipherable:
        return fail([&] { ReportScanFailure(*this, ScanEnd::kUndecipherable, kRemoveDamagedText); });
      case EditStep::kEncipherFailed:
        return fail([] { WriteLogMessage(kEncipherLog, LOG_STAMPED); });
      case EditStep::kAppendFailed:
        return fail([] { WriteLogMessage(kReplaceLowLevelLog, LOG_STAMPED); });
    }
  }

  if (!changed) {
    rewrite.Abort();
    return S_OK;
  }
  switch (rewrite.Commit()) {
    case UrlTableRewrite::Outcome::kCommitted:
      return S_OK;
    case UrlTableRewrite::Outcome::kUnreadable:
      return fail([&] { ReportScanFailure(*this, ScanEnd::kDamaged, kRemoveDamagedText); });
    case UrlTableRewrite::Outcome::kWriteFailed:
      break;
  }
  return fail([] { WriteLogMessage(kReplaceLowLevelLog, LOG_STAMPED); });
}
