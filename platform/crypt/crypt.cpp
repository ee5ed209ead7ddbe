#include <nettle/arcfour.h>
#include <nettle/md5.h>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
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

struct Key {
  arcfour_ctx initial;
  arcfour_ctx current;
  // What the key was set from, to find the stream of an equal key.
  std::array<std::uint8_t, MD5_DIGEST_SIZE> material{};
  std::size_t materialLength = 0;
  // Shared with the key's KeyStream objects, which stop working with it.
  std::shared_ptr<std::atomic<bool>> alive;
};

// A key stream's start, kept for the keys set from the same bytes: the
// program derives the one key of its passphrase over and over.
struct CachedStream {
  std::array<std::uint8_t, MD5_DIGEST_SIZE> material{};
  std::size_t materialLength = 0;
  std::shared_ptr<const BYTE[]> bytes;
  DWORD length = 0;
};
constexpr std::size_t kCachedStreams = 4;

// The failures planned for one step. The default, with times at 0, lets every call through.
struct Failure {
  DWORD code = 0;
  int times = 0;    // < 0: until cleared
  int passing = 0;  // calls that succeed before the failures start
};

struct State {
  std::mutex mutex;
  // Handles are never reused, so a stale one cannot reach a newer object.
  ULONG_PTR nextHandle = 0x5A000;
  std::unordered_map<ULONG_PTR, Provider> providers;
  std::unordered_map<ULONG_PTR, Hash> hashes;
  std::unordered_map<ULONG_PTR, Key> keys;
  std::array<Failure, kStepCount> failures{};
  // Whether a step has a failure set: without one a call needs no lock.
  std::array<std::atomic<bool>, kStepCount> armed{};
  std::array<std::atomic<int>, kStepCount> calls{};
  std::array<CachedStream, kCachedStreams> streams{};
  std::size_t nextStream = 0;
  // The schedule of the key derived last, for the next key set from the
  // same bytes: setting it costs more than the rest of a derivation.
  arcfour_ctx lastSchedule{};
  std::array<std::uint8_t, MD5_DIGEST_SIZE> lastMaterial{};
  std::size_t lastLength = 0;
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
  const std::size_t i = Index(step);
  s.calls[i].fetch_add(1, std::memory_order_relaxed);
  if (!s.armed[i].load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> lock(s.mutex);
  Failure& f = s.failures[i];
  if (f.times == 0) return true;
  if (f.passing > 0) {
    --f.passing;
    return true;
  }
  if (f.times > 0 && --f.times == 0) s.armed[i].store(false, std::memory_order_release);
  SetLastError(f.code);
  return false;
}

void SetFailureLocked(State& s, platform::crypt::Step step, const Failure& failure) {
  s.failures[Index(step)] = failure;
  s.armed[Index(step)].store(failure.times != 0, std::memory_order_release);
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
  DWORD bits = HIWORD(dwFlags);
  if (bits == 0) bits = 40;
  if (bits < 40 || bits > 128 || bits % 8 != 0) return Fail(NTE_BAD_FLAGS);
  if ((LOWORD(dwFlags) & ~(CRYPT_EXPORTABLE | CRYPT_NO_SALT)) != 0) return Fail(NTE_BAD_FLAGS);

  // The digest is taken from a copy; the hash itself only becomes final.
  md5_ctx copy = hash->second.ctx;
  std::array<std::uint8_t, MD5_DIGEST_SIZE> digest{};
  md5_digest(&copy, digest.size(), digest.data());
  hash->second.finished = true;

  Key key;
  const std::size_t length = bits / 8;
  if (s.lastLength != length || !std::equal(digest.begin(), digest.begin() + length, s.lastMaterial.begin())) {
    arcfour_set_key(&s.lastSchedule, length, digest.data());
    std::copy_n(digest.begin(), length, s.lastMaterial.begin());
    s.lastLength = length;
  }
  key.initial = s.lastSchedule;
  key.current = key.initial;
  key.materialLength = length;
  std::copy_n(digest.begin(), key.materialLength, key.material.begin());
  key.alive = std::make_shared<std::atomic<bool>>(true);
  const ULONG_PTR h = NewHandleLocked(s);
  s.keys.emplace(h, key);
  *phKey = h;
  return TRUE;
}

BOOL CryptDestroyKey(HCRYPTKEY hKey) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto key = s.keys.find(hKey);
  if (key == s.keys.end()) return Fail(NTE_BAD_KEY);
  key->second.alive->store(false, std::memory_order_release);
  s.keys.erase(key);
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

void FailStep(Step step, DWORD errorCode, int times) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  SetFailureLocked(s, step, Failure{errorCode, times, 0});
}

void FailStepAfter(Step step, int passing, DWORD errorCode, int times) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  SetFailureLocked(s, step, Failure{errorCode, times, passing < 0 ? 0 : passing});
}

void ClearFailures() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (std::size_t i = 0; i < kStepCount; ++i) SetFailureLocked(s, static_cast<Step>(i), Failure{});
}

int CallCount(Step step) { return TheState().calls[Index(step)].load(std::memory_order_relaxed); }

void ResetCallCounts() {
  for (std::atomic<int>& count : TheState().calls) count.store(0, std::memory_order_relaxed);
}

bool KeyStream::Open(HCRYPTKEY hKey, DWORD length) {
  Close();
  State& s = TheState();
  arcfour_ctx rc4;
  std::array<std::uint8_t, MD5_DIGEST_SIZE> material{};
  std::size_t materialLength = 0;
  std::shared_ptr<const std::atomic<bool>> alive;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto key = s.keys.find(hKey);
    if (key == s.keys.end()) return Fail(NTE_BAD_KEY) != FALSE;
    rc4 = key->second.initial;
    material = key->second.material;
    materialLength = key->second.materialLength;
    alive = key->second.alive;
    for (const CachedStream& cached : s.streams) {
      if (cached.bytes && cached.length >= length && cached.materialLength == materialLength &&
          cached.material == material) {
        alive_ = std::move(alive);
        stream_ = cached.bytes;
        length_ = length;
        return true;
      }
    }
  }
  // RC4 of zeros is the key stream itself.
  std::shared_ptr<BYTE[]> bytes(new BYTE[length == 0 ? 1 : length]());
  arcfour_crypt(&rc4, length, bytes.get(), bytes.get());
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // A shorter stream of the same key gives way; otherwise the oldest.
    auto same = std::find_if(s.streams.begin(), s.streams.end(), [&](const CachedStream& cached) {
      return cached.bytes && cached.materialLength == materialLength && cached.material == material;
    });
    if (same == s.streams.end()) {
      same = s.streams.begin() + static_cast<std::ptrdiff_t>(s.nextStream);
      s.nextStream = (s.nextStream + 1) % kCachedStreams;
    }
    *same = CachedStream{material, materialLength, bytes, length};
  }
  alive_ = std::move(alive);
  stream_ = std::move(bytes);
  length_ = length;
  return true;
}

void KeyStream::Close() {
  alive_.reset();
  stream_.reset();
  length_ = 0;
}

DWORD KeyStream::Length() const { return length_; }

BOOL KeyStream::Encrypt(DWORD offset, const BYTE* in, BYTE* out, DWORD len) const {
  return Apply(true, offset, in, out, len);
}

BOOL KeyStream::Decrypt(DWORD offset, const BYTE* in, BYTE* out, DWORD len) const {
  return Apply(false, offset, in, out, len);
}

BOOL KeyStream::Apply(bool encrypt, DWORD offset, const BYTE* in, BYTE* out, DWORD len) const {
  if (!EnterStep(encrypt ? Step::Encrypt : Step::Decrypt)) return FALSE;
  if (!alive_ || !alive_->load(std::memory_order_acquire)) return Fail(NTE_BAD_KEY);
  if (offset > length_ || len > length_ - offset) return Fail(NTE_BAD_LEN);
  if (len != 0 && (in == nullptr || out == nullptr)) return Fail(ERROR_INVALID_PARAMETER);
  const BYTE* stream = stream_.get() + offset;
  for (DWORD i = 0; i < len; ++i) out[i] = static_cast<BYTE>(in[i] ^ stream[i]);
  return TRUE;
}

// The result is ignored, so having no containers at all is fine. Contexts already acquired stay
// usable because they live in State, not in the registry.
void ForgetKeyContainers() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kContainersKey); }

}  // namespace platform::crypt
