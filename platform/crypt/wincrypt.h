#pragma once
// The cryptographic provider: key containers, MD5 hashes and RC4 keys derived
// from them, behaving as the "Microsoft Enhanced Cryptographic Provider v1.0"
// does for these algorithms.

#include <atomic>
#include <memory>

#include "platform/base/win_types.h"

using HCRYPTPROV = ULONG_PTR;
using HCRYPTKEY = ULONG_PTR;
using HCRYPTHASH = ULONG_PTR;
using ALG_ID = unsigned int;

constexpr DWORD PROV_RSA_FULL = 1;
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000u;
constexpr DWORD CRYPT_NEWKEYSET = 0x00000008u;
constexpr DWORD CRYPT_DELETEKEYSET = 0x00000010u;

// Flags of CryptDeriveKey besides the key length.
constexpr DWORD CRYPT_EXPORTABLE = 0x00000001u;
constexpr DWORD CRYPT_NO_SALT = 0x00000010u;

constexpr ALG_ID CALG_MD5 = 0x8003;
constexpr ALG_ID CALG_RC4 = 0x6801;

inline constexpr const char* MS_ENHANCED_PROV_A = "Microsoft Enhanced Cryptographic Provider v1.0";

// Error codes that the provider sets for GetLastError.
constexpr DWORD NTE_BAD_KEY = 0x80090003u;
constexpr DWORD NTE_BAD_LEN = 0x80090004u;
constexpr DWORD NTE_BAD_DATA = 0x80090005u;
constexpr DWORD NTE_BAD_HASH = 0x80090002u;
constexpr DWORD NTE_BAD_ALGID = 0x80090008u;
constexpr DWORD NTE_BAD_FLAGS = 0x80090009u;
constexpr DWORD NTE_BAD_UID = 0x80090001u;
constexpr DWORD NTE_BAD_KEYSET = 0x80090016u;
constexpr DWORD NTE_KEYSET_NOT_DEF = 0x80090019u;
constexpr DWORD NTE_EXISTS = 0x8009000Fu;
constexpr DWORD NTE_BAD_KEY_STATE = 0x8009000Bu;
constexpr DWORD NTE_BAD_HASH_STATE = 0x8009000Cu;
constexpr DWORD NTE_PROV_TYPE_NOT_DEF = 0x80090017u;
constexpr DWORD NTE_PROV_TYPE_NO_MATCH = 0x8009001Bu;
constexpr DWORD NTE_BAD_KEYSET_PARAM = 0x8009001Fu;
constexpr DWORD NTE_FAIL = 0x80090020u;

// An unknown provider handle fails with ERROR_INVALID_HANDLE, an unknown
// hash with NTE_BAD_HASH and an unknown key with NTE_BAD_KEY; a missing out
// pointer with ERROR_INVALID_PARAMETER.
//
// Key containers live as the keys
// HKEY_LOCAL_MACHINE\Software\Microsoft\Cryptography\Containers\<name>, so they
// last as long as the registry; a null or empty container name stands for
// the account's default container. CRYPT_VERIFYCONTEXT needs no container.

BOOL CryptAcquireContextA(HCRYPTPROV* phProv, LPCSTR szContainer, LPCSTR szProvider, DWORD dwProvType,
                          DWORD dwFlags);
BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags);
BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash);
// Fails with NTE_BAD_HASH_STATE once a key was derived from the hash.
BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags);
BOOL CryptDestroyHash(HCRYPTHASH hHash);
// The key's length in bits is the upper 16 bits of dwFlags; 0 means 40 bits.
// For CALG_RC4 it is 40 to 128 bits in steps of 8; the key is the first
// bytes of the hash value, without salt.
BOOL CryptDeriveKey(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTHASH hBaseData, DWORD dwFlags, HCRYPTKEY* phKey);
BOOL CryptDestroyKey(HCRYPTKEY hKey);
// RC4 in place; after a call with Final TRUE the key stream restarts. With
// no data pointer *pdwDataLen only receives the size needed. CryptEncrypt
// fails with ERROR_MORE_DATA when dwBufLen is below *pdwDataLen. With a hash,
// the plaintext is hashed as well.
BOOL CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen,
                  DWORD dwBufLen);
BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen);

namespace platform::crypt {

// The provider's steps, each of which a test can make fail.
enum class Step { AcquireContext, CreateHash, HashData, DeriveKey, Encrypt, Decrypt };

// Makes the next `times` calls of a step fail with the given error code
// (times < 0: every call until cleared, 0: none). Calls that are not made to fail
// behave normally.
void FailStep(Step step, DWORD errorCode, int times = 1);
// As FailStep, after letting the next `passing` calls of the step succeed.
void FailStepAfter(Step step, int passing, DWORD errorCode, int times = 1);
void ClearFailures();

// How many calls of a step were made since the last reset (tests).
int CallCount(Step step);
void ResetCallCounts();

// The start of an RC4 key's stream, taken from its handle once, for data
// that each starts the stream afresh as after a Final call (a table's fields):
// a call is an XOR with the stream, with no handle look-up and no lock. Each
// call counts as, and can be made to fail as, the CryptEncrypt or
// CryptDecrypt it stands for; it fails with NTE_BAD_KEY once the key is
// destroyed. It leaves the handle's own stream where it is. Calls on one
// object may run on several threads at once.
class KeyStream {
 public:
  // The first `length` bytes of the key's stream; false with NTE_BAD_KEY set
  // for a handle that is no key (the object is then empty).
  bool Open(HCRYPTKEY hKey, DWORD length);
  // How many bytes of the stream the object holds; 0 when empty.
  DWORD Length() const;
  // As CryptEncrypt / CryptDecrypt of `len` bytes from `in` into `out` (which
  // may be `in`), `offset` bytes into the stream. out is only written when
  // the call succeeds; past Length() the call fails with NTE_BAD_LEN.
  BOOL Encrypt(DWORD offset, const BYTE* in, BYTE* out, DWORD len) const;
  BOOL Decrypt(DWORD offset, const BYTE* in, BYTE* out, DWORD len) const;

  // Drops what the object holds; it is empty again.
  void Close();

 private:
  BOOL Apply(bool encrypt, DWORD offset, const BYTE* in, BYTE* out, DWORD len) const;
  std::shared_ptr<const std::atomic<bool>> alive_;  // false once the key is destroyed
  std::shared_ptr<const BYTE[]> stream_;
  DWORD length_ = 0;
};

// Deletes every key container, as on a fresh account. Contexts already
// acquired stay valid.
void ForgetKeyContainers();

}  // namespace platform::crypt
