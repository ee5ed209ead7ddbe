// The export of a user's URL records to an exchange file.
//
// The file is written in one piece once the export is complete: to a new
// file beside it that then replaces it, so an earlier export at the same
// path survives a cancel, a failure or an export that found nothing, and a
// crash never leaves half a file. The replacement holds the directory's
// lock, so every box comes after it.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "database/data_codec.h"
#include "database/global_user_entry.h"
#include "database/impexp_header.h"
#include "database/littlebigdatabase.h"
#include "database/log_writer.h"
#include "database/program_texts.h"
#include "database/table_file.h"
#include "database/url_entry.h"
#include "exchange/exchange_file.h"
#include "exchange/exportifpasswdprotect.h"
#include "platform/base/files.h"
#include "platform/base/locked_rewrite.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/windowing/window.h"

namespace {

constexpr char kNoTableLog[] = "Error 0x02 - Could not export from url table! Such table appears not to exist!\n";
constexpr char kNoTable[] = "No urls were found. Aborting export...";
constexpr char kTableDamaged[] = "Error while searching Morvidex database...";
constexpr char kDecodeFailed[] = "Error while Morvidex was decoding exported data!";
constexpr char kWriteFailed[] = "Error while Morvidex was exporting/writing data!";
constexpr char kNothingToExport[] = "Nothing to export !";
constexpr char kNotRemovedLog[] = "Error - Could not touch the exported filename !\n";

constexpr int kMaxSelectedItems = 4500;

// The file's size, or -1 when it cannot be opened.
long FileSize(const char* path) {
  std::FILE* f = platform::OpenOwnerOnly(path, "rb");
  if (f == nullptr) return -1;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::fclose(f);
  return size;
}

// The texts of the list's selected items, each read whole.
std::vector<std::string> SelectedTexts(HWND listBox) {
  std::vector<int> nBuffer(kMaxSelectedItems);
  const LRESULT count = SendMessageA(listBox, LB_GETSELITEMS, static_cast<WPARAM>(kMaxSelectedItems),
                                     reinterpret_cast<LPARAM>(nBuffer.data()));
  std::vector<std::string> texts;
  for (LRESULT i = 0; i < count && i < kMaxSelectedItems; ++i) {
    const WPARAM item = static_cast<WPARAM>(nBuffer[static_cast<std::size_t>(i)]);
    const LRESULT length = SendMessageA(listBox, LB_GETTEXTLEN, item, 0);
    if (length < 0) continue;
    std::vector<char> lpszFormToExport(static_cast<std::size_t>(length) + 1, '\0');
    const LRESULT copied = SendMessageA(listBox, LB_GETTEXT, item, reinterpret_cast<LPARAM>(lpszFormToExport.data()));
    if (copied < 0) continue;
    texts.emplace_back(lpszFormToExport.data(), static_cast<std::size_t>(copied));
  }
  return texts;
}

// Asks the user for the password again, with the login shown; true only
// when that user gave it. E_FAIL when the user table cannot be searched.
HRESULT ConfirmUser(CLittleBigDataBase& db, const char* userId, bool& confirmed) {
  confirmed = false;
  auto user = std::make_unique<CGlobalUserEntry>();
  if (FAILED(db.FindUserById(userId, *user))) return E_FAIL;
  if (user->GetFoundFlag() == 0) return E_FAIL;
  auto entry = std::make_unique<CGlobalUserEntry>();
  bool loggedOn = false;
  const HRESULT hr = db.LogOnUser(entry.get(), &loggedOn, user->m_szLogin, 0);
  if (FAILED(hr)) return hr;
  confirmed = loggedOn && std::strcmp(entry->m_szUserId, userId) == 0;
  return S_OK;
}

// The exchange file's protection as the user chose it: the header's
// protected word and the password it is sealed with, and the version to
// write. False for a cancel. Anything but the two answers, a dialog that
// failed among them, is a cancel: a protected header with no password
// would lock the file for good.
bool AskProtection(std::string& protectedWord, std::string& password, std::string& version) {
  CExportIfPasswdProtect dlg;
  const INT_PTR result = dlg.DoModal(::GetActiveWindow());
  if (result == EXPORT_PROTECTED) {
    protectedWord = kProtectedYes;
    password = dlg.m_szPassword;
  } else if (result == EXPORT_UNPROTECTED) {
    protectedWord = kProtectedNo;
    password = kNoPasswordFiller;
  } else {
    return false;
  }
  version = dlg.m_szVersion;
  return true;
}

// The file exported to. An export that does not complete removes it when it
// is the empty file the caller made for this export.
struct ExportTarget {
  HWND owner;
  const char* path;
  bool madeForThis;

  // False when the file was to be removed and could not be.
  bool RemoveIfUnused() const {
    if (madeForThis && FileSize(path) == 0) return std::remove(path) == 0;
    return true;
  }
  HRESULT Fail(const char* text, const char* caption) const {
    MessageBoxA(owner, text, caption, MB_ICONERROR);
    RemoveIfUnused();
    return E_FAIL;
  }
};

// The header of the exchange file, sealed with its password, which is wiped
// here.
HRESULT StartExchangeText(const std::string& version, const std::string& protectedWord, std::string& password,
                          std::string& text) {
  CDataCodec codec;
  auto header = std::make_unique<CImpExpHeader>();
  const HRESULT sealed = header->SetEncrypted(codec, version.c_str(), protectedWord.c_str(), password.c_str());
  std::fill(password.begin(), password.end(), '\0');
  if (FAILED(sealed)) return sealed;
  return header->Serialize(text);
}

// A failed step of the export, as its box shows it; none when text is null.
struct ExportFailure {
  const char* text = nullptr;
  const char* caption = nullptr;
};

// Appends the user's records of the table to text, enciphered as they are
// stored: all of them, or those whose URL is among selected when
// onlySelected. read is left holding the last record parsed.
ExportFailure AppendUserRecords(CLittleBigDataBase& db, const std::string& table, const char* userId,
                                bool onlySelected, const std::vector<std::string>& selected, CUrlEntry& read,
                                std::string& text, int& n) {
  auto plain = std::make_unique<CUrlEntry>();
  const unsigned int lastIndex = static_cast<unsigned int>(table.size()) - 1u;
  unsigned int position = 0;
  for (;;) {
    int consumed = 0;
    int status = 0;
    db.ParseUrlEntry(table.data(), position, lastIndex, read, consumed, status);
    if (status == PARSE_END) break;
    if (status != PARSE_RECORD) return {kTableDamaged, captions::kWarning};
    position += static_cast<unsigned int>(consumed);
    if (FAILED(read.DecryptInto(*plain))) return {kDecodeFailed, captions::kError};
    if (std::strcmp(plain->m_szUserId, userId) != 0) continue;
    if (onlySelected && std::find(selected.begin(), selected.end(), plain->m_szUrl) == selected.end()) continue;
    if (FAILED(db.AppendUrlRecordText(nullptr, text, read, APPEND_EXCHANGE_RECORD, nullptr, 0, 0))) {
      return {kWriteFailed, captions::kError};
    }
    ++n;
  }
  plain->Clear();
  return {};
}

// Puts the complete export in place of the file, under the directory's
// lock.
bool WriteExchangeFile(CLittleBigDataBase& db, const char* path, std::string& text, const CUrlEntry& read) {
  platform::LockedRewrite rewrite;
  // The records can be read by any installation of the same passphrase:
  // the file is its owner's alone, whatever the file it replaces allowed.
  const bool written = rewrite.Begin(path, platform::LockedRewrite::Permissions::kOwnerOnly) &&
                       SUCCEEDED(db.AppendUrlRecordText(rewrite.Stream(), text, read, APPEND_EXCHANGE_RECORD, nullptr,
                                                        0, 1)) &&
                       rewrite.Commit();
  if (!written) rewrite.Abort();
  return written;
}

}  // namespace

HRESULT CLittleBigDataBase::ExportUrls(const char* userId, const char* path, int mode, HWND listBox,
                                       BOOL bUserCertified) {
  if (userId == nullptr || path == nullptr || *path == '\0' || (mode != EXPORT_ALL && mode != EXPORT_SELECTED)) {
    return E_INVALIDARG;
  }
  std::vector<std::string> selected;
  if (mode == EXPORT_SELECTED) selected = SelectedTexts(listBox);

  // The file can be read by every installation of the same passphrase; its
  // own password only gates the import. So the user proves who they are
  // first, as before passwords are revealed.
  if (!bUserCertified) {
    bool confirmed = false;
    if (FAILED(ConfirmUser(*this, userId, confirmed))) return E_FAIL;
    if (!confirmed) return S_OK;
  }

  std::string ExpPasswordStr;
  std::string ExistsPasswordStr;
  std::string version;
  if (!AskProtection(ExistsPasswordStr, ExpPasswordStr, version)) return S_OK;

  // Opened without emptying it: an existing export stays until the new one
  // is complete. An empty file is the one the caller made for this export.
  std::FILE* probe = platform::OpenOwnerOnly(path, "ab");
  if (probe == nullptr) return E_FAIL;
  std::fclose(probe);
  const ExportTarget target{m_hWndOwner, path, FileSize(path) == 0};

  std::string ExpFileOStr;
  if (FAILED(StartExchangeText(version, ExistsPasswordStr, ExpPasswordStr, ExpFileOStr))) {
    return target.Fail(kWriteFailed, captions::kError);
  }

  std::string table;
  if (!ReadTableFile(m_szUrlDbPath, table)) {
    WriteLogMessage(kNoTableLog, LOG_STAMPED);
    MessageBoxA(m_hWndOwner, kNoTable, captions::kWarning, MB_ICONINFORMATION);
    target.RemoveIfUnused();
    return E_FAIL;
  }

  auto read = std::make_unique<CUrlEntry>();
  int n = 0;
  const ExportFailure failure =
      AppendUserRecords(*this, table, userId, mode == EXPORT_SELECTED, selected, *read, ExpFileOStr, n);
  if (failure.text != nullptr) return target.Fail(failure.text, failure.caption);

  if (n == 0) {
    MessageBoxA(m_hWndOwner, kNothingToExport, captions::kInformation, MB_ICONINFORMATION);
    if (!target.RemoveIfUnused()) WriteLogMessage(kNotRemovedLog, LOG_STAMPED);
    return S_OK;
  }

  if (!WriteExchangeFile(*this, path, ExpFileOStr, *read)) return target.Fail(kWriteFailed, captions::kError);

  char report[128];
  std::snprintf(report, sizeof report, "Export file was completed successfully !\nTotal Urls exported: \t%d", n);
  MessageBoxA(m_hWndOwner, report, captions::kInformation, MB_ICONINFORMATION);
  return S_OK;
}
