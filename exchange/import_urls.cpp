// The import of an exchange file into the URL table as records of the
// importing user.
//
// Everything the user is asked is asked on the copy of the table read at
// the start, which takes each accepted record as it goes, so a URL that the
// file holds twice is an existing one the second time. The accepted records
// are then applied in one change to the table as it stands under its lock
// (what other windows stored meanwhile stays); until then the table file is
// untouched, and a failure writes nothing.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "database/data_codec.h"
#include "database/dialog_results.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/log_writer.h"
#include "database/program_texts.h"
#include "database/record_framing.h"
#include "database/secret_text.h"
#include "database/table_file.h"
#include "database/timestamps.h"
#include "database/url_entry.h"
#include "exchange/exchange_file.h"
#include "exchange/importpasswdauthdlg.h"
#include "exchange/importupdatedlg.h"
#include "platform/base/files.h"
#include "platform/base/locked_rewrite.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/windowing/window.h"

namespace {

constexpr char kTableUnreadableLog[] = "Error 0x01 - Could not import to url database!\n";
constexpr char kFileUnreadableLog[] = "Error 0x02 - Could not import from specified file!\n";
constexpr char kCannotImport[] = "Error while attempting to import file to Morvidex Url database...";
constexpr char kIncompatible[] = "Incompatible Import File Version ! Aborting...";
constexpr char kBadPassword[] = "Bad password given! Aborting Import...";
constexpr char kTableUnwritableLog[] = "Error - Could not update Morvidex url tables!\n";
constexpr char kParseFailed[] = "Error while parsing Morvidex imported file...";
constexpr char kDecodeFailed[] = "Morvidex encountered an error while decoding imported info!";
constexpr char kSearchFailed[] = "Morvidex encountered an error while searching the local database!";
constexpr char kWriterFailedLog[] = "Error - Could not update url tables using low level I/O!\n";
constexpr char kOlderNote[] = " and is older than the one being updated !";
constexpr char kNothingImported[] =
    "Import file was completed successfully but no urls were found to be imported or updated!";

constexpr int kPasswordAttempts = 3;
constexpr int kNoAnswerYet = 8;
constexpr std::size_t kShownUrlLength = 30;

// Whether the file's version is one this program takes.
bool VersionAccepted(CLittleBigDataBase& db, const std::string& fileVersion) {
  CString own;
  const std::string ownText = db.GetModuleFileVersion(own) ? std::string(own.GetString()) : std::string(kVersionNotFound);
  // A version with a NUL inside would be read up to it only.
  if (fileVersion.find('\0') != std::string::npos) return false;
  int ownNumber = 0;
  int fileNumber = 0;
  bool compatible = false;
  return SUCCEEDED(ParseVersionNumber(ownText.c_str(), ownNumber)) &&
         SUCCEEDED(ParseVersionNumber(fileVersion.c_str(), fileNumber)) &&
         SUCCEEDED(db.CheckVersionCompatible(ownNumber, fileNumber, compatible)) && compatible;
}

// Asks for the file's password up to three times. False when the user
// cancelled or never gave it (after the box that says so).
bool PasswordGiven(CLittleBigDataBase& db, const std::string& password) {
  for (int attempt = 0; attempt < kPasswordAttempts; ++attempt) {
    CImportPasswdAuthDlg dlg;
    // A dialog that could not be shown took no password: a cancel.
    if (dlg.DoModal(::GetActiveWindow()) != DIALOG_ACCEPTED) return false;
    // An empty password never matches, not even an empty one in the file.
    if (dlg.m_szPassword[0] != '\0' && password == dlg.m_szPassword) return true;
  }
  MessageBoxA(db.m_hWndOwner, kBadPassword, captions::kWarning, MB_ICONERROR);
  return false;
}

// A timestamp as a number: 14 digits do not fit 32 bits.
bool ReadTimestampNumber(const char* text, long long& value) {
  const char* end = text + std::strlen(text);
  return std::from_chars(text, end, value).ec == std::errc();
}

// The note of the update question: the imported record is older than the
// stored one. None when either has no time or a time that is no date.
bool ImportedIsOlder(CLittleBigDataBase& db, const char* imported, const char* local) {
  long long CheckinImpTimestampLong = 0;
  long long CheckinLocTimestampLong = 0;
  if ((ReadTimestampNumber(imported, CheckinImpTimestampLong) && CheckinImpTimestampLong == -1) ||
      (ReadTimestampNumber(local, CheckinLocTimestampLong) && CheckinLocTimestampLong == -1)) {
    return false;
  }
  COleDateTime ImportedCTime;
  COleDateTime LocalCTime;
  if (db.ParseTimestampToDateTime(imported, ImportedCTime) != COleDateTime::valid ||
      db.ParseTimestampToDateTime(local, LocalCTime) != COleDateTime::valid) {
    return false;
  }
  return ImportedCTime < LocalCTime;
}

int AskUpdate(CLittleBigDataBase& db, const CUrlEntry& imported, const CUrlEntry& local) {
  std::string UrlFirstChars = imported.m_szUrl;
  if (UrlFirstChars.size() >= kShownUrlLength) UrlFirstChars = UrlFirstChars.substr(0, kShownUrlLength) + "...";
  const char* TimestampInfo = ImportedIsOlder(db, imported.m_szTimestamp, local.m_szTimestamp) ? kOlderNote : "";
  CImportUpdateDlg dlg;
  dlg.SetUrlText(UrlFirstChars.c_str());
  dlg.SetNoteText(TimestampInfo);
  return static_cast<int>(dlg.DoModal(::GetActiveWindow()));
}

// The table and the exchange file, each read whole; false after the log
// line and the box of the one that cannot be read.
bool ReadImportTexts(CLittleBigDataBase& db, const char* path, std::string& table, std::string& file) {
  if (!ReadTableFile(db.m_szUrlDbPath, table)) {
    WriteLogMessage(kTableUnreadableLog, LOG_STAMPED);
    MessageBoxA(db.m_hWndOwner, kCannotImport, captions::kWarning, MB_ICONERROR);
    return false;
  }
  if (!ReadTableFile(path, file)) {
    WriteLogMessage(kFileUnreadableLog, LOG_STAMPED);
    MessageBoxA(db.m_hWndOwner, kCannotImport, captions::kWarning, MB_ICONERROR);
    return false;
  }
  return true;
}

// How the header's checks end: the import goes on, ends as the user chose or
// was told (S_OK), or fails.
enum class HeaderCheck { kAccepted, kEnded, kFailed };

// The file's version, then its password when it is protected.
HeaderCheck CheckHeader(CLittleBigDataBase& db, CExchangeFileReader& reader) {
  std::string version;
  std::string flag;
  std::string password;
  if (!reader.ReadHeader(version, flag, password)) return HeaderCheck::kFailed;
  if (!VersionAccepted(db, version)) {
    MessageBoxA(db.m_hWndOwner, kIncompatible, captions::kError, MB_ICONERROR);
    return HeaderCheck::kEnded;
  }
  const bool passwordOk = flag != kProtectedYes || PasswordGiven(db, password);
  std::fill(password.begin(), password.end(), '\0');
  return passwordOk ? HeaderCheck::kAccepted : HeaderCheck::kEnded;
}

// Whether the table can be rewritten at all, before anything is asked.
bool TableWritable(CLittleBigDataBase& db) {
  platform::LockedRewrite probe;
  const bool writable = probe.Begin(db.m_szUrlDbPath);
  probe.Abort();
  if (!writable) WriteLogMessage(kTableUnwritableLog, LOG_STAMPED);
  return writable;
}

// The importer's user ID, plain and enciphered. Every written record is the
// importer's; one without an owner would be nobody's.
struct Importer {
  std::string userId;
  char GlobalIDEnc[kUserIdBufferSize] = {};
  std::int32_t GlobUserIdEncLength = 0;
};

bool IdentifyImporter(const CGlobalUserEntry& userEntry, Importer& importer) {
  const std::size_t userIdLength = strnlen(userEntry.m_szUserId, sizeof userEntry.m_szUserId);
  if (userIdLength == 0 || userIdLength >= kUserIdBufferSize) return false;
  importer.userId.assign(userEntry.m_szUserId, userIdLength);
  CDataCodec codec;
  return record_framing::EncipherField(codec, importer.userId.c_str(), userIdLength, importer.GlobalIDEnc,
                                       sizeof importer.GlobalIDEnc, importer.GlobUserIdEncLength);
}

// The records of the file that the user accepts, each taken into table (the
// copy the questions are asked on) and into accepted. E_FAIL after the box
// or the log line of a failure.
HRESULT AcceptRecords(CLittleBigDataBase& db, CExchangeFileReader& reader, const Importer& importer,
                      std::string& table, std::vector<CUrlTableEdit>& accepted, int& newUrls, int& updatedUrls) {
  const char* userId = importer.userId.c_str();
  auto UrlScannedEntryEnc = std::make_unique<CUrlEntry>();
  auto UrlScannedEntryDec = std::make_unique<CUrlEntry>();
  auto UrlScannedEntryTmpDec = std::make_unique<CUrlEntry>();
  int lastAnswer = kNoAnswerYet;
  for (;;) {
    const CExchangeFileReader::Next next = reader.ReadRecord(*UrlScannedEntryEnc, *UrlScannedEntryDec);
    if (next == CExchangeFileReader::Next::kEnd) break;
    if (next == CExchangeFileReader::Next::kMalformed) {
      MessageBoxA(db.m_hWndOwner, kParseFailed, captions::kWarning, MB_ICONERROR);
      return E_FAIL;
    }
    if (next == CExchangeFileReader::Next::kUndecipherable) {
      MessageBoxA(db.m_hWndOwner, kDecodeFailed, captions::kError, MB_ICONERROR);
      return E_FAIL;
    }
    const char* url = UrlScannedEntryDec->m_szUrl;
    if (FAILED(db.SearchUrlTable(table, userId, url, *UrlScannedEntryTmpDec, SEARCH_EXACT, 0))) {
      MessageBoxA(db.m_hWndOwner, kSearchFailed, captions::kError, MB_ICONERROR);
      return E_FAIL;
    }
    if (UrlScannedEntryTmpDec->GetFoundFlag() != 0) {
      if (lastAnswer != UPDATE_YES_TO_ALL) lastAnswer = AskUpdate(db, *UrlScannedEntryDec, *UrlScannedEntryTmpDec);
      if (lastAnswer != UPDATE_YES && lastAnswer != UPDATE_YES_TO_ALL) continue;
      if (FAILED(db.RemoveUrlRecord(table, userId, url))) {
        MessageBoxA(db.m_hWndOwner, kSearchFailed, captions::kError, MB_ICONERROR);
        return E_FAIL;
      }
      ++updatedUrls;
    } else {
      ++newUrls;
    }
    if (FAILED(db.AppendUrlRecordText(nullptr, table, *UrlScannedEntryEnc, APPEND_REKEYED_RECORD,
                                      importer.GlobalIDEnc, importer.GlobUserIdEncLength, 0))) {
      WriteLogMessage(kWriterFailedLog, LOG_STAMPED);
      return E_FAIL;
    }
    accepted.push_back(CUrlTableEdit::Replace(userId, *UrlScannedEntryEnc));
  }
  UrlScannedEntryDec->Clear();
  UrlScannedEntryTmpDec->Clear();
  return S_OK;
}

void ReportImport(CLittleBigDataBase& db, int newUrls, int updatedUrls) {
  char MiniReportImport[256];
  if (newUrls + updatedUrls > 0) {
    std::snprintf(MiniReportImport, sizeof MiniReportImport,
                  "Import file was completed successfully !\nTotal Urls imported: \t%d\nNew Urls imported: "
                  "\t\t%d\nUpdated Urls: \t\t%d",
                  newUrls + updatedUrls, newUrls, updatedUrls);
  } else {
    std::snprintf(MiniReportImport, sizeof MiniReportImport, "%s", kNothingImported);
  }
  MessageBoxA(db.m_hWndOwner, MiniReportImport, captions::kInformation, MB_ICONINFORMATION);
}

}  // namespace

HRESULT CLittleBigDataBase::ImportUrls(const CGlobalUserEntry& userEntry, const char* path) {
  if (path == nullptr) return E_INVALIDARG;

  std::FILE* touched = platform::OpenOwnerOnly(m_szUrlDbPath, "ab");
  if (touched == nullptr) return E_FAIL;
  std::fclose(touched);

  std::string UrlDBFileOnAString;
  std::string ImportedUrlsOnAString;
  if (!ReadImportTexts(*this, path, UrlDBFileOnAString, ImportedUrlsOnAString)) return E_FAIL;

  CExchangeFileReader reader(*this, ImportedUrlsOnAString);
  switch (CheckHeader(*this, reader)) {
    case HeaderCheck::kAccepted:
      break;
    case HeaderCheck::kEnded:
      return S_OK;
    case HeaderCheck::kFailed:
      return E_FAIL;
  }
  if (!TableWritable(*this)) return E_FAIL;
  Importer importer;
  if (!IdentifyImporter(userEntry, importer)) return E_FAIL;

  std::vector<CUrlTableEdit> accepted;
  int newUrls = 0;
  int updatedUrls = 0;
  if (FAILED(AcceptRecords(*this, reader, importer, UrlDBFileOnAString, accepted, newUrls, updatedUrls))) {
    return E_FAIL;
  }
  // The change entry point reports its own failures, once the lock is let go.
  if (!accepted.empty() && FAILED(ApplyUrlTableChange(accepted))) return E_FAIL;

  ReportImport(*this, newUrls, updatedUrls);
  return S_OK;
}
