// The configuration file's bytes, read as the getters read it. What was read
// is within the file's limits, and writing it back and reading that again
// gives the same settings; the bytes taken as a default user's login are
// written and read back unchanged.

#include <cstdint>
#include <cstring>
#include <string>

#include "database/config_file.h"
#include "database/littlebigdatabase.h"
#include "fuzz/support/fuzz_environment.h"

namespace {

// Compares field by field; strcmp stops at the terminator, so leftover bytes behind the user name
// don't count as a difference. Both names must be terminated.
bool SameSettings(const CGlobalSettingsInfo& a, const CGlobalSettingsInfo& b) {
  return a.m_bDisableMultiuser == b.m_bDisableMultiuser && a.m_nSessionExpirationTime == b.m_nSessionExpirationTime &&
         a.m_bDisableMorvidex == b.m_bDisableMorvidex && a.m_bDisableContext == b.m_bDisableContext &&
         std::strcmp(a.m_szDefaultUser, b.m_szDefaultUser) == 0;
}

// The reference is a freshly constructed object, so the defaults are whatever the constructor sets
// and aren't repeated here.
bool IsDefault(const CGlobalSettingsInfo& s) {
  const CGlobalSettingsInfo defaults;
  return SameSettings(s, defaults);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::SetUp();
  static CLittleBigDataBase* db = new CLittleBigDataBase;
  fuzz_support::EmptyLog();
  fuzz_support::WriteFile(db->m_szConfigPath, data, size);

  CGlobalSettingsInfo read;
  const HRESULT hr = db->ReadGlobalSettings(read);
  FUZZ_CHECK(hr == S_OK || hr == E_FAIL, "unexpected result");
  if (FAILED(hr)) {
    FUZZ_CHECK(IsDefault(read), "a failed read left settings other than the defaults");
    return 0;
  }
  FUZZ_CHECK(read.m_bDisableMultiuser <= 1 && read.m_bDisableMorvidex <= 1 && read.m_bDisableContext <= 1,
             "a flag other than 0 or 1");
  FUZZ_CHECK(read.m_nSessionExpirationTime >= kMinSessionExpirationTime, "a session shorter than the shortest");
  const std::size_t login = strnlen(read.m_szDefaultUser, sizeof read.m_szDefaultUser);
  FUZZ_CHECK(login > 0 && login < sizeof read.m_szDefaultUser, "an empty or unbounded default user");

  // The writer's file reads back as the same settings, all keys present.
  FUZZ_CHECK(db->WriteGlobalSettings(read) == S_OK, "the settings cannot be written");
  const unsigned long boxes = fuzz_support::BoxesShown();
  CGlobalSettingsInfo again;
  FUZZ_CHECK(db->ReadGlobalSettings(again) == S_OK, "a written file does not read");
  FUZZ_CHECK(fuzz_support::BoxesShown() == boxes, "a written file reads as missing a key");
  FUZZ_CHECK(SameSettings(read, again), "a written file reads back as other settings");

  // The input's bytes as a login (without NULs, within the buffer) are
  // written and read back as they were.
  CGlobalSettingsInfo anyLogin;
  std::memset(anyLogin.m_szDefaultUser, 0, sizeof anyLogin.m_szDefaultUser);
  std::size_t n = 0;
  for (std::size_t i = 0; i < size && n + 1 < sizeof anyLogin.m_szDefaultUser; ++i) {
    if (data[i] != 0) anyLogin.m_szDefaultUser[n++] = static_cast<char>(data[i]);
  }
  if (n > 0) {
    FUZZ_CHECK(db->WriteGlobalSettings(anyLogin) == S_OK, "a login cannot be written");
    CGlobalSettingsInfo back;
    FUZZ_CHECK(db->ReadGlobalSettings(back) == S_OK && fuzz_support::BoxesShown() == boxes,
               "a written login does not read");
    FUZZ_CHECK(SameSettings(anyLogin, back), "a written login reads back as another");
    FUZZ_CHECK(db->WriteGlobalSettings(read) == S_OK, "the settings cannot be written again");
  }

  // The getters agree with the reading.
  bool disabled = false;
  FUZZ_CHECK(db->IsMorvidexDisabled(disabled) == S_OK && disabled == (read.m_bDisableMorvidex == 1),
             "the switched-off getter disagrees");
  int hours = 0;
  int minutes = 0;
  FUZZ_CHECK(db->GetSessionExpiration(hours, minutes) == S_OK && hours * 100 + minutes == read.m_nSessionExpirationTime,
             "the session getter disagrees");
  return 0;
}
