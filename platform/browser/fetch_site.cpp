#include "platform/browser/fetch_site.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/base/files.h"
#include "platform/base/strings.h"

namespace platform::browser {
namespace {

namespace fs = std::filesystem;
using fetch_detail::OneLine;
using fetch_detail::UrlParts;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The file names a path's segments stand for. False for a path that names
// nothing inside a directory: a segment that decodes to "." or "..", one
// that holds a "/" or a NUL once decoded, or a broken escape.
bool NamesFromPath(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  std::size_t start = 0;
  // The path is split at "/" before it is decoded, so an escaped "/" cannot pass for a separator.
  // Empty segments are dropped: "/a%20b//c" gives "a b" and "c", and "/" gives no names, which
  // means the root itself.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string name;
    for (std::size_t i = start; i < end; ++i) {
      if (path[i] != '%') {
        name.push_back(path[i]);
        continue;
      }
      // Both digits must lie in this segment: "%4" and "%4/1" are broken escapes.
      const int high = i + 2 < end ? HexDigit(path[i + 1]) : -1;
      const int low = high >= 0 ? HexDigit(path[i + 2]) : -1;
      if (low < 0) return false;
      name.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    }
    if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
      return false;
    }
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return true;
}

// Both paths must be canonical, as only their text is compared. For root "/srv/site" the path
// "/srv/site2/a" has a "2" where a "/" must follow, so it is outside. The root "/" already ends in
// its slash and needs no second one.
bool Inside(const std::string& root, const std::string& path) {
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          (root == "/" || path[root.size()] == '/'));
}

// The canonical form of path when it exists and is inside root.
bool ResolveInside(const std::string& root, const fs::path& path, std::string& resolved) {
  std::error_code ec;
  // canonical follows symbolic links, so a link inside the root that leads out of it is refused by
  // Inside. It fails for a missing file.
  const fs::path real = fs::canonical(path, ec);
  if (ec) return false;
  resolved = real.string();
  return Inside(root, resolved);
}

void NotFound(const std::string& url, FetchResponse& response) {
  // The response is cleared before `url` is copied in, so `url` must not refer to a field of that
  // response. `failure` stays kNone: a 404 is an answer.
  response = {};
  response.url = url;
  response.status = 404;
  response.contentType = "text/html";
  response.body =
      "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>"
      "<body><h1>Not Found</h1><p>There is no such page on this site.</p></body></html>\n";
}

}  // namespace

std::string ContentTypeForFileName(const std::string& name) {
  static const struct {
    const char* extension;
    const char* type;
  } kTypes[] = {
      {".html", "text/html"},   {".htm", "text/html"},         {".css", "text/css"},        {".js", "text/javascript"},
      {".txt", "text/plain"},   {".json", "application/json"}, {".xml", "application/xml"}, {".png", "image/png"},
      {".jpg", "image/jpeg"},   {".jpeg", "image/jpeg"},       {".gif", "image/gif"},       {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"}, {".webp", "image/webp"},
  };
  const std::string lower = ToLowerAscii(name);
  for (const auto& entry : kTypes) {
    const std::size_t length = std::strlen(entry.extension);
    // The name must be longer than the extension: "A.HTML" gives text/html, but a file called just
    // ".html" gets the fallback type.
    if (lower.size() > length && lower.compare(lower.size() - length, length, entry.extension) == 0) {
      return entry.type;
    }
  }
  return "application/octet-stream";
}

bool LocalSites::Add(const std::string& origin, const std::string& directory, std::string& error) {
  UrlParts parts;
  FetchFailure failure = FetchFailure::kNone;
  if (!fetch_detail::SplitUrl(origin, parts, failure, error)) {
    error = "cannot serve a site under " + OneLine(origin) + ": " + error;
    return false;
  }
  if (parts.scheme != "http" && parts.scheme != "https") {
    error = "a site's origin is http or https: " + OneLine(origin);
    return false;
  }
  if (parts.path != "/" || !parts.query.empty() || parts.hasFragment || parts.hasUserInfo) {
    error =
        "a site's origin is a scheme, a host and a port only, such as https://mail.example.test: " + OneLine(origin);
    return false;
  }
  std::error_code ec;
  const fs::path root = fs::canonical(directory, ec);
  if (ec || !fs::is_directory(root, ec)) {
    error = "cannot serve " + OneLine(directory) + ": " + (ec ? ec.message() : std::string("not a directory"));
    return false;
  }
  Site site{parts.scheme, parts.host, parts.port, root.string()};
  // Replacing in place keeps one site for each origin, so Serve can stop at the first match.
  for (Site& existing : sites_) {
    if (existing.scheme == site.scheme && existing.host == site.host && existing.port == site.port) {
      existing = site;
      return true;
    }
  }
  sites_.push_back(site);
  return true;
}

bool LocalSites::Serve(const UrlParts& url, std::size_t maxBodyBytes, FetchResponse& response) const {
  const Site* site = nullptr;
  for (const Site& candidate : sites_) {
    if (candidate.scheme == url.scheme && candidate.host == url.host && candidate.port == url.port) {
      site = &candidate;
      break;
    }
  }
  if (site == nullptr) return false;

  std::vector<std::string> names;
  if (!NamesFromPath(url.path, names)) {
    NotFound(url.normalized, response);
    return true;
  }
  fs::path wanted(site->root);
  for (const std::string& name : names) wanted /= name;
  std::string resolved;
  std::error_code ec;
  if (!ResolveInside(site->root, wanted, resolved)) {
    NotFound(url.normalized, response);
    return true;
  }
  std::string finalUrl = url.normalized;
  const bool directory = fs::is_directory(resolved, ec);
  // A file named as if it were a directory is not there, as a path lookup
  // would find.
  if (!directory && url.path.back() == '/') {
    NotFound(finalUrl, response);
    return true;
  }
  if (directory) {
    // As a server would redirect there, so that the index's relative links
    // resolve inside the directory.
    if (url.path.back() != '/') finalUrl = fetch_detail::WithPath(url.normalized, url.path + "/");
    if (!ResolveInside(site->root, fs::path(resolved) / "index.html", resolved)) {
      NotFound(finalUrl, response);
      return true;
    }
  }
  if (!fs::is_regular_file(resolved, ec)) {
    NotFound(finalUrl, response);
    return true;
  }
  response = {};
  response.url = finalUrl;
  std::string body;
  const FileRead read = ReadRegularFile(resolved.c_str(), body, maxBodyBytes);
  if (read.error == EFBIG) {
    response.failure = FetchFailure::kTooLarge;
    response.error = "the page is larger than " + std::to_string(read.limit) + " bytes: " + OneLine(finalUrl);
    return true;
  }
  if (read.error == ENOENT || read.error == ELOOP || read.error == EINVAL) {
    // Gone, or no longer a plain file, since it was looked up.
    NotFound(finalUrl, response);
    return true;
  }
  if (!read.ok()) {
    response.failure = FetchFailure::kOther;
    response.error = "cannot read " + OneLine(resolved) + ": " + read.Reason();
    return true;
  }
  response.status = 200;
  response.contentType = ContentTypeForFileName(resolved);
  response.body = std::move(body);
  return true;
}

}  // namespace platform::browser
