#include "platform/com/registrar.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/strings.h"
#include "platform/com/com_resources.h"
#include "platform/registry/registry.h"

namespace platform::com {
namespace {

// Guards g_lastError, which all Registrar objects of the process share.
std::mutex g_errorMutex;
std::string g_lastError;

void NoteError(const std::string& error) {
  std::lock_guard lock(g_errorMutex);
  g_lastError = error;
}

// --- reading a script ---

struct Token {
  // The text after replacement, without its outer quotes.
  std::string text;
  // A quoted token is never taken as punctuation, a keyword, a hive or a value type, so a key may
  // be called 'Delete' or 'val' when it is quoted.
  bool quoted = false;
  int line = 0;
};

// noRemove keeps the key itself when unregistering. forceRemove deletes the whole tree before
// creating the key, and again when unregistering. remove deletes the tree when registering and
// does nothing when unregistering.
enum class Mark { none, noRemove, forceRemove, remove };

struct Value {
  std::string name;  // empty: the key's default value
  // Selects the member that counts: text for REG_SZ, number for REG_DWORD.
  DWORD type = REG_SZ;
  std::string text;
  DWORD number = 0;
  int line = 0;
};

struct Key {
  Mark mark = Mark::none;
  std::string name;
  std::optional<Value> defaultValue;
  std::vector<Value> values;
  std::vector<Key> subkeys;
  int line = 0;
};

struct Hive {
  HKEY handle = nullptr;
  std::string name;
  std::vector<Key> keys;
};

// Recursive descent over a token list built in advance. The parser keeps a view of the script and
// a reference to the replacements, so both must outlive it, and one object parses one script.
// Methods that return false have set the error through Fail, and callers just pass the false on.
class Parser {
 public:
  Parser(std::string_view script, const std::map<std::string, std::string>& replacements)
      : script_(script), replacements_(replacements) {}

  bool Parse(std::vector<Hive>& hives) {
    if (!Tokenize()) return false;
    while (pos_ < tokens_.size()) {
      Hive hive;
      if (!ParseHive(hive)) return false;
      hives.push_back(std::move(hive));
    }
    return true;
  }
  const std::string& Error() const { return error_; }

 private:
  bool Fail(int line, const std::string& what) {
    error_ = "line " + std::to_string(line) + ": " + what;
    return false;
  }

  // Expands %NAME% from the replacements and turns %% into a single percent sign: "100%%" gives
  // "100%". Inserted text is not scanned again, so a percent sign inside a replacement stays as it
  // is. An unknown name is an error, not an empty text.
  bool Replace(const std::string& raw, int line, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '%') {
        out.push_back(raw[i]);
        continue;
      }
      const std::size_t end = raw.find('%', i + 1);
      if (end == std::string::npos) return Fail(line, "a '%' without its closing '%'");
      if (end == i + 1) {
        out.push_back('%');
      } else {
        const std::string name = raw.substr(i + 1, end - i - 1);
        auto it = replacements_.find(ToUpperAscii(name));
        if (it == replacements_.end()) return Fail(line, "no replacement for %" + name + "%");
        out += it->second;
      }
      // Moves to the closing percent sign; the loop's increment then steps past it.
      i = end;
    }
    return true;
  }

  // Bare words end at white space alone, so braces and '=' must stand apart: "Key{" is one token.
  // A quote opens quoted text only at the start of a token. Replacement comes after the splitting,
  // so a path with spaces put in for %MODULE% remains one token.
  bool Tokenize() {
    int line = 1;
    std::size_t i = 0;
    while (i < script_.size()) {
      const char c = script_[i];
      if (c == '\n') {
        ++line;
        ++i;
        continue;
      }
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
        continue;
      }
      Token token;
      token.line = line;
      std::string raw;
      if (c == '\'') {
        token.quoted = true;
        ++i;
        for (;;) {
          if (i >= script_.size()) return Fail(token.line, "a quoted text without its closing quote");
          if (script_[i] == '\'') {
            // A doubled quote stands for one quote inside the text: 'it''s' reads as it's.
            if (i + 1 < script_.size() && script_[i + 1] == '\'') {
              raw.push_back('\'');
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          // Counts lines inside quoted text too, so later messages stay right; the token keeps the
          // line it began on.
          if (script_[i] == '\n') ++line;
          raw.push_back(script_[i++]);
        }
      } else {
        while (i < script_.size() && !std::isspace(static_cast<unsigned char>(script_[i]))) raw.push_back(script_[i++]);
      }
      if (!Replace(raw, token.line, token.text)) return false;
      tokens_.push_back(std::move(token));
    }
    return true;
  }

  const Token* Peek() const { return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr; }
  // The line to blame when the script ends too early.
  int LastLine() const { return tokens_.empty() ? 1 : tokens_.back().line; }
  // Exact comparison, for punctuation; IsWord ignores case, for keywords. Both accept the null
  // that Peek gives at the end.
  bool Is(const Token* t, const char* word) const { return t != nullptr && !t->quoted && t->text == word; }
  bool IsWord(const Token* t, const char* word) const {
    return t != nullptr && !t->quoted && EqualsIgnoreCase(t->text, word);
  }

  bool Expect(const char* what) {
    const Token* t = Peek();
    if (!Is(t, what)) {
      return Fail(t != nullptr ? t->line : LastLine(),
                  std::string("'") + what + "' expected" + (t != nullptr ? ", found '" + t->text + "'" : " at the end"));
    }
    ++pos_;
    return true;
  }

  // Takes a token without checking for the end, since Parse calls it only while tokens remain. The
  // null passed to ParseBlock makes a value directly under a hive an error.
  bool ParseHive(Hive& hive) {
    const Token& t = tokens_[pos_++];
    if (!t.quoted && (EqualsIgnoreCase(t.text, "HKCR") || EqualsIgnoreCase(t.text, "HKEY_CLASSES_ROOT"))) {
      hive.handle = HKEY_CLASSES_ROOT;
      hive.name = "HKEY_CLASSES_ROOT";
    } else if (!t.quoted && (EqualsIgnoreCase(t.text, "HKLM") || EqualsIgnoreCase(t.text, "HKEY_LOCAL_MACHINE"))) {
      hive.handle = HKEY_LOCAL_MACHINE;
      hive.name = "HKEY_LOCAL_MACHINE";
    } else {
      return Fail(t.line, "unknown hive '" + t.text + "' (HKCR or HKLM)");
    }
    if (!Expect("{")) return false;
    return ParseBlock(hive.keys, nullptr);
  }

  // Keys (and, inside a key, values) up to the closing brace.
  bool ParseBlock(std::vector<Key>& keys, std::vector<Value>* values) {
    // ParseBlock and ParseKey call each other, one level for each nested block. The opening brace
    // is already consumed by the caller; the closing one is consumed here.
    for (;;) {
      const Token* t = Peek();
      if (t == nullptr) return Fail(LastLine(), "'}' expected at the end");
      if (Is(t, "}")) {
        ++pos_;
        return true;
      }
      if (IsWord(t, "val")) {
        if (values == nullptr) return Fail(t->line, "a value outside a key");
        ++pos_;
        Value value;
        const Token* name = Peek();
        if (!Name(name, "value name")) return false;
        value.name = name->text;
        value.line = name->line;
        ++pos_;
        if (!Expect("=") || !ParseData(value)) return false;
        values->push_back(std::move(value));
        continue;
      }
      Key key;
      if (!ParseKey(key)) return false;
      keys.push_back(std::move(key));
    }
  }

  // Checks a key or value name without consuming it. An empty name is refused because it would
  // mean the default value, which is written with '=' after the key name. A backslash is refused
  // so that each level is a Key of its own, with its own mark.
  bool Name(const Token* t, const char* what) {
    if (t == nullptr) return Fail(LastLine(), std::string(what) + " expected at the end");
    if (!t->quoted && (t->text == "{" || t->text == "}" || t->text == "=")) {
      return Fail(t->line, std::string(what) + " expected, found '" + t->text + "'");
    }
    if (t->text.empty()) return Fail(t->line, std::string("empty ") + what);
    if (t->text.find('\\') != std::string::npos) {
      return Fail(t->line, std::string(what) + " '" + t->text + "' holds a backslash; write nested keys");
    }
    return true;
  }

  // Reads an optional mark, the name, an optional default value and an optional block, in that
  // order. A key marked Delete may have neither value nor block, as nothing is created for it.
  bool ParseKey(Key& key) {
    const Token* t = Peek();
    if (IsWord(t, "NoRemove")) {
      key.mark = Mark::noRemove;
    } else if (IsWord(t, "ForceRemove")) {
      key.mark = Mark::forceRemove;
    } else if (IsWord(t, "Delete")) {
      key.mark = Mark::remove;
    }
    if (key.mark != Mark::none) ++pos_;
    t = Peek();
    if (!Name(t, "key name")) return false;
    key.name = t->text;
    key.line = t->line;
    ++pos_;
    if (Is(Peek(), "=")) {
      if (key.mark == Mark::remove) return Fail(key.line, "a key marked Delete takes no value");
      ++pos_;
      Value value;
      value.line = key.line;
      if (!ParseData(value)) return false;
      key.defaultValue = std::move(value);
    }
    if (Is(Peek(), "{")) {
      if (key.mark == Mark::remove) return Fail(key.line, "a key marked Delete takes no block");
      ++pos_;
      return ParseBlock(key.subkeys, &key.values);
    }
    return true;
  }

  bool ParseData(Value& value) {
    const Token* type = Peek();
    if (type == nullptr) return Fail(LastLine(), "a value type (s or d) expected at the end");
    if (type->quoted || (type->text != "s" && type->text != "S" && type->text != "d" && type->text != "D")) {
      return Fail(type->line, "unknown value type '" + type->text + "' (s or d)");
    }
    const bool number = type->text == "d" || type->text == "D";
    ++pos_;
    const Token* data = Peek();
    if (data == nullptr) return Fail(LastLine(), "a value expected at the end");
    if (!data->quoted && (data->text == "{" || data->text == "}" || data->text == "=")) {
      return Fail(data->line, "a value expected, found '" + data->text + "'");
    }
    ++pos_;
    if (!number) {
      value.type = REG_SZ;
      value.text = data->text;
      return true;
    }
    char* end = nullptr;
    const std::string& text = data->text;
    // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal: 0x10 is 16 and 010 is 8. The
    // test on end refuses trailing text such as 12abc. A number too large for strtoull comes back
    // as its maximum and fails the 32-bit limit, as 4294967296 does. A leading '-' is refused
    // since strtoull would wrap it to an unsigned value.
    const unsigned long long n = std::strtoull(text.c_str(), &end, 0);
    if (text.empty() || text[0] == '-' || *end != '\0' || n > 0xFFFFFFFFull) {
      return Fail(data->line, "'" + text + "' is not a number of 32 bits");
    }
    value.type = REG_DWORD;
    value.number = static_cast<DWORD>(n);
    return true;
  }

  std::string_view script_;
  const std::map<std::string, std::string>& replacements_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  std::string error_;
};

// --- writing it ---

class Writer {
 public:
  // Holds a reference to the caller's error text, which is written only on failure.
  explicit Writer(std::string& error) : error_(error) {}

  // Creates the key, then its default value, named values and subkeys, stopping at the first
  // failure. The path serves the error messages; the registry calls work from the parent handle
  // and the key's own name.
  HRESULT Register(HKEY parent, const std::string& parentPath, const Key& key) {
    const std::string path = parentPath + "\\" + key.name;
    if (key.mark == Mark::forceRemove || key.mark == Mark::remove) {
      const LONG rc = RegDeleteTreeA(parent, key.name.c_str());
      // A tree that is not there counts as deleted, which is the normal case on a first
      // registration.
      if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return Fail(rc, "cannot delete", path);
      if (key.mark == Mark::remove) return S_OK;
    }
    HKEY handle = nullptr;
    LONG rc = RegCreateKeyExA(parent, key.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &handle, nullptr);
    if (rc != ERROR_SUCCESS) return Fail(rc, "cannot create", path);
    HRESULT hr = S_OK;
    if (key.defaultValue) hr = SetValue(handle, path, *key.defaultValue);
    for (std::size_t i = 0; SUCCEEDED(hr) && i < key.values.size(); ++i) hr = SetValue(handle, path, key.values[i]);
    for (std::size_t i = 0; SUCCEEDED(hr) && i < key.subkeys.size(); ++i) hr = Register(handle, path, key.subkeys[i]);
    // Reached after success and failure alike, so the handle is closed once on both.
    RegCloseKey(handle);
    return hr;
  }

  // Undoes Register from the inside out: subkeys first, then values, then the key. What is already
  // missing is no error, so unregistering twice succeeds.
  HRESULT Unregister(HKEY parent, const std::string& parentPath, const Key& key) {
    const std::string path = parentPath + "\\" + key.name;
    // Registering deleted this key, and there is no record from which to restore it.
    if (key.mark == Mark::remove) return S_OK;
    if (key.mark == Mark::forceRemove) {
      const LONG rc = RegDeleteTreeA(parent, key.name.c_str());
      if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return Fail(rc, "cannot delete", path);
      return S_OK;
    }
    HKEY handle = nullptr;
    LONG rc = RegOpenKeyExA(parent, key.name.c_str(), 0, KEY_ALL_ACCESS, &handle);
    if (rc == ERROR_FILE_NOT_FOUND) return S_OK;
    if (rc != ERROR_SUCCESS) return Fail(rc, "cannot open", path);
    HRESULT hr = S_OK;
    for (std::size_t i = 0; SUCCEEDED(hr) && i < key.subkeys.size(); ++i) hr = Unregister(handle, path, key.subkeys[i]);
    for (std::size_t i = 0; SUCCEEDED(hr) && i < key.values.size(); ++i) hr = DeleteValue(handle, path, key.values[i].name);
    // A NoRemove key keeps its default value, though its named values were deleted just above.
    if (SUCCEEDED(hr) && key.mark == Mark::none && key.defaultValue) hr = DeleteValue(handle, path, "");
    bool empty = false;
    // An unmarked key goes only when nothing is left in it, so values or subkeys that others added
    // keep it alive. The counts are read after the script's own entries are gone.
    if (SUCCEEDED(hr) && key.mark == Mark::none) {
      DWORD subkeys = 0;
      DWORD values = 0;
      rc = RegQueryInfoKeyA(handle, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, nullptr);
      if (rc != ERROR_SUCCESS) hr = Fail(rc, "cannot read", path);
      empty = rc == ERROR_SUCCESS && subkeys == 0 && values == 0;
    }
    RegCloseKey(handle);
    if (SUCCEEDED(hr) && empty) {
      // Deletes by name from the parent, after the key's own handle is closed.
      rc = RegDeleteKeyA(parent, key.name.c_str());
      if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) hr = Fail(rc, "cannot delete", path);
    }
    return hr;
  }

 private:
  HRESULT Fail(LONG rc, const char* what, const std::string& path) {
    error_ = std::string(what) + " " + path + " (error " + std::to_string(rc) + ")";
    // The code is nonzero here, so the result is a failure and ends the callers' SUCCEEDED loops.
    return HRESULT_FROM_WIN32(rc);
  }

  HRESULT SetValue(HKEY key, const std::string& path, const Value& value) {
    LONG rc = ERROR_SUCCESS;
    if (value.type == REG_DWORD) {
      rc = RegSetValueExA(key, value.name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                          sizeof value.number);
    } else {
      // The stored size includes the NUL: "Apartment" takes 10 bytes.
      rc = RegSetValueExA(key, value.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                          static_cast<DWORD>(value.text.size() + 1));
    }
    if (rc != ERROR_SUCCESS) return Fail(rc, "cannot write a value of", path);
    return S_OK;
  }

  HRESULT DeleteValue(HKEY key, const std::string& path, const std::string& name) {
    const LONG rc = RegDeleteValueA(key, name.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return Fail(rc, "cannot delete a value of", path);
    return S_OK;
  }

  std::string& error_;
};

// The reverse of Tokenize and Replace: quotes and percent signs are doubled so that they read back
// as themselves. The text 50%'s becomes '50%%''s'.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out.push_back(c);
    if (c == '\'' || c == '%') out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

}  // namespace

void Registrar::AddReplacement(std::string_view name, std::string item) {
  // Names are stored in upper case because Replace looks them up that way; adding a name again
  // overwrites its item.
  replacements_[ToUpperAscii(name)] = std::move(item);
}

HRESULT Registrar::RegisterScript(std::string_view script) { return Run(script, true); }
HRESULT Registrar::UnregisterScript(std::string_view script) { return Run(script, false); }
HRESULT Registrar::RegisterResource(HMODULE module, int id) { return RunResource(module, id, true); }
HRESULT Registrar::UnregisterResource(HMODULE module, int id) { return RunResource(module, id, false); }

HRESULT Registrar::RunResource(HMODULE module, int id, bool doRegister) {
  std::optional<std::string> script = FindRegistryResource(module, id);
  if (!script) {
    lastError_ = "the module has no registry script " + std::to_string(id);
    // Run, which otherwise records the outcome, is not reached on this path.
    NoteError(lastError_);
    return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  return Run(*script, doRegister);
}

HRESULT Registrar::Run(std::string_view script, bool doRegister) {
  lastError_.clear();
  std::vector<Hive> hives;
  Parser parser(script, replacements_);
  HRESULT hr = S_OK;
  if (!parser.Parse(hives)) {
    lastError_ = parser.Error();
    hr = E_FAIL;
  }
  Writer writer(lastError_);
  if (SUCCEEDED(hr)) {
    // One change of the registry: no other process sees a key of the script
    // deleted and not yet created again, or created without its values.
    platform::registry::Batch batch;
    for (std::size_t h = 0; SUCCEEDED(hr) && h < hives.size(); ++h) {
      for (std::size_t k = 0; SUCCEEDED(hr) && k < hives[h].keys.size(); ++k) {
        hr = doRegister ? writer.Register(hives[h].handle, hives[h].name, hives[h].keys[k])
                        : writer.Unregister(hives[h].handle, hives[h].name, hives[h].keys[k]);
      }
    }
    if (const LONG saved = batch.Commit(); saved != ERROR_SUCCESS && SUCCEEDED(hr)) {
      lastError_ = "cannot save the registry (error " + std::to_string(saved) + ")";
      hr = HRESULT_FROM_WIN32(saved);
    }
  }
  NoteError(lastError_);
  return hr;
}

std::string LastRegistrationError() {
  // The copy is made under the lock, so another thread's registration cannot change it midway.
  std::lock_guard lock(g_errorMutex);
  return g_lastError;
}

// Leaves %FriendlyName%, %MODULE% and %APPID% in the script; they need replacements before it is
// run, or parsing fails. The class's own texts go through Quote and are taken literally. Empty
// optional members leave out their entries.
std::string ClassRegistrationScript(const ClassRegistration& cls) {
  const std::string clsid = Quote(cls.clsid);
  std::string s = "HKCR\n{\n";
  if (!cls.progId.empty()) {
    s += "  " + Quote(cls.progId) + " = s '%FriendlyName%'\n  {\n    CLSID = s " + clsid + "\n  }\n";
  }
  if (!cls.versionIndependentProgId.empty()) {
    s += "  " + Quote(cls.versionIndependentProgId) + " = s '%FriendlyName%'\n  {\n    CLSID = s " + clsid + "\n";
    if (!cls.progId.empty()) s += "    CurVer = s " + Quote(cls.progId) + "\n";
    s += "  }\n";
  }
  // CLSID is shared by all classes, so NoRemove keeps it, while ForceRemove rebuilds this class's
  // key from scratch and later deletes it whole.
  s += "  NoRemove CLSID\n  {\n    ForceRemove " + clsid + " = s '%FriendlyName%'\n    {\n";
  if (!cls.progId.empty()) s += "      ProgID = s " + Quote(cls.progId) + "\n";
  if (!cls.versionIndependentProgId.empty()) {
    s += "      VersionIndependentProgID = s " + Quote(cls.versionIndependentProgId) + "\n";
  }
  s += "      ForceRemove Programmable\n";
  s += "      InprocServer32 = s '%MODULE%'\n      {\n        val ThreadingModel = s " + Quote(cls.threadingModel) +
       "\n      }\n";
  if (!cls.libid.empty()) s += "      TypeLib = s " + Quote(cls.libid) + "\n";
  s += "      val AppID = s '%APPID%'\n    }\n  }\n}\n";
  return s;
}

}  // namespace platform::com
