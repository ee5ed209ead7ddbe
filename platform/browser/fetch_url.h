#pragma once
// The parts of an absolute URL that fetching looks at, as libcurl parses
// them, so that the local sites and the network agree on what a URL names.

#include <string>

#include "platform/browser/fetch.h"

namespace platform::browser::fetch_detail {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case
  std::string port;    // the scheme's default when the URL gives none
  std::string path;    // with dot segments resolved, still percent-encoded
  std::string query;
  bool hasUserInfo = false;
  bool hasFragment = false;
  std::string normalized;  // the whole URL with dot segments resolved, as libcurl reports it
};

// False, with the failure and a line for a person, for anything but an
// absolute URL with a scheme and, for http and https, a host. Schemes other
// than http and https parse when their syntax allows; others fail as
// unsupported.
bool SplitUrl(const std::string& url, UrlParts& parts, FetchFailure& failure, std::string& error);

// url with its path replaced; url itself when that fails.
std::string WithPath(const std::string& url, const std::string& path);

// The text with every control character replaced by a blank, so that it
// stays on one line.
std::string OneLine(std::string text);

}  // namespace platform::browser::fetch_detail
