// The export of a user's URL records to an exchange file.
//
// The file is written in one piece once the export is complete: to a new
// file beside it that then replaces it, so an earlier export at the same
// path survives a cancel, a failure or an export that found nothing, and a
// crash never leaves half a file. The replacement holds the directory's
// lock, so every box comes after it.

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
  {
    CExportIfPasswdProtect dlg;
    const INT_PTR result = dlg.DoModal(::GetActiveWindow());
    // Anything but the two answers, a dialog that failed among them, is a
    // cancel: a protected header with no password would lock the file for
    // good.
    if (result == EXPORT_PROTECTED) {
      ExistsPasswordStr = kProtectedYes;
      ExpPasswordStr = dlg.m_szPassword;
    } else if (result == EXPORT_UNPROTECTED) {
      ExistsPasswordStr = kProtectedNo;
      ExpPasswordStr = kNoPasswordFiller;
    } else {
      return S_OK;
    }
    version = dlg.m_szVersion;
  }

  // Opened without emptying it: an existing export stays until the new one
  // is complete. An empty file is the one the caller made for this export.
  std::FILE* probe = platform::OpenOwnerOnly(path, "ab");
  if (probe == nullptr) return E_FAIL;
  std::fclose(probe);
  const bool madeForThis = FileSize(path) == 0;
  auto fail = [&](const char* text, const char* caption) {
    MessageBoxA(m_hWndOwner, text, caption, MB_ICONERROR);
    if (madeForThis && FileSize(path) == 0) std::remove(path);
    return E_FAIL;
  };

  std::string ExpFileOStr;
  {
    CDataCodec codec;
    auto header = std::make_unique<CImpExpHeader>();
    const HRESULT sealed = header->SetEncrypted(codec, version.c_str(), ExistsPasswordStr.c_str(), ExpPasswordStr.c_str());
    std::fill(ExpPasswordStr.begin(), ExpPasswordStr.end(), '\0');
    if (FAILED(sealed) || FAILED(header->Serialize(ExpFileOStr))) return fail(kWriteFailed, captions::kError);
  }

  std::string table;
  if (!ReadTableFile(m_szUrlDbPath, table)) {
    WriteLogMessage(kNoTableLog, LOG_STAMPED);
    MessageBoxA(m_hWndOwner, kNoTable, captions::kWarning, MB_ICONINFORMATION);
    if (madeForThis && FileSize(path) == 0) std::remove(path);
    return E_FAIL;
  }

  auto read = std::make_unique<CUrlEntry>();
  auto plain = std::make_unique<CUrlEntry>();
  const unsigned int lastIndex = static_cast<unsigned int>(table.size()) - 1u;
  unsigned int position = 0;
  int n = 0;
  for (;;) {
    int consumed = 0;
    int status = 0;
    ParseUrlEntry(table.data(), position, lastIndex, *read, consumed, status);
    if (status == PARSE_END) break;
    if (status != PARSE_RECORD) return fail(kTableDamaged, captions::kWarning);
    position += static_cast<unsigned int>(consumed);
    if (FAILED(read->DecryptInto(*plain))) return fail(kDecodeFailed, captions::kError);
    if (std::strcmp(plain->m_szUserId, userId) != 0) continue;
    if (mode == EXPORT_SELECTED) {
      bool chosen = false;
      for (const std::string& text : selected) {
        if (text == plain->m_szUrl) {
          chosen = true;
          break;
        }
      }
      if (!chosen) continue;
    }
    if (FAILED(AppendUrlRecordText(nullptr, ExpFileOStr, *read, APPEND_EXCHANGE_RECORD, nullptr, 0, 0))) {
      return fail(kWriteFailed, captions::kError);
    }
    ++n;
  }
  plain->Clear();

  if (n == 0) {
    MessageBoxA(m_hWndOwner, kNothingToExport, captions::kInformation, MB_ICONINFORMATION);
    if (madeForThis && FileSize(path) == 0 && std::remove(path) != 0) WriteLogMessage(kNotRemovedLog, LOG_STAMPED);
    return S_OK;
  }

  bool written = false;
  {
    platform::LockedRewrite rewrite;
    // The records can be read by any installation of the same passphrase:
    // the file is its owner's alone, whatever the file it replaces allowed.
    written = rewrite.Begin(path, platform::LockedRewrite::Permissions::kOwnerOnly) &&
              SUCCEEDED(AppendUrlRecordText(rewrite.Stream(), ExpFileOStr, *read, APPEND_EXCHANGE_RECORD, nullptr, 0,
                                            1)) &&
              rewrite.Commit();
    if (!written) rewrite.Abort();
  }
  if (!written) return fail(kWriteFailed, captions::kError);

  char report[128];
  std::snprintf(report, sizeof report, "Export file was completed successfully !\nTotal Urls exported: \t%d", n);
  MessageBoxA(m_hWndOwner, report, captions::kInformation, MB_ICONINFORMATION);
  return S_OK;
}
