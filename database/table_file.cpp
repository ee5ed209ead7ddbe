#include "database/table_file.h"

#include <cstdio>

#include "database/log_writer.h"
#include "database/record_framing.h"
#include "platform/base/locked_rewrite.h"
#include "platform/ui/services/messagebox.h"

bool ReadTableFile(const char* path, std::string& text) {
  text.clear();
  if (path == nullptr || *path == '\0') return false;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  if (!ok) text.clear();
  return ok;
}

bool EmptyTableFile(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  platform::LockedRewrite rewrite;
  return rewrite.Begin(path) && rewrite.Commit();
}

void OfferToClearDamagedTable(HWND owner, const char* path, const char* damageText, const char* questionText,
                              const char* logLine) {
  MessageBoxA(owner, damageText, "Morvidex Error...", MB_ICONERROR);
  if (MessageBoxA(owner, questionText, "Morvidex Question...", MB_YESNO | MB_ICONQUESTION) == IDYES) {
    if (!EmptyTableFile(path)) WriteLogMessage(logLine, LOG_STAMPED);
  }
}

void SkipSpaceBeforeRecord(const std::string& text, std::size_t& begin, std::size_t& length) {
  std::size_t skipped = 0;
  while (skipped < length && begin + skipped < text.size() &&
         record_framing::IsSpace(static_cast<unsigned char>(text[begin + skipped]))) {
    // The parser counted this TAB toward where the record's fields begin;
    // left behind, it would move the next record's fields.
    if (text[begin + skipped] == '\t') return;
    ++skipped;
  }
  begin += skipped;
  length -= skipped;
}
