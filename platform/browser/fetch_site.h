#pragma once
// Local site directories served under an origin of their own.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/browser/fetch.h"
#include "platform/browser/fetch_url.h"

namespace platform::browser {

class LocalSites {
 public:
  // See StandardFetcher::AddSite.
  bool Add(const std::string& origin, const std::string& directory, std::string& error);
  void Clear() { sites_.clear(); }
  // Answers a URL of a site's origin from its directory; false when no site
  // has the URL's origin.
  bool Serve(const fetch_detail::UrlParts& url, std::size_t maxBodyBytes, FetchResponse& response) const;

 private:
  struct Site {
    std::string scheme;
    std::string host;
    std::string port;
    std::string root;  // canonical, without a final "/"
  };
  std::vector<Site> sites_;
};

// The content type a file's extension gives; application/octet-stream for
// one not known.
std::string ContentTypeForFileName(const std::string& name);

}  // namespace platform::browser
