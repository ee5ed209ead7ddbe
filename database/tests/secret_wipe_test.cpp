// What holds a password in clear wipes it when it goes, is replaced or is
// moved from: the memory is looked at where the test owns it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "database/global_user_entry.h"
#include "database/secret_text.h"
#include "database/url_entry.h"
#include "platform/com/atlbase.h"
#include "platform/com/bstr.h"

namespace {

constexpr char kPassword[] = "Hunter2Pw";

// Whether the bytes hold text anywhere.
bool Holds(const unsigned char* bytes, std::size_t size, const std::string& text) {
  return std::search(bytes, bytes + size, text.begin(), text.end()) != bytes + size;
}

// A record made in a buffer of the test's own, given a password, then
// destroyed: the password is gone from the buffer.
template <typename Record>
void DestroyedRecordLeavesNoPassword() {
  alignas(Record) unsigned char storage[sizeof(Record)];
  Record* record = new (storage) Record();
  std::memcpy(record->m_szPassword, kPassword, sizeof kPassword);
  ASSERT_TRUE(Holds(storage, sizeof storage, kPassword));
  record->~Record();
  EXPECT_FALSE(Holds(storage, sizeof storage, kPassword));
}

TEST(SecretWipeTest, RecordsWipeTheirPasswordWhenTheyGo) {
  DestroyedRecordLeavesNoPassword<CUrlEntry>();
  DestroyedRecordLeavesNoPassword<CGlobalUserEntry>();
}

TEST(SecretWipeTest, AUserRecordAssignedOverKeepsNothingOfTheOldPassword) {
  CGlobalUserEntry older;
  std::memcpy(older.m_szPassword, "a-much-longer-old-password", 27);
  CGlobalUserEntry newer;
  std::memcpy(newer.m_szPassword, "short", 6);
  older = newer;
  EXPECT_FALSE(Holds(reinterpret_cast<const unsigned char*>(&older), sizeof older, "old-password"));
  EXPECT_STREQ(older.m_szPassword, "short");
}

// A short password lives inside the holder itself (the string's own
// buffer), where a buffer of the test's own can be looked at.
TEST(SecretWipeTest, TheHolderWipesWhenItGoesAndWhenMovedFrom) {
  {
    alignas(CSecretText) unsigned char storage[sizeof(CSecretText)];
    auto* held = new (storage) CSecretText(kPassword);
    ASSERT_STREQ(held->c_str(), kPassword);
    held->~CSecretText();
    EXPECT_FALSE(Holds(storage, sizeof storage, "unter2Pw"));
  }
  {
    alignas(CSecretText) unsigned char storage[sizeof(CSecretText)];
    auto* from = new (storage) CSecretText(kPassword);
    const CSecretText to(std::move(*from));
    EXPECT_STREQ(to.c_str(), kPassword);
    EXPECT_TRUE(from->empty());
    EXPECT_FALSE(Holds(storage, sizeof storage, "unter2Pw"));
    from->~CSecretText();
  }
  {
    alignas(CSecretText) unsigned char storage[sizeof(CSecretText)];
    auto* from = new (storage) CSecretText(kPassword);
    CSecretText to("other");
    to = std::move(*from);
    EXPECT_STREQ(to.c_str(), kPassword);
    EXPECT_FALSE(Holds(storage, sizeof storage, "unter2Pw"));
    from->~CSecretText();
  }
  {
    // Replaced by a shorter text, nothing of the longer one stays.
    alignas(CSecretText) unsigned char storage[sizeof(CSecretText)];
    auto* held = new (storage) CSecretText(kPassword);
    *held = "ab";
    EXPECT_STREQ(held->c_str(), "ab");
    EXPECT_FALSE(Holds(storage, sizeof storage, "unter2Pw"));
    held->~CSecretText();
  }
}

TEST(SecretWipeTest, TheHolderTakesAPagesValueAndHandsItBack) {
  const std::size_t before = platform::com::LiveStringCount();
  {
    CComVariant value("pä𝄞ss");
    CSecretText text;
    ASSERT_TRUE(text.TakeVariant(value));
    // The page's string is freed at once.
    EXPECT_EQ(value.vt, VT_EMPTY);
    EXPECT_EQ(platform::com::LiveStringCount(), before);
    EXPECT_STREQ(text.c_str(), "pä𝄞ss");
    const VARIANT& handed = text.AsVariant();
    ASSERT_EQ(handed.vt, VT_BSTR);
    EXPECT_EQ(platform::com::BstrToUtf8(handed.bstrVal), "pä𝄞ss");
    EXPECT_EQ(&text.AsVariant(), &handed);
    const BSTR handedString = handed.bstrVal;
    // Moved, the BSTR goes with the text; the one left holds neither.
    CSecretText moved(std::move(text));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(moved.AsVariant().bstrVal, handedString);
    EXPECT_EQ(platform::com::LiveStringCount(), before + 1);
  }
  EXPECT_EQ(platform::com::LiveStringCount(), before);

  CComVariant number(7);
  CSecretText none("old");
  EXPECT_FALSE(none.TakeVariant(number));
  EXPECT_TRUE(none.empty());
}

}  // namespace
