// Who is logged on: the first "ON" record of the user table, whose session
// is checked, refreshed or ended on every call. Nothing of it is held in
// memory, so every browser process sees the same session.

#include <cstdio>
#include <cstdlib>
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
#include "database/user_table_reader.h"
#include "database/windows_account.h"
#include "platform/ui/services/messagebox.h"

namespace {

constexpr char kSearchDamaged[] =
    "Error while Morvidex was searching for logged users...Database may belong to an older Morvidex version or is "
    "corrupt!";
constexpr char kRegisterQuestion[] =
    "Morvidex has found no users in its database. Would you register one valid user now ?";
constexpr char kExpiredFormat[] = "User's %s Morvidex session has expired. Please retry logging on !";

constexpr std::size_t kExpiredTextSize = 300;
constexpr std::size_t kTimestampBufferSize = 20;

// Comparisons of dates: one with an invalid side is false either way.
bool Earlier(const COleDateTime& a, const COleDateTime& b) {
  return a.GetStatus() == COleDateTime::valid && b.GetStatus() == COleDateTime::valid && a < b;
}
bool Later(const COleDateTime& a, const COleDateTime& b) { return Earlier(b, a); }

// The profile text as "%d" reads it; 0 when it holds no number.
int ProfileBits(const char* text) {
  int value = 0;
  if (!record_framing::ReadDecimal(text, strnlen(text, kFieldBufferSize), value)) return 0;
  return value;
}

// The timestamp text as a number; -1 when it does not begin with one.
long long CheckinNumber(const char* text) {
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  return end == text ? -1 : value;
}

// The Windows logon time, invalid when none was found.
COleDateTime WindowsLogonTime() {
  char DasRealLoggedOn[kFieldBufferSize] = {};
  SYSTEMTIME logonTime{};
  FindLoggedOnWindowsUser(DasRealLoggedOn, logonTime);
  COleDateTime LoggedWinNTTS(logonTime);
  // An untouched SYSTEMTIME has month 0 and is invalid already; say so.
  if (logonTime.wMonth == 0) LoggedWinNTTS.SetStatus(COleDateTime::invalid);
  return LoggedWinNTTS;
}


// The outcome for the first "ON" record (plain fields), with its rewrite.
// Returns nothing: expiry and failed rewrites are reported by boxes. The
// refresh of a valid session follows the scan that found it at once, with
// its cipher (when it made one): the record is located again only under
// the lock.
void Decide(CLittleBigDataBase& db, const CGlobalUserEntry& user, bool& loggedOn, CDataCodec* codec) {
  const int theLongProfile = ProfileBits(user.m_szProfile);
  if ((theLongProfile & PROFILE_SESSION_NEVER_EXPIRES) != 0) {
    loggedOn = true;
    return;
  }

  bool valid = false;
  const long long CheckinTimestampLong = CheckinNumber(user.m_szTimestamp);
  if (CheckinTimestampLong != -1) {
    COleDateTime markedCTime;
    db.ParseTimestampToDateTime(user.m_szTimestamp, markedCTime);
    const COleDateTime nowaTime = COleDateTime::GetCurrentTime();
    const COleDateTimeSpan elapsedTime = nowaTime - markedCTime;
    const COleDateTime LoggedWinNTTS = WindowsLogonTime();
    if (Earlier(LoggedWinNTTS, nowaTime) && Later(LoggedWinNTTS, markedCTime)) {
      valid = false;  // Windows was logged on again after the program's logon
    } else if (Earlier(LoggedWinNTTS, nowaTime) && Earlier(LoggedWinNTTS, markedCTime)) {
      int TimeoutHH = 1;
      int TineoutMM = 0;
      db.GetSessionExpiration(TimeoutHH, TineoutMM);
      db.m_tsSessionTimeout.SetDateTimeSpan(0, TimeoutHH, TineoutMM, 0);
      valid = db.m_tsSessionTimeout > elapsedTime;
    }
  }

  HRESULT hr = S_OK;
  if (valid) {
    loggedOn = true;
    char curTimestamp[kTimestampBufferSize];
    MakeTimestampText(curTimestamp, sizeof curTimestamp);
    hr = codec != nullptr
             ? user_table::UpdateFoundUser(db, *codec, user.m_szUserId, nullptr, kStatusOn, nullptr, curTimestamp)
             : db.UpdateGlobalUser(user.m_szUserId, nullptr, kStatusOn, nullptr, curTimestamp);
  } else {
    loggedOn = false;
    char text[kExpiredTextSize];
    // A long login is cut: the box takes at most 299 characters.
    if (std::snprintf(text, sizeof text, kExpiredFormat, user.m_szLogin) < 0) text[0] = '\0';
    MessageBoxA(db.m_hWndOwner, text, captions::kInformationShort, MB_ICONINFORMATION);
    hr = db.UpdateGlobalUser(user.m_szUserId, nullptr, kStatusOff, nullptr, kNoTimestamp);
  }
  if (FAILED(hr)) {
    MessageBoxA(db.m_hWndOwner, kLogonUpdateFailed, captions::kWarningShort, MB_ICONERROR);
    WriteLogMessage(kLogonUpdateFailedLog, LOG_STAMPED);
  }
}

// No "ON" record: an empty table may be offered a first user.
void NoneLoggedOn(CLittleBigDataBase& db, int recordsSeen, int askRegister, int* noUsersFlag) {
  if (recordsSeen != 0 || askRegister != 1) return;
  const int answer = MessageBoxA(db.m_hWndOwner, kRegisterQuestion, captions::kQuestion, MB_YESNO | MB_ICONQUESTION);
  if (noUsersFlag != nullptr) *noUsersFlag = 2;
  if (answer == IDYES) db.CreateNewUser(noUsersFlag);
}

void Damaged(CLittleBigDataBase& db) {
  OfferToClearDamagedTable(db.m_hWndOwner, db.m_szGlobalDbPath, kSearchDamaged, kUserTableClearQuestion,
                           kUserTableClearFailedLog);
}

}  // namespace

HRESULT CLittleBigDataBase::GetLoggedOnUserId(char* userId, bool& loggedOn, int askRegister, int* noUsersFlag) {
  loggedOn = false;
  if (userId == nullptr) return E_INVALIDARG;
  int recordsSeen = 0;
  platform::FileBytes text;
  if (ReadTableFile(m_szGlobalDbPath, text)) {
    using user_table::Field;
    // Made (cleared) for the one record that is a session.
    std::unique_ptr<CGlobalUserEntry> plain;
    // One cipher for the whole scan, made when the first record is read:
    // every field starts the same key stream, and deriving the key again
    // for every record is most of what a scan of a large table costs.
    std::optional<CDataCodec> TryToCodec;
    char status[sizeof plain->m_szStatus];
    // The status is compared enciphered with "ON". A record on which the
    // key stream that takes cannot be made is one whose status did not
    // decipher.
    record_framing::KeyStream stream;
    std::optional<record_framing::SealedText> sealedOn;
    const std::size_t onLength = std::strlen(kStatusOn);
    // Only the status of most records is looked at: they are framed, not copied.
    user_table::Frames frames;
    BasicTableText table(text.View(), frames.Direct());
    const auto field = [&frames](Field f) -> const record_framing::FieldSpan& {
      return frames.Field(static_cast<int>(f));
    };
    const auto isSession = [&] {
      ++recordsSeen;
      if (!TryToCodec) TryToCodec.emplace();
      if (!sealedOn) {
        if (!stream.Make(*TryToCodec, onLength + 1)) return false;
        sealedOn.emplace(stream, kStatusOn, onLength);
      }
      const record_framing::FieldSpan& sealedStatus = field(Field::kStatus);
      if (!sealedOn->Equals(sealedStatus.data, sealedStatus.length)) return false;
      // Only the status tells whether the record is a session; the other
      // fields are deciphered for the one that is. A record that does not
      // decipher whole is nobody's session.
      if (!record_framing::DecipherField(*TryToCodec, sealedStatus.data, sealedStatus.length, status, sizeof status) ||
          std::strcmp(status, kStatusOn) != 0) {
        return false;
      }
      plain = std::make_unique<CGlobalUserEntry>();
      const auto slots = plain->Fields();
      const auto decipher = [&](Field f, char* slot, std::size_t size) {
        return record_framing::DecipherField(*TryToCodec, field(f).data, field(f).length, slot, size);
      };
      // The password stays enciphered: the session does not need it. Each
      // field is tried, even after one failed.
      bool deciphered = decipher(Field::kUserId, userId, kFieldBufferSize);
      for (const Field f : {Field::kLogin, Field::kStatus, Field::kProfile, Field::kTimestamp}) {
        const auto& slot = slots[static_cast<std::size_t>(f)];
        deciphered = decipher(f, slot.data, slot.size) && deciphered;
      }
      return deciphered && std::strcmp(plain->m_szStatus, kStatusOn) == 0;
    };
    for (;;) {
      const TableText::Next next = table.Read();
      if (next == TableText::Next::kEnd) break;
      if (next == TableText::Next::kDamaged) {
        Damaged(*this);
        return E_FAIL;
      }
      if (isSession()) {
        text.Clear();
        std::memcpy(plain->m_szUserId, userId, strnlen(userId, kFieldBufferSize - 1));
        Decide(*this, *plain, loggedOn, &*TryToCodec);
        return S_OK;
      }
    }
  }
  NoneLoggedOn(*this, recordsSeen, askRegister, noUsersFlag);
  return S_OK;
}

HRESULT CLittleBigDataBase::GetLoggedOnUserEntry(CGlobalUserEntry& entry, bool& loggedOn, int askRegister,
                                                 int* noUsersFlag) {
  loggedOn = false;
  entry.SetFoundFlag(0);
  int recordsSeen = 0;
  std::string tableText;
  if (ReadTableFile(m_szGlobalDbPath, tableText)) {
    auto record = std::make_unique<CGlobalUserEntry>();
    user_table::TextReader table(*this, tableText);
    user_table::ScratchReader records(table);
    const user_table::ScanEnd end = user_table::Scan(records, *record, [&](const CGlobalUserEntry& r) {
      const bool deciphered = SUCCEEDED(r.DecryptInto(entry));
      entry.SetFoundFlag(1);
      ++recordsSeen;
      return deciphered && std::strcmp(entry.m_szStatus, kStatusOn) == 0;
    });
    if (end == user_table::ScanEnd::kStopped) {
      Decide(*this, entry, loggedOn, nullptr);
      return S_OK;
    }
    entry.Clear();
    if (end == user_table::ScanEnd::kDamaged) {
      Damaged(*this);
      return E_FAIL;
    }
  }
  NoneLoggedOn(*this, recordsSeen, askRegister, noUsersFlag);
  return S_OK;
}
