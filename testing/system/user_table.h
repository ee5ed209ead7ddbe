#pragma once
// User records for the tests of the user table and of what reads it,
// enciphered and read back without the program's own parsers and writers,
// and a sandbox with a database object owned by kOwner.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "database/data_codec.h"
#include "database/file_names.h"
#include "database/littlebigdatabase.h"
#include "platform/ui/services/messagebox.h"
#include "testing/sandbox.h"
#include "testing/system/records.h"
#include "testing/test_environment.h"

namespace user_test {

struct User {
  std::string id, login, password, status, profile, timestamp;
  bool operator==(const User&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const User& u) {
  return os << "{" << u.id << ", " << u.login << ", " << u.password << ", " << u.status << ", " << u.profile << ", "
            << u.timestamp << "}";
}

inline User NewUser(const std::string& id, const std::string& login, const std::string& password) {
  return {id, login, password, "OFF", "101", "-1"};
}

inline std::string Encipher(CDataCodec& codec, const std::string& text) {
  std::vector<BYTE> out(text.size() + 1);
  DWORD n = 0;
  EXPECT_TRUE(codec.Encrypt(text.c_str(), out.data(), &n));
  return std::string(reinterpret_cast<const char*>(out.data()), n);
}

inline std::string Decipher(CDataCodec& codec, const std::string& bytes) {
  std::vector<char> out(bytes.size() + 1);
  EXPECT_TRUE(codec.Decrypt(reinterpret_cast<const BYTE*>(bytes.data()), out.data(), static_cast<DWORD>(bytes.size())));
  return std::string(out.data(), bytes.size());
}

inline std::string RecordBytes(CDataCodec& codec, const User& u) {
  return record_test::Frame({Encipher(codec, u.id), Encipher(codec, u.login), Encipher(codec, u.password),
                             Encipher(codec, u.status), Encipher(codec, u.profile), Encipher(codec, u.timestamp)});
}

inline std::string TableBytes(const std::vector<User>& users) {
  CDataCodec codec;
  std::string out;
  for (const auto& u : users) out += RecordBytes(codec, u);
  return out;
}

// Reads a table without the program's parsers.
inline std::vector<User> DecodeTable(const std::string& bytes) {
  CDataCodec codec;
  std::vector<User> users;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t lengths[6];
    for (auto& length : lengths) {
      const std::size_t tab = bytes.find('\t', pos);
      if (tab == std::string::npos) {
        ADD_FAILURE() << "cut record at " << pos;
        return users;
      }
      length = std::stoul(bytes.substr(pos, tab - pos));
      pos = tab + 1;
    }
    std::string fields[6];
    for (int i = 0; i < 6; ++i) {
      fields[i] = Decipher(codec, bytes.substr(pos, lengths[i]));
      pos += lengths[i];
      EXPECT_EQ(bytes[pos], '\t');
      ++pos;
    }
    EXPECT_EQ(bytes[pos], '\n');
    ++pos;
    users.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
  }
  return users;
}

using testing_support::kOwner;
inline constexpr char kStamp[] = "09/03/2026  07:05:03 :: ";

// A sandbox with a database object owned by kOwner, whose first cipher has
// already been made (it logs the creation of the key container).
class UserTableFixture : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    db_ = std::make_unique<CLittleBigDataBase>();
    db_->SetOwner(kOwner, &logonFlag_);
    // The first cipher of an account creates its key container and logs that.
    { CDataCodec first; }
    std::filesystem::remove(sandbox().DataFile(kLogFileName));
  }
  void TearDown() override {
    db_.reset();
    SandboxTest::TearDown();
  }

  CLittleBigDataBase& db() { return *db_; }
  std::string TablePath() { return sandbox().DataFile("morvidexGP.cdb"); }
  std::string Table() { return testing_support::ReadFileBytes(TablePath()); }
  std::vector<User> Users() { return DecodeTable(Table()); }
  void WriteTable(const std::vector<User>& users) { testing_support::WriteFileBytes(TablePath(), TableBytes(users)); }
  std::string LogText() { return testing_support::ReadFileBytes(sandbox().DataFile(kLogFileName)); }

  void ExpectBox(std::size_t index, const std::string& text, const std::string& caption, UINT style) {
    ASSERT_LT(index, ui().Boxes().size());
    const auto& box = ui().Boxes()[index];
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, caption);
    EXPECT_EQ(box.style, style);
    EXPECT_EQ(box.owner, kOwner);
  }
  int logonFlag_ = 7;

 private:
  std::unique_ptr<CLittleBigDataBase> db_;
};

}  // namespace user_test
