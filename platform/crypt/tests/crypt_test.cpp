#include <gtest/gtest.h>
#include <nettle/arcfour.h>
#include <nettle/md5.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/crypt/wincrypt.h"
#include "platform/registry/registry.h"
#include "testing/test_environment.h"

namespace {

using platform::crypt::Step;
using testing_support::Hex;

// The key length sits in the upper 16 bits of the flags: 0x0080 is 128.
constexpr DWORD kRc4Bits128 = 0x00800000u;

// Works out the expected ciphertext without the code under test: the first keyBytes bytes of the
// passphrase's MD5 digest become the RC4 key. Each call starts a new stream, so it matches a key
// that is fresh or was just rewound by a Final call.
std::string Rc4Reference(const std::string& passphrase, unsigned keyBytes, const std::string& text) {
  md5_ctx md5;
  md5_init(&md5);
  md5_update(&md5, passphrase.size(), reinterpret_cast<const std::uint8_t*>(passphrase.data()));
  std::uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&md5, sizeof digest, digest);
  arcfour_ctx rc4;
  arcfour_set_key(&rc4, keyBytes, digest);
  std::string out(text.size(), '\0');
  arcfour_crypt(&rc4, text.size(), reinterpret_cast<std::uint8_t*>(out.data()),
                reinterpret_cast<const std::uint8_t*>(text.data()));
  return out;
}

// Owns one context and one key, with 0 meaning none. A test that releases either of them itself
// must set the member back to 0.
class CryptTest : public testing_support::SandboxTest {
 protected:
  void TearDown() override {
    // The key and the context go before the base class takes the sandbox down.
    if (key_ != 0) CryptDestroyKey(key_);
    if (prov_ != 0) CryptReleaseContext(prov_, 0);
    SandboxTest::TearDown();
  }

  // A verify context and a key derived from the passphrase.
  HCRYPTKEY DeriveKey(const std::string& passphrase, DWORD flags = kRc4Bits128) {
    // The context is made once and shared by later calls in the same test.
    if (prov_ == 0) {
      EXPECT_TRUE(CryptAcquireContextA(&prov_, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    }
    HCRYPTHASH hash = 0;
    EXPECT_TRUE(CryptCreateHash(prov_, CALG_MD5, 0, 0, &hash));
    EXPECT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>(passphrase.data()),
                              static_cast<DWORD>(passphrase.size()), 0));
    HCRYPTKEY key = 0;
    EXPECT_TRUE(CryptDeriveKey(prov_, CALG_RC4, hash, flags, &key));
    // The key carries its own cipher state, so the hash is no longer needed once the key exists.
    EXPECT_TRUE(CryptDestroyHash(hash));
    // Only the first key is kept for TearDown. A test that derives more has to destroy the others
    // itself.
    if (key_ == 0) key_ = key;
    return key;
  }

  // Works on a copy and returns it, so the caller's text stays available for comparison. By
  // default the call is final and leaves the key at the start of its stream.
  static std::string Encrypt(HCRYPTKEY key, const std::string& text, BOOL final = TRUE) {
    std::string buf = text;
    DWORD len = static_cast<DWORD>(buf.size());
    EXPECT_TRUE(
        CryptEncrypt(key, 0, final, 0, reinterpret_cast<BYTE*>(buf.data()), &len, static_cast<DWORD>(buf.size())));
    EXPECT_EQ(len, text.size());
    return buf;
  }

  // Looks into the registry directly instead of acquiring a context, so the storage is checked
  // apart from the calls that use it. The path has to agree with the one in the implementation.
  static bool ContainerKeyExists(const std::string& name) {
    HKEY key = nullptr;
    const std::string path = "Software\\Microsoft\\Cryptography\\Containers\\" + name;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }

  HCRYPTPROV prov_ = 0;
  HCRYPTKEY key_ = 0;
};

TEST_F(CryptTest, KnownCiphertextsOfTheDefaultPassphrase) {
  const HCRYPTKEY key = DeriveKey("Qbrw584M");
  // One key for all three: every Final call restarts the stream.
  EXPECT_EQ(Hex(Encrypt(key, "hello")), "86 2d 62 da a8");
  // All three texts start with 'h' and so with 0x86. The second byte of the key stream is 0x48: it
  // turns 'e' into 0x2d and 'A' into 0x09, and 'H', which is 0x48 itself, into 0x00.
  EXPECT_EQ(Hex(Encrypt(key, "hA")), "86 09");
  EXPECT_EQ(Hex(Encrypt(key, "hH")), "86 00");
}

TEST_F(CryptTest, StreamContinuesUntilFinal) {
  const HCRYPTKEY key = DeriveKey("Qbrw584M");
  // Not final, so these two characters use up the first two stream bytes and "llo" continues with
  // the third. Together they must equal "hello" enciphered in one call.
  const std::string first = Encrypt(key, "he", FALSE);
  const std::string rest = Encrypt(key, "llo", TRUE);
  EXPECT_EQ(Hex(first + rest), "86 2d 62 da a8");
  // Gives the same bytes only because the final call before it rewound the stream.
  EXPECT_EQ(Hex(Encrypt(key, "hello")), "86 2d 62 da a8");
}

TEST_F(CryptTest, DecryptRestoresAndSharesTheStreamRules) {
  const HCRYPTKEY key = DeriveKey("Qbrw584M");
  const std::string text(2500, 'x');
  std::string buf = Encrypt(key, text);
  // Checked against the reference first; a round trip alone would also succeed with a wrong key
  // stream, since the same operation undoes it.
  ASSERT_EQ(buf, Rc4Reference("Qbrw584M", 16, text));
  // Deciphered in two calls, the first not final.
  DWORD len = 1000;
  // Encrypt was final, so the same key can decipher from the start of the stream. The second call
  // must go on at byte 1000 both in the buffer and in the stream to restore all 2500 characters.
  ASSERT_TRUE(CryptDecrypt(key, 0, FALSE, 0, reinterpret_cast<BYTE*>(buf.data()), &len));
  len = 1500;
  ASSERT_TRUE(CryptDecrypt(key, 0, TRUE, 0, reinterpret_cast<BYTE*>(buf.data()) + 1000, &len));
  EXPECT_EQ(len, 1500u);
  EXPECT_EQ(buf, text);
}

TEST_F(CryptTest, KeyLengthComesFromTheUpperBitsOfTheFlags) {
  // The upper half of the flags in bits against the key bytes expected: 0 falls back to 40 bits,
  // 0x28 is 40, 0x40 is 64 and 0x78 is 120. The last case shows that a permitted low bit does not
  // change the key.
  struct Case {
    DWORD flags;
    unsigned keyBytes;
  } const cases[] = {{0, 5},
                     {0x00280000u, 5},
                     {0x00400000u, 8},
                     {0x00780000u, 15},
                     {kRc4Bits128, 16},
                     {kRc4Bits128 | CRYPT_EXPORTABLE, 16}};
  for (const Case& c : cases) {
    const HCRYPTKEY key = DeriveKey("Qbrw584M", c.flags);
    EXPECT_EQ(Encrypt(key, "some field text"), Rc4Reference("Qbrw584M", c.keyBytes, "some field text"))
        << std::hex << c.flags;
    // The first key belongs to the fixture and is destroyed in TearDown, so destroying it here
    // would make it fail there.
    if (key != key_) CryptDestroyKey(key);
  }
}

// Keys derived one after another from the same and from other passphrases,
// each left mid-stream: every key has its own schedule and its own stream.
TEST_F(CryptTest, KeysDerivedInTurnFromSeveralPassphrasesKeepTheirOwnStreams) {
  const std::string text = "some field text";
  const char* const passphrases[] = {"Qbrw584M", "Qbrw584M", "another", "Qbrw584M", "another", "Qbrw584N"};
  std::vector<HCRYPTKEY> keys;
  for (const char* passphrase : passphrases) {
    keys.push_back(DeriveKey(passphrase));
    EXPECT_EQ(Encrypt(keys.back(), "he", FALSE), Rc4Reference(passphrase, 16, "he")) << passphrase;
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(Encrypt(keys[i], "llo"), Rc4Reference(passphrases[i], 16, "hello").substr(2)) << i;
    EXPECT_EQ(Encrypt(keys[i], text), Rc4Reference(passphrases[i], 16, text)) << i;
    if (keys[i] != key_) CryptDestroyKey(keys[i]);
  }
}

TEST_F(CryptTest, DeriveKeyRefusesWrongAlgorithmsAndLengths) {
  ASSERT_TRUE(CryptAcquireContextA(&prov_, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  HCRYPTHASH hash = 0;
  EXPECT_FALSE(CryptCreateHash(prov_, CALG_RC4, 0, 0, &hash));
  EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
  EXPECT_EQ(hash, 0u);
  ASSERT_TRUE(CryptCreateHash(prov_, CALG_MD5, 0, 0, &hash));
  // The first case has the wrong algorithm. The lengths are then 32 bits, below the minimum of 40;
  // 136, above the maximum of 128; and 65, no multiple of 8. The last case has a valid length but
  // a low flag bit that is not accepted.
  struct Case {
    ALG_ID alg;
    DWORD flags;
    DWORD error;
  } const cases[] = {{CALG_MD5, kRc4Bits128, NTE_BAD_ALGID},
                     {CALG_RC4, 0x00200000u, NTE_BAD_FLAGS},
                     {CALG_RC4, 0x00880000u, NTE_BAD_FLAGS},
                     {CALG_RC4, 0x00410000u, NTE_BAD_FLAGS},
                     {CALG_RC4, kRc4Bits128 | 0x4, NTE_BAD_FLAGS}};
  for (const Case& c : cases) {
    // Starts as something other than 0 to show that a refused call clears it.
    HCRYPTKEY key = 7;
    EXPECT_FALSE(CryptDeriveKey(prov_, c.alg, hash, c.flags, &key)) << std::hex << c.flags;
    EXPECT_EQ(GetLastError(), c.error) << std::hex << c.flags;
    EXPECT_EQ(key, 0u);
  }
  HCRYPTKEY key = 0;
  // The same hash still serves after all the refusals; only this derivation closes it to further
  // data.
  ASSERT_TRUE(CryptDeriveKey(prov_, CALG_RC4, hash, kRc4Bits128, &key));
  key_ = key;
  // A hash that gave a key takes no more data.
  const BYTE more = 'x';
  EXPECT_FALSE(CryptHashData(hash, &more, 1, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);
  EXPECT_TRUE(CryptDestroyHash(hash));
}

TEST_F(CryptTest, EncryptNeedsRoomForTheData) {
  const HCRYPTKEY key = DeriveKey("Qbrw584M");
  BYTE buf[8] = {'h', 'e', 'l', 'l', 'o'};
  DWORD len = 5;
  // Five bytes do not fit the stated size of 4. The call is refused before anything is enciphered,
  // as the unchanged buffer shows.
  EXPECT_FALSE(CryptEncrypt(key, 0, TRUE, 0, buf, &len, 4));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(std::memcmp(buf, "hello", 5), 0);
  // Asking for the size only leaves the stream where it was.
  EXPECT_TRUE(CryptEncrypt(key, 0, FALSE, 0, nullptr, &len, 0));
  EXPECT_EQ(len, 5u);
  // The known ciphertext proves that neither the refused call nor the size query used any of the
  // stream. The buffer may be larger than the data; only len bytes are enciphered.
  EXPECT_TRUE(CryptEncrypt(key, 0, TRUE, 0, buf, &len, sizeof buf));
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(buf), len)), "86 2d 62 da a8");
}

TEST_F(CryptTest, BadHandlesFail) {
  const HCRYPTKEY key = DeriveKey("Qbrw584M");
  HCRYPTHASH hash = 0;
  ASSERT_TRUE(CryptCreateHash(prov_, CALG_MD5, 0, 0, &hash));
  // Destroyed on purpose: the handle keeps its value and serves below as a stale one.
  ASSERT_TRUE(CryptDestroyHash(hash));
  BYTE data[4] = {1, 2, 3, 4};
  DWORD len = 4;
  HCRYPTKEY newKey = 0;
  HCRYPTHASH newHash = 0;

  // A hash handle is no key and a key handle no provider.
  EXPECT_FALSE(CryptEncrypt(hash, 0, TRUE, 0, data, &len, 4));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
  // 0 is never handed out as a handle.
  EXPECT_FALSE(CryptDecrypt(0, 0, TRUE, 0, data, &len));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
  EXPECT_FALSE(CryptHashData(hash, data, 4, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
  EXPECT_FALSE(CryptDestroyHash(hash));
  EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
  // The key handle is live here, so the refusal comes from its kind and not from its age.
  EXPECT_FALSE(CryptCreateHash(key, CALG_MD5, 0, 0, &newHash));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CryptDeriveKey(prov_, CALG_RC4, hash, kRc4Bits128, &newKey));
  EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
  EXPECT_FALSE(CryptReleaseContext(key, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // None of the refused calls may have changed the data.
  EXPECT_EQ(std::memcmp(data, "\1\2\3\4", 4), 0);

  // A destroyed key and a released context are gone for good.
  ASSERT_TRUE(CryptDestroyKey(key));
  // Tells TearDown that this key is already gone.
  key_ = 0;
  EXPECT_FALSE(CryptEncrypt(key, 0, TRUE, 0, data, &len, 4));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
  EXPECT_FALSE(CryptDestroyKey(key));
  ASSERT_TRUE(CryptReleaseContext(prov_, 0));
  EXPECT_FALSE(CryptReleaseContext(prov_, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  prov_ = 0;
}

TEST_F(CryptTest, OnlyTheEnhancedProviderOfTypeRsaFull) {
  // A null provider is chosen by type alone, while an empty string counts as a name and matches
  // nothing. Names are compared without regard to case. A wrong type gives one error when a
  // provider is named and another when it is not. The remaining cases are an unknown bit, one bit
  // alone out of the verify mask, and combinations that exclude each other.
  struct Case {
    const char* provider;
    DWORD type;
    DWORD flags;
    DWORD error;  // 0: succeeds
  } const cases[] = {
      {MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, 0},
      {nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, 0},
      {"microsoft enhanced cryptographic provider v1.0", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, 0},
      {"Microsoft Base Cryptographic Provider v1.0", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, NTE_KEYSET_NOT_DEF},
      {"", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, NTE_KEYSET_NOT_DEF},
      {MS_ENHANCED_PROV_A, 24, CRYPT_VERIFYCONTEXT, NTE_PROV_TYPE_NO_MATCH},
      {nullptr, 24, CRYPT_VERIFYCONTEXT, NTE_PROV_TYPE_NOT_DEF},
      {MS_ENHANCED_PROV_A, PROV_RSA_FULL, 0x40, NTE_BAD_FLAGS},
      {MS_ENHANCED_PROV_A, PROV_RSA_FULL, 0x10000000u, NTE_BAD_FLAGS},
      {MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET, NTE_BAD_FLAGS},
      {MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET, NTE_BAD_FLAGS},
  };
  for (const Case& c : cases) {
    // Starts as something other than 0, so that the check for 0 after a failure means something.
    HCRYPTPROV prov = 5;
    const BOOL ok = CryptAcquireContextA(&prov, nullptr, c.provider, c.type, c.flags);
    if (c.error == 0) {
      EXPECT_TRUE(ok) << (c.provider ? c.provider : "(null)");
      EXPECT_NE(prov, 0u);
      EXPECT_TRUE(CryptReleaseContext(prov, 0));
    } else {
      EXPECT_FALSE(ok) << (c.provider ? c.provider : "(null)") << " " << std::hex << c.type << " " << c.flags;
      EXPECT_EQ(GetLastError(), c.error) << (c.provider ? c.provider : "(null)") << " " << c.flags;
      EXPECT_EQ(prov, 0u);
    }
  }
  // A verify context takes no container name.
  HCRYPTPROV prov = 0;
  EXPECT_FALSE(CryptAcquireContextA(&prov, "SomeName", nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
}

TEST_F(CryptTest, ContainersAreCreatedOnceAndPersistInTheRegistry) {
  HCRYPTPROV prov = 0;
  // Without the flag for a new container, a missing one is reported and not created.
  EXPECT_FALSE(CryptAcquireContextA(&prov, "SehfesgbKQ3", MS_ENHANCED_PROV_A, PROV_RSA_FULL, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
  EXPECT_FALSE(ContainerKeyExists("SehfesgbKQ3"));

  ASSERT_TRUE(CryptAcquireContextA(&prov, "SehfesgbKQ3", MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_NEWKEYSET));
  EXPECT_TRUE(CryptReleaseContext(prov, 0));
  EXPECT_TRUE(ContainerKeyExists("SehfesgbKQ3"));
  // A second creation is refused even though the first context was released, because the container
  // outlives the contexts that use it.
  EXPECT_FALSE(CryptAcquireContextA(&prov, "SehfesgbKQ3", MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_NEWKEYSET));
  EXPECT_EQ(GetLastError(), NTE_EXISTS);

  // The container is kept in the hive file, where the next process finds it.
  const std::string hive = testing_support::ReadFileBytes(sandbox().RegistryDir() + "/" +
                                                          platform::registry::HiveFileName(HKEY_LOCAL_MACHINE));
  // The closing bracket ties the match to the end of the key's path, so a longer container name
  // would not pass for this one.
  EXPECT_NE(hive.find("\\Cryptography\\Containers\\SehfesgbKQ3]"), std::string::npos) << hive;
  ASSERT_TRUE(CryptAcquireContextA(&prov, "SehfesgbKQ3", MS_ENHANCED_PROV_A, PROV_RSA_FULL, 0));
  EXPECT_TRUE(CryptReleaseContext(prov, 0));
  // One existing container does not make any other name valid.
  EXPECT_FALSE(CryptAcquireContextA(&prov, "Other", MS_ENHANCED_PROV_A, PROV_RSA_FULL, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);

  platform::crypt::ForgetKeyContainers();
  EXPECT_FALSE(ContainerKeyExists("SehfesgbKQ3"));
  // The earlier open of the same name succeeded, so this failure shows that removing the registry
  // keys is all it takes to forget a container.
  EXPECT_FALSE(CryptAcquireContextA(&prov, "SehfesgbKQ3", MS_ENHANCED_PROV_A, PROV_RSA_FULL, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
}

TEST_F(CryptTest, DeleteKeysetRemovesOneContainer) {
  HCRYPTPROV prov = 0;
  ASSERT_TRUE(CryptAcquireContextA(&prov, "One", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
  EXPECT_TRUE(CryptReleaseContext(prov, 0));
  ASSERT_TRUE(CryptAcquireContextA(&prov, "Two", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
  EXPECT_TRUE(CryptReleaseContext(prov, 0));

  EXPECT_TRUE(CryptAcquireContextA(&prov, "One", nullptr, PROV_RSA_FULL, CRYPT_DELETEKEYSET));
  // The variable still held the released handle of the second context; deleting sets it to 0 and
  // gives no new one.
  EXPECT_EQ(prov, 0u);
  EXPECT_FALSE(ContainerKeyExists("One"));
  EXPECT_TRUE(ContainerKeyExists("Two"));
  // The container is gone by now, so deleting it again is an error and not a silent success.
  EXPECT_FALSE(CryptAcquireContextA(&prov, "One", nullptr, PROV_RSA_FULL, CRYPT_DELETEKEYSET));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
}

TEST_F(CryptTest, DefaultContainerAndUnusableNames) {
  HCRYPTPROV prov = 0;
  // The default container is not created by asking for it; like a named one it needs the flag for
  // a new container first.
  EXPECT_FALSE(CryptAcquireContextA(&prov, nullptr, nullptr, PROV_RSA_FULL, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
  ASSERT_TRUE(CryptAcquireContextA(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
  EXPECT_TRUE(CryptReleaseContext(prov, 0));
  // The empty name is the default container too.
  ASSERT_TRUE(CryptAcquireContextA(&prov, "", nullptr, PROV_RSA_FULL, 0));
  EXPECT_TRUE(CryptReleaseContext(prov, 0));

  // One character more than the limit of 260.
  const std::string tooLong(261, 'n');
  // The backslash would split the name into two registry levels. Both names are refused before the
  // registry is touched.
  for (const std::string& name : {std::string("a\\b"), tooLong}) {
    EXPECT_FALSE(CryptAcquireContextA(&prov, name.c_str(), nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET)) << name;
    EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET_PARAM) << name;
  }
}

TEST_F(CryptTest, FailStepFailsTheNextCallsAndCountsThem) {
  const HCRYPTKEY key = DeriveKey("Qbrw584M");
  // Comes after the key is derived, so the calls made for that do not show up in the counts below.
  platform::crypt::ResetCallCounts();
  platform::crypt::FailStep(Step::Encrypt, 0x1234, 2);
  BYTE data[5] = {'h', 'e', 'l', 'l', 'o'};
  DWORD len = 5;
  for (int i = 0; i < 2; ++i) {
    // Cleared so that the code read below must come from this call and not from the round before.
    SetLastError(0);
    EXPECT_FALSE(CryptEncrypt(key, 0, FALSE, 0, data, &len, 5));
    EXPECT_EQ(GetLastError(), 0x1234u);
  }
  // A failed call leaves the data and the stream alone.
  EXPECT_EQ(std::memcmp(data, "hello", 5), 0);
  // The two planned failures are used up. The ciphertext is that of a fresh stream, so the failed
  // calls did not advance it although they were not final.
  EXPECT_TRUE(CryptEncrypt(key, 0, TRUE, 0, data, &len, 5));
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(data), 5)), "86 2d 62 da a8");
  // Two failed calls and one that went through; failed calls count too.
  EXPECT_EQ(platform::crypt::CallCount(Step::Encrypt), 3);
  EXPECT_EQ(platform::crypt::CallCount(Step::Decrypt), 0);

  // Until cleared.
  platform::crypt::FailStep(Step::CreateHash, NTE_BAD_ALGID, -1);
  HCRYPTHASH hash = 0;
  // The arguments are valid, so these failures come from the plan alone. Three are made to show
  // that a negative count does not run out.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(CryptCreateHash(prov_, CALG_MD5, 0, 0, &hash));
  platform::crypt::ClearFailures();
  EXPECT_TRUE(CryptCreateHash(prov_, CALG_MD5, 0, 0, &hash));
  EXPECT_TRUE(CryptDestroyHash(hash));
  // Three failures and the one success after clearing. Clearing the plans has not reset the count.
  EXPECT_EQ(platform::crypt::CallCount(Step::CreateHash), 4);

  // Failures that start after some calls went through.
  platform::crypt::FailStepAfter(Step::Decrypt, 2, 0x77, 1);
  len = 5;
  // Two calls pass, the third uses up the single failure and the fourth passes again. All are
  // final, and only their results are checked, not the data.
  EXPECT_TRUE(CryptDecrypt(key, 0, TRUE, 0, data, &len));
  EXPECT_TRUE(CryptDecrypt(key, 0, TRUE, 0, data, &len));
  EXPECT_FALSE(CryptDecrypt(key, 0, TRUE, 0, data, &len));
  EXPECT_EQ(GetLastError(), 0x77u);
  EXPECT_TRUE(CryptDecrypt(key, 0, TRUE, 0, data, &len));

  platform::crypt::ResetCallCounts();
  EXPECT_EQ(platform::crypt::CallCount(Step::Encrypt), 0);
  EXPECT_EQ(platform::crypt::CallCount(Step::CreateHash), 0);
}

TEST_F(CryptTest, EveryStepCanBeMadeToFail) {
  struct Case {
    Step step;
  } const cases[] = {{Step::AcquireContext}, {Step::CreateHash}, {Step::HashData},
                     {Step::DeriveKey},      {Step::Encrypt},    {Step::Decrypt}};
  for (const Case& c : cases) {
    platform::crypt::ClearFailures();
    platform::crypt::ResetCallCounts();
    // Planned before the whole sequence runs, so each round breaks the sequence at a different
    // step.
    platform::crypt::FailStep(c.step, 0xBEEF);
    HCRYPTPROV prov = 0;
    HCRYPTHASH hash = 0;
    HCRYPTKEY key = 0;
    BYTE data[3] = {1, 2, 3};
    DWORD len = 3;
    // The chain stops at the first failure. Nothing runs after the planned one, so its error code
    // is still the last one set, its step has been called exactly once and the handles of later
    // steps stay 0.
    const BOOL ok = CryptAcquireContextA(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
                    CryptCreateHash(prov, CALG_MD5, 0, 0, &hash) && CryptHashData(hash, data, 3, 0) &&
                    CryptDeriveKey(prov, CALG_RC4, hash, kRc4Bits128, &key) &&
                    CryptEncrypt(key, 0, TRUE, 0, data, &len, 3) && CryptDecrypt(key, 0, TRUE, 0, data, &len);
    EXPECT_FALSE(ok) << static_cast<int>(c.step);
    EXPECT_EQ(GetLastError(), 0xBEEFu) << static_cast<int>(c.step);
    EXPECT_EQ(platform::crypt::CallCount(c.step), 1);
    // Only what was made before the failing step needs releasing. This comes after the checks
    // because these calls may set the last error themselves.
    if (key != 0) CryptDestroyKey(key);
    if (hash != 0) CryptDestroyHash(hash);
    if (prov != 0) CryptReleaseContext(prov, 0);
  }
}

TEST_F(CryptTest, ConcurrentCallersGetTheirOwnStreams) {
  const std::string text(3000, 'q');
  const std::string expected = Rc4Reference("Qbrw584M", 16, text);
  std::vector<std::thread> threads;
  // One counter for each thread. Every thread writes only its own element, so the counters need no
  // lock.
  std::vector<int> good(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        HCRYPTPROV prov = 0;
        HCRYPTHASH hash = 0;
        HCRYPTKEY key = 0;
        // A failed round is simply not counted, which the check for 20 at the end then reports.
        if (!CryptAcquireContextA(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) continue;
        if (CryptCreateHash(prov, CALG_MD5, 0, 0, &hash) &&
            CryptHashData(hash, reinterpret_cast<const BYTE*>("Qbrw584M"), 8, 0) &&
            CryptDeriveKey(prov, CALG_RC4, hash, kRc4Bits128, &key)) {
          std::string buf = text;
          bool ok = true;
          // Three calls of 1000 bytes, of which only the one at offset 2000 is final. The result
          // matches the reference only if no other thread advances this key's stream between the
          // calls.
          for (std::size_t off = 0; off < buf.size(); off += 1000) {
            DWORD len = 1000;
            ok =
                ok && CryptEncrypt(key, 0, off + 1000 == buf.size(), 0, reinterpret_cast<BYTE*>(&buf[off]), &len, 1000);
          }
          if (ok && buf == expected) ++good[static_cast<std::size_t>(t)];
          CryptDestroyKey(key);
        }
        if (hash != 0) CryptDestroyHash(hash);
        CryptReleaseContext(prov, 0);
      }
    });
  }
  // The counters may be read only after every thread has ended.
  for (std::thread& th : threads) th.join();
  for (int g : good) EXPECT_EQ(g, 20);
}

TEST_F(CryptTest, KeyStreamIsTheStartOfTheKeysStream) {
  const HCRYPTKEY key = DeriveKey("Qbrw584M");
  platform::crypt::KeyStream stream;
  ASSERT_TRUE(stream.Open(key, 4500));
  EXPECT_EQ(stream.Length(), 4500u);
  std::string text(4500, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 31 + i / 256);
  const std::string reference = Rc4Reference("Qbrw584M", 16, text);
  struct Case {
    DWORD offset;
    DWORD length;
  } const cases[] = {{0, 0}, {0, 1}, {0, 1000}, {1000, 1000}, {3500, 1000}, {4499, 1}, {4500, 0}, {17, 4483}};
  for (const Case& c : cases) {
    const BYTE* in = reinterpret_cast<const BYTE*>(text.data()) + c.offset;
    std::string out(c.length, '#');
    ASSERT_TRUE(stream.Encrypt(c.offset, in, reinterpret_cast<BYTE*>(out.data()), c.length)) << c.offset;
    EXPECT_EQ(out, reference.substr(c.offset, c.length)) << c.offset << "+" << c.length;
    // In place, and back.
    ASSERT_TRUE(stream.Decrypt(c.offset, reinterpret_cast<const BYTE*>(out.data()), reinterpret_cast<BYTE*>(out.data()),
                               c.length));
    EXPECT_EQ(out, text.substr(c.offset, c.length)) << c.offset << "+" << c.length;
  }

  // Nothing past what it holds; the output is left alone.
  BYTE data[4] = {1, 2, 3, 4};
  EXPECT_FALSE(stream.Encrypt(4499, data, data, 2));
  EXPECT_EQ(GetLastError(), NTE_BAD_LEN);
  EXPECT_FALSE(stream.Decrypt(4501, data, data, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_LEN);
  EXPECT_EQ(std::memcmp(data, "\1\2\3\4", 4), 0);

  // The handle's own stream goes on where it was.
  const std::string first = Encrypt(key, "he", FALSE);
  ASSERT_TRUE(stream.Encrypt(0, data, data, 4));
  EXPECT_EQ(Hex(first + Encrypt(key, "llo", TRUE)), "86 2d 62 da a8");

  // A second key of the same bytes gives the same stream.
  const HCRYPTKEY again = DeriveKey("Qbrw584M");
  platform::crypt::KeyStream same;
  ASSERT_TRUE(same.Open(again, 1000));
  EXPECT_EQ(same.Length(), 1000u);
  std::string out(1000, '\0');
  ASSERT_TRUE(same.Encrypt(0, reinterpret_cast<const BYTE*>(text.data()), reinterpret_cast<BYTE*>(out.data()), 1000));
  EXPECT_EQ(out, reference.substr(0, 1000));
  EXPECT_TRUE(CryptDestroyKey(again));
  // A longer stream than one taken before is the key's stream too.
  platform::crypt::KeyStream longer;
  ASSERT_TRUE(longer.Open(key, 9000));
  const std::string text9000(9000, 'k');
  std::string out9000(9000, '\0');
  ASSERT_TRUE(longer.Encrypt(0, reinterpret_cast<const BYTE*>(text9000.data()), reinterpret_cast<BYTE*>(out9000.data()),
                             9000));
  EXPECT_EQ(out9000, Rc4Reference("Qbrw584M", 16, text9000));
}

TEST_F(CryptTest, KeyStreamCallsCountFailAndEndWithTheKey) {
  const HCRYPTKEY key = DeriveKey("Qbrw584M");
  platform::crypt::KeyStream stream;
  ASSERT_TRUE(stream.Open(key, 100));
  BYTE data[5] = {'h', 'e', 'l', 'l', 'o'};

  platform::crypt::ResetCallCounts();
  platform::crypt::FailStep(Step::Encrypt, 0x1234, 1);
  platform::crypt::FailStepAfter(Step::Decrypt, 1, 0x77, 1);
  EXPECT_FALSE(stream.Encrypt(0, data, data, 5));
  EXPECT_EQ(GetLastError(), 0x1234u);
  EXPECT_EQ(std::memcmp(data, "hello", 5), 0);
  ASSERT_TRUE(stream.Encrypt(0, data, data, 5));
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(data), 5)), "86 2d 62 da a8");
  EXPECT_TRUE(stream.Decrypt(0, data, data, 0));
  EXPECT_FALSE(stream.Decrypt(0, data, data, 5));
  EXPECT_EQ(GetLastError(), 0x77u);
  EXPECT_EQ(platform::crypt::CallCount(Step::Encrypt), 2);
  EXPECT_EQ(platform::crypt::CallCount(Step::Decrypt), 2);

  // Handles that are no key, and an object that holds nothing.
  HCRYPTHASH hash = 0;
  ASSERT_TRUE(CryptCreateHash(prov_, CALG_MD5, 0, 0, &hash));
  platform::crypt::KeyStream none;
  for (const ULONG_PTR handle : {ULONG_PTR{0}, hash, prov_}) {
    SetLastError(0);
    EXPECT_FALSE(none.Open(handle, 100)) << handle;
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY) << handle;
    EXPECT_EQ(none.Length(), 0u);
  }
  EXPECT_TRUE(CryptDestroyHash(hash));
  EXPECT_FALSE(none.Encrypt(0, data, data, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEY);

  // The key destroyed: every call fails, and the key cannot be taken again.
  ASSERT_TRUE(CryptDestroyKey(key));
  key_ = 0;
  std::memcpy(data, "hello", 5);
  EXPECT_FALSE(stream.Encrypt(0, data, data, 5));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
  EXPECT_FALSE(stream.Decrypt(0, data, data, 5));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
  EXPECT_EQ(std::memcmp(data, "hello", 5), 0);
  EXPECT_EQ(stream.Length(), 100u);
  platform::crypt::KeyStream reopened;
  EXPECT_FALSE(reopened.Open(key, 100));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
}

TEST_F(CryptTest, OneKeyStreamServesThreadsAtOnce) {
  const HCRYPTKEY key = DeriveKey("Qbrw584M");
  platform::crypt::KeyStream stream;
  ASSERT_TRUE(stream.Open(key, 3000));
  const std::string text(3000, 'q');
  const std::string expected = Rc4Reference("Qbrw584M", 16, text);
  std::vector<int> good(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        std::string buf = text;
        bool ok = true;
        for (DWORD off = 0; off < buf.size(); off += 1000) {
          BYTE* piece = reinterpret_cast<BYTE*>(&buf[off]);
          ok = ok && stream.Encrypt(off, piece, piece, 1000);
        }
        if (ok && buf == expected) ++good[static_cast<std::size_t>(t)];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int g : good) EXPECT_EQ(g, 50);
}

// Processes that all find no container and all create it: one makes it, the
// others are told that it exists, and everyone then opens the same one.
TEST_F(CryptTest, OneProcessOfManyCreatesAContainer) {
  constexpr int kProcesses = 8;
  // The values start at 10 so that they are not mistaken for the common exit codes 0 and 1.
  enum Outcome { kCreated = 10, kExists = 11, kOther = 12, kNotOpened = 13 };
  // Nothing is ever written to this pipe. The children block reading it until its last write end
  // is closed, which they see as end of file.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A child's own copy of the write end would keep the pipe open and leave it, and the others,
      // waiting forever.
      close(gate[1]);
      char c;
      // End of file returns 0 and ends the loop; a negative result, as after an interrupting
      // signal, is tried again.
      while (read(gate[0], &c, 1) < 0) {
      }
      HCRYPTPROV prov = 0;
      int outcome = kCreated;
      // A child that loses the race must also be able to open the container the winner made; if it
      // cannot, it reports that separately.
      if (!CryptAcquireContextA(&prov, "Raced", MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_NEWKEYSET)) {
        outcome = GetLastError() == NTE_EXISTS ? kExists : kOther;
        if (outcome == kExists && !CryptAcquireContextA(&prov, "Raced", MS_ENHANCED_PROV_A, PROV_RSA_FULL, 0)) {
          outcome = kNotOpened;
        }
      }
      if (prov != 0) CryptReleaseContext(prov, 0);
      // Leaves at once, without running the test framework's or the sandbox's cleanup in the
      // child, which would disturb what it shares with the parent.
      _exit(outcome);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // opens the gate for all at once
  int created = 0;
  int exists = 0;
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code to evaluate, so it fails the test here.
    ASSERT_TRUE(WIFEXITED(status));
    created += WEXITSTATUS(status) == kCreated ? 1 : 0;
    exists += WEXITSTATUS(status) == kExists ? 1 : 0;
  }
  // One winner and seven others out of eight. As each child reports a single outcome, any other
  // result would leave one of the sums short.
  EXPECT_EQ(created, 1);
  EXPECT_EQ(exists, kProcesses - 1);
  EXPECT_TRUE(ContainerKeyExists("Raced"));
}

}  // namespace
