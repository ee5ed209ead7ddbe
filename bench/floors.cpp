#include "bench/floors.h"

#include <fcntl.h>
#include <nettle/md5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "database/data_codec.h"
#include "database/buffer_sizes.h"
#include "database/windows_account.h"

namespace bench::floors {
namespace {

constexpr int kUrlFields = 5;
constexpr int kUserFields = 6;
// The user table's fields.
constexpr int kUserId = 0;
constexpr int kStatus = 3;
constexpr int kProfile = 4;
constexpr int kTimestamp = 5;
// The profile bit of a session that never expires.
constexpr int kSessionNeverExpires = 2;

bool Equal(const char* bytes, std::size_t length, const std::string& wanted) {
  return length == wanted.size() && std::memcmp(bytes, wanted.data(), length) == 0;
}

std::string Deciphered(const FieldKey& key, const char* bytes, std::size_t length) {
  std::string plain(length, '\0');
  key.Apply(bytes, plain.data(), length);
  return plain;
}

// The first record of `fields` fields from `offset` on whose field `a`
// holds the bytes `wantA` and (when b >= 0) field `b` the bytes `wantB`.
bool FindRecord(const FileBytes& file, int fields, int a, const std::string& wantA, int b, const std::string& wantB,
                RecordView& hit) {
  std::size_t offset = 0;
  while (NextRecord(file, offset, fields, hit)) {
    if (Equal(hit.field[a], hit.length[a], wantA) && (b < 0 || Equal(hit.field[b], hit.length[b], wantB))) {
      return true;
    }
    offset = hit.end;
  }
  return false;
}

// Appends one record: the lengths, each with a TAB, then the fields, each
// with a TAB, then an LF.
void AppendFramed(std::string& out, const std::string* fields, int n) {
  for (int i = 0; i < n; ++i) {
    out += std::to_string(fields[i].size());
    out += '\t';
  }
  for (int i = 0; i < n; ++i) {
    out += fields[i];
    out += '\t';
  }
  out += '\n';
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The new table: file's bytes less [cutBegin, cutEnd), then `appended`,
// written to a temporary file beside `path` with the old file's permission
// bits, synced, renamed over it, and the directory synced.
bool Rewrite(const std::string& path, const FileBytes& file, std::size_t cutBegin, std::size_t cutEnd,
             const std::string& appended) {
  const std::string temp = path + ".floor";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, file.mode);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, file.data.get(), cutBegin) &&
            WriteAll(fd, file.data.get() + cutEnd, file.size - cutEnd) &&
            WriteAll(fd, appended.data(), appended.size()) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) return false;
  const std::string dir = path.substr(0, path.rfind('/') + 1);
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  ok = fsync(dirFd) == 0;
  return close(dirFd) == 0 && ok;
}

// Seconds of a DDMMYYYYhhmmss text since 1 March of year 0; -1 when it is
// not one.
long long TimestampSeconds(const std::string& text) {
  if (text.size() != 14) return -1;
  long long digits[14];
  for (int i = 0; i < 14; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    digits[i] = text[i] - '0';
  }
  const auto two = [&](int at) { return digits[at] * 10 + digits[at + 1]; };
  const long long day = two(0);
  long long month = two(2);
  long long year = two(4) * 100 + two(6);
  // Days from the civil date, the year starting in March.
  if (month <= 2) {
    year -= 1;
    month += 12;
  }
  const long long days = 365 * year + year / 4 - year / 100 + year / 400 + (153 * (month - 3) + 2) / 5 + day - 1;
  return ((days * 24 + two(8)) * 60 + two(10)) * 60 + two(12);
}

// The profile field as the check reads it: a decimal number.
int ProfileNumber(const std::string& text) {
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The session timeout in seconds from the options text: the number after
// "SessionExpirationTime" and its "=" as hours * 100 + minutes; one hour
// when the text has none.
long TimeoutSeconds(const FileBytes& options, bool read) {
  static const std::string key = "SessionExpirationTime";
  long hhmm = 100;
  if (read) {
    const std::string text(options.data.get(), options.size);
    std::size_t at = text.find(key);
    if (at != std::string::npos) {
      at += key.size();
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '=')) ++at;
      long n = 0;
      bool digits = false;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9' && n < 100000) {
        n = n * 10 + (text[at++] - '0');
        digits = true;
      }
      if (digits) hhmm = n;
    }
  }
  return (hhmm / 100) * 3600 + (hhmm % 100) * 60;
}

// The account's logon time as a DDMMYYYYhhmmss text, through the call the
// program makes; empty when there is none.
std::string AccountLogonText() {
  char account[kFieldBufferSize] = {};
  SYSTEMTIME logon{};
  FindLoggedOnWindowsUser(account, logon);
  if (logon.wMonth == 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%02u%02u%04u%02u%02u%02u", logon.wDay, logon.wMonth, logon.wYear, logon.wHour,
                logon.wMinute, logon.wSecond);
  return text;
}

}  // namespace

std::string FieldKey::InstalledPassphrase() {
  char passphrase[sizeof(CDataCodec::m_szPassphrase)];
  if (!ReadCipherPassphrase(passphrase, sizeof passphrase)) {
    throw std::runtime_error("the cipher passphrase setting is not usable");
  }
  return passphrase;
}

FieldKey::FieldKey(const std::string& passphrase) {
  md5_ctx md5;
  md5_init(&md5);
  md5_update(&md5, passphrase.size(), reinterpret_cast<const uint8_t*>(passphrase.data()));
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&md5, sizeof digest, digest);
  arcfour_set_key(&start_, sizeof digest, digest);
}

void FieldKey::Apply(const char* in, char* out, std::size_t size) const {
  arcfour_ctx stream = start_;
  arcfour_crypt(&stream, size, reinterpret_cast<uint8_t*>(out), reinterpret_cast<const uint8_t*>(in));
}

std::string FieldKey::Encipher(const std::string& plain) const {
  return Deciphered(*this, plain.data(), plain.size());
}

bool ReadFile(const std::string& path, FileBytes& file) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = fstat(fd, &st) == 0;
  if (ok) {
    file.size = static_cast<std::size_t>(st.st_size);
    file.mode = st.st_mode & 07777U;
    file.data.reset(new char[file.size]);
    std::size_t got = 0;
    while (ok && got < file.size) {
      const ssize_t n = read(fd, file.data.get() + got, file.size - got);
      ok = n > 0;
      if (ok) got += static_cast<std::size_t>(n);
    }
  }
  return close(fd) == 0 && ok;
}

bool NextRecord(const FileBytes& file, std::size_t offset, int fields, RecordView& record) {
  const char* const text = file.data.get();
  std::size_t at = offset;
  for (int f = 0; f < fields; ++f) {
    std::size_t n = 0;
    const std::size_t digits = at;
    while (at < file.size && text[at] >= '0' && text[at] <= '9' && n <= file.size) {
      n = n * 10 + static_cast<std::size_t>(text[at++] - '0');
    }
    if (at == digits || at >= file.size || text[at++] != '\t' || n > file.size) return false;
    record.length[f] = n;
  }
  for (int f = 0; f < fields; ++f) {
    if (file.size - at < record.length[f] + 1) return false;
    record.field[f] = text + at;
    at += record.length[f] + 1;
  }
  if (at >= file.size || text[at++] != '\n') return false;
  record.begin = offset;
  record.end = at;
  return true;
}

bool RecallFloor(const std::string& path, const FieldKey& key, const std::string& userId, const std::string& url,
                 PlainRecord& found) {
  FileBytes file;
  if (!ReadFile(path, file)) return false;
  RecordView hit;
  if (!FindRecord(file, kUrlFields, 0, key.Encipher(userId), 1, key.Encipher(url), hit)) return false;
  for (int f = 0; f < kUrlFields; ++f) found.field[f] = Deciphered(key, hit.field[f], hit.length[f]);
  return true;
}

bool StoreFloor(const std::string& path, const FieldKey& key, const std::string& userId, const std::string& url,
                const std::string& login, const std::string& password, const std::string& timestamp) {
  FileBytes file;
  if (!ReadFile(path, file)) return false;
  std::string fields[kUrlFields] = {key.Encipher(userId), key.Encipher(url), key.Encipher(login),
                                    key.Encipher(password), ""};
  RecordView hit;
  std::string flags = "0";
  if (FindRecord(file, kUrlFields, 0, fields[0], 1, fields[1], hit)) {
    // Field 5 is "timestamp TAB flags".
    const std::string stamped = Deciphered(key, hit.field[4], hit.length[4]);
    flags = stamped.substr(stamped.find('\t') + 1);
  } else {
    hit.begin = hit.end = file.size;
  }
  fields[4] = key.Encipher(timestamp + "\t" + flags);
  std::string record;
  AppendFramed(record, fields, kUrlFields);
  return Rewrite(path, file, hit.begin, hit.end, record);
}

namespace {

// The check on a table already read: the status compared enciphered, the
// hit's owner ID, profile and timestamp deciphered.
bool FindSession(const FileBytes& file, const FieldKey& key, RecordView& hit, Session& session) {
  session.found = FindRecord(file, kUserFields, kStatus, key.Encipher("ON"), -1, "", hit);
  if (!session.found) return true;
  session.userId = Deciphered(key, hit.field[kUserId], hit.length[kUserId]);
  session.profile = ProfileNumber(Deciphered(key, hit.field[kProfile], hit.length[kProfile]));
  session.timestamp = Deciphered(key, hit.field[kTimestamp], hit.length[kTimestamp]);
  return true;
}

}  // namespace

bool SessionCheckFloor(const std::string& path, const FieldKey& key, Session& session) {
  FileBytes file;
  RecordView hit;
  return ReadFile(path, file) && FindSession(file, key, hit, session) && session.found &&
         (session.profile & kSessionNeverExpires) != 0;
}

bool SessionRefreshFloor(const std::string& path, const std::string& optionsPath, const FieldKey& key,
                         const std::string& now, Session& session) {
  FileBytes file;
  RecordView hit;
  if (!ReadFile(path, file) || !FindSession(file, key, hit, session) || !session.found) return false;
  const long long logon = TimestampSeconds(session.timestamp);
  const long long nowSeconds = TimestampSeconds(now);
  const long long elapsed = nowSeconds - logon;
  // The account must have logged on before the session began.
  const long long account = TimestampSeconds(AccountLogonText());
  if (account < 0 || account >= nowSeconds || account >= logon) return false;
  FileBytes options;
  const long timeoutSeconds = TimeoutSeconds(options, ReadFile(optionsPath, options));
  if (logon < 0 || elapsed < 0 || elapsed >= timeoutSeconds) return false;
  // The record again with the new timestamp; its other fields keep their
  // ciphertexts.
  std::string fields[kUserFields];
  for (int f = 0; f < kUserFields; ++f) fields[f].assign(hit.field[f], hit.length[f]);
  fields[kTimestamp] = key.Encipher(now);
  std::string record;
  AppendFramed(record, fields, kUserFields);
  return Rewrite(path, file, hit.begin, hit.end, record);
}

}  // namespace bench::floors
