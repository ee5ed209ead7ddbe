// The user table morvidexGP.cdb: lookups, the user list, new users and
// updates. Every change is applied under the data directory's lock to the
// table as it stands then, and written as a whole new file.

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "database/data_codec.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/log_writer.h"
#include "database/profile_bits.h"
#include "database/program_texts.h"
#include "database/record_framing.h"
#include "database/table_file.h"
#include "database/timestamps.h"
#include "database/user_ids.h"
#include "database/user_table_reader.h"
#include "platform/base/locked_rewrite.h"
#include "platform/ui/services/messagebox.h"

namespace {

constexpr char kUserSearchDamaged[] =
    "Error while Morvidex was searching its user database...Database may belong to an older Morvidex version or is "
    "corrupt!";
constexpr char kRemoveSearchDamaged[] =
    "Error while Morvidex was searching its database...Database may belong to an older Morvidex version or is "
    "corrupt!";

constexpr char kNoDatabaseLog[] = "Information - No database found...Creating a new database...!\n";
constexpr char kAppendFailedLog[] = "Error - Could not append to global database!\n";
constexpr char kLowLevelFailedLog[] = "Error - Could not update user profile to global database using low level!\n";
constexpr char kClipFailedLog[] = "Error - Could not update/clip global database!\n";
constexpr char kNoFreeIdLog[] = "Error - No free user ID is left in global database!\n";
constexpr char kReadFailedLog[] = "Error - Could not read global database!\n";
constexpr char kEntryReadFailedLog[] = "Error - Could not read a global database entry!\n";

constexpr char kInexistentRecord[] = "Cannot update inexistent record...";
constexpr char kUpdateFailed[] = "Error while updating Morvidex Global database...";
constexpr char kReadFailed[] = "Error while reading Morvidex user database...";
constexpr char kEntryReadFailed[] = "Error while reading a Morvidex user database entry...";

using record_framing::DecipherField;
using user_table::Field;
using user_table::Next;
using user_table::ScanEnd;

void ShowDamaged(HWND owner, const char* path, const char* damageText) {
  OfferToClearDamagedTable(owner, path, damageText, kUserTableClearQuestion, kUserTableClearFailedLog);
}

// A text into a caller's buffer of kFieldBufferSize bytes.
void CopyOut(char* out, const char* text) {
  if (out == nullptr) return;
  const std::size_t n = strnlen(text, kFieldBufferSize - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

enum class Collect { kDone, kDamaged, kCipherFailed };

// What a new user depends on in a table text: the IDs in use and whether
// its login is taken. One cipher object serves the whole scan and only the
// ID and the login are deciphered, so that even a full table is read in a
// moment.
Collect ScanForNewUser(CLittleBigDataBase& db, const std::string& text, const char* login, user_ids::TakenIds& taken,
                       bool& loginTaken) {
  loginTaken = false;
  auto record = std::make_unique<CGlobalUserEntry>();
  CDataCodec codec;
  char id[kFieldBufferSize];
  char name[kFieldBufferSize];
  bool cipherFailed = false;
  user_table::TextReader table(db, text);
  user_table::ScratchReader records(table);
  const ScanEnd end = user_table::Scan(records, *record, [&](const CGlobalUserEntry& r) {
    cipherFailed = !DecipherField(codec, r.m_szUserId, r.m_nUserIdLen, id, sizeof id) ||
                   !DecipherField(codec, r.m_szLogin, r.m_nLoginLen, name, sizeof name);
    if (cipherFailed) return true;
    taken.MarkText(id);
    loginTaken = loginTaken || std::strcmp(name, login) == 0;
    return false;
  });
  if (end == ScanEnd::kDamaged) return Collect::kDamaged;
  return cipherFailed ? Collect::kCipherFailed : Collect::kDone;
}

// A user ID as the ID field of its record holds it enciphered, made with
// the scan's cipher on the first record compared: only a record that may
// be the user's needs its ID deciphered. On a record where the key stream
// cannot be made, the ID counts as one that does not decipher.
class SealedId {
 public:
  explicit SealedId(const char* userId) : userId_(userId), length_(std::strlen(userId)) {}
  bool MayBe(CDataCodec& codec, const record_framing::FieldSpan& id) {
    if (!sealed_) {
      if (!stream_.Make(codec, length_ + 1)) return false;
      sealed_.emplace(stream_, userId_, length_);
    }
    return sealed_->Equals(id.data, id.length);
  }

 private:
  const char* userId_;
  std::size_t length_;
  record_framing::KeyStream stream_;
  std::optional<record_framing::SealedText> sealed_;
};

enum class Locate { kFound, kAbsent, kDamaged };

constexpr int kIdField = static_cast<int>(Field::kUserId);

// The first record read from `table` (a TableText or a TableSplice framing
// through `frames`) whose deciphered user ID is userId: its offset and byte
// count, and the record itself (enciphered, its slots holding no more than
// their lengths tell). Only the records whose ID may be the user's are
// deciphered.
template <typename Table>
Locate LocateUser(CDataCodec& codec, Table& table, const user_table::Frames& frames, const char* userId,
                  CGlobalUserEntry& record, std::size_t& offset, std::size_t& size) {
  char id[kFieldBufferSize];
  SealedId sealedId(userId);
  for (;;) {
    switch (table.Read()) {
      case Next::kEnd:
        return Locate::kAbsent;
      case Next::kDamaged:
        return Locate::kDamaged;
      case Next::kRecord:
        break;
    }
    const record_framing::FieldSpan& field = frames.Field(kIdField);
    if (sealedId.MayBe(codec, field) && DecipherField(codec, field.data, field.length, id, sizeof id) &&
        std::strcmp(id, userId) == 0) {
      frames.CopyInto(record);
      offset = table.RecordBegin();
      size = table.RecordSize();
      return Locate::kFound;
    }
  }
}

enum class Written { kDone, kUnreadable, kFailed };

// Appends the record to the change and puts the new table in place of the
// old one, unless it fails to read back whole; the lock is let go either way.
Written AppendAndCommit(CLittleBigDataBase& db, platform::LockedRewrite& rewrite, TableChange& change,
                        const CGlobalUserEntry& stored) {
  Written written = Written::kFailed;
  if (SUCCEEDED(db.WriteGlobalUserRecord(rewrite.Stream(), change.Text(), stored))) {
    change.TakeAppended();
    if (!change.ReadsBack()) {
      written = Written::kUnreadable;
    } else if (rewrite.Commit()) {
      return Written::kDone;
    }
  }
  // The table was never replaced, so it still holds what it held before.
  rewrite.Abort();
  return written;
}

// As AppendAndCommit, for a change that cuts out the record last read from
// the splice and appends the record in its place.
Written SpliceAndCommit(platform::LockedRewrite& rewrite, TableSplice& splice, const CGlobalUserEntry& stored) {
  Written written = Written::kFailed;
  if (record_framing::AppendRecord(splice.Appended(), stored.Fields().data(), CGlobalUserEntry::kFieldCount)) {
    splice.ReadToEnd();
    if (splice.Write(rewrite.Stream())) {
      if (!splice.ReadsBack()) {
        written = Written::kUnreadable;
      } else if (rewrite.Commit()) {
        return Written::kDone;
      }
    }
  }
  // The table was never replaced, so it still holds what it held before.
  rewrite.Abort();
  return written;
}

// S_OK for a table that was written; otherwise the box or the log line of
// the failure, once the lock is let go, and E_FAIL.
HRESULT ReportWritten(CLittleBigDataBase& db, Written written, const char* damageText) {
  switch (written) {
    case Written::kDone:
      return S_OK;
    case Written::kUnreadable:
      ShowDamaged(db.m_hWndOwner, db.m_szGlobalDbPath, damageText);
      break;
    case Written::kFailed:
      WriteLogMessage(kLowLevelFailedLog, LOG_STAMPED);
      break;
  }
  return E_FAIL;
}

// The part of an update done under the lock, on the record of userId as
// the table holds it then. The cipher is the caller's, or (none given) one
// made for the change once the table is read.
HRESULT UpdateUnderLock(CLittleBigDataBase& db, CDataCodec* given, const char* userId, const char* password,
                        const char* status, const char* profile, const char* timestamp) {
  platform::LockedRewrite rewrite;
  if (!rewrite.Begin(db.m_szGlobalDbPath)) return E_FAIL;
  if (!rewrite.Existed()) {
    rewrite.Abort();
    WriteLogMessage(kClipFailedLog, LOG_STAMPED);
    MessageBoxA(db.m_hWndOwner, kUpdateFailed, captions::kWarning, MB_ICONERROR);
    return E_FAIL;
  }

  // The record is taken from the table as it stands under the lock, so that
  // a change another writer made to it meanwhile is kept.
  // The table is read through once: the user's record is found on the way
  // and the rest read for the read-back check.
  user_table::Frames frames;
  TableSplice splice(rewrite.Content(), frames.Parser());
  std::optional<CDataCodec> own;
  CDataCodec& codec = given != nullptr ? *given : own.emplace();
  auto current = std::make_unique<CGlobalUserEntry>();
  std::size_t offset = 0;
  std::size_t size = 0;
  switch (LocateUser(codec, splice, frames, userId, *current, offset, size)) {
    case Locate::kFound:
      break;
    case Locate::kDamaged:
      rewrite.Abort();
      ShowDamaged(db.m_hWndOwner, db.m_szGlobalDbPath, kRemoveSearchDamaged);
      return E_FAIL;
    case Locate::kAbsent:
      // The table was cleared since the user was found.
      rewrite.Abort();
      MessageBoxA(db.m_hWndOwner, kInexistentRecord, captions::kWarning, MB_ICONERROR);
      return S_OK;
  }
  auto plain = std::make_unique<CGlobalUserEntry>();
  if (FAILED(current->DecryptInto(*plain, codec))) return E_FAIL;
  splice.CutLast();

  // The owner's flag changes only with the profile that asked for it.
  int logonFlag = 1;
  auto stored = std::make_unique<CGlobalUserEntry>();
  if (FAILED(plain->EncryptUpdatedInto(*stored, codec, userId, password, status, profile, timestamp,
                                       db.m_pLogonFlag != nullptr ? &logonFlag : nullptr))) {
    return E_FAIL;
  }

  if (FAILED(ReportWritten(db, SpliceAndCommit(rewrite, splice, *stored), kRemoveSearchDamaged))) {
    return E_FAIL;
  }
  if (db.m_pLogonFlag != nullptr && logonFlag == 0) *db.m_pLogonFlag = 0;
  return S_OK;
}

}  // namespace

HRESULT user_table::UpdateFoundUser(CLittleBigDataBase& db, CDataCodec& codec, const char* userId,
                                    const char* password, const char* status, const char* profile,
                                    const char* timestamp) {
  if (userId == nullptr) return E_INVALIDARG;
  return UpdateUnderLock(db, &codec, userId, password, status, profile, timestamp);
}

HRESULT CLittleBigDataBase::FindUserByLogin(const char* login, CGlobalUserEntry& entry, bool& found) {
  found = false;
  if (login == nullptr) return E_INVALIDARG;
  std::string tableText;
  if (!ReadTableFile(m_szGlobalDbPath, tableText)) {
    entry.Clear();
    return S_OK;
  }
  auto record = std::make_unique<CGlobalUserEntry>();
  user_table::TextReader table(*this, tableText);
  user_table::ScratchReader records(table);
  // A record that does not decipher whole is no match: its password would
  // read as empty.
  const ScanEnd end = user_table::Scan(records, *record, [&](const CGlobalUserEntry& r) {
    return SUCCEEDED(r.DecryptInto(entry)) && std::strcmp(entry.m_szLogin, login) == 0;
  });
  if (end == ScanEnd::kStopped) {
    entry.SetFoundFlag(1);
    found = true;
    return S_OK;
  }
  entry.Clear();
  if (end == ScanEnd::kDamaged) {
    ShowDamaged(m_hWndOwner, m_szGlobalDbPath, kUserSearchDamaged);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CLittleBigDataBase::LookupLogin(const char* login, char* password, char* userId, bool& found) {
  found = false;
  if (login == nullptr) return E_INVALIDARG;
  user_table::Reader table(*this);
  if (!table.IsOpen()) return S_OK;
  auto record = std::make_unique<CGlobalUserEntry>();
  auto plain = std::make_unique<CGlobalUserEntry>();
  const ScanEnd end = user_table::Scan(table, *record, [&](const CGlobalUserEntry& r) {
    plain->Clear();
    CDataCodec codec;
    return user_table::DecipherFields(codec, r, {Field::kUserId, Field::kLogin, Field::kPassword}, *plain) &&
           std::strcmp(plain->m_szLogin, login) == 0;
  });
  if (end == ScanEnd::kDamaged) {
    ShowDamaged(m_hWndOwner, m_szGlobalDbPath, kUserSearchDamaged);
    return E_FAIL;
  }
  if (end == ScanEnd::kStopped) {
    CopyOut(password, plain->m_szPassword);
    CopyOut(userId, plain->m_szUserId);
    found = true;
  }
  return S_OK;
}

HRESULT CLittleBigDataBase::FindUserById(const char* userId, CGlobalUserEntry& entry) {
  entry.SetFoundFlag(0);
  if (userId == nullptr) return E_INVALIDARG;
  std::string text;
  if (!ReadTableFile(m_szGlobalDbPath, text)) return S_OK;
  // The IDs are compared enciphered with one cipher for the whole scan;
  // only the record that matches is deciphered whole (with a cipher of its
  // own).
  std::optional<CDataCodec> codec;
  char id[kFieldBufferSize];
  SealedId sealedId(userId);
  std::unique_ptr<CGlobalUserEntry> sealed;
  user_table::Frames frames;
  BasicTableText table(text, frames.Direct());
  ScanEnd end = ScanEnd::kEnd;
  for (bool scanning = true; scanning;) {
    switch (table.Read()) {
      case Next::kEnd:
        scanning = false;
        break;
      case Next::kDamaged:
        end = ScanEnd::kDamaged;
        scanning = false;
        break;
      case Next::kRecord: {
        if (!codec) codec.emplace();
        const record_framing::FieldSpan& field = frames.Field(kIdField);
        if (!sealedId.MayBe(*codec, field) || !DecipherField(*codec, field.data, field.length, id, sizeof id) ||
            std::strcmp(id, userId) != 0) {
          break;
        }
        if (!sealed) sealed = std::make_unique<CGlobalUserEntry>();
        frames.CopyInto(*sealed);
        if (SUCCEEDED(sealed->DecryptInto(entry)) && std::strcmp(entry.m_szUserId, userId) == 0) {
          end = ScanEnd::kStopped;
          scanning = false;
        }
        break;
      }
    }
  }
  if (end == ScanEnd::kStopped) {
    entry.SetFoundFlag(1);
    return S_OK;
  }
  // A miss leaves no other user's record, password and all, behind.
  entry.Clear();
  if (end == ScanEnd::kDamaged) {
    ShowDamaged(m_hWndOwner, m_szGlobalDbPath, kUserSearchDamaged);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CLittleBigDataBase::GetNextGlobalUser(char* userId, char* login, long& position) {
  user_table::Reader table(*this);
  if (!table.IsOpen() || !table.Seek(position)) {
    WriteLogMessage(kReadFailedLog, LOG_STAMPED);
    MessageBoxA(m_hWndOwner, kReadFailed, captions::kWarning, MB_ICONERROR);
    return E_FAIL;
  }
  auto record = std::make_unique<CGlobalUserEntry>();
  const Next next = table.Read(*record);
  if (next == Next::kEnd) {
    position = -1;
    return S_OK;
  }
  bool readable = next == Next::kRecord;
  if (readable) {
    auto plain = std::make_unique<CGlobalUserEntry>();
    CDataCodec codec;
    readable = user_table::DecipherFields(codec, *record, {Field::kUserId, Field::kLogin}, *plain);
    if (readable) {
      CopyOut(userId, plain->m_szUserId);
      CopyOut(login, plain->m_szLogin);
      position = table.Position();
    }
  }
  table.Close();
  if (!readable) {
    WriteLogMessage(kEntryReadFailedLog, LOG_STAMPED);
    MessageBoxA(m_hWndOwner, kEntryReadFailed, captions::kWarning, MB_ICONERROR);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CLittleBigDataBase::AddGlobalUser(const char* login, const char* password, int* noUsersFlag) {
  if (login == nullptr || password == nullptr) return E_INVALIDARG;

  // The damaged-table question comes before the lock is taken: a box must
  // not hold up every other writer.
  std::string seen;
  const bool seenTable = ReadTableFile(m_szGlobalDbPath, seen);
  auto taken = std::make_unique<user_ids::TakenIds>();
  bool loginTaken = false;
  const Collect seenScan = ScanForNewUser(*this, seen, login, *taken, loginTaken);
  if (seenScan != Collect::kDone) {
    if (seenScan == Collect::kDamaged) ShowDamaged(m_hWndOwner, m_szGlobalDbPath, kUserSearchDamaged);
    return E_FAIL;
  }

  platform::LockedRewrite rewrite;
  if (!rewrite.Begin(m_szGlobalDbPath)) {
    if (!seenTable) WriteLogMessage(kNoDatabaseLog, LOG_STAMPED);
    WriteLogMessage(kAppendFailedLog, LOG_STAMPED);
    return E_FAIL;
  }
  // Another writer may have added users since: the ID must be free and the
  // login unused in the table that is about to be replaced.
  if (rewrite.Content() != seen) {
    taken = std::make_unique<user_ids::TakenIds>();
    const Collect scan = ScanForNewUser(*this, rewrite.Content(), login, *taken, loginTaken);
    if (scan != Collect::kDone) {
      rewrite.Abort();
      if (scan == Collect::kDamaged) ShowDamaged(m_hWndOwner, m_szGlobalDbPath, kUserSearchDamaged);
      return E_FAIL;
    }
  }
  if (loginTaken) {
    rewrite.Abort();
    return S_FALSE;
  }
  int newId = 0;
  if (!user_ids::ChooseFreeId(*taken, newId)) {
    rewrite.Abort();
    WriteLogMessage(kNoFreeIdLog, LOG_STAMPED);
    return E_FAIL;
  }

  auto plain = std::make_unique<CGlobalUserEntry>();
  plain->SetUserId(newId);
  CopyOut(plain->m_szLogin, login);
  CopyOut(plain->m_szPassword, password);
  CopyOut(plain->m_szStatus, kStatusOff);
  std::snprintf(plain->m_szProfile, sizeof plain->m_szProfile, "%d", PROFILE_DEFAULTS);
  CopyOut(plain->m_szTimestamp, kNoTimestamp);
  auto stored = std::make_unique<CGlobalUserEntry>();
  // A record with fields the cipher could not produce never reaches the file.
  if (FAILED(plain->EncryptInto(*stored))) return E_FAIL;

  const bool created = !rewrite.Existed();
  auto parsed = std::make_unique<CGlobalUserEntry>();
  TableChange change(rewrite.Content(), user_table::ParserInto(*this, *parsed));
  const Written written = AppendAndCommit(*this, rewrite, change, *stored);
  // Logged only once the lock is let go: the log writer may show a box.
  if (created) WriteLogMessage(kNoDatabaseLog, LOG_STAMPED);
  if (FAILED(ReportWritten(*this, written, kUserSearchDamaged))) return E_FAIL;
  if (noUsersFlag != nullptr) *noUsersFlag = 1;
  return S_OK;
}

HRESULT CLittleBigDataBase::UpdateGlobalUser(const char* userId, const char* password, const char* status,
                                             const char* profile, const char* timestamp) {
  if (userId == nullptr) return E_INVALIDARG;
  {
    auto found = std::make_unique<CGlobalUserEntry>();
    if (FAILED(FindUserById(userId, *found))) return E_FAIL;
    if (found->GetFoundFlag() == 0) {
      MessageBoxA(m_hWndOwner, kInexistentRecord, captions::kWarning, MB_ICONERROR);
      return S_OK;
    }
  }
  return UpdateUnderLock(*this, nullptr, userId, password, status, profile, timestamp);
}

HRESULT CLittleBigDataBase::RemoveGlobalUserRecord(std::string& tableText, const char* userId) {
  if (userId == nullptr) return E_INVALIDARG;
  auto record = std::make_unique<CGlobalUserEntry>();
  std::size_t offset = 0;
  std::size_t size = 0;
  CDataCodec codec;
  user_table::Frames frames;
  BasicTableText table(tableText, frames.Direct());
  switch (LocateUser(codec, table, frames, userId, *record, offset, size)) {
    case Locate::kFound:
      tableText.erase(offset, size);
      return S_OK;
    case Locate::kAbsent:
      return S_OK;
    case Locate::kDamaged:
      break;
  }
  ShowDamaged(m_hWndOwner, m_szGlobalDbPath, kRemoveSearchDamaged);
  return E_FAIL;
}
