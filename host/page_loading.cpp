#include "host/page_loading.h"

#include <algorithm>
#include <cctype>

#include "platform/base/visible_text.h"
#include "platform/browser/nesting_scan.h"

namespace host {

// An empty type counts as HTML, and case does not matter: Text/HTML; charset=utf-8 is HTML,
// text/plain is not.
platform::browser::FetchedPage PageOf(const platform::browser::FetchResponse& response, const std::string& asked) {
  std::string type = response.contentType;
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  const bool html = type.empty() || type.find("html") != std::string::npos;
  return platform::browser::FetchedPage{response.url.empty() ? asked : response.url, response.body, html};
}

std::optional<platform::browser::FetchedPage> FetcherPageLoader::Load(const platform::browser::PageRequest& request) {
  platform::browser::FetchRequest fetch;
  fetch.url = request.url;
  fetch.referrer = std::move(referrer_);
  referrer_.clear();
  if (request.method == "POST") {
    fetch.method = platform::browser::FetchMethod::kPost;
    fetch.body = request.body;
    fetch.contentType = request.contentType;
  }
  const platform::browser::FetchResponse response = platform::browser::CurrentFetcher().Fetch(fetch);
  const bool first = loaded_ == 0 && !failed_;
  if (response.Failed()) {
    if (first) firstError_ = "Cannot load " + platform::Visible(request.url) + ": " + platform::Visible(response.error);
    failed_ = true;
    return std::nullopt;
  }
  platform::browser::FetchedPage page = PageOf(response, request.url);
  if (page.html && platform::browser::NestsTooDeep(page.body)) {
    if (first)
      firstError_ = "Cannot load " + platform::Visible(request.url) + ": " + platform::browser::TooDeepReason();
    failed_ = true;
    return std::nullopt;
  }
  if (first) firstStatus_ = response.status;
  ++loaded_;
  return page;
}

}  // namespace host
