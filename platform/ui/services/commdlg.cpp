#include "platform/ui/services/commdlg.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/base/visible_text.h"
#include "platform/ui/services/backend.h"
#include "platform/ui/services/messagebox.h"

namespace platform::ui {
namespace {

// One value for the whole process, not one per thread. RunFileDialog clears it on entry, which is
// how a cancel, returning FALSE without an error, differs from a failure.
DWORD g_lastError = 0;

constexpr DWORD kUnsupported = OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE | OFN_ALLOWMULTISELECT;

// The description and pattern pairs, up to the empty string that ends them.
std::vector<FileFilter> ParseFilters(LPCSTR p) {
  std::vector<FileFilter> filters;
  if (p == nullptr) return filters;
  while (*p != '\0') {
    FileFilter f;
    f.description = p;
    // Steps over the text and its NUL. For "Text\0*.txt\0\0" the first step lands on "*.txt" and
    // the second on the final NUL, which ends the loop.
    p += f.description.size() + 1;
    if (*p == '\0') break;  // a description without its pattern ends the list
    f.patterns = p;
    p += f.patterns.size() + 1;
    filters.push_back(std::move(f));
  }
  return filters;
}

// The caller's text in the buffer, never read beyond its size.
std::string BufferText(const char* buffer, DWORD size) {
  if (buffer == nullptr) return "";
  std::size_t n = 0;
  while (n < size && buffer[n] != '\0') ++n;
  return std::string(buffer, n);
}

// Falls back to the root when the working directory cannot be read, so that there is an absolute
// base for relative paths.
std::string CurrentDirectory() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? std::string("/") : cwd.string();
}

// Joins a relative path to the base and resolves "." and ".." in the text alone, without following
// symbolic links. With base "/docs", "../a/" becomes "/a". The root keeps its slash.
std::string Absolute(const std::string& path, const std::string& base) {
  std::filesystem::path p(path);
  if (p.is_relative()) p = std::filesystem::path(base) / p;
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Expects a path without a trailing slash: "/a/b" gives "/a", and "/a" gives "/".
std::string Directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A failed lookup counts as "no" here and in Exists, instead of throwing through the C-style API.
bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Tells the person why a path was refused; they choose again after it.
void Refuse(HWND owner, const std::string& caption, const std::string& text) {
  MessageBoxA(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

bool SameExtension(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

BOOL Fail(DWORD code) {
  g_lastError = code;
  return FALSE;
}

// Why the caller's structure cannot be shown, or 0.
DWORD CheckCallerStructure(const OPENFILENAMEA* ofn) {
  if (ofn == nullptr) return CDERR_INITIALIZATION;
  if (ofn->lStructSize != sizeof(OPENFILENAMEA) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A) {
    return CDERR_STRUCTSIZE;
  }
  if ((ofn->Flags & kUnsupported) || ofn->lpstrFile == nullptr) return CDERR_INITIALIZATION;
  return 0;
}

// What the backend shows first, from the caller's structure.
FileDialogRequest RequestFrom(const OPENFILENAMEA& ofn, FileDialogRequest::Kind kind) {
  FileDialogRequest request;
  request.kind = kind;
  request.owner = ofn.hwndOwner;
  const bool save = kind == FileDialogRequest::Kind::kSave;
  request.title = ofn.lpstrTitle != nullptr ? ofn.lpstrTitle : (save ? "Save As" : "Open");
  request.filters = ParseFilters(ofn.lpstrFilter);
  if (!request.filters.empty()) {
    const DWORD index = ofn.nFilterIndex;
    request.filterIndex = index >= 1 && index <= request.filters.size() ? static_cast<int>(index - 1) : 0;
  }
  const std::string cwd = CurrentDirectory();
  request.initialDir = ofn.lpstrInitialDir != nullptr && *ofn.lpstrInitialDir != '\0'
                           ? Absolute(ofn.lpstrInitialDir, cwd)
                           : cwd;
  request.initialFile = BufferText(ofn.lpstrFile, ofn.nMaxFile);
  if (ofn.lpstrDefExt != nullptr) {
    std::string ext = ofn.lpstrDefExt;
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    request.defaultExtension = ext.substr(0, 3);  // only three characters are ever added
  }
  request.flags = ofn.Flags;
  request.maxPath = ofn.nMaxFile > 0 ? ofn.nMaxFile - 1 : 0;
  return request;
}

// What a chosen path must pass before the dialog takes it.
struct PathRules {
  bool pathMustExist = false;
  bool fileMustExist = false;
  bool overwritePrompt = false;
};

PathRules RulesFrom(const OPENFILENAMEA& ofn, FileDialogRequest::Kind kind) {
  const bool save = kind == FileDialogRequest::Kind::kSave;
  PathRules rules;
  rules.pathMustExist = (ofn.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) != 0;
  rules.fileMustExist = !save && (ofn.Flags & OFN_FILEMUSTEXIST);
  rules.overwritePrompt = save && (ofn.Flags & OFN_OVERWRITEPROMPT);
  return rules;
}

// Completes a chosen path with the default extension and holds it to the
// rules. A directory is opened instead, and a refused path is told to the
// person; either way the request is ready for their next choice.
bool Acceptable(HWND owner, FileDialogRequest& request, const PathRules& rules, std::string& path) {
  if (IsDirectory(path)) {
    request.initialDir = path;
    request.initialFile.clear();
    return false;
  }
  std::string name = FileName(path);
  if (!request.defaultExtension.empty() && name.find('.') == std::string::npos) {
    path += "." + request.defaultExtension;
    name = FileName(path);
  }
  request.initialFile = name;
  if (rules.pathMustExist && !IsDirectory(Directory(path))) {
    Refuse(owner, request.title, path + "\nPath does not exist.\nCheck the path and try again.");
    return false;
  }
  if (rules.fileMustExist && !Exists(path)) {
    Refuse(owner, request.title, path + "\nFile not found.\nCheck the file name and try again.");
    return false;
  }
  if (rules.overwritePrompt && Exists(path)) {
    const std::string question = path + " already exists.\nDo you want to replace it?";
    if (MessageBoxA(owner, question.c_str(), "Confirm Save As", MB_YESNO | MB_ICONWARNING) != IDYES) return false;
  }
  return true;
}

// The person's final choice; without one, the reason (0 when they
// cancelled).
struct Choice {
  bool chosen = false;
  DWORD error = 0;
  std::string path;
  int filterIndex = 0;
};

// Shows the dialog until the person chooses an acceptable path or gives up.
Choice AskForPath(HWND owner, FileDialogRequest& request, const PathRules& rules) {
  Choice choice;
  choice.filterIndex = request.filterIndex;
  for (;;) {
    const FileDialogAnswer answer = CurrentBackend().ShowFileDialog(request);
    if (answer.error != 0) return Choice{false, answer.error, {}, 0};
    if (!answer.chosen) return Choice{};
    if (answer.filterIndex >= 0 && answer.filterIndex < static_cast<int>(request.filters.size())) {
      choice.filterIndex = answer.filterIndex;
    }
    if (answer.path.empty() || answer.path.find('\0') != std::string::npos) {
      return Choice{false, FNERR_INVALIDFILENAME, {}, 0};
    }
    choice.path = Absolute(answer.path, request.initialDir);
    ++request.attempt;
    request.filterIndex = choice.filterIndex;
    if (Acceptable(owner, request, rules, choice.path)) break;
  }
  choice.chosen = true;
  return choice;
}

// Where a path's extension starts, or npos when its name has none.
std::size_t ExtensionDot(const std::string& path, std::size_t nameAt) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos || dot < nameAt ? std::string::npos : dot;
}

// Gives the caller the chosen path and what it is made of; 0, or why the
// caller's buffer cannot take it.
DWORD WriteChoice(OPENFILENAMEA& ofn, const FileDialogRequest& request, const Choice& choice) {
  const std::string& path = choice.path;
  if (path.size() + 1 > ofn.nMaxFile) {
    // The size needed goes into the buffer's first two bytes where they exist.
    if (ofn.nMaxFile >= 2) {
      const std::size_t needed = path.size() + 1;
      const WORD size = static_cast<WORD>(needed > 0xFFFF ? 0xFFFF : needed);
      std::memcpy(ofn.lpstrFile, &size, sizeof size);
    }
    return FNERR_BUFFERTOOSMALL;
  }
  std::memcpy(ofn.lpstrFile, path.c_str(), path.size() + 1);
  const std::size_t nameAt = path.rfind('/') + 1;
  ofn.nFileOffset = static_cast<WORD>(nameAt);
  const std::size_t dot = ExtensionDot(path, nameAt);
  if (dot == std::string::npos) {
    ofn.nFileExtension = static_cast<WORD>(path.size());
  } else {
    ofn.nFileExtension = static_cast<WORD>(dot + 1 == path.size() ? 0 : dot + 1);
  }
  if (ofn.lpstrFileTitle != nullptr && ofn.nMaxFileTitle > 0) {
    const std::string name = path.substr(nameAt).substr(0, ofn.nMaxFileTitle - 1);
    std::memcpy(ofn.lpstrFileTitle, name.c_str(), name.size() + 1);
  }
  if (!request.filters.empty()) ofn.nFilterIndex = static_cast<DWORD>(choice.filterIndex + 1);
  const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  if (!request.defaultExtension.empty() && !SameExtension(ext, request.defaultExtension)) {
    ofn.Flags |= OFN_EXTENSIONDIFFERENT;
  } else {
    ofn.Flags &= ~OFN_EXTENSIONDIFFERENT;
  }
  return 0;
}

// Every way out but success goes through Fail; a cancel fails with 0.
BOOL RunFileDialog(LPOPENFILENAMEA ofn, FileDialogRequest::Kind kind) {
  g_lastError = 0;
  if (const DWORD error = CheckCallerStructure(ofn); error != 0) return Fail(error);
  FileDialogRequest request = RequestFrom(*ofn, kind);
  const Choice choice = AskForPath(ofn->hwndOwner, request, RulesFrom(*ofn, kind));
  if (!choice.chosen) return Fail(choice.error);
  if (const DWORD error = WriteChoice(*ofn, request, choice); error != 0) return Fail(error);
  return TRUE;
}

}  // namespace

// The empty answer has chosen false and error 0, so RunFileDialog reports it to the caller as a
// plain cancel.
FileDialogAnswer Backend::ShowFileDialog(const FileDialogRequest& request) {
  std::fprintf(stderr, "%s [this file dialog cannot be shown here; cancelled]\n", platform::Visible(request.title).c_str());
  return FileDialogAnswer{};
}

}  // namespace platform::ui

BOOL GetOpenFileNameA(LPOPENFILENAMEA lpofn) {
  return platform::ui::RunFileDialog(lpofn, platform::ui::FileDialogRequest::Kind::kOpen);
}

BOOL GetSaveFileNameA(LPOPENFILENAMEA lpofn) {
  return platform::ui::RunFileDialog(lpofn, platform::ui::FileDialogRequest::Kind::kSave);
}

DWORD CommDlgExtendedError() { return platform::ui::g_lastError; }
