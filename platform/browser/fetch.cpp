/*
 * Chooses who answers a page request. StandardFetcher splits the URL first, then asks the local
 * sites, and goes to the network only when no site has the URL's origin. CurrentFetcher gives the
 * fetcher set with SetFetcher or else the process-wide real one, which lets tests swap in
 * RecordingFetcher and its map of pages.
 */
#include "platform/browser/fetch.h"

#include "platform/browser/fetch_curl.h"
#include "platform/browser/fetch_site.h"
#include "platform/browser/fetch_url.h"

namespace platform::browser {
namespace {

Fetcher* g_fetcher = nullptr;

}  // namespace

StandardFetcher::StandardFetcher(FetchLimits limits) : limits_(limits), sites_(std::make_unique<LocalSites>()) {}

// Defined here because the header only declares LocalSites, and unique_ptr needs the full type to
// delete it.
StandardFetcher::~StandardFetcher() = default;

FetchResponse StandardFetcher::Fetch(const FetchRequest& request) {
  fetch_detail::UrlParts parts;
  FetchResponse response;
  if (!fetch_detail::SplitUrl(request.url, parts, response.failure, response.error)) return response;
  // True also for a site's 404 or failure, so neither falls through to the network.
  if (sites_->Serve(parts, limits_.maxBodyBytes, response)) return response;
  return FetchOverNetwork(request, limits_);
}

bool StandardFetcher::AddSite(const std::string& origin, const std::string& directory, std::string& error) {
  return sites_->Add(origin, directory, error);
}

void StandardFetcher::ClearSites() { sites_->Clear(); }

StandardFetcher& RealFetcher() {
  static StandardFetcher fetcher;
  return fetcher;
}

Fetcher& CurrentFetcher() { return g_fetcher != nullptr ? *g_fetcher : RealFetcher(); }

void SetFetcher(Fetcher* fetcher) { g_fetcher = fetcher; }

void ResetFetching() {
  SetFetcher(nullptr);
  RealFetcher().ClearSites();
}

FetchResponse RecordingFetcher::Fetch(const FetchRequest& request) {
  // Recorded before the lookup, so requests that fail are kept too.
  requests.push_back(request);
  const auto it = pages.find(request.url);
  if (it == pages.end()) {
    FetchResponse response;
    response.failure = FetchFailure::kHostNotFound;
    response.error = "host not found: no test page for " + fetch_detail::OneLine(request.url);
    return response;
  }
  FetchResponse response = it->second;
  if (response.url.empty() && !response.Failed()) response.url = request.url;
  return response;
}

void RecordingFetcher::SetPage(const std::string& url, const std::string& body, const std::string& contentType) {
  FetchResponse& page = pages[url];
  // Clears whatever an earlier page at this URL held, a failure included.
  page = {};
  page.url = url;
  page.status = 200;
  page.contentType = contentType;
  page.body = body;
}

}  // namespace platform::browser
