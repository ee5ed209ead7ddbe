#include "host/page_loading.h"

#include <algorithm>
#include <cctype>

#include "platform/base/visible_text.h"

namespace host {

platform::browser::FetchedPage PageOf(const platform::browser::FetchResponse& response, const std::string& asked) {
  std::string type = response.contentType;
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  const bool html = type.empty() || type.find("html") != std::string::npos;
  return platform::browser::FetchedPage{response.url.empty() ? asked : response.url, response.body, html};
}

std::optional<platform::browser::FetchedPage> FetcherPageLoader::Load(const platform::browser::PageRequest& request) {
  platform::browser::FetchRequest fetch;
  fetch.url = request.url;
  if (request.method == "POST") {
    fetch.method = platform::browser::FetchMethod::kPost;
    fetch.body = request.body;
    fetch.contentType = request.contentType;
  }
  const platform::browser::FetchResponse response = platform::browser::CurrentFetcher().Fetch(fetch);
  if (response.Failed()) {
    lastError_ = "Cannot load " + platform::Visible(request.url) + ": " + platform::Visible(response.error);
    lastStatus_ = 0;
    return std::nullopt;
  }
  lastError_.clear();
  lastStatus_ = response.status;
  return PageOf(response, request.url);
}

}  // namespace host
