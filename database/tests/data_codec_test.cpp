#include "database/data_codec.h"

#include <gtest/gtest.h>
#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "database/file_names.h"
#include "database/registry_names.h"
#include "platform/registry/registry.h"
#include "testing/test_environment.h"

namespace {

using platform::crypt::CallCount;
using platform::crypt::Step;
using testing_support::Hex;
using testing_support::ReadFileBytes;

// Log entries are compared byte for byte with this prefix, so the tests rely on the log's clock
// standing at this time.
constexpr char kStamp[] = "09/03/2026  07:05:03 :: ";

// RC4 of the text from the start of the stream, under MD5 of the passphrase.
std::string Rc4Reference(const std::string& passphrase, const std::string& text) {
  md5_ctx md5;
  md5_init(&md5);
  md5_update(&md5, passphrase.size(), reinterpret_cast<const std::uint8_t*>(passphrase.data()));
  std::uint8_t digest[MD5_DIGEST_SIZE];
  // All 16 digest bytes become the RC4 key. A shorter or salted key would give a different stream.
  md5_digest(&md5, sizeof digest, digest);
  arcfour_ctx rc4;
  arcfour_set_key(&rc4, sizeof digest, digest);
  std::string out(text.size(), '\0');
  arcfour_crypt(&rc4, text.size(), reinterpret_cast<std::uint8_t*>(out.data()),
                reinterpret_cast<const std::uint8_t*>(text.data()));
  return out;
}

// A text without NULs whose bytes differ from piece to piece.
std::string SampleText(std::size_t length) {
  std::string text(length, '\0');
  // The remainder is 0 to 254, so adding 1 keeps each byte in 1 to 255. Index 0 gives 1, and index
  // 1000 gives 1 + 7001 % 255 = 117. A zero byte would end the text early, because Encrypt takes a
  // C string without a length.
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(1 + (i * 7 + i / 1000) % 255);
  return text;
}

class DataCodecTest : public testing_support::SandboxTest {
 protected:
  std::string LogText() { return ReadFileBytes(sandbox().DataFile(kLogFileName)); }

  // The container as an earlier run of the program left it.
  static void CreateContainer() {
    HCRYPTPROV prov = 0;
    ASSERT_TRUE(CryptAcquireContextA(&prov, kCipherKeyContainer, MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    // This gives back the handle only; the container stays for the codec to open.
    CryptReleaseContext(prov, 0);
  }

  // The length starts at a wrong value, so the check on it proves that Encrypt sets it.
  static std::string Encrypt(CDataCodec& codec, const std::string& text) {
    std::vector<BYTE> out(text.size() + 1, 0xAA);
    DWORD len = 12345;
    EXPECT_TRUE(codec.Encrypt(text.c_str(), out.data(), &len));
    EXPECT_EQ(len, text.size());
    return std::string(reinterpret_cast<const char*>(out.data()), len);
  }

  // The extra byte is there for the NUL that Decrypt appends. The buffer is filled with 'Z', so a
  // NUL found at the end must have been written by the call.
  static std::string Decrypt(CDataCodec& codec, const std::string& cipher) {
    std::vector<char> out(cipher.size() + 1, 'Z');
    EXPECT_TRUE(
        codec.Decrypt(reinterpret_cast<const BYTE*>(cipher.data()), out.data(), static_cast<DWORD>(cipher.size())));
    EXPECT_EQ(out[cipher.size()], '\0');
    return std::string(out.data(), cipher.size());
  }
};

TEST_F(DataCodecTest, KnownCiphertextsOfTheDefaultPassphrase) {
  CreateContainer();
  CDataCodec codec;
  ASSERT_TRUE(codec.IsReady());
  EXPECT_STREQ(codec.m_szPassphrase, "Qbrw584M");
  // All three texts start at the same stream position, so 'h' gives 86 each time. The second
  // stream byte is 65 xor 2d = 48, which turns 'A' (41) into 09 and 'H' (48) into 00. Ciphertext
  // can therefore contain zero bytes and has to be handled by length, not as a C string.
  struct Case {
    const char* text;
    const char* hex;
  } const cases[] = {{"hello", "86 2d 62 da a8"}, {"hA", "86 09"}, {"hH", "86 00"}};
  for (const Case& c : cases) {
    const std::string cipher = Encrypt(codec, c.text);
    EXPECT_EQ(Hex(cipher), c.hex) << c.text;
    EXPECT_EQ(Decrypt(codec, cipher), c.text);
  }
  EXPECT_EQ(LogText(), "");
}

TEST_F(DataCodecTest, LongFieldsAreOneStreamAndTheNextFieldRestarts) {
  CreateContainer();
  CDataCodec codec;
  CDataCodec other;
  // Text goes to the provider in pieces of at most 1000 bytes. 1001 bytes need a full piece and a
  // remainder of one, while 2000 bytes are exactly two pieces with no empty third call.
  struct Case {
    std::size_t length;
    int calls;
  } const cases[] = {{999, 1}, {1000, 1}, {1001, 2}, {1500, 2}, {2000, 2}, {4499, 5}};
  for (const Case& c : cases) {
    const std::string text = SampleText(c.length);
    platform::crypt::ResetCallCounts();
    const std::string cipher = Encrypt(codec, text);
    EXPECT_EQ(cipher, Rc4Reference("Qbrw584M", text)) << c.length;
    // The count has to be read before the next Encrypt, which adds a call of its own.
    EXPECT_EQ(CallCount(Step::Encrypt), c.calls) << c.length;
    EXPECT_EQ(Hex(Encrypt(codec, "hello")), "86 2d 62 da a8") << c.length;

    // A second object deciphers the text, so nothing but the passphrase needs to be common to both
    // sides.
    EXPECT_EQ(Decrypt(other, cipher), text) << c.length;
    EXPECT_EQ(CallCount(Step::Decrypt), c.calls) << c.length;
    EXPECT_EQ(Decrypt(other, Encrypt(codec, "hello")), "hello") << c.length;
  }
}

// Fields up to the slot size are ciphered from the key stream taken once;
// longer ones through the key handle. Both are RC4 from the stream's start.
TEST_F(DataCodecTest, EveryFieldLengthGivesPlainRc4FromTheStreamStart) {
  CreateContainer();
  CDataCodec codec;
  ASSERT_TRUE(codec.IsReady());
  struct Case {
    std::size_t length;
    int calls;
  } const cases[] = {{0, 0}, {1, 1}, {4499, 5}, {4500, 5}, {4501, 5}, {6200, 7}};
  for (const Case& c : cases) {
    const std::string text = SampleText(c.length);
    const std::string reference = Rc4Reference("Qbrw584M", text);
    platform::crypt::ResetCallCounts();
    const std::string cipher = Encrypt(codec, text);
    EXPECT_EQ(cipher, reference) << c.length;
    EXPECT_EQ(Decrypt(codec, cipher), text) << c.length;
    EXPECT_EQ(CallCount(Step::Encrypt), c.calls) << c.length;
    EXPECT_EQ(CallCount(Step::Decrypt), c.calls) << c.length;
    // Whichever way a field went, the next one starts the stream again.
    EXPECT_EQ(Hex(Encrypt(codec, "hello")), "86 2d 62 da a8") << c.length;
    EXPECT_EQ(Decrypt(codec, Rc4Reference("Qbrw584M", "hA")), "hA") << c.length;
  }
  EXPECT_EQ(LogText(), "");
}

TEST_F(DataCodecTest, DestroyedKeyFailsEveryField) {
  CreateContainer();
  CDataCodec codec;
  ASSERT_TRUE(codec.IsReady());
  ASSERT_TRUE(CryptDestroyKey(codec.m_hKey));
  BYTE cipher[2100] = {};
  DWORD len = 9;
  EXPECT_FALSE(codec.Encrypt("hello", cipher, &len));
  EXPECT_EQ(len, 0u);
  const std::string longText = SampleText(2000);
  EXPECT_FALSE(codec.Encrypt(longText.c_str(), cipher, &len));
  char plain[2100];
  std::memset(plain, 'Z', sizeof plain);
  EXPECT_FALSE(codec.Decrypt(cipher, plain, 5));
  EXPECT_EQ(plain[0], '\0');
  EXPECT_EQ(plain[1], 'Z');
  EXPECT_EQ(LogText(), std::string(kStamp) + "Error - Error during CryptEncrypt remainder! :: 80090003\n" + kStamp +
                           "Error - Error during CryptEncrypt. \n" + kStamp +
                           "Error - Error during CryptDecrypt remainder! :: 80090003\n");
}

TEST_F(DataCodecTest, TwoObjectsGiveTheSameBytes) {
  CreateContainer();
  CDataCodec first;
  CDataCodec second;
  // 1234 bytes span two pieces, so the comparison also covers the step from one piece to the next.
  const std::string text = SampleText(1234);
  EXPECT_EQ(Encrypt(first, text), Encrypt(second, text));
  EXPECT_EQ(Encrypt(first, text), Encrypt(first, text));
}

TEST_F(DataCodecTest, DecryptWritesThePlaintextAndOneNul) {
  CreateContainer();
  CDataCodec codec;
  const std::string cipher = Encrypt(codec, "secret");
  char out[10];
  std::memset(out, '#', sizeof out);
  ASSERT_TRUE(codec.Decrypt(reinterpret_cast<const BYTE*>(cipher.data()), out, 6));
  // The expected string is built with an explicit length of 7, as the NUL would otherwise be left
  // out of the comparison.
  EXPECT_EQ(std::string(out, 7), std::string("secret\0", 7));
  EXPECT_EQ(std::string(out + 7, 3), "###");
}

TEST_F(DataCodecTest, EmptyTextMakesNoProviderCall) {
  CreateContainer();
  CDataCodec codec;
  // Construction may use the provider too, so the counts are cleared after it.
  platform::crypt::ResetCallCounts();
  BYTE cipher[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  DWORD len = 99;
  EXPECT_TRUE(codec.Encrypt("", cipher, &len));
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(cipher[0], 0xAA);
  char plain[2] = {'x', 'x'};
  EXPECT_TRUE(codec.Decrypt(cipher, plain, 0));
  EXPECT_EQ(plain[0], '\0');
  EXPECT_EQ(CallCount(Step::Encrypt), 0);
  EXPECT_EQ(CallCount(Step::Decrypt), 0);
}

TEST_F(DataCodecTest, FirstUseCreatesTheContainerAndLogsOnce) {
  {
    // The inner block destroys the first object before the second one opens the container it made.
    CDataCodec codec;
    EXPECT_TRUE(codec.IsReady());
    EXPECT_EQ(Hex(Encrypt(codec, "hello")), "86 2d 62 da a8");
  }
  const std::string line =
      std::string(kStamp) + "Error - Error during CryptAcquireContext in key acquisition! :: 80090016\n";
  EXPECT_EQ(LogText(), line);
  platform::crypt::ResetCallCounts();
  CDataCodec second;
  EXPECT_TRUE(second.IsReady());
  // One acquire call means that the container was opened at the first try, without a creation.
  EXPECT_EQ(CallCount(Step::AcquireContext), 1);
  EXPECT_EQ(LogText(), line);
}

// Two processes of a fresh account both find no container, and the other
// one makes it first: this one's creation reports that it exists, and it
// opens that container with the same key.
TEST_F(DataCodecTest, AContainerMadeMeanwhileByAnotherProcessIsOpened) {
  CreateContainer();
  // Only the first open is made to fail. The creation then meets the real container and reports
  // that it exists, and the third call opens it, which makes 3. The log gets the first failure
  // alone, because the creation error was recovered from.
  platform::crypt::FailStep(Step::AcquireContext, NTE_BAD_KEYSET, 1);
  platform::crypt::ResetCallCounts();
  CDataCodec codec;
  EXPECT_TRUE(codec.IsReady());
  EXPECT_EQ(CallCount(Step::AcquireContext), 3);
  EXPECT_EQ(Hex(Encrypt(codec, "hello")), "86 2d 62 da a8");
  EXPECT_EQ(LogText(),
            std::string(kStamp) + "Error - Error during CryptAcquireContext in key acquisition! :: 80090016\n");
}

struct ConstructionFailure {
  const char* name;
  Step step;
  DWORD code;
  // How many calls of the step fail in a row; this has to cover the constructor's own retries.
  int times;
  const char* log;  // the lines after their stamps, one per "|"
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of the raw
// bytes.
void PrintTo(const ConstructionFailure& c, std::ostream* os) { *os << c.name; }

class DataCodecConstructionTest : public DataCodecTest, public ::testing::WithParamInterface<ConstructionFailure> {};

TEST_P(DataCodecConstructionTest, FailingStepLeavesTheObjectNotReady) {
  const ConstructionFailure& c = GetParam();
  CreateContainer();
  platform::crypt::FailStep(c.step, c.code, c.times);
  // Held by pointer so that the object can be destroyed in mid-test and its handles tried
  // afterwards.
  auto codec = std::make_unique<CDataCodec>();
  EXPECT_FALSE(codec->IsReady());

  std::string expected;
  std::string lines = c.log;
  // Puts the stamp before each part of the log text. Without a bar, end is the text's size and
  // start becomes one more, so the loop runs once; with one bar it runs twice and yields two
  // stamped lines.
  for (std::size_t start = 0; start <= lines.size();) {
    const std::size_t bar = lines.find('|', start);
    const std::size_t end = bar == std::string::npos ? lines.size() : bar;
    expected += kStamp + lines.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_EQ(LogText(), expected);

  // Not ready: no work and no further log line, even with the provider well again.
  platform::crypt::ClearFailures();
  BYTE cipher[8] = {};
  DWORD len = 5;
  EXPECT_FALSE(codec->Encrypt("hello", cipher, &len));
  char plain[8] = {};
  EXPECT_FALSE(codec->Decrypt(cipher, plain, 5));
  EXPECT_EQ(LogText(), expected);

  // Whatever was acquired before the failure is released with the object.
  const HCRYPTPROV prov = codec->m_hProv;
  const HCRYPTHASH hash = codec->m_hHash;
  // The key is derived last, so a failure at any of these steps leaves no key handle.
  EXPECT_EQ(codec->m_hKey, 0u);
  codec.reset();
  // The handles were copied before the object went away. Releasing one again must fail, which
  // shows that the destructor released it; a zero handle leaves nothing to try.
  if (prov != 0) {
    EXPECT_FALSE(CryptReleaseContext(prov, 0));
  }
  if (hash != 0) {
    EXPECT_FALSE(CryptDestroyHash(hash));
  }
}

// The Acquire case fails the open and the creation, hence 2. NTE_EXISTS from the creation leads to
// one more open, so that case needs 3; with 2 the last open would succeed and the object would be
// ready.
INSTANTIATE_TEST_SUITE_P(
    Steps, DataCodecConstructionTest,
    ::testing::Values(
        ConstructionFailure{"Acquire", Step::AcquireContext, 0x80090016u, 2,
                            "Error - Error during CryptAcquireContext in key acquisition! :: 80090016\n"
                            "|Error - Error during new key set creation! :: 80090016\n"},
        // The container exists when it is to be made, and still cannot be opened.
        ConstructionFailure{"ExistsButCannotBeOpened", Step::AcquireContext, NTE_EXISTS, 3,
                            "Error - Error during CryptAcquireContext in key acquisition! :: 8009000f\n"
                            "|Error - Error during new key set creation! :: 8009000f\n"},
        ConstructionFailure{"CreateHash", Step::CreateHash, 0x80090008u, 1, "Error - Error during CryptCreateHash!\n"},
        ConstructionFailure{"HashData", Step::HashData, 0x80090002u, 1, "Error - Error during CryptHashData. \n"},
        ConstructionFailure{"DeriveKey", Step::DeriveKey, 0x80090009u, 1,
                            "Error - Error during CryptDeriveKey! :: 80090009\n"}),
    [](const ::testing::TestParamInfo<ConstructionFailure>& param) { return std::string(param.param.name); });

TEST_F(DataCodecTest, ReadyObjectHoldsOnlyContextAndKey) {
  CreateContainer();
  auto codec = std::make_unique<CDataCodec>();
  ASSERT_TRUE(codec->IsReady());
  EXPECT_NE(codec->m_hProv, 0u);
  EXPECT_NE(codec->m_hKey, 0u);
  // The hash serves only to derive the key and is already gone once construction succeeds.
  EXPECT_EQ(codec->m_hHash, 0u);
  const HCRYPTPROV prov = codec->m_hProv;
  const HCRYPTKEY key = codec->m_hKey;
  codec.reset();
  EXPECT_FALSE(CryptDestroyKey(key));
  EXPECT_FALSE(CryptReleaseContext(prov, 0));
}

struct FieldFailure {
  const char* name;
  bool encrypt;
  std::size_t length;
  int passing;  // pieces that go through before the failing one
  const char* log;
};

void PrintTo(const FieldFailure& c, std::ostream* os) { *os << c.name; }

class DataCodecFieldFailureTest : public DataCodecTest, public ::testing::WithParamInterface<FieldFailure> {};

TEST_P(DataCodecFieldFailureTest, FailingPieceIsLoggedAndTheNextFieldStartsClean) {
  const FieldFailure& c = GetParam();
  CreateContainer();
  CDataCodec codec;
  ASSERT_TRUE(codec.IsReady());
  const std::string text = SampleText(c.length);
  // Taken from the reference, so the decrypt cases need no earlier Encrypt on the object under
  // test.
  const std::string cipher = Rc4Reference("Qbrw584M", text);
  // Set after construction and for one call only, so that a later call which restarts the stream
  // gets through.
  platform::crypt::FailStepAfter(c.encrypt ? Step::Encrypt : Step::Decrypt, c.passing, 0x80090005u);

  std::vector<char> out(c.length + 1, 'Z');
  if (c.encrypt) {
    DWORD len = 77;
    EXPECT_FALSE(codec.Encrypt(text.c_str(), reinterpret_cast<BYTE*>(out.data()), &len));
  } else {
    EXPECT_FALSE(codec.Decrypt(reinterpret_cast<const BYTE*>(cipher.data()), out.data(), static_cast<DWORD>(c.length)));
    // The part that was deciphered is ended, so nothing reads past it.
    const std::size_t done = static_cast<std::size_t>(c.passing) * 1000;
    // For 2500 bytes with two pieces passing, 2000 bytes must be right and out[2000] must be NUL,
    // although the buffer held 'Z' there.
    EXPECT_EQ(std::string(out.data(), done), text.substr(0, done));
    EXPECT_EQ(out[done], '\0');
  }
  EXPECT_EQ(LogText(), std::string(kStamp) + c.log);

  EXPECT_TRUE(codec.IsReady());
  // Matching the reference from the first byte shows that the failed field left no stream position
  // behind.
  EXPECT_EQ(Encrypt(codec, text), cipher);
  EXPECT_EQ(Decrypt(codec, cipher), text);
}

// The message depends on the kind of piece that fails. 2000 bytes are two full pieces, so the
// second reports the plain error; after one full piece, 1500 bytes leave a remainder of 500, which
// has its own message with the code. A field of 5 bytes is all remainder.
INSTANTIATE_TEST_SUITE_P(
    Pieces, DataCodecFieldFailureTest,
    ::testing::Values(
        FieldFailure{"EncryptFirstPiece", true, 2000, 0, "Error - Error during CryptEncrypt. \n"},
        FieldFailure{"EncryptSecondPiece", true, 2000, 1, "Error - Error during CryptEncrypt. \n"},
        FieldFailure{"EncryptRemainder", true, 1500, 1, "Error - Error during CryptEncrypt remainder! :: 80090005\n"},
        FieldFailure{"EncryptShortField", true, 5, 0, "Error - Error during CryptEncrypt remainder! :: 80090005\n"},
        FieldFailure{"DecryptSecondPiece", false, 2000, 1, "Error - Error during CryptDecrypt. \n"},
        FieldFailure{"DecryptRemainder", false, 2500, 2, "Error - Error during CryptDecrypt remainder! :: 80090005\n"}),
    [](const ::testing::TestParamInfo<FieldFailure>& param) { return std::string(param.param.name); });

TEST_F(DataCodecTest, StreamThatCannotRestartEndsTheObject) {
  CreateContainer();
  CDataCodec codec;
  const std::string text = SampleText(1500);
  // The remainder fails and so does every call after it.
  platform::crypt::FailStepAfter(Step::Encrypt, 1, 0x80090005u, -1);
  std::vector<BYTE> out(text.size());
  DWORD len = 0;
  EXPECT_FALSE(codec.Encrypt(text.c_str(), out.data(), &len));
  platform::crypt::ClearFailures();
  // Enciphering on from the middle of the stream would give wrong bytes.
  EXPECT_FALSE(codec.IsReady());
  // Refused although the provider works again: an object that has lost its stream position stays
  // unusable.
  EXPECT_FALSE(codec.Encrypt("hello", out.data(), &len));
}

TEST_F(DataCodecTest, PassphraseSettingChangesTheKey) {
  CreateContainer();
  const std::string text = "field text";
  // The lengths run from one character to nine; the next test shows that ten are refused.
  for (const std::string& passphrase : {std::string("Other123"), std::string("x"), std::string("NineChars")}) {
    // The setting is read during construction, so it must be stored before the object is made.
    sandbox().SetProgramString("CipherPassphrase", passphrase);
    CDataCodec codec;
    ASSERT_TRUE(codec.IsReady()) << passphrase;
    EXPECT_EQ(codec.m_szPassphrase, passphrase);
    const std::string cipher = Encrypt(codec, text);
    EXPECT_EQ(cipher, Rc4Reference(passphrase, text)) << passphrase;
    // Rules out a silent fall back to the default passphrase.
    EXPECT_NE(cipher, Rc4Reference("Qbrw584M", text)) << passphrase;
  }
  EXPECT_EQ(LogText(), "");
}

TEST_F(DataCodecTest, UnusablePassphraseSettingMakesTheObjectNotReady) {
  CreateContainer();
  // Refused are an empty text, more than nine characters, any type but REG_SZ even with a good
  // text, and characters after an inner NUL. The strings carry explicit lengths because their NULs
  // are part of the stored data.
  struct Case {
    const char* name;
    DWORD type;
    std::string data;  // as stored, NULs included
  } const cases[] = {
      {"empty", REG_SZ, std::string("\0", 1)},
      {"ten characters", REG_SZ, std::string("Secret1234\0", 11)},
      {"long", REG_SZ, std::string(300, 'p') + '\0'},
      {"number", REG_DWORD, std::string("\x08\0\0\0", 4)},
      {"expandable", REG_EXPAND_SZ, std::string("Qbrw584M\0", 9)},
      {"text behind a NUL", REG_SZ, std::string("abc\0def\0", 8)},
  };
  for (const Case& c : cases) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProgramRegistryKey().c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "CipherPassphrase", 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                             static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Emptied in each round, so that the log check below sees this case alone.
    testing_support::WriteFileBytes(sandbox().DataFile(kLogFileName), "");
    platform::crypt::ResetCallCounts();

    // Large enough for "Secret1234", so that refusal comes from the limit on the passphrase and
    // not from the caller's buffer.
    char buffer[32];
    EXPECT_FALSE(ReadCipherPassphrase(buffer, sizeof buffer)) << c.name;
    CDataCodec codec;
    EXPECT_FALSE(codec.IsReady()) << c.name;
    // The setting is judged before the provider is touched at all.
    EXPECT_EQ(CallCount(Step::AcquireContext), 0) << c.name;
    EXPECT_EQ(codec.m_szPassphrase[0], '\0') << c.name;
    EXPECT_EQ(LogText(), std::string(kStamp) + "Error - The cipher passphrase setting is not usable!\n") << c.name;
    BYTE out[8];
    DWORD len = 0;
    EXPECT_FALSE(codec.Encrypt("hello", out, &len)) << c.name;
  }
}

TEST_F(DataCodecTest, MissingSettingMeansTheDefault) {
  char buffer[10];
  EXPECT_TRUE(ReadCipherPassphrase(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "Qbrw584M");
  // At first only the value is missing, now the whole key is; both give the default.
  sandbox().DeleteProgramKey();
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_TRUE(ReadCipherPassphrase(buffer, sizeof buffer));
  // The default needs 9 bytes with its NUL, so a size of 8 has to fail.
  EXPECT_STREQ(buffer, "Qbrw584M");
  // Never cut short to fit.
  EXPECT_FALSE(ReadCipherPassphrase(buffer, 8));
}

}  // namespace
