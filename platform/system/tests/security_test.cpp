/*
 * Checks that SIDs keep the parts they are built from, and that looking one up gives the right
 * name, domain and kind or the right error. OwnedSid builds a SID and frees it at the end of its
 * scope, while LookUp makes the call with roomy buffers and returns the outcome as one value. The
 * lookup tests run against a fixed account list set before each of them, except the last, which
 * goes back to the machine's own accounts. Buffer sizes are tested by direct calls, since LookUp
 * hides them.
 */
#include "platform/system/security.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/system/accounts.h"
#include "testing/test_environment.h"

namespace {

// Owns a SID built from an authority and sub-authorities.
class OwnedSid {
 public:
  // The array has eight places because the call takes eight values, and count says how many of
  // them matter. A shorter list such as {21, 1000} is filled up with zeros. Failure is kept in
  // ok(), which tests check before using the SID.
  OwnedSid(SID_IDENTIFIER_AUTHORITY authority, BYTE count, const DWORD (&s)[8]) {
    ok_ = AllocateAndInitializeSid(&authority, count, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], &sid_);
  }
  ~OwnedSid() {
    // A failed build may leave no SID to free. FreeSid returns null on success.
    if (sid_ != nullptr) {
      EXPECT_EQ(FreeSid(sid_), nullptr);
    }
  }
  // A copy would free the same SID a second time.
  OwnedSid(const OwnedSid&) = delete;
  OwnedSid& operator=(const OwnedSid&) = delete;
  PSID get() const { return sid_; }
  bool ok() const { return ok_ != FALSE; }

 private:
  PSID sid_ = nullptr;
  BOOL ok_ = FALSE;
};

// The outcome of one lookup. On failure the name and domain stay empty and error holds the code.
struct Lookup {
  BOOL ok = FALSE;
  DWORD error = 0;
  std::string name;
  std::string domain;
  SID_NAME_USE use = SidTypeUnknown;
};

Lookup LookUp(PSID sid, LPCSTR system = nullptr) {
  char name[256];
  char domain[256];
  // The sizes go in as room including the NUL and come back on success as lengths without it.
  DWORD cchName = sizeof name;
  DWORD cchDomain = sizeof domain;
  Lookup out;
  SetLastError(0);
  out.ok = LookupAccountSidA(system, sid, name, &cchName, domain, &cchDomain, &out.use);
  // Read straight after the call, before anything else can change the last error.
  out.error = GetLastError();
  if (out.ok) {
    out.name.assign(name, cchName);
    out.domain.assign(domain, cchDomain);
    // The text was taken by the returned length and is compared with the text up to the NUL. A
    // length that counted the NUL would make it one character longer and fail.
    EXPECT_EQ(out.name, std::string(name));
    EXPECT_EQ(out.domain, std::string(domain));
  }
  return out;
}

constexpr SID_IDENTIFIER_AUTHORITY kNt = SECURITY_NT_AUTHORITY;

TEST(SidTest, AllocateKeepsAuthorityAndTheCountedSubAuthorities) {
  // The non-zero bytes all differ, so a changed byte order would show in the comparison.
  const SID_IDENTIFIER_AUTHORITY authority{{0, 0, 0x12, 0x34, 0x56, 0x78}};
  const DWORD subs[8] = {1, 2, 3, 4, 5, 6, 7, 0xFFFFFFFFu};
  for (BYTE count = 0; count <= 8; ++count) {
    // BYTE is a character type and would be printed as a character without the cast.
    SCOPED_TRACE(static_cast<int>(count));
    OwnedSid sid(authority, count, subs);
    ASSERT_TRUE(sid.ok());
    EXPECT_TRUE(IsValidSid(sid.get()));
    ASSERT_NE(GetSidSubAuthorityCount(sid.get()), nullptr);
    EXPECT_EQ(*GetSidSubAuthorityCount(sid.get()), count);
    EXPECT_EQ(std::memcmp(GetSidIdentifierAuthority(sid.get())->Value, authority.Value, 6), 0);
    for (DWORD i = 0; i < count; ++i) EXPECT_EQ(*GetSidSubAuthority(sid.get(), i), subs[i]);
    // The index just past the last sub-authority gives null, and with a count of 0 that is already
    // index 0.
    EXPECT_EQ(GetSidSubAuthority(sid.get(), count), nullptr);
  }
}

TEST(SidTest, AllocateRefusesMoreThanEightOrMissingArguments) {
  // Starts as a non-null value, so that the null seen below shows the failed call cleared it.
  PSID sid = reinterpret_cast<PSID>(1);
  SetLastError(0);
  EXPECT_FALSE(AllocateAndInitializeSid(&kNt, 9, 0, 0, 0, 0, 0, 0, 0, 0, &sid));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(sid, nullptr);
  EXPECT_FALSE(AllocateAndInitializeSid(nullptr, 1, 0, 0, 0, 0, 0, 0, 0, 0, &sid));
  EXPECT_FALSE(AllocateAndInitializeSid(&kNt, 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
  EXPECT_FALSE(IsValidSid(nullptr));
  EXPECT_EQ(FreeSid(nullptr), nullptr);
}

class LookupAccountSidTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    // The entries give an ordinary uid, the largest 32-bit uid, an account that is not logged on,
    // and one without a name.
    platform::system::SetAccountsForTesting(
        {{1000, "tester", 0}, {4294967295u, "last", 0}, {42, "away", 0, false}, {7, "", 0}});
  }
};

TEST_F(LookupAccountSidTest, ResolvesTheAccountsAndTheSystem) {
  // An account is the NT authority with exactly two sub-authorities, 21 and the uid, and the
  // system is 18 alone. The unmapped rows each break one part of that. The last two change one
  // authority byte each, the sixth and the first, so comparing just the final 5 would not be
  // enough.
  const struct {
    SID_IDENTIFIER_AUTHORITY authority;
    BYTE count;
    DWORD subs[8];
    const char* name;  // nullptr: none mapped
    SID_NAME_USE use;
  } cases[] = {
      {kNt, 2, {21, 1000}, "tester", SidTypeUser},
      {kNt, 2, {21, 4294967295u}, "last", SidTypeUser},
      {kNt, 2, {21, 42}, "away", SidTypeUser},  // known, though not logged on
      {kNt, 1, {18}, "SYSTEM", SidTypeWellKnownGroup},
      {kNt, 2, {21, 1001}, nullptr, SidTypeUnknown},
      {kNt, 2, {21, 7}, nullptr, SidTypeUnknown},  // an account without a name
      {kNt, 1, {21}, nullptr, SidTypeUnknown},
      {kNt, 3, {21, 1000, 1}, nullptr, SidTypeUnknown},
      {kNt, 2, {22, 1000}, nullptr, SidTypeUnknown},
      {kNt, 0, {}, nullptr, SidTypeUnknown},
      {kNt, 2, {18, 0}, nullptr, SidTypeUnknown},
      {{{0, 0, 0, 0, 0, 1}}, 2, {21, 1000}, nullptr, SidTypeUnknown},
      {{{1, 0, 0, 0, 0, 5}}, 2, {21, 1000}, nullptr, SidTypeUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << int{c.count} << " first " << c.subs[0] << " second " << c.subs[1]);
    OwnedSid sid(c.authority, c.count, c.subs);
    ASSERT_TRUE(sid.ok());
    const Lookup found = LookUp(sid.get());
    if (c.name == nullptr) {
      EXPECT_FALSE(found.ok);
      EXPECT_EQ(found.error, static_cast<DWORD>(ERROR_NONE_MAPPED));
      continue;
    }
    ASSERT_TRUE(found.ok) << found.error;
    EXPECT_EQ(found.name, c.name);
    EXPECT_EQ(found.use, c.use);
    // A user's domain depends on the machine, so it is merely required to be there. The system's
    // is fixed.
    EXPECT_FALSE(found.domain.empty());
    if (c.use == SidTypeWellKnownGroup) {
      EXPECT_EQ(found.domain, "NT AUTHORITY");
    }
  }
}

TEST_F(LookupAccountSidTest, TheAccountSidTextNamesTheSameSid) {
  // Revision 1, authority 5, then 21 and the uid: the same parts as the SIDs built by hand in
  // these tests.
  EXPECT_EQ(platform::system::AccountSidText(1000), "S-1-5-21-1000");
  EXPECT_EQ(platform::system::AccountSidText(0), "S-1-5-21-0");
}

TEST_F(LookupAccountSidTest, BuffersTooSmallGetTheSizesNeeded) {
  OwnedSid sid(kNt, 2, {21, 1000});
  SID_NAME_USE use{};
  char domain[256];
  DWORD cchDomain = sizeof domain;
  // A size query.
  DWORD cchName = 0;
  DWORD cchNoDomain = 0;
  SetLastError(0);
  EXPECT_FALSE(LookupAccountSidA(nullptr, sid.get(), nullptr, &cchName, nullptr, &cchNoDomain, &use));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Six letters of "tester" and the NUL.
  EXPECT_EQ(cchName, 7u);
  ASSERT_GT(cchNoDomain, 1u);
  const DWORD domainNeeded = cchNoDomain;

  // One character short of the name.
  char name[7] = "xxxxxx";
  // Six places would hold the letters but not the NUL, so the call must refuse.
  cchName = 6;
  EXPECT_FALSE(LookupAccountSidA(nullptr, sid.get(), name, &cchName, domain, &cchDomain, &use));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(cchName, 7u);
  // The domain buffer was large enough, yet its size is replaced too: 256 went in and the size
  // needed came out.
  EXPECT_EQ(cchDomain, domainNeeded);
  // A refused call leaves the buffer as it was, with no shortened name in it.
  EXPECT_STREQ(name, "xxxxxx");

  // A domain buffer too small fails the same way.
  std::vector<char> shortDomain(domainNeeded - 1);
  // Both sizes are overwritten by each call, so they are set afresh before the next one.
  cchName = sizeof name;
  cchDomain = domainNeeded - 1;
  EXPECT_FALSE(LookupAccountSidA(nullptr, sid.get(), name, &cchName, shortDomain.data(), &cchDomain, &use));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(cchDomain, domainNeeded);

  // Exactly the sizes needed.
  std::vector<char> exactDomain(domainNeeded);
  cchName = sizeof name;
  cchDomain = domainNeeded;
  ASSERT_TRUE(LookupAccountSidA(nullptr, sid.get(), name, &cchName, exactDomain.data(), &cchDomain, &use));
  EXPECT_STREQ(name, "tester");
  // On success the length excludes the NUL: 6 here, where the failed calls asked for 7.
  EXPECT_EQ(cchName, 6u);
  EXPECT_EQ(cchDomain, domainNeeded - 1);
  EXPECT_EQ(use, SidTypeUser);
}

TEST_F(LookupAccountSidTest, OnlyTheLocalMachineAndValidSids) {
  OwnedSid sid(kNt, 2, {21, 1000});
  EXPECT_TRUE(LookUp(sid.get(), "").ok);
  const Lookup local = LookUp(sid.get());
  // The domain reported for a local user serves as this machine's name, and is accepted bare or
  // with two leading backslashes.
  EXPECT_TRUE(LookUp(sid.get(), local.domain.c_str()).ok);
  EXPECT_TRUE(LookUp(sid.get(), ("\\\\" + local.domain).c_str()).ok);
  const Lookup remote = LookUp(sid.get(), "\\\\elsewhere-not-this-machine");
  EXPECT_FALSE(remote.ok);
  EXPECT_EQ(remote.error, static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));

  const Lookup none = LookUp(nullptr);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error, static_cast<DWORD>(ERROR_INVALID_SID));

  SID_NAME_USE use{};
  char name[16];
  DWORD cch = sizeof name;
  // A null buffer is fine in a size query, but a null pointer to the size is a bad parameter.
  EXPECT_FALSE(LookupAccountSidA(nullptr, sid.get(), name, &cch, nullptr, nullptr, &use));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(LookupAccountSidTest, TheMachinesOwnAccountResolves) {
  // Drops the list set by the fixture, so the accounts below come from the machine the test runs
  // on.
  platform::system::ResetAccountsForTesting();
  const auto accounts = platform::system::CurrentAccountService().LoggedOnAccounts();
  ASSERT_FALSE(accounts.empty());
  // Builds the SID from a real uid and expects the lookup to lead back to the same account's name.
  OwnedSid sid(kNt, 2, {21, accounts[0].uid});
  const Lookup found = LookUp(sid.get());
  ASSERT_TRUE(found.ok) << found.error;
  EXPECT_EQ(found.name, accounts[0].name);
}

}  // namespace
