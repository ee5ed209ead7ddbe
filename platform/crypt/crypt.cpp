/*
 * Provides the part of the Win32 CryptoAPI that hashes with MD5 and enciphers with RC4, using
 * nettle for both. A caller acquires a context, creates a hash under it, feeds it data, derives a
 * key from it and then enciphers or deciphers. Contexts, hashes and keys live in maps in one
 * process-wide State, behind integer handles and a single mutex. A key container is just a
 * registry key whose existence is tested, created or removed. Acquiring, hashing, deriving and
 * ciphering first go through EnterStep, which counts the call and can make it fail on demand.
 */
#include <nettle/arcfour.h>
#include <nettle/md5.h>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/crypt/wincrypt.h"
#include "platform/registry/registry.h"

namespace {

constexpr char kContainersKey[] = "Software\\Microsoft\\Cryptography\\Containers";
constexpr std::size_t kMaxContainerName = 260;
constexpr std::size_t kStepCount = 6;

// For a verify context the container name stays empty.
struct Provider {
  bool verifyContext = false;
  std::string container;
};

struct Hash {
  md5_ctx ctx;
  bool finished = false;  // a key was derived from it
};

// The first state is the one right after key setup and does not change; the second advances with
// every byte ciphered. Keeping both allows a return to the start of the stream without the key
// bytes.
struct Key {
  arcfour_ctx initial;
  arcfour_ctx current;
};

// The failures planned for one step. The default, with times at 0, lets every call through.
struct Failure {
  DWORD code = 0;
  int times = 0;    // < 0: until cleared
  int passing = 0;  // calls that succeed before the failures start
};

// The mutex guards all the other fields. It is not recursive, so a function that holds it must not
// call EnterStep, which locks it too.
struct State {
  std::mutex mutex;
  // Handles are never reused, so a stale one cannot reach a newer object.
  ULONG_PTR nextHandle = 0x5A000;
  std::unordered_map<ULONG_PTR, Provider> providers;
  std::unordered_map<ULONG_PTR, Hash> hashes;
  std::unordered_map<ULONG_PTR, Key> keys;
  std::array<Failure, kStepCount> failures{};
  std::array<int, kStepCount> calls{};
};

State& TheState() {
  static State state;
  return state;
}

std::size_t Index(platform::crypt::Step step) { return static_cast<std::size_t>(step); }

// The caller holds the mutex. All kinds of object draw from one counter, 0x5A000, then 0x5A010 and
// so on, so a hash handle can never be found among the keys or providers.
ULONG_PTR NewHandleLocked(State& s) {
  const ULONG_PTR h = s.nextHandle;
  s.nextHandle += 0x10;
  return h;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Counts the call and tells whether it was made to fail (the code is then set).
bool EnterStep(platform::crypt::Step step) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::size_t i = Index(step);
  // Counted before the outcome is known, so planned failures and calls later refused for their
  // arguments count as well.
  ++s.calls[i];
  Failure& f = s.failures[i];
  if (f.times == 0) return true;
  // Passing calls are used up before failures. With passing 2 and times 1, two calls succeed, the
  // third fails and the fourth succeeds again because times has reached 0. A negative times is not
  // counted down and so keeps failing.
  if (f.passing > 0) {
    --f.passing;
    return true;
  }
  if (f.times > 0) --f.times;
  SetLastError(f.code);
  return false;
}

std::string DefaultContainerName() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
      result->pw_name != nullptr && result->pw_name[0] != '\0') {
    // The name points into buf, so it is copied into the returned string before buf is destroyed.
    return result->pw_name;
  }
  return "Default";
}

std::string ContainerKeyPath(const std::string& name) { return std::string(kContainersKey) + "\\" + name; }

// Only tests that the container exists; the registry handle is closed at once and the context
// keeps just the name.
DWORD OpenContainer(const std::string& name) {
  HKEY key = nullptr;
  const LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, ContainerKeyPath(name).c_str(), 0, KEY_READ, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return NTE_BAD_KEYSET;
  if (rc != ERROR_SUCCESS) return NTE_FAIL;
  RegCloseKey(key);
  return ERROR_SUCCESS;
}

DWORD CreateContainer(const std::string& name) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // This call also succeeds on a key that is already there, so the disposition alone tells a new
  // container from an old one. Testing with a separate open first would leave a gap in which
  // another process could create it.
  const LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, ContainerKeyPath(name).c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition);
  if (rc != ERROR_SUCCESS) return NTE_FAIL;
  RegCloseKey(key);
  return disposition == REG_OPENED_EXISTING_KEY ? NTE_EXISTS : static_cast<DWORD>(ERROR_SUCCESS);
}

DWORD DeleteContainer(const std::string& name) {
  const LONG rc = RegDeleteTreeA(HKEY_LOCAL_MACHINE, ContainerKeyPath(name).c_str());
  if (rc == ERROR_FILE_NOT_FOUND) return NTE_BAD_KEYSET;
  return rc == ERROR_SUCCESS ? static_cast<DWORD>(ERROR_SUCCESS) : NTE_FAIL;
}

// Enciphers or deciphers in place; RC4 is its own inverse.
BOOL Crypt(bool encrypt, HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen,
           DWORD dwBufLen) {
  // Comes before any check or change, so a planned failure leaves the data, the hash and the key
  // stream as they were.
  if (!EnterStep(encrypt ? platform::crypt::Step::Encrypt : platform::crypt::Step::Decrypt)) return FALSE;
  if (pdwDataLen == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  State& s = TheState();
  // Held until the end, which keeps the references into the maps valid and makes calls on the same
  // key take turns on its stream.
  std::lock_guard<std::mutex> lock(s.mutex);
  auto key = s.keys.find(hKey);
  if (key == s.keys.end()) return Fail(NTE_BAD_KEY);
  Hash* hash = nullptr;
  if (hHash != 0) {
    auto found = s.hashes.find(hHash);
    if (found == s.hashes.end()) return Fail(NTE_BAD_HASH);
    if (found->second.finished) return Fail(NTE_BAD_HASH_STATE);
    hash = &found->second;
  }
  const DWORD len = *pdwDataLen;
  if (pbData == nullptr) {
    // Only the size: a stream cipher's output is as long as its input.
    if (!encrypt && len != 0) return Fail(ERROR_INVALID_PARAMETER);
    return TRUE;
  }
  // Only enciphering is told the buffer size; CryptDecrypt passes 0 here, which must not be
  // compared.
  if (encrypt && dwBufLen < len) return Fail(ERROR_MORE_DATA);
  // The hash covers the plaintext in both directions. As the data is changed in place, it must be
  // hashed before enciphering but after deciphering.
  if (encrypt && hash != nullptr) md5_update(&hash->ctx, len, pbData);
  arcfour_crypt(&key->second.current, len, pbData, pbData);
  if (!encrypt && hash != nullptr) md5_update(&hash->ctx, len, pbData);
  // Rewinds the key so the next message starts at the first byte of the stream; otherwise the next
  // call goes on where this one stopped. A size query has returned earlier and never rewinds.
  if (Final) key->second.current = key->second.initial;
  return TRUE;
}

}  // namespace

BOOL CryptAcquireContextA(HCRYPTPROV* phProv, LPCSTR szContainer, LPCSTR szProvider, DWORD dwProvType, DWORD dwFlags) {
  // Cleared first so that a failure on any later path leaves a handle of 0.
  if (phProv != nullptr) *phProv = 0;
  if (!EnterStep(platform::crypt::Step::AcquireContext)) return FALSE;
  if (szProvider != nullptr && strcasecmp(szProvider, MS_ENHANCED_PROV_A) != 0) return Fail(NTE_KEYSET_NOT_DEF);
  if (dwProvType != PROV_RSA_FULL) return Fail(szProvider != nullptr ? NTE_PROV_TYPE_NO_MATCH : NTE_PROV_TYPE_NOT_DEF);

  // The constant covers several bits, and they count only together: 0x10000000 alone is refused as
  // a bad flag.
  const DWORD verifyBits = dwFlags & CRYPT_VERIFYCONTEXT;
  const DWORD otherBits = dwFlags & ~CRYPT_VERIFYCONTEXT;
  const bool verify = verifyBits == CRYPT_VERIFYCONTEXT;
  if ((verifyBits != 0 && !verify) || (otherBits & ~(CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET)) != 0 ||
      otherBits == (CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET) || (verify && otherBits != 0)) {
    return Fail(NTE_BAD_FLAGS);
  }
  const bool hasName = szContainer != nullptr && szContainer[0] != '\0';
  if (verify && hasName) return Fail(NTE_BAD_FLAGS);

  Provider provider;
  provider.verifyContext = verify;
  if (!verify) {
    provider.container = hasName ? std::string(szContainer) : DefaultContainerName();
    // A separator would make the container a key further down the tree.
    if (provider.container.size() > kMaxContainerName || provider.container.find('\\') != std::string::npos) {
      return Fail(NTE_BAD_KEYSET_PARAM);
    }
    DWORD rc = ERROR_SUCCESS;
    // Handled before phProv is checked, so a container can be deleted with a null phProv.
    if (otherBits == CRYPT_DELETEKEYSET) {
      rc = DeleteContainer(provider.container);
      // Deleting gives no context.
      return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
    }
    if (phProv == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    rc = otherBits == CRYPT_NEWKEYSET ? CreateContainer(provider.container) : OpenContainer(provider.container);
    if (rc != ERROR_SUCCESS) return Fail(rc);
  } else if (phProv == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }

  // Taken only now, so the registry work above runs without holding up other callers.
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  const ULONG_PTR h = NewHandleLocked(s);
  s.providers.emplace(h, std::move(provider));
  *phProv = h;
  return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.providers.erase(hProv) == 0) return Fail(ERROR_INVALID_HANDLE);
  // As the platform does, a context is released even when the flags are wrong.
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  return TRUE;
}

BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash) {
  if (phHash != nullptr) *phHash = 0;
  if (!EnterStep(platform::crypt::Step::CreateHash)) return FALSE;
  if (phHash == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.providers.find(hProv) == s.providers.end()) return Fail(ERROR_INVALID_HANDLE);
  if (Algid != CALG_MD5) return Fail(NTE_BAD_ALGID);
  if (hKey != 0) return Fail(NTE_BAD_KEY);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  Hash hash;
  md5_init(&hash.ctx);
  const ULONG_PTR h = NewHandleLocked(s);
  s.hashes.emplace(h, hash);
  *phHash = h;
  return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags) {
  if (!EnterStep(platform::crypt::Step::HashData)) return FALSE;
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto hash = s.hashes.find(hHash);
  if (hash == s.hashes.end()) return Fail(NTE_BAD_HASH);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  if (pbData == nullptr && dwDataLen != 0) return Fail(ERROR_INVALID_PARAMETER);
  if (hash->second.finished) return Fail(NTE_BAD_HASH_STATE);
  // An empty piece may come with a null pointer, which is then not passed on to nettle.
  if (dwDataLen != 0) md5_update(&hash->second.ctx, dwDataLen, pbData);
  return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH hHash) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.hashes.erase(hHash) == 0) return Fail(NTE_BAD_HASH);
  return TRUE;
}

BOOL CryptDeriveKey(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTHASH hBaseData, DWORD dwFlags, HCRYPTKEY* phKey) {
  if (phKey != nullptr) *phKey = 0;
  if (!EnterStep(platform::crypt::Step::DeriveKey)) return FALSE;
  if (phKey == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.providers.find(hProv) == s.providers.end()) return Fail(ERROR_INVALID_HANDLE);
  if (Algid != CALG_RC4) return Fail(NTE_BAD_ALGID);
  auto hash = s.hashes.find(hBaseData);
  if (hash == s.hashes.end()) return Fail(NTE_BAD_HASH);
  // The upper half of the flags is the key length in bits: 0x00800000 asks for 128, and 0 means
  // the default of 40. 0x00410000 asks for 65 and is refused because it is not a whole number of
  // bytes.
  DWORD bits = HIWORD(dwFlags);
  if (bits == 0) bits = 40;
  if (bits < 40 || bits > 128 || bits % 8 != 0) return Fail(NTE_BAD_FLAGS);
  if ((LOWORD(dwFlags) & ~(CRYPT_EXPORTABLE | CRYPT_NO_SALT)) != 0) return Fail(NTE_BAD_FLAGS);

  // The digest is taken from a copy; the hash itself only becomes final.
  md5_ctx copy = hash->second.ctx;
  std::array<std::uint8_t, MD5_DIGEST_SIZE> digest{};
  md5_digest(&copy, digest.size(), digest.data());
  // Set only after every check has passed, so a refused derivation leaves the hash open for more
  // data.
  hash->second.finished = true;

  Key key;
  // The key is the start of the digest: 5 bytes for 40 bits, and all 16 for 128, which is why 128
  // is the upper limit.
  arcfour_set_key(&key.initial, bits / 8, digest.data());
  key.current = key.initial;
  const ULONG_PTR h = NewHandleLocked(s);
  s.keys.emplace(h, key);
  *phKey = h;
  return TRUE;
}

BOOL CryptDestroyKey(HCRYPTKEY hKey) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.keys.erase(hKey) == 0) return Fail(NTE_BAD_KEY);
  return TRUE;
}

BOOL CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen,
                  DWORD dwBufLen) {
  return Crypt(true, hKey, hHash, Final, dwFlags, pbData, pdwDataLen, dwBufLen);
}

BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen) {
  return Crypt(false, hKey, hHash, Final, dwFlags, pbData, pdwDataLen, 0);
}

namespace platform::crypt {

// Replaces the step's earlier plan, including whatever was left of its counts.
void FailStep(Step step, DWORD errorCode, int times) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.failures[Index(step)] = Failure{errorCode, times, 0};
}

void FailStepAfter(Step step, int passing, DWORD errorCode, int times) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.failures[Index(step)] = Failure{errorCode, times, passing < 0 ? 0 : passing};
}

// Drops the plans but keeps the call counts, which have their own reset.
void ClearFailures() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.failures.fill(Failure{});
}

int CallCount(Step step) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.calls[Index(step)];
}

void ResetCallCounts() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.fill(0);
}

// The result is ignored, so having no containers at all is fine. Contexts already acquired stay
// usable because they live in State, not in the registry.
void ForgetKeyContainers() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kContainersKey); }

}  // namespace platform::crypt
