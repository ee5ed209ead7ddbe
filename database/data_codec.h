#pragma once
// The field cipher: RC4 under a key derived with MD5 from the installation's
// passphrase. Every field is enciphered on its own from the start of the key
// stream, so equal texts give equal bytes in every file.

#include "platform/base/win_types.h"
#include "platform/crypt/wincrypt.h"

class CDataCodec {
 public:
  CDataCodec();
  ~CDataCodec();
  CDataCodec(const CDataCodec&) = delete;
  CDataCodec& operator=(const CDataCodec&) = delete;

  // Enciphers the text up to its NUL into pOut (which needs the text's
  // length); *pdwOutLen receives that length.
  BOOL Encrypt(const char* pszText, BYTE* pOut, DWORD* pdwOutLen);
  // Deciphers dwLen bytes into pOut (which needs dwLen + 1) and puts a NUL
  // behind the plaintext.
  BOOL Decrypt(const BYTE* pIn, char* pOut, DWORD dwLen);

  bool IsReady() const { return m_bReady != 0; }

  char m_szPassphrase[10];
  HCRYPTPROV m_hProv;
  HCRYPTKEY m_hKey;
  HCRYPTHASH m_hHash;
  BYTE m_bReady;

 private:
  // Puts the key stream back to its start after a field failed halfway; an
  // object whose stream cannot be restarted stops being ready.
  bool RestartStream(bool encrypt);
  // Enciphers or deciphers `total` bytes in pieces into `out`, logging a
  // failure; `done` receives the bytes finished.
  bool CipherPieces(bool encrypt, const BYTE* in, BYTE* out, DWORD total, DWORD& done);

  // The start of the key's stream, taken once: every field fits in it, and
  // ciphering one is then an XOR without a handle look-up or a lock.
  platform::crypt::KeyStream m_Stream;
};

// The installation's passphrase: the string value "CipherPassphrase" under
// the program's registry key, "Qbrw584M" when it is absent. False (and no
// passphrase) when the value is present but unusable.
bool ReadCipherPassphrase(char* out, std::size_t outSize);

inline constexpr const char* kDefaultCipherPassphrase = "Qbrw584M";
inline constexpr const char* kCipherKeyContainer = "SehfesgbKQ3";
