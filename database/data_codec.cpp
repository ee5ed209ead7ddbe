#include "database/data_codec.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "database/buffer_sizes.h"
#include "database/log_writer.h"
#include "database/registry_names.h"
#include "platform/registry/registry.h"

namespace {

constexpr char kPassphraseValue[] = "CipherPassphrase";
constexpr DWORD kPieceSize = 1000;
constexpr DWORD kEncryptBufferSize = 1008;
constexpr DWORD kDecryptBufferSize = 1000;
constexpr DWORD kRc4Key128 = 0x00800000;

// A stamped line that ends in " :: ", completed by the error code.
void LogWithCode(const char* message, DWORD code) {
  WriteLogMessage(message, LOG_STAMPED);
  char text[16];
  std::snprintf(text, sizeof text, "%x\n", static_cast<unsigned>(code));
  WriteLogMessage(text, LOG_PLAIN);
}

}  // namespace

bool ReadCipherPassphrase(char* out, std::size_t outSize) {
  if (out == nullptr || outSize == 0) return false;
  out[0] = '\0';
  const std::size_t defaultLen = std::strlen(kDefaultCipherPassphrase);

  HKEY key = nullptr;
  const std::string keyName = std::string(g_strRegBaseKey) + g_strRegProductKey;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, &key);
  if (rc == ERROR_FILE_NOT_FOUND) {
    if (defaultLen >= outSize) return false;
    std::memcpy(out, kDefaultCipherPassphrase, defaultLen + 1);
    return true;
  }
  if (rc != ERROR_SUCCESS) return false;

  // One byte more than a passphrase may take, so a longer one shows as such.
  char value[sizeof(CDataCodec::m_szPassphrase) + 1] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof value;
  rc = RegQueryValueExA(key, kPassphraseValue, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (rc == ERROR_FILE_NOT_FOUND) {
    if (defaultLen >= outSize) return false;
    std::memcpy(out, kDefaultCipherPassphrase, defaultLen + 1);
    return true;
  }
  if (rc != ERROR_SUCCESS || type != REG_SZ || size > sizeof value) return false;

  const std::size_t len = strnlen(value, size);
  // Only NULs may follow the text; anything else is no plain string.
  for (std::size_t i = len; i < size; ++i) {
    if (value[i] != '\0') return false;
  }
  if (len == 0 || len >= sizeof(CDataCodec::m_szPassphrase) || len >= outSize) return false;
  std::memcpy(out, value, len);
  out[len] = '\0';
  return true;
}

CDataCodec::CDataCodec() : m_szPassphrase{}, m_hProv(0), m_hKey(0), m_hHash(0), m_bReady(0) {
  // The setting and the key container are in one hive, checked once.
  const platform::registry::ReadScope oneLook;
  if (!ReadCipherPassphrase(m_szPassphrase, sizeof m_szPassphrase)) {
    std::memset(m_szPassphrase, 0, sizeof m_szPassphrase);
    WriteLogMessage("Error - The cipher passphrase setting is not usable!\n", LOG_STAMPED);
    return;
  }

  HCRYPTPROV prov = 0;
  if (!CryptAcquireContextA(&prov, kCipherKeyContainer, MS_ENHANCED_PROV_A, PROV_RSA_FULL, 0)) {
    LogWithCode("Error - Error during CryptAcquireContext in key acquisition! :: ", GetLastError());
    // The container is made on first use. Another process that found none
    // either may have made it since; then it is the one to open.
    if (!CryptAcquireContextA(&prov, kCipherKeyContainer, MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_NEWKEYSET)) {
      DWORD code = GetLastError();
      const bool opened =
          code == NTE_EXISTS && CryptAcquireContextA(&prov, kCipherKeyContainer, MS_ENHANCED_PROV_A, PROV_RSA_FULL, 0);
      if (!opened) {
        if (code == NTE_EXISTS) code = GetLastError();
        LogWithCode("Error - Error during new key set creation! :: ", code);
        return;
      }
    }
  }
  m_hProv = prov;

  HCRYPTHASH hash = 0;
  if (!CryptCreateHash(m_hProv, CALG_MD5, 0, 0, &hash)) {
    WriteLogMessage("Error - Error during CryptCreateHash!\n", LOG_STAMPED);
    return;
  }
  m_hHash = hash;

  if (!CryptHashData(m_hHash, reinterpret_cast<const BYTE*>(m_szPassphrase),
                     static_cast<DWORD>(std::strlen(m_szPassphrase)), 0)) {
    WriteLogMessage("Error - Error during CryptHashData. \n", LOG_STAMPED);
    return;
  }

  HCRYPTKEY derived = 0;
  if (!CryptDeriveKey(m_hProv, CALG_RC4, m_hHash, kRc4Key128, &derived)) {
    LogWithCode("Error - Error during CryptDeriveKey! :: ", GetLastError());
    return;
  }
  m_hKey = derived;
  // Should this fail, fields go through the key handle, which gives the same bytes.
  m_Stream.Open(m_hKey, static_cast<DWORD>(kFieldBufferSize));

  CryptDestroyHash(m_hHash);
  m_hHash = 0;
  m_bReady = 1;
}

CDataCodec::~CDataCodec() {
  m_Stream.Close();
  if (m_hKey != 0) CryptDestroyKey(m_hKey);
  if (m_hHash != 0) CryptDestroyHash(m_hHash);
  if (m_hProv != 0) CryptReleaseContext(m_hProv, 0);
}

bool CDataCodec::RestartStream(bool encrypt) {
  // A zero-length final call puts the key stream back to its start.
  DWORD len = 0;
  BYTE none = 0;
  const BOOL ok =
      encrypt ? CryptEncrypt(m_hKey, 0, TRUE, 0, &none, &len, 0) : CryptDecrypt(m_hKey, 0, TRUE, 0, &none, &len);
  if (!ok) m_bReady = 0;
  return ok != FALSE;
}

bool CDataCodec::CipherPieces(bool encrypt, const BYTE* in, BYTE* out, DWORD total, DWORD& done) {
  done = 0;
  const DWORD bufferSize = encrypt ? kEncryptBufferSize : kDecryptBufferSize;
  // A field restarts the stream, so its bytes are those of the stream's start.
  const bool fromStream = total <= m_Stream.Length();
  // On the stack: most fields are a few bytes, and the heap would cost more
  // than their whole deciphering. It cannot run out as the heap can.
  BYTE work[kEncryptBufferSize];
  // Whole pieces, then the rest; the last piece of the field ends the stream.
  while (done < total) {
    const DWORD piece = total - done < kPieceSize ? total - done : kPieceSize;
    const BOOL final = done + piece == total ? TRUE : FALSE;
    DWORD len = piece;
    BOOL ok = FALSE;
    if (fromStream) {
      ok = encrypt ? m_Stream.Encrypt(done, in + done, out + done, piece)
                   : m_Stream.Decrypt(done, in + done, out + done, piece);
    } else {
      std::memcpy(work, in + done, piece);
      ok = encrypt ? CryptEncrypt(m_hKey, 0, final, 0, work, &len, bufferSize)
                   : CryptDecrypt(m_hKey, 0, final, 0, work, &len);
      if (ok && len == piece) std::memcpy(out + done, work, piece);
    }
    if (!ok || len != piece) {
      const DWORD code = GetLastError();
      if (piece == kPieceSize) {
        WriteLogMessage(encrypt ? "Error - Error during CryptEncrypt. \n" : "Error - Error during CryptDecrypt. \n",
                        LOG_STAMPED);
      } else {
        LogWithCode(encrypt ? "Error - Error during CryptEncrypt remainder! :: "
                            : "Error - Error during CryptDecrypt remainder! :: ",
                    code);
      }
      // Half a field must not shift the stream of the next one.
      if (done != 0) RestartStream(encrypt);
      return false;
    }
    done += piece;
  }
  return true;
}

BOOL CDataCodec::Encrypt(const char* pszText, BYTE* pOut, DWORD* pdwOutLen) {
  if (pdwOutLen != nullptr) *pdwOutLen = 0;
  if (m_bReady == 0 || pszText == nullptr || pOut == nullptr || pdwOutLen == nullptr) return FALSE;
  const std::size_t textLen = std::strlen(pszText);
  if (textLen > 0xFFFFFFFFu) return FALSE;
  DWORD done = 0;
  if (!CipherPieces(true, reinterpret_cast<const BYTE*>(pszText), pOut, static_cast<DWORD>(textLen), done)) {
    return FALSE;
  }
  *pdwOutLen = done;
  return TRUE;
}

BOOL CDataCodec::Decrypt(const BYTE* pIn, char* pOut, DWORD dwLen) {
  if (m_bReady == 0 || pOut == nullptr || (pIn == nullptr && dwLen != 0)) return FALSE;
  DWORD done = 0;
  const bool ok = CipherPieces(false, pIn, reinterpret_cast<BYTE*>(pOut), dwLen, done);
  // On a failure what was done stays, ended so that it cannot run past the buffer.
  pOut[done] = '\0';
  return ok ? TRUE : FALSE;
}
