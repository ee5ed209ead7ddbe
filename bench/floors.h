#pragma once
// The floors of the table figures: what any implementation must do to give
// the same answer from the same file, and nothing more, written with POSIX
// calls and nettle directly so that a reader can check that each floor does
// no work its job does not need.
//
// Every field of both tables is enciphered on its own from the start of one
// RC4 key stream, so equal texts have equal ciphertexts: a floor finds a
// record by comparing ciphertexts with its key enciphered once, and
// deciphers only the record it finds. Each floor reads its file once into a
// buffer sized from fstat, and a floor that changes the file writes the new
// table (the old bytes less the replaced record, plus the new record) to a
// temporary file beside it, syncs it, renames it over the table and syncs
// the directory, as a safe rewrite must.

#include <nettle/arcfour.h>

#include <cstddef>
#include <memory>
#include <string>

namespace bench::floors {

// The field cipher's key: RC4 keyed with the whole MD5 digest of the
// installation's passphrase, as the program derives it.
class FieldKey {
 public:
  // The passphrase as the program reads it from its setting; throws
  // std::runtime_error when the setting is not usable.
  static std::string InstalledPassphrase();
  explicit FieldKey(const std::string& passphrase);
  // Enciphers or deciphers `size` bytes from the start of the key stream.
  void Apply(const char* in, char* out, std::size_t size) const;
  std::string Encipher(const std::string& plain) const;

 private:
  arcfour_ctx start_;
};

// A whole file in one buffer of its size.
struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  unsigned mode = 0;  // its permission bits
};
// One open, one fstat, reads until the size is in; false on any failure.
bool ReadFile(const std::string& path, FileBytes& file);

// One record of a table as it stands in the file: where it begins and ends
// and where each of its fields lies.
struct RecordView {
  static constexpr int kMaxFields = 6;
  std::size_t begin = 0;
  std::size_t end = 0;  // one past its LF
  const char* field[kMaxFields] = {};
  std::size_t length[kMaxFields] = {};
};
// Walks the framing of the record at `offset` (n decimal lengths each
// followed by a TAB, then the n fields each followed by one byte, then an
// LF) into `record`; false at the end or where the framing does not hold.
bool NextRecord(const FileBytes& file, std::size_t offset, int fields, RecordView& record);

// A deciphered record, the fields in file order.
struct PlainRecord {
  std::string field[RecordView::kMaxFields];
};

// Recall: the first record of the URL table whose owner ID and URL are
// exactly the given ones, deciphered whole. False when there is none or the
// file cannot be read.
bool RecallFloor(const std::string& path, const FieldKey& key, const std::string& userId, const std::string& url,
                 PlainRecord& found);

// Store: the same search, then the table rewritten with the record of the
// key (if any) cut out and the new record appended. Its field 5 is the
// timestamp and the flags of the replaced record (0 for a new one), as a
// store that keeps the stored flags writes it.
bool StoreFloor(const std::string& path, const FieldKey& key, const std::string& userId, const std::string& url,
                const std::string& login, const std::string& password, const std::string& timestamp);

// The session of the user table: the first record whose status is "ON".
struct Session {
  bool found = false;
  std::string userId;
  int profile = 0;
  std::string timestamp;
};
// Session check of a session that never expires: the status fields
// compared enciphered with "ON", and of the hit only the fields the check
// reads (owner ID, profile, timestamp) deciphered. False when the file
// cannot be read or holds no such session.
bool SessionCheckFloor(const std::string& path, const FieldKey& key, Session& session);

// Session refresh: the same check and, for a session that has not expired
// (its logon timestamp less than the timeout before `now`, both
// DDMMYYYYhhmmss texts, and after the account's logon), the table rewritten
// with the session's record cut out and appended again with `now` as its
// timestamp. False when the file cannot be read or written, or there is no
// live session. Work the program's rules demand of every check is done as
// plainly: the options file at `optionsPath` is read once for the timeout
// (one hour when it cannot be read or names none), and the account's logon
// time is taken through the call the program makes. The directory lock and
// the read-back check of the new table are left out.
bool SessionRefreshFloor(const std::string& path, const std::string& optionsPath, const FieldKey& key,
                         const std::string& now, Session& session);

}  // namespace bench::floors
