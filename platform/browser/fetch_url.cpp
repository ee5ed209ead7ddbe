/*
 * Splits an absolute URL into its parts with libcurl's URL parser, and replaces a path through the
 * same parser. SplitUrl looks for a scheme in the raw text first, then has libcurl parse the
 * whole, then copies the parts out as strings. Handles and texts from libcurl sit in small owners
 * that release them on each return path. Addresses quoted in an error pass through OneLine, so
 * that a line break in one cannot split the message.
 */
#include "platform/browser/fetch_url.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

#include "platform/base/strings.h"

namespace platform::browser::fetch_detail {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

// A part that libcurl reports as missing comes back as an empty string. The result is copied
// before value releases libcurl's text.
std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  CurlText value;
  if (curl_url_get(url, part, &value.text, flags) != CURLUE_OK || value.text == nullptr) return {};
  return value.text;
}

bool HasPart(CURLU* url, CURLUPart part) {
  CurlText value;
  return curl_url_get(url, part, &value.text, 0) == CURLUE_OK && value.text != nullptr;
}

// The scheme as RFC 3986 spells one, or empty.
std::string LeadingScheme(const std::string& url) {
  std::size_t i = 0;
  while (i < url.size() &&
         (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' || url[i] == '.')) {
    ++i;
  }
  if (i == 0 || i == url.size() || url[i] != ':' || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
  return ToLowerAscii(url.substr(0, i));
}

std::string Decapitalized(std::string text) {
  // Only a capital followed by a small letter is lowered: "Bad" becomes "bad", while "URL" keeps
  // its capitals.
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      std::islower(static_cast<unsigned char>(text[1]))) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

}  // namespace

bool SplitUrl(const std::string& url, UrlParts& parts, FetchFailure& failure, std::string& error) {
  // Cleared before any check, so a failed call leaves no parts of an earlier URL behind.
  parts = {};
  const std::string scheme = LeadingScheme(url);
  // Without a scheme libcurl would guess http, which a page's own address
  // never means.
  if (scheme.empty()) {
    failure = FetchFailure::kBadUrl;
    error = "bad URL (not an absolute address such as https://example.test/): " + OneLine(url);
    return false;
  }
  UrlHandle handle(curl_url());
  if (!handle) {
    failure = FetchFailure::kOther;
    error = "out of memory";
    return false;
  }
  const CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    if (scheme != "http" && scheme != "https") {
      failure = FetchFailure::kUnsupportedScheme;
      error = "only http and https addresses can be loaded, not " + OneLine(scheme) + ":";
    } else {
      failure = FetchFailure::kBadUrl;
      error = "bad URL (" + Decapitalized(curl_url_strerror(rc)) + "): " + OneLine(url);
    }
    return false;
  }
  parts.scheme = ToLowerAscii(Part(handle.get(), CURLUPART_SCHEME));
  parts.host = ToLowerAscii(Part(handle.get(), CURLUPART_HOST));
  parts.port = Part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  parts.path = Part(handle.get(), CURLUPART_PATH);
  parts.query = Part(handle.get(), CURLUPART_QUERY);
  parts.hasUserInfo = HasPart(handle.get(), CURLUPART_USER) || HasPart(handle.get(), CURLUPART_PASSWORD);
  parts.hasFragment = HasPart(handle.get(), CURLUPART_FRAGMENT);
  parts.normalized = Part(handle.get(), CURLUPART_URL);
  if (parts.path.empty()) parts.path = "/";
  return true;
}

std::string WithPath(const std::string& url, const std::string& path) {
  UrlHandle handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl_url_set(handle.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK) {
    return url;
  }
  const std::string changed = Part(handle.get(), CURLUPART_URL);
  return changed.empty() ? url : changed;
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    // Without the cast, UTF-8 bytes above 0x7f would be negative where char is signed, and would
    // be blanked too.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return text;
}

}  // namespace platform::browser::fetch_detail
