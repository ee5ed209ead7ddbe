// Logon and certification with the logon dialog (three attempts), and the
// logout of the machine's logged-on user.

#include <cstring>
#include <memory>

#include "database/data_codec.h"
#include "database/secret_text.h"
#include "database/global_user_entry.h"
#include "database/grepglobalidentitydlg.h"
#include "database/littlebigdatabase.h"
#include "database/log_writer.h"
#include "database/program_texts.h"
#include "database/table_file.h"
#include "database/timestamps.h"
#include "database/user_table_reader.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/windowing/window.h"
#include "database/dialog_results.h"

namespace {

constexpr int kLogonAttempts = 3;
constexpr std::size_t kTimestampBufferSize = 20;

constexpr char kConfigUnreadable[] = "Morvidex could not read configuration information...";
constexpr char kNoSuchUser[] = "No such user found in Morvidex Database...";
constexpr char kLogoutQuestion[] = "Are you sure you want to logout Morvidex ?";
constexpr char kLogoutDamaged[] =
    "Error while Morvidex was searching its user Database..Database may belong to an older Morvidex version or is "
    "corrupt!";
constexpr char kLogoutClearQuestion[] = "Would you like to clear the Morvidex User Database and start over ?";

// Shows the box and logs the failure, but returns nothing: the logon or logout that called it
// still ends with S_OK.
void ReportUpdateFailed(HWND owner) {
  MessageBoxA(owner, kLogonUpdateFailed, captions::kWarningShort, MB_ICONERROR);
  WriteLogMessage(kLogonUpdateFailedLog, LOG_STAMPED);
}

// The login the dialog shows read-only, or nullptr for an editable field.
const char* LoginToShow(const char* presetLogin, bool SingleUserEnabled, const char* DefaultUserNameFromCFG) {
  // A preset login wins over the configured default user. The result points into one of the
  // caller's strings, so that string must live as long as the dialogs that show it.
  if (presetLogin != nullptr) return presetLogin;
  // The default user counts only in single-user mode, and neither an empty name nor kNoUserWord is
  // a login.
  if (SingleUserEnabled && DefaultUserNameFromCFG[0] != '\0' && std::strcmp(DefaultUserNameFromCFG, kNoUserWord) != 0) {
    return DefaultUserNameFromCFG;
  }
  return nullptr;
}

// The steps both logon operations share around the lookup: the default
// user, the dialog in up to three attempts, the refusal box. `check` looks
// the typed login up and tells whether it and the password match; it
// returns E_FAIL when the table cannot be searched.
template <class Check>
HRESULT RunLogonAttempts(CLittleBigDataBase& db, const char* presetLogin, bool& matched, Check check) {
  matched = false;
  bool SingleUserEnabled = false;
  char DefaultUserNameFromCFG[kFieldBufferSize] = {};
  if (FAILED(db.GetDefaultUser(SingleUserEnabled, DefaultUserNameFromCFG))) {
    MessageBoxA(db.m_hWndOwner, kConfigUnreadable, captions::kErrorBang, MB_ICONERROR);
    SingleUserEnabled = false;
    DefaultUserNameFromCFG[0] = '\0';
  }
  const char* shown = LoginToShow(presetLogin, SingleUserEnabled, DefaultUserNameFromCFG);

  for (int attempt = 0; attempt < kLogonAttempts; ++attempt) {
    CGrepGlobalIdentityDlg dlg;
    const INT_PTR result = dlg.DoModal(::GetActiveWindow(), reinterpret_cast<LPARAM>(shown));
    // A dialog that could not be shown took no login: as good as a cancel.
    if (result != DIALOG_ACCEPTED) return S_OK;

    bool ok = false;
    if (FAILED(check(dlg.m_szLogin, dlg.m_szPassword, ok))) {
      MessageBoxA(db.m_hWndOwner, texts::kUserSearchFailed, captions::kWarningShort, MB_ICONERROR);
      return E_FAIL;
    }
    if (ok) {
      matched = true;
      return S_OK;
    }
    MessageBoxA(db.m_hWndOwner, kNoSuchUser, captions::kInformationShort, MB_ICONINFORMATION);
  }
  return S_OK;
}

// After a match: the owner's flag, and with markOn the user's "ON" mark.
void CompleteLogon(CLittleBigDataBase& db, const char* userId, int markOn) {
  // The flag is cleared for every match, even when the user is not to be marked.
  if (db.m_pLogonFlag != nullptr) *db.m_pLogonFlag = 0;
  if (markOn != 1) return;
  char curTimestamp[kTimestampBufferSize];
  MakeTimestampText(curTimestamp, sizeof curTimestamp);
  // Only the status and the timestamp have new values; null stands for the password and the
  // profile. The caller has already set its success flag, so a failure here is reported but does
  // not undo the logon.
  if (FAILED(db.UpdateGlobalUser(userId, nullptr, kStatusOn, nullptr, curTimestamp))) {
    ReportUpdateFailed(db.m_hWndOwner);
  }
}

}  // namespace

HRESULT CLittleBigDataBase::LogOnUser(CGlobalUserEntry* entry, bool* loggedOn, const char* presetLogin, int markOn) {
  // Cleared before the argument check, so a caller that passes a null entry still reads false.
  if (loggedOn != nullptr) *loggedOn = false;
  if (entry == nullptr || loggedOn == nullptr) return E_INVALIDARG;

  bool matched = false;
  const HRESULT hr =
      RunLogonAttempts(*this, presetLogin, matched, [&](const char* login, const char* password, bool& ok) {
        bool ExistsSuchLogin = false;
        if (FAILED(FindUserByLogin(login, *entry, ExistsSuchLogin))) return E_FAIL;
        // strcmp makes the password match exact, upper and lower case included.
        ok = ExistsSuchLogin && std::strcmp(entry->m_szPassword, password) == 0;
        // The caller gets no stored password of a user who did not prove it.
        if (!ok) entry->Clear();
        return S_OK;
      });
  // On a cancel or three misses hr is S_OK, so callers must test *loggedOn and not the HRESULT
  // alone.
  if (FAILED(hr) || !matched) return hr;
  *loggedOn = true;
  // The entry was read before the mark is written, so it keeps the status and timestamp from
  // before this logon.
  CompleteLogon(*this, entry->m_szUserId, markOn);
  return S_OK;
}

// Runs the same attempts as LogOnUser but hands out the user ID alone, never the record. userId
// must have room for kFieldBufferSize bytes.
HRESULT CLittleBigDataBase::CertifyUser(char* userId, bool* certified, const char* presetLogin, int markOn) {
  if (certified != nullptr) *certified = false;
  if (userId == nullptr || certified == nullptr) return E_INVALIDARG;

  auto ScannedPassStr = std::make_unique<char[]>(kFieldBufferSize);
  auto ScannedGlobUserIdStr = std::make_unique<char[]>(kFieldBufferSize);
  bool matched = false;
  const HRESULT hr =
      RunLogonAttempts(*this, presetLogin, matched, [&](const char* login, const char* password, bool& ok) {
        // The attempts share these buffers, so both are emptied first and no attempt is compared
        // with an earlier one's password.
        WipeSecret(ScannedPassStr.get(), kFieldBufferSize);
        std::memset(ScannedGlobUserIdStr.get(), 0, kFieldBufferSize);
        bool ExistsSuchLogin = false;
        if (FAILED(LookupLogin(login, ScannedPassStr.get(), ScannedGlobUserIdStr.get(), ExistsSuchLogin))) {
          return E_FAIL;
        }
        ok = ExistsSuchLogin && std::strcmp(ScannedPassStr.get(), password) == 0;
        return S_OK;
      });
  // Stands before the return below so that the stored password is wiped on failure and cancel too;
  // the comparison is already done.
  WipeSecret(ScannedPassStr.get(), kFieldBufferSize);
  if (FAILED(hr) || !matched) return hr;
  *certified = true;
  // n is at most kFieldBufferSize - 1, or 4499, so the NUL still falls inside a buffer of 4500
  // bytes.
  const std::size_t n = strnlen(ScannedGlobUserIdStr.get(), kFieldBufferSize - 1);
  std::memcpy(userId, ScannedGlobUserIdStr.get(), n);
  userId[n] = '\0';
  CompleteLogon(*this, userId, markOn);
  return S_OK;
}

// Looks for the first user record marked "ON" and marks it off. S_OK also covers a No to the
// question, a table that does not open and a table with nobody logged on.
HRESULT CLittleBigDataBase::LogoutUser() {
  if (MessageBoxA(m_hWndOwner, kLogoutQuestion, captions::kQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return S_OK;
  }
  user_table::Reader table(*this);
  if (!table.IsOpen()) return S_OK;

  using user_table::Field;
  // Each record holds six buffers of 4500 bytes, 27000 in all, so both are kept off the stack.
  auto record = std::make_unique<CGlobalUserEntry>();
  auto plain = std::make_unique<CGlobalUserEntry>();
  const user_table::ScanEnd end = user_table::Scan(table, *record, [&](const CGlobalUserEntry& r) {
    // Emptied for each record, so that after a stop plain holds the fields of the matching record
    // alone.
    plain->Clear();
    CDataCodec codec;
    // The password is not needed and stays enciphered.
    const bool deciphered = user_table::DecipherFields(
        codec, r, {Field::kUserId, Field::kLogin, Field::kStatus, Field::kProfile, Field::kTimestamp}, *plain);
    // True stops the scan. A record that does not decipher gives false and is passed over.
    return deciphered && std::strcmp(plain->m_szStatus, kStatusOn) == 0;
  });
  if (end == user_table::ScanEnd::kDamaged) {
    OfferToClearDamagedTable(m_hWndOwner, m_szGlobalDbPath, kLogoutDamaged, kLogoutClearQuestion,
                             kUserTableClearFailedLog);
    return E_FAIL;
  }
  if (end == user_table::ScanEnd::kStopped) {
    // The reader must let go of the user table before UpdateGlobalUser changes that same table.
    table.Close();
    if (FAILED(UpdateGlobalUser(plain->m_szUserId, nullptr, kStatusOff, nullptr, kNoTimestamp))) {
      ReportUpdateFailed(m_hWndOwner);
    }
  }
  return S_OK;
}
