#pragma once
// The access object for the credential data: the data directory's files, the
// owner of the boxes shown, the owner's logon flag and the session timeout.
// It keeps no records between calls; every operation reads the file it needs.

#include <cstdio>
#include <string>

#include "platform/base/win_types.h"
#include "platform/com/atlstr.h"
#include "platform/com/atltime.h"

class CUrlEntry;
class CGlobalUserEntry;
class CGlobalSettingsInfo;

// The program's registry key under HKEY_LOCAL_MACHINE, in two halves. They
// are constant-initialized, so they exist before any object that reads them.
inline constexpr char g_strRegBaseKey[] = "Software\\Solvane\\";
inline constexpr char g_strRegProductKey[] = "Draventis";

inline constexpr char kDBasePathValue[] = "DBasePath";
inline constexpr char kConfigFileName[] = "MorvidexQV.cfg";
inline constexpr char kLogFileName[] = "MorvidexLog.txt";
inline constexpr char kHelpFileName[] = "Morvidex QV help.chm";

// Buffer sizes; a text fits a buffer with its terminating NUL.
constexpr std::size_t kPathBufferSize = 720;
constexpr std::size_t kNameBufferSize = 360;
constexpr std::size_t kFieldBufferSize = 4500;
constexpr std::size_t kPageUrlBufferSize = 2800;

// Parser statuses.
constexpr int PARSE_END = 1;
constexpr int PARSE_MALFORMED = 2;
constexpr int PARSE_RECORD = 3;

// Modes of AppendUrlRecordText.
constexpr int APPEND_TABLE_RECORD = 1;
constexpr int APPEND_EXCHANGE_RECORD = 3;
constexpr int APPEND_REKEYED_RECORD = 4;

// The registry key name "Software\Solvane\Draventis".
std::string ProgramRegistryKey();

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
