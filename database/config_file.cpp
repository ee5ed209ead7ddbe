#include "database/config_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "database/littlebigdatabase.h"
#include "database/log_writer.h"
#include "database/program_texts.h"
#include "platform/base/files.h"
#include "platform/base/locked_rewrite.h"
#include "platform/ui/services/messagebox.h"

namespace {

// Keys and values are collected into buffers of this size; one that would
// need all of it (no room left for the NUL) is an overflow.
constexpr std::size_t kPinaxSize = 40;

constexpr char kReadAccessFailed[] = "Error - Could not have read access to MorvidexQV.cfg. Using default settings..\n";
constexpr char kWriteAccessFailed[] = "Error - Could not have write access to MorvidexQV.cfg...\n";
constexpr char kSettingsUnreadable[] = "Error - Could not read Morvidex settings from MorvidexQV.cfg...\n";
constexpr char kToggleFailed[] = "Error - Could not update disable Morvidex setting in MorvidexQV.cfg...\n";

constexpr char kKeyDisableMultiuser[] = "DisableMultiuser";
constexpr char kKeyDefaultUser[] = "DefaultUser";
constexpr char kKeySessionExpirationTime[] = "SessionExpirationTime";
constexpr char kKeyDisableMorvidex[] = "DisableMorvidex";
constexpr char kKeyDisableContext[] = "DisableContext";

// The number at the start of text, as "%d" reads it; false when there is
// none or it does not fit an int.
bool ReadNumber(const char* text, int& number) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
  number = static_cast<int>(value);
  return true;
}

BYTE ReadFlag(const char* text) {
  int number = 0;
  if (!ReadNumber(text, number)) number = 0;
  return number == 1 ? 1 : 0;
}

void CopyLogin(char* out, const char* login) {
  const std::size_t n = strnlen(login, kFieldBufferSize - 1);
  std::memcpy(out, login, n);
  out[n] = '\0';
}

// A value that the reader below keeps as it stands: not empty, shorter than
// its buffer, and none of the characters it drops or splits the line at.
bool IsPlainValue(std::string_view value) {
  if (value.empty() || value.size() >= kPinaxSize) return false;
  return value.find_first_of(" \t\r\n=") == std::string_view::npos;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The default user as line 2 carries it. A login that would not read back
// as it is (a blank or '=' in it, a blank at either end, 40 bytes or more)
// goes between double quotes, '=' and the control characters inside as '='
// and two hex digits. Such a value always holds a blank or a '=' or is
// longer than a plain value can be, so no plain value reads as one.
std::string DefaultUserValue(std::string_view login) {
  if (login.empty() || IsPlainValue(login)) return std::string(login);
  std::string out = "\"";
  for (const char c : login) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '=' || u < 0x20 || u == 0x7F) {
      out += '=';
      out += kHexDigits[u >> 4];
      out += kHexDigits[u & 0x0F];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// The login of a complete line (without its LF) that sets DefaultUser in
// the quoted form, or nothing when the line is not such a line; every other
// line is read character by character as it always was.
std::optional<std::string> QuotedDefaultUser(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  std::string key;
  for (const char c : line.substr(0, equals)) {
    if (c != ' ' && c != '\t' && c != '\r') key += c;
  }
  if (key != kKeyDefaultUser) return std::nullopt;
  std::string_view value = line.substr(equals + 1);
  const std::size_t first = value.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return std::nullopt;
  value = value.substr(first, value.find_last_not_of(" \t\r") - first + 1);
  if (value.size() < 2 || value.front() != '"' || value.back() != '"' || IsPlainValue(value)) return std::nullopt;
  value = value.substr(1, value.size() - 2);
  std::string login;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto u = static_cast<unsigned char>(value[i]);
    // The writer escapes every control character, so a bare one means the
    // line is none of its quoted lines.
    if (u < 0x20 || u == 0x7F) return std::nullopt;
    if (value[i] != '=') {
      login += value[i];
      continue;
    }
    const int high = i + 2 < value.size() ? HexValue(value[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(value[i + 2]) : -1;
    // A NUL would cut the login short.
    if (low < 0 || (high == 0 && low == 0)) return std::nullopt;
    login += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (login.empty()) return std::nullopt;
  return login;
}

struct KeysMet {
  bool multiuser = false;
  bool defaultUser = false;
  bool sessionExpiration = false;
  bool disableMorvidex = false;
  bool disableContext = false;
};

void ApplySetting(CGlobalSettingsInfo& settings, KeysMet& met, const char* key, const char* value) {
  if (std::strcmp(key, kKeyDisableMultiuser) == 0) {
    settings.m_bDisableMultiuser = ReadFlag(value);
    met.multiuser = true;
  } else if (std::strcmp(key, kKeyDefaultUser) == 0) {
    std::memset(settings.m_szDefaultUser, 0, sizeof settings.m_szDefaultUser);
    CopyLogin(settings.m_szDefaultUser, value);
    met.defaultUser = true;
  } else if (std::strcmp(key, kKeySessionExpirationTime) == 0) {
    int number = 0;
    if (ReadNumber(value, number)) settings.m_nSessionExpirationTime = number;
    if (settings.m_nSessionExpirationTime < kMinSessionExpirationTime) {
      settings.m_nSessionExpirationTime = kMinSessionExpirationTime;
    }
    met.sessionExpiration = true;
  } else if (std::strcmp(key, kKeyDisableMorvidex) == 0) {
    settings.m_bDisableMorvidex = ReadFlag(value);
    met.disableMorvidex = true;
  } else if (std::strcmp(key, kKeyDisableContext) == 0) {
    settings.m_bDisableContext = ReadFlag(value);
    met.disableContext = true;
  }
}

// Applies the "key = value" lines of the text to the record, noting the
// keys met; false when a key or value is too long.
bool ReadSettingLines(const std::string& text, CGlobalSettingsInfo& settings, KeysMet& met) {
  char ArgumentPinax[kPinaxSize] = {};
  char ValuePinax[kPinaxSize] = {};
  char* current = ArgumentPinax;
  std::size_t position = 0;
  bool overflow = false;

  for (std::size_t i = 0; i < text.size() && !overflow; ++i) {
    const char c = text[i];
    if (current == ArgumentPinax && position == 0 && (i == 0 || text[i - 1] == '\n')) {
      const std::size_t end = text.find('\n', i);
      if (end != std::string::npos) {
        if (const auto login = QuotedDefaultUser(std::string_view(text).substr(i, end - i))) {
          std::memset(settings.m_szDefaultUser, 0, sizeof settings.m_szDefaultUser);
          CopyLogin(settings.m_szDefaultUser, login->c_str());
          met.defaultUser = true;
          i = end;
          continue;
        }
      }
    }
    switch (c) {
      case '\t':
      case '\r':
      case ' ':
        break;
      case '=':
        if (position >= kPinaxSize) {
          overflow = true;
          break;
        }
        current[position] = '\0';
        current = ValuePinax;
        position = 0;
        break;
      case '\n':
        if (position >= kPinaxSize) {
          overflow = true;
          break;
        }
        current[position] = '\0';
        if (ArgumentPinax[0] != '\0' && ValuePinax[0] != '\0') ApplySetting(settings, met, ArgumentPinax, ValuePinax);
        std::memset(ArgumentPinax, 0, sizeof ArgumentPinax);
        std::memset(ValuePinax, 0, sizeof ValuePinax);
        current = ArgumentPinax;
        position = 0;
        break;
      default:
        if (position >= kPinaxSize) {
          overflow = true;
          break;
        }
        current[position++] = c;
        break;
    }
  }
  return !overflow;
}

// A warning for each key the file lacks, and then one box for them all.
void ReportMissingKeys(HWND owner, const KeysMet& met) {
  bool missing = false;
  auto warn = [&missing](bool keyMet, const char* warning) {
    if (keyMet) return;
    WriteLogMessage(warning, LOG_STAMPED);
    missing = true;
  };
  warn(met.multiuser,
       "Warning - The \"Multiuser\" setting was not found in the configuration file. Using default setting..\n");
  warn(met.defaultUser,
       "Warning - The \"default user\" setting was not found in the configuration file. Using default setting..\n");
  warn(met.sessionExpiration,
       "Warning - The \"session expiration time\" setting was not found in the configuration file. Using default "
       "setting..\n");
  warn(met.disableMorvidex,
       "Warning - The \"disable Morvidex\" setting was not found in the configuration file. Using default "
       "setting..\n");
  warn(met.disableContext,
       "Warning - The \"disable context\" setting was not found in the configuration file. Using default setting..\n");
  if (missing) {
    // The toggle reads with the file locked; its box waits for the lock's release.
    platform::RunWhenNoDirectoryLock([owner] {
      MessageBoxA(owner, "Morvidex configuration file seems corrupted. Please check your log file for details...",
                  captions::kWarning, MB_ICONERROR);
    });
  }
}

// Fills the record from the file's text (it holds the defaults before):
// S_OK, possibly after warnings and the box for missing keys, or E_FAIL
// with the defaults when a key or value is too long.
HRESULT InterpretSettings(HWND owner, const std::string& text, CGlobalSettingsInfo& settings) {
  KeysMet met;
  if (!ReadSettingLines(text, settings, met)) {
    WriteLogMessage(
        "Error - An overflow occured while reading Morvidex QV configuration file. Using default settings..\n",
        LOG_STAMPED);
    settings.SetDefaults();
    return E_FAIL;
  }
  ReportMissingKeys(owner, met);
  return S_OK;
}

// Writes the five lines into the new file and puts it in place of the old;
// false when any of it fails, and the old file stays then.
bool WriteSettings(platform::LockedRewrite& rewrite, const CGlobalSettingsInfo& settings) {
  std::FILE* f = rewrite.Stream();
  const int session = settings.m_nSessionExpirationTime < kMinSessionExpirationTime
                          ? kMinSessionExpirationTime
                          : settings.m_nSessionExpirationTime;
  const std::string login = DefaultUserValue(std::string_view(
      settings.m_szDefaultUser, strnlen(settings.m_szDefaultUser, sizeof settings.m_szDefaultUser)));
  std::fprintf(f, "DisableMultiuser = %d\n", settings.m_bDisableMultiuser != 0 ? 1 : 0);
  std::fprintf(f, "DefaultUser = %s\n", login.c_str());
  std::fprintf(f, "SessionExpirationTime = %4.4d\n", session);
  std::fprintf(f, "DisableMorvidex = %d\n", settings.m_bDisableMorvidex != 0 ? 1 : 0);
  std::fprintf(f, "DisableContext = %d\n", settings.m_bDisableContext != 0 ? 1 : 0);
  // A file that was not written whole (a full disk) is no success either.
  if (std::ferror(f) != 0) {
    rewrite.Abort();
    return false;
  }
  return rewrite.Commit();
}

}  // namespace

void CGlobalSettingsInfo::SetDefaults() {
  m_bDisableMultiuser = 0;
  std::memset(m_szDefaultUser, 0, sizeof m_szDefaultUser);
  std::memcpy(m_szDefaultUser, kNoUserWord, sizeof kNoUserWord);
  m_nSessionExpirationTime = 100;
  m_bDisableMorvidex = 0;
  m_bDisableContext = 0;
}

// The file is replaced whole under the data directory's lock, never
// truncated in place: a reader in another process sees the old file or the
// new one, and a toggle cannot fall between another's read and write.
HRESULT CLittleBigDataBase::WriteGlobalSettings(const CGlobalSettingsInfo& settings) {
  platform::LockedRewrite rewrite;
  if (!rewrite.Begin(m_szConfigPath) || !WriteSettings(rewrite, settings)) {
    rewrite.Abort();
    WriteLogMessage(kWriteAccessFailed, LOG_STAMPED);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CLittleBigDataBase::ReadGlobalSettings(CGlobalSettingsInfo& CurrentGlobalSettings) {
  CurrentGlobalSettings.SetDefaults();
  std::string text;
  if (!platform::ReadRegularFile(m_szConfigPath, text).ok()) {
    WriteLogMessage(kReadAccessFailed, LOG_STAMPED);
    CurrentGlobalSettings.SetDefaults();
    return E_FAIL;
  }
  return InterpretSettings(m_hWndOwner, text, CurrentGlobalSettings);
}

HRESULT CLittleBigDataBase::IsMorvidexDisabled(bool& disabled) {
  disabled = true;
  CGlobalSettingsInfo CurrentGlobalSettings;
  if (FAILED(ReadGlobalSettings(CurrentGlobalSettings))) {
    WriteLogMessage(kSettingsUnreadable, LOG_STAMPED);
    return E_FAIL;
  }
  disabled = CurrentGlobalSettings.m_bDisableMorvidex == 1;
  return S_OK;
}

HRESULT CLittleBigDataBase::GetSessionExpiration(int& hours, int& minutes) {
  hours = 1;
  minutes = 0;
  CGlobalSettingsInfo CurrentGlobalSettings;
  if (FAILED(ReadGlobalSettings(CurrentGlobalSettings))) {
    WriteLogMessage(kSettingsUnreadable, LOG_STAMPED);
    return E_FAIL;
  }
  hours = CurrentGlobalSettings.m_nSessionExpirationTime / 100;
  minutes = CurrentGlobalSettings.m_nSessionExpirationTime % 100;
  return S_OK;
}

HRESULT CLittleBigDataBase::GetDefaultUser(bool& singleUser, char* login) {
  singleUser = false;
  CGlobalSettingsInfo CurrentGlobalSettings;
  if (FAILED(ReadGlobalSettings(CurrentGlobalSettings))) {
    WriteLogMessage(kSettingsUnreadable, LOG_STAMPED);
    return E_FAIL;
  }
  singleUser = CurrentGlobalSettings.m_bDisableMultiuser == 1;
  if (singleUser && login != nullptr) CopyLogin(login, CurrentGlobalSettings.m_szDefaultUser);
  return S_OK;
}

HRESULT CLittleBigDataBase::IsContextMenuDisabled(bool& disabled) {
  disabled = false;
  CGlobalSettingsInfo CurrentGlobalSettings;
  if (FAILED(ReadGlobalSettings(CurrentGlobalSettings))) {
    WriteLogMessage(kSettingsUnreadable, LOG_STAMPED);
    return E_FAIL;
  }
  disabled = CurrentGlobalSettings.m_bDisableContext == 1;
  return S_OK;
}

HRESULT CLittleBigDataBase::ToggleMorvidexDisabled() {
  // Read and written back under one lock, so that two toggles at once flip twice.
  platform::LockedRewrite rewrite;
  if (!rewrite.Begin(m_szConfigPath)) {
    // Nothing can be written; the log tells whether the file could be read.
    CGlobalSettingsInfo CurrentGlobalSettings;
    if (FAILED(ReadGlobalSettings(CurrentGlobalSettings))) {
      WriteLogMessage(kSettingsUnreadable, LOG_STAMPED);
      return E_FAIL;
    }
    WriteLogMessage(kWriteAccessFailed, LOG_STAMPED);
    WriteLogMessage(kToggleFailed, LOG_STAMPED);
    return E_FAIL;
  }
  CGlobalSettingsInfo CurrentGlobalSettings;
  if (!rewrite.Existed()) {
    // A missing file is not created here.
    rewrite.Abort();
    WriteLogMessage(kReadAccessFailed, LOG_STAMPED);
    WriteLogMessage(kSettingsUnreadable, LOG_STAMPED);
    return E_FAIL;
  }
  if (FAILED(InterpretSettings(m_hWndOwner, rewrite.Content(), CurrentGlobalSettings))) {
    rewrite.Abort();
    WriteLogMessage(kSettingsUnreadable, LOG_STAMPED);
    return E_FAIL;
  }
  CurrentGlobalSettings.m_bDisableMorvidex = CurrentGlobalSettings.m_bDisableMorvidex == 1 ? 0 : 1;
  if (!WriteSettings(rewrite, CurrentGlobalSettings)) {
    WriteLogMessage(kWriteAccessFailed, LOG_STAMPED);
    WriteLogMessage(kToggleFailed, LOG_STAMPED);
    return E_FAIL;
  }
  return S_OK;
}
