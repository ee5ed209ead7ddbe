#pragma once
// Loading pages. Every page the browser loads, and every form it sends, goes
// through one fetching service. The real one answers the origins of local
// site directories from those directories, so that a demonstration needs no
// network, and sends everything else over http or https; tests install a
// recording fetcher that answers from a map, or use the real one against a
// server on loopback.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::browser {

enum class FetchMethod { kGet, kPost };

struct FetchRequest {
  FetchMethod method = FetchMethod::kGet;
  std::string url;          // absolute, http or https
  std::string body;         // sent with kPost only
  std::string contentType;  // of the body, e.g. "application/x-www-form-urlencoded"
  std::string referrer;     // empty for none
};

// Why no response arrived.
enum class FetchFailure {
  kNone,
  kBadUrl,
  kUnsupportedScheme,  // anything but http and https, also as a redirect's target
  kHostNotFound,
  kConnectionRefused,
  kTimeout,
  kTooLarge,
  kTooManyRedirects,
  kTls,
  kOther,
};

struct FetchResponse {
  FetchFailure failure = FetchFailure::kNone;
  std::string error;        // one line for a person when failure is not kNone
  std::string url;          // where the page was found, after redirects
  int status = 0;           // the HTTP status; error pages are responses too
  std::string contentType;  // as the server gave it, may be empty
  std::string body;

  bool Failed() const { return failure != FetchFailure::kNone; }
};

class Fetcher {
 public:
  virtual ~Fetcher() = default;
  virtual FetchResponse Fetch(const FetchRequest& request) = 0;
};

// What one fetch may take. The defaults are the real fetcher's.
struct FetchLimits {
  int maxRedirects = 10;
  long connectTimeoutMs = 15000;
  long timeoutMs = 60000;
  // Far above any real login page, and small enough that the largest page
  // taken is parsed and processed within two seconds.
  std::size_t maxBodyBytes = 8u << 20;
};

class LocalSites;

// Local sites first, then the network. A URL whose scheme, host and port
// are a site's origin is answered from the site's directory whatever the
// method: the file the path names, index.html for a directory, the query
// ignored, a 404 response for a missing file or a path that leads out of the
// directory. Only http and https go to the network, with TLS certificates
// and host names always verified, a few redirects followed (a POST answered
// by 301, 302 or 303 goes on as a GET, as browsers do), the limits' timeouts
// and body size, and the proxy settings of the environment, except for
// loopback addresses.
class StandardFetcher : public Fetcher {
 public:
  explicit StandardFetcher(FetchLimits limits = {});
  ~StandardFetcher() override;
  StandardFetcher(const StandardFetcher&) = delete;
  StandardFetcher& operator=(const StandardFetcher&) = delete;

  FetchResponse Fetch(const FetchRequest& request) override;

  // Serves origin ("https://mail.example.test", optionally with a port and
  // a final "/") from directory, which must exist; a site of the same
  // origin is replaced. False, with why in error, when either is not usable.
  bool AddSite(const std::string& origin, const std::string& directory, std::string& error);
  void ClearSites();
  const FetchLimits& Limits() const { return limits_; }

 private:
  FetchLimits limits_;
  std::unique_ptr<LocalSites> sites_;
};

// The process's real fetcher; the one in use unless another was set.
StandardFetcher& RealFetcher();
Fetcher& CurrentFetcher();
// Replaces the fetcher; nullptr returns to the real one. The caller keeps
// ownership.
void SetFetcher(Fetcher* fetcher);
// Back to the real fetcher, without local sites.
void ResetFetching();

// A fetcher for tests: answers from pages by the request's URL and records
// every request. An unknown URL fails as a host that is not found would.
class RecordingFetcher : public Fetcher {
 public:
  FetchResponse Fetch(const FetchRequest& request) override;
  // A 200 response with body; its URL is url.
  void SetPage(const std::string& url, const std::string& body, const std::string& contentType = "text/html");

  std::map<std::string, FetchResponse> pages;
  std::vector<FetchRequest> requests;
};

}  // namespace platform::browser
