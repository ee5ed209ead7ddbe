#pragma once
// A sandbox with two users of the program, alice ("4711") and bob ("815"),
// default options and a database object owned by kOwner; exchange files
// and their headers built without the program's writers, and the scripts
// of the exchange dialogs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/config_file.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "exchange/exportifpasswdprotect.h"
#include "exchange/importupdatedlg.h"
#include "platform/base/locked_rewrite.h"
#include "platform/ui/services/messagebox.h"
#include "resources/resource.h"
#include "testing/system/url_table.h"
#include "testing/system/user_table.h"
#include "testing/test_environment.h"

namespace exchange_test {

using namespace url_test;

inline constexpr char kAlice[] = "4711";
inline constexpr char kBob[] = "815";
// Enciphers to 9e 09 6f d4 a4 58 00 af 99 c3 0a: a TAB, a NUL and an LF.
inline constexpr char kAwkwardPassword[] = "pAabcdwxyzI";

// Bytes from hex digits, blanks ignored.
inline std::string Unhex(const std::string& hex) {
  std::string out;
  int high = -1;
  for (char c : hex) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  return out;
}

inline const std::string kUnprotectedHeader = Unhex(
    "37 09 32 09 31 35 09 df 66 37 98 f7 12 47 09 a0 07 09 a2 2d 7a e2 af 59 34 b8 84 dc 10 f7 58 2d cc 09 0a");
inline const std::string kProtectedPwHeader =
    Unhex("37 09 33 09 32 09 df 66 37 98 f7 12 47 09 b7 0d 5d 09 9e 3f 09 0a");

// A header of three plain texts, enciphered under the installation's key.
inline std::string Header(const std::string& version, const std::string& flag, const std::string& password) {
  CDataCodec codec;
  return record_test::Frame({user_test::Encipher(codec, version), user_test::Encipher(codec, flag),
                             user_test::Encipher(codec, password)});
}

// A table record without its first length and field: what the exchange
// file holds for it.
inline std::string Exported(const std::string& tableRecord) {
  const std::size_t lengthEnd = tableRecord.find('\t');
  const std::size_t idLength = std::stoul(tableRecord.substr(0, lengthEnd));
  // The other four lengths, then the fields behind the ID and its TAB.
  std::size_t pos = lengthEnd + 1;
  for (int i = 0; i < 4; ++i) pos = tableRecord.find('\t', pos) + 1;
  return tableRecord.substr(lengthEnd + 1, pos - lengthEnd - 1) + tableRecord.substr(pos + idLength + 1);
}

inline std::string ExportedOf(const Plain& p) { return Exported(Sealed(p)); }

inline Box ExportedBox(int n) {
  return {"Export file was completed successfully !\nTotal Urls exported: \t" + std::to_string(n),
          "Morvidex Information...", MB_ICONINFORMATION};
}
const Box kNothingToExport{"Nothing to export !", "Morvidex Information...", MB_ICONINFORMATION};
const Box kNoUrls{"No urls were found. Aborting export...", "Morvidex Warning...", MB_ICONINFORMATION};
const Box kExportTableDamaged{"Error while searching Morvidex database...", "Morvidex Warning...", MB_ICONERROR};
const Box kExportDecode{"Error while Morvidex was decoding exported data!", "Morvidex Error...", MB_ICONERROR};
const Box kExportWrite{"Error while Morvidex was exporting/writing data!", "Morvidex Error...", MB_ICONERROR};

const Box kCannotImport{"Error while attempting to import file to Morvidex Url database...", "Morvidex Warning...",
                        MB_ICONERROR};
const Box kIncompatible{"Incompatible Import File Version ! Aborting...", "Morvidex Error...", MB_ICONERROR};
const Box kBadPassword{"Bad password given! Aborting Import...", "Morvidex Warning...", MB_ICONERROR};
const Box kImportParse{"Error while parsing Morvidex imported file...", "Morvidex Warning...", MB_ICONERROR};
const Box kImportDecode{"Morvidex encountered an error while decoding imported info!", "Morvidex Error...",
                        MB_ICONERROR};
const Box kImportSearch{"Morvidex encountered an error while searching the local database!", "Morvidex Error...",
                        MB_ICONERROR};
const Box kNoneImported{"Import file was completed successfully but no urls were found to be imported or updated!",
                        "Morvidex Information...", MB_ICONINFORMATION};
inline Box Imported(int newUrls, int updated) {
  return {"Import file was completed successfully !\nTotal Urls imported: \t" + std::to_string(newUrls + updated) +
              "\nNew Urls imported: \t\t" + std::to_string(newUrls) + "\nUpdated Urls: \t\t" + std::to_string(updated),
          "Morvidex Information...", MB_ICONINFORMATION};
}
const Box kNoSuchUser{"No such user found in Morvidex Database...", "Morvidex Information", MB_ICONINFORMATION};

class ExchangeFixture : public UrlTableFixture {
 protected:
  void SetUp() override {
    UrlTableFixture::SetUp();
    testing_support::WriteFileBytes(db().m_szGlobalDbPath,
                                    user_test::TableBytes({user_test::NewUser(kAlice, "alice", "apw"),
                                                           user_test::NewUser(kBob, "bob", "bpw")}));
    ASSERT_EQ(db().WriteGlobalSettings(CGlobalSettingsInfo()), S_OK);
  }
  void TearDown() override {
    platform::SetBeforeRenameHookForTesting(nullptr);
    UrlTableFixture::TearDown();
  }

  std::string ExportPath(const std::string& name = "stored.mqv") { return sandbox().Root() + "/" + name; }

  // Exports for a user the caller has certified already.
  HRESULT Export(const char* userId, const std::string& path, int mode = EXPORT_ALL, HWND list = nullptr) {
    return db().ExportUrls(userId, path.c_str(), mode, list, TRUE);
  }
  void ScriptUnprotected() { ui().OnDialog(IDD_EXPORTIFPASSWDPROTECT).Click(IDOK); }
  void ScriptProtected(const std::string& password) {
    ui().OnDialog(IDD_EXPORTIFPASSWDPROTECT)
        .Check(IDC_EXPORT_PROTECT)
        .Type(IDC_EXPORT_PASSWORD, password)
        .Type(IDC_EXPORT_PASSWORD_VERIFY, password)
        .Click(IDOK);
  }

  HRESULT Import(const char* userId, const std::string& path) {
    CGlobalUserEntry user;
    record_test::SetText(user.m_szUserId, userId);
    return db().ImportUrls(user, path.c_str());
  }
  // Writes an exchange file and imports it.
  HRESULT ImportBytes(const char* userId, const std::string& bytes, const std::string& name = "in.mqv") {
    testing_support::WriteFileBytes(ExportPath(name), bytes);
    return Import(userId, ExportPath(name));
  }

  void ExpectExchangeBoxes(const std::vector<Box>& expected) { ExpectBoxes(expected); }
  // Dialogs shown so far, by template id.
  std::vector<int> DialogIds() {
    std::vector<int> ids;
    for (const auto& d : ui().Dialogs()) ids.push_back(d.templateId);
    return ids;
  }
};

}  // namespace exchange_test
