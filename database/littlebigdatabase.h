#pragma once
// The access object for the credential data: the data directory's files, the
// owner of the boxes shown, the owner's logon flag and the session timeout.
// It keeps no records between calls; every operation reads the file it needs.

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The values its members take and give: buffer sizes, parser statuses,
// record writer, store, search, edit and export modes.
#include "database/append_modes.h"
#include "database/buffer_sizes.h"
#include "database/export_modes.h"
#include "database/parse_status.h"
#include "database/store_modes.h"
#include "database/url_edit_kinds.h"
#include "platform/base/win_types.h"
#include "platform/com/atlstr.h"
#include "platform/com/atltime.h"

class CUrlEntry;
class CGlobalUserEntry;
class CGlobalSettingsInfo;

// One edit of the URL table for CLittleBigDataBase::ApplyUrlTableChange. The
// key is (owner's user ID, URL), compared byte for byte on the plain texts,
// and an edit acts on the first record of its key, as the table then
// stands:
// - URL_EDIT_REMOVE takes that record out (URL_EDIT_APPLIED), or finds none
//   (URL_EDIT_NOT_FOUND).
// - URL_EDIT_SET_FLAGS gives it new flags: the bits of nFlagsMask become
//   those of nFlags, the others stay as stored. Like a store, it gets the
//   current time and moves to the end of the table, with the login and
//   password it holds then. URL_EDIT_NOT_FOUND when there is none.
// - URL_EDIT_ADD appends a record when the user has none of its URL, else
//   changes nothing (URL_EDIT_EXISTS).
// - URL_EDIT_REPLACE takes that record out, when there is one, and appends
//   the new one.
// The appended records of URL_EDIT_ADD and URL_EDIT_REPLACE are made of the
// owner's user ID (enciphered here) and fields 2 to 5 exactly as given,
// still enciphered: the URL, login, password and timestamp-and-flags of an
// exchange file's record. Their key's URL is the deciphered field 2.
struct CUrlTableEdit {
  static CUrlTableEdit Remove(const char* userId, const char* url);
  static CUrlTableEdit SetFlags(const char* userId, const char* url, int flags, int flagsMask);
  // sealed: an enciphered record, as the exchange file's parser fills it.
  static CUrlTableEdit Add(const char* userId, const CUrlEntry& sealed);
  static CUrlTableEdit Replace(const char* userId, const CUrlEntry& sealed);

  int nKind = 0;
  std::string userId;                     // plain
  std::string url;                        // plain; remove and set flags
  int nFlags = 0;                         // set flags
  int nFlagsMask = 0;                     // set flags
  std::array<std::string, 4> sealedFields;  // add and replace: fields 2 to 5
  int nResult = URL_EDIT_NOT_APPLIED;     // set by ApplyUrlTableChange
};

class CLittleBigDataBase {
 public:
  CLittleBigDataBase();
  ~CLittleBigDataBase();

  // --- data directory and owner ---
  HRESULT Initialize();
  HRESULT ReadDbPathsFromRegistry();
  void SetOwner(HWND hWndOwner, int* pLogonFlag);

  // --- record framing: parsers and writers ---
  int ParseUrlEntry(const char* buffer, unsigned int start, unsigned int lastIndex, CUrlEntry& entry, int& consumed,
                    int& status);
  int ParseImportedUrlEntry(const char* buffer, unsigned int start, unsigned int lastIndex, CUrlEntry& entry,
                            int& consumed, int& status);
  int ParseGlobalUserEntry(const char* buffer, unsigned int start, unsigned int lastIndex, CGlobalUserEntry& entry,
                           int& consumed, int& status);
  int ReadGlobalUserEntry(std::FILE* stream, CGlobalUserEntry& entry, int& status);
  HRESULT AppendUrlRecordText(std::FILE* out, std::string& text, const CUrlEntry& entry, int mode,
                              const char* firstField, int firstFieldLen, BYTE flush);
  HRESULT WriteGlobalUserRecord(std::FILE* out, std::string& text, const CGlobalUserEntry& entry);

  // --- configuration file ---
  HRESULT WriteGlobalSettings(const CGlobalSettingsInfo& settings);
  HRESULT ReadGlobalSettings(CGlobalSettingsInfo& settings);
  HRESULT IsMorvidexDisabled(bool& disabled);
  HRESULT GetSessionExpiration(int& hours, int& minutes);
  // login needs kFieldBufferSize bytes.
  HRESULT GetDefaultUser(bool& singleUser, char* login);
  HRESULT IsContextMenuDisabled(bool& disabled);
  HRESULT ToggleMorvidexDisabled();

  // --- timestamps and version numbers ---
  int ParseTimestampToDateTime(const char* timestamp, COleDateTime& dateTime);
  BOOL GetModuleFileVersion(CString& version);
  HRESULT CheckVersionCompatible(int ownVersion, int fileVersion, bool& compatible);

  // --- URL table ---
  HRESULT FindUrlRecord(const CGlobalUserEntry& user, const char* url, CUrlEntry& entry, int quiet,
                        int* pSmartMatch);
  HRESULT SearchUrlTable(std::string_view tableText, const char* userId, const char* url, CUrlEntry& entry,
                         int nSearchMode, int bNoQuestion);
  HRESULT StoreUrlRecord(const char* userId, const char* url, const char* login, const char* password, int flags,
                         int nQuestionMode, int nStoreKind);
  HRESULT RemoveUrlRecord(std::string& tableText, const char* userId, const char* url);
  // Applies the edits in their order, each decided on the table as it
  // stands under the data directory's lock with the edits before it
  // applied, and writes them in one rewrite, or writes none of them. The
  // caller's earlier copy of the table is never written back, so what other
  // writers stored meanwhile stays. S_OK: every edit's nResult tells what
  // became of it (nothing is written when none applied). E_INVALIDARG: an
  // edit that is not one of the kinds or holds a value too long for its
  // field; nothing is done. E_FAIL, with every nResult URL_EDIT_NOT_APPLIED
  // and the table as it was: the table cannot be locked or written (logged
  // as a failed update of the url database), a record does not decipher
  // (the decoding box), or the table is damaged before a key could be
  // decided or would not read back whole up to its last changed record
  // (the damaged-table box and the clear question). No box is shown while
  // the lock is held.
  HRESULT ApplyUrlTableChange(std::vector<CUrlTableEdit>& edits);

  // --- exchange file (defined in exchange/) ---
  // Writes the user's records to the exchange file at path: all of them
  // (mode EXPORT_ALL) or those whose URL is the text of a selected item of
  // listBox (mode EXPORT_SELECTED). The user's password is asked for first,
  // unless the caller has just certified the user for this export
  // (bUserCertified). The file is replaced only by a complete export; an
  // export that ends otherwise leaves it as it was, but removes it when it
  // was empty (the file the caller made for it) after a failure or when
  // nothing matched. S_OK also for a cancel and for nothing to export.
  HRESULT ExportUrls(const char* userId, const char* path, int mode, HWND listBox, BOOL bUserCertified = FALSE);
  // Merges the records of the exchange file at path into the URL table as
  // records of userEntry's user (only its user ID is used). S_OK also for
  // the ends the user chose or was told about (cancel, wrong password,
  // incompatible version); E_FAIL, with the table unchanged, for a failure
  // the caller reports.
  HRESULT ImportUrls(const CGlobalUserEntry& userEntry, const char* path);

  // --- user table (buffers for logins, passwords and IDs: kFieldBufferSize) ---
  HRESULT FindUserByLogin(const char* login, CGlobalUserEntry& entry, bool& found);
  HRESULT LookupLogin(const char* login, char* password, char* userId, bool& found);
  HRESULT FindUserById(const char* userId, CGlobalUserEntry& entry);
  HRESULT GetNextGlobalUser(char* userId, char* login, long& position);
  // S_FALSE, with nothing added, when the table holds the login already (as
  // it stands under the lock, so that two processes adding one login at
  // once give one user).
  HRESULT AddGlobalUser(const char* login, const char* password, int* noUsersFlag);
  HRESULT UpdateGlobalUser(const char* userId, const char* password, const char* status, const char* profile,
                           const char* timestamp);
  HRESULT RemoveGlobalUserRecord(std::string& tableText, const char* userId);

  // --- logged-on user and session expiry ---
  HRESULT GetLoggedOnUserId(char* userId, bool& loggedOn, int askRegister, int* noUsersFlag);
  HRESULT GetLoggedOnUserEntry(CGlobalUserEntry& entry, bool& loggedOn, int askRegister, int* noUsersFlag);

  // --- logon, certification, logout, new users ---
  HRESULT LogOnUser(CGlobalUserEntry* entry, bool* loggedOn, const char* presetLogin, int markOn);
  HRESULT CertifyUser(char* userId, bool* certified, const char* presetLogin, int markOn);
  HRESULT LogoutUser();
  HRESULT CreateNewUser(int* noUsersFlag);

  char m_szUrlDbPath[kPathBufferSize];
  char m_szGlobalDbPath[kPathBufferSize];
  char m_szDbDirectory[kNameBufferSize];
  char m_szConfigPath[kPathBufferSize];
  char m_szUrlDbFileName[kNameBufferSize];
  char m_szGlobalDbFileName[kNameBufferSize];
  HWND m_hWndOwner;
  int* m_pLogonFlag;
  COleDateTimeSpan m_tsSessionTimeout;
};

// The database objects of the browser helper (and its context menu) and of
// the toolbar's menus, shared by the whole process; their boxes go to the
// owner last set. The module builds them when it loads.
extern CLittleBigDataBase g_BhoDataBase;
extern CLittleBigDataBase g_ToolbarDataBase;
