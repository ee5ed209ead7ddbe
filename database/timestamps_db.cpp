/*
 * Turns a 14-digit timestamp into a date, reads the running module's file version from its version
 * resource, and decides whether a file of another version can be imported. The three methods share
 * no state and can be called in any order. Date parsing cuts the text into six small buffers, then
 * converts each to a number.
 */
#include <cstdio>
#include <cstring>

#include "database/littlebigdatabase.h"
#include "database/module_instance.h"
#include "database/timestamps.h"
#include "platform/system/version.h"

namespace {

constexpr std::size_t kTimestampLength = 14;
constexpr char kFileVersionQuery[] = "\\StringFileInfo\\040904B0\\FileVersion";

// Version numbers whose exchange files this version imports.
constexpr int kCompatibleVersions[] = {9000, 100000, 104000, 105000, 106000, 107000, 107050, 108000, 109000};

// "%d" of a part of the cut timestamp; an empty or non-numeric part is 0.
int TimestampPart(const char* part) {
  int value = 0;
  if (std::sscanf(part, "%d", &value) != 1) value = 0;
  return value;
}

// text[from, from + count) into out, as far as the text goes.
void CutPart(const char* text, std::size_t length, std::size_t from, std::size_t count, char* out) {
  // A part that starts past the end leaves out untouched, so the caller must pass a zeroed buffer
  // for it to read as empty.
  if (from >= length) return;
  // With length 5, from 4 and count 4, only one character is copied. out needs count + 1 bytes.
  if (from + count > length) count = length - from;
  std::memcpy(out, text + from, count);
  out[count] = '\0';
}

}  // namespace

int CLittleBigDataBase::ParseTimestampToDateTime(const char* timestamp, COleDateTime& dateTime) {
  char theDayFromImpTS[3] = {};
  char theMonthFromImpTS[3] = {};
  char theYearFromImpTS[5] = {};
  char theHoursFromImpTS[3] = {};
  char theMinsFromImpTS[3] = {};
  char theSecsFromImpTS[3] = {};
  const char* text = timestamp != nullptr ? timestamp : "";
  // Characters after the 14th are ignored. "-1" gives length 2 and a day of -1 with all other
  // parts 0, and ends up invalid.
  const std::size_t length = strnlen(text, kTimestampLength);
  CutPart(text, length, 0, 2, theDayFromImpTS);
  CutPart(text, length, 2, 2, theMonthFromImpTS);
  CutPart(text, length, 4, 4, theYearFromImpTS);
  CutPart(text, length, 8, 2, theHoursFromImpTS);
  CutPart(text, length, 10, 2, theMinsFromImpTS);
  CutPart(text, length, 12, 2, theSecsFromImpTS);

  dateTime.SetDateTime(TimestampPart(theYearFromImpTS), TimestampPart(theMonthFromImpTS),
                       TimestampPart(theDayFromImpTS), TimestampPart(theHoursFromImpTS),
                       TimestampPart(theMinsFromImpTS), TimestampPart(theSecsFromImpTS));
  // A cut-off timestamp is no time, even when its first parts make a date.
  if (length < kTimestampLength) dateTime.SetStatus(COleDateTime::invalid);
  return dateTime.GetStatus();
}

BOOL CLittleBigDataBase::GetModuleFileVersion(CString& version) {
  char fileName[MAX_PATH] = {};
  const DWORD nameLength = GetModuleFileNameA(ModuleInstance(), fileName, MAX_PATH);
  // A result equal to MAX_PATH means the path was cut off, so it names no usable file.
  if (nameLength == 0 || nameLength >= MAX_PATH) return FALSE;

  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(fileName, &handle);
  if (size == 0) return FALSE;

  // GHND memory is movable and zeroed; it has no usable address until GlobalLock.
  HGLOBAL block = GlobalAlloc(GHND, size);
  if (block == nullptr) return FALSE;
  BOOL found = FALSE;
  LPVOID data = GlobalLock(block);
  if (data != nullptr) {
    LPVOID value = nullptr;
    UINT valueLength = 0;
    if (GetFileVersionInfoA(fileName, handle, size, data) &&
        VerQueryValueA(data, kFileVersionQuery, &value, &valueLength) && value != nullptr && valueLength != 0) {
      const char* text = static_cast<const char*>(value);
      // value points into the locked block, so the text is copied out before the unlock and free
      // below.
      version = CString(text, static_cast<int>(strnlen(text, valueLength)));
      found = TRUE;
    }
    GlobalUnlock(block);
  }
  GlobalFree(block);
  return found;
}

HRESULT CLittleBigDataBase::CheckVersionCompatible(int ownVersion, int fileVersion, bool& compatible) {
  compatible = fileVersion == ownVersion;
  for (int known : kCompatibleVersions) {
    if (fileVersion == known) compatible = true;
  }
  return S_OK;
}
