#include "database/log_writer.h"

#include <cstdio>
#include <cstring>

#include "database/buffer_sizes.h"
#include "database/data_directory.h"
#include "database/file_names.h"
#include "database/program_texts.h"
#include "database/registry_names.h"
#include "platform/base/files.h"
#include "platform/base/locked_rewrite.h"
#include "platform/registry/registry.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/ui/services/messagebox.h"

namespace {

// Ample for the longest path: 719 characters, 14 for the program name, space and quotes, and the
// NUL make 734.
constexpr std::size_t kCommandLineBufferSize = 4500;

// Empty when the program key does not open, so that every open fails; the
// bare file name (current directory) when the key opens but the value cannot
// be read.
void ResolveLogFilePath(char* path, std::size_t size) {
  std::memset(path, 0, size);
  const std::string keyName = ProgramRegistryKey();
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  char directory[kNameBufferSize];
  if (QueryDBasePath(key, directory, sizeof directory) != ERROR_SUCCESS) directory[0] = '\0';
  const int n = std::snprintf(path, size, "%s%s", directory, kLogFileName);
  // A path cut short would name some other file, so it is emptied instead.
  if (n < 0 || static_cast<std::size_t>(n) >= size) std::memset(path, 0, size);
  RegCloseKey(key);
}

HRESULT ClearLog(const char* path) {
  // Opening with "w" already truncates the file, so there is nothing to write.
  std::FILE* f = platform::OpenOwnerOnly(path, "w");
  if (f == nullptr) return E_FAIL;
  std::fclose(f);
  return S_OK;
}

HRESULT ViewLog(const char* path) {
  // The viewer would open whatever a link in the log's place points to.
  if (platform::IsSymbolicLink(path)) return E_FAIL;
  char commandlineBuff[kCommandLineBufferSize];
  std::memset(commandlineBuff, 0, sizeof commandlineBuff);
  // The quotes keep a path with spaces together as one argument.
  const int n = std::snprintf(commandlineBuff, sizeof commandlineBuff, "notepad.exe \"%s\"", path);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof commandlineBuff) return E_FAIL;
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  PROCESS_INFORMATION process;
  std::memset(&process, 0, sizeof process);
  if (!CreateProcessA(nullptr, commandlineBuff, nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr,
                      &startup, &process)) {
    return E_FAIL;
  }
  // Closing the handles does not end the viewer, which runs on while this call returns.
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return S_OK;
}

}  // namespace

HRESULT WriteLogMessage(const char* message, short mode) {
  char LogFilePath[kPathBufferSize];
  ResolveLogFilePath(LogFilePath, sizeof LogFilePath);

  if (mode == LOG_CLEAR) return ClearLog(LogFilePath);
  if (mode == LOG_VIEW) return ViewLog(LogFilePath);

  std::FILE* f = platform::OpenOwnerOnly(LogFilePath, "a");
  if (f == nullptr) {
    if (mode != LOG_STAMPED_QUIET) {
      // Callers log while a table is locked; the box waits until it is not.
      platform::RunWhenNoDirectoryLock([] {
        // The lambda captures nothing because it may run after this function has returned; E_FAIL
        // goes back without waiting for it.
        MessageBoxA(nullptr,
                    "Morvidex requires from a user to have permission for writing/reading in the target "
                    "installation directory! Otherwise it cannot work properly!",
                    captions::kWarning, MB_ICONINFORMATION);
      });
    }
    return E_FAIL;
  }
  const char* text = message != nullptr ? message : "";
  if (mode == LOG_STAMPED || mode == LOG_STAMPED_QUIET) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // 5 March 2024, 14:07:09 gives "05/03/2024  14:07:09 :: ".
    std::fprintf(f, "%2.2d/%2.2d/%2.2d  %2.2d:%2.2d:%2.2d :: ", now.wDay, now.wMonth, now.wYear, now.wHour,
                 now.wMinute, now.wSecond);
    // The "%s" keeps percent signs in a message literal. No line break is added, so the message
    // must bring its own.
    std::fprintf(f, "%s", text);
  } else if (mode != LOG_PROBE) {
    std::fprintf(f, "%s", text);
  }
  std::fclose(f);
  return S_OK;
}

HRESULT ViewLogFile() { return WriteLogMessage(nullptr, LOG_VIEW); }

HRESULT ClearLogFile() { return WriteLogMessage(nullptr, LOG_CLEAR); }
