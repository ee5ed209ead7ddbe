#include "platform/browser/fetch_curl.h"

#include <curl/curl.h>
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/browser/fetch_url.h"

namespace platform::browser {
namespace {

using fetch_detail::OneLine;

constexpr const char* kUserAgent = "haldoverine-host/1.0";
constexpr const char* kProtocols = "http,https";
// Loopback never goes through a proxy, as browsers keep it.
constexpr const char* kLoopback = "localhost,127.0.0.0/8,::1";

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl_global_init must run before a handle is made, and call_once keeps it to one run across
// threads. A failed start is remembered, not tried again.
bool InitializeCurl() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

struct Sink {
  std::string body;
  std::size_t limit = 0;
  bool overflow = false;
};

// libcurl calls this for each piece of the body. Returning fewer bytes than offered makes it stop
// with CURLE_WRITE_ERROR, and `overflow` tells this stop from other write errors. The body never
// exceeds the limit, so the subtraction cannot wrap: with a limit of 100 and 90 bytes held, a
// piece of 10 is kept and one of 11 refused.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* context) {
  Sink& sink = *static_cast<Sink*>(context);
  const std::size_t bytes = size * count;
  // A body without a length, or one that grows as it is decoded, is cut here.
  if (bytes > sink.limit - sink.body.size()) {
    sink.overflow = true;
    return 0;
  }
  sink.body.append(data, bytes);
  return bytes;
}

std::string NoProxyList() {
  // In libcurl's own order.
  const char* fromEnvironment = std::getenv("no_proxy");
  if (fromEnvironment == nullptr || *fromEnvironment == '\0') fromEnvironment = std::getenv("NO_PROXY");
  if (fromEnvironment == nullptr || *fromEnvironment == '\0') return kLoopback;
  // libcurl takes "*" as every host only when it stands alone, so nothing is appended to it.
  if (std::strcmp(fromEnvironment, "*") == 0) return "*";
  return std::string(fromEnvironment) + "," + kLoopback;
}

// A line break would start another header line, and a NUL would cut the value short where it is
// passed as a C string.
bool OneLineHeaderValue(const std::string& value) {
  for (const char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

// 15000 gives "15 s", 1500 gives "1500 ms".
std::string Duration(long milliseconds) {
  if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
  return std::to_string(milliseconds) + " ms";
}

std::string Where(const std::string& url) {
  fetch_detail::UrlParts parts;
  FetchFailure failure = FetchFailure::kNone;
  std::string error;
  if (!fetch_detail::SplitUrl(url, parts, failure, error)) return OneLine(url);
  return OneLine(parts.host) + " port " + parts.port;
}

// Where a connection was tried: libcurl's message names the proxy when
// there is one, where the URL's host would mislead.
std::string Peer(const std::string& detail, const std::string& url) {
  static const std::string kLead = "Failed to connect to ";
  // From "Failed to connect to a.test port 80 after 5 ms" this takes "a.test port 80". When the
  // message is worded otherwise, find gives npos and the URL's own host is named.
  const std::size_t start = detail.find(kLead);
  const std::size_t end = start == std::string::npos ? start : detail.find(" after ", start + kLead.size());
  if (end == std::string::npos) return Where(url);
  return OneLine(detail.substr(start + kLead.size(), end - start - kLead.size()));
}

// The Location header of the last response, so that a redirect that was not
// followed can be named: libcurl's effective URL stays the page that sent
// it for a scheme it does not know (mailto:, javascript:).
std::size_t NoteLocation(char* data, std::size_t size, std::size_t count, void* context) {
  std::string& location = *static_cast<std::string*>(context);
  const std::string line(data, size * count);
  // Each response starts with its status line.
  if (line.rfind("HTTP/", 0) == 0) location.clear();
  constexpr char kName[] = "location:";
  constexpr std::size_t kNameLength = sizeof kName - 1;
  if (line.size() > kNameLength && strncasecmp(line.c_str(), kName, kNameLength) == 0) {
    const std::size_t first = line.find_first_not_of(" \t", kNameLength);
    const std::size_t last = line.find_last_not_of(" \t\r\n");
    location = first == std::string::npos || last < first ? std::string() : line.substr(first, last - first + 1);
  }
  return size * count;
}

// The other fields keep their defaults, so a failure has status 0 and no URL. OneLine is applied
// here because messages can carry libcurl's own text.
FetchResponse Failure(FetchFailure failure, std::string error) {
  FetchResponse response;
  response.failure = failure;
  response.error = OneLine(std::move(error));
  return response;
}

// One transfer: libcurl's handle and what its callbacks and options point
// at, which must outlive curl_easy_perform.
struct Transfer {
  std::unique_ptr<CURL, EasyDeleter> easy;
  char errorText[CURL_ERROR_SIZE] = {};
  Sink sink;
  std::unique_ptr<curl_slist, ListDeleter> headers;
  std::string location;
  std::string noProxy;

  bool AddHeader(const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown != nullptr) {
      (void)headers.release();
      headers.reset(grown);
    }
    return grown != nullptr;
  }
};

// Where the request may go and how long and large its answer may be.
bool SetReachAndLimits(Transfer& t, const FetchRequest& request, const FetchLimits& limits) {
  CURL* const e = t.easy.get();
  bool set = curl_easy_setopt(e, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
  // Only the web's own schemes, also where a redirect points: never a local
  // file, ftp or anything else libcurl could reach.
  set = set && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, kProtocols) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(limits.maxRedirects)) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limits.timeoutMs) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes)) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_NOPROXY, t.noProxy.c_str()) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  return set;
}

// Where libcurl puts its message, the body and the headers.
bool SetCollectors(Transfer& t) {
  CURL* const e = t.easy.get();
  bool set = curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Collect) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_WRITEDATA, &t.sink) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, NoteLocation) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_HEADERDATA, &t.location) == CURLE_OK;
  return set;
}

// The referrer, and a GET or a POST with its body.
bool SetMethod(Transfer& t, const FetchRequest& request) {
  CURL* const e = t.easy.get();
  bool set = true;
  if (!request.referrer.empty()) {
    set = set && curl_easy_setopt(e, CURLOPT_REFERER, request.referrer.c_str()) == CURLE_OK;
  }
  if (request.method != FetchMethod::kPost) return set && curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_POST, 1L) == CURLE_OK;
  set = set &&
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())) == CURLE_OK;
  set = set && curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;
  if (!request.contentType.empty()) set = set && t.AddHeader("Content-Type: " + request.contentType);
  // Browsers send the body at once rather than wait for a go-ahead.
  set = set && t.AddHeader("Expect:");
  set = set && curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers.get()) == CURLE_OK;
  return set;
}

// Why a request is not sent at all, or an empty text.
std::string CannotSend(Transfer& t, const FetchRequest& request, const FetchLimits& limits) {
  if (!InitializeCurl()) return "the network library could not be started";
  if (!OneLineHeaderValue(request.contentType) || !OneLineHeaderValue(request.referrer)) {
    return "a request header holds a line break";
  }
  t.easy.reset(curl_easy_init());
  if (!t.easy) return "out of memory";
  t.sink.limit = limits.maxBodyBytes;
  t.noProxy = NoProxyList();
  if (!SetReachAndLimits(t, request, limits) || !SetCollectors(t) || !SetMethod(t, request)) {
    return "the request could not be prepared";
  }
  return "";
}

// What the transfer says when it ends: the address it reached, after the
// redirects it followed.
std::string EffectiveUrl(const Transfer& t, const FetchRequest& request) {
  char* effective = nullptr;
  curl_easy_getinfo(t.easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
  return effective != nullptr ? effective : request.url;
}

long ResponseCode(const Transfer& t) {
  long status = 0;
  curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// A redirect names both the page asked for and where it points.
FetchResponse UnsupportedScheme(const Transfer& t, const FetchRequest& request, const std::string& where) {
  const long status = ResponseCode(t);
  const std::string& target = t.location;
  if (status >= 300 && status <= 399 && !target.empty()) {
    return Failure(FetchFailure::kUnsupportedScheme, "only http and https addresses can be loaded, not " +
                                                         OneLine(target) + ", where " + OneLine(request.url) +
                                                         " redirects");
  }
  return Failure(FetchFailure::kUnsupportedScheme,
                 "only http and https addresses can be loaded, not " + OneLine(where));
}

FetchResponse CouldNotConnect(const Transfer& t, const std::string& detail, const std::string& where) {
  long osError = 0;
  curl_easy_getinfo(t.easy.get(), CURLINFO_OS_ERRNO, &osError);
  const std::string peer = Peer(detail, where);
  if (osError == ECONNREFUSED) return Failure(FetchFailure::kConnectionRefused, "connection refused by " + peer);
  return Failure(FetchFailure::kOther,
                 "cannot connect to " + peer +
                     (osError != 0 ? ": " + std::string(std::strerror(static_cast<int>(osError))) : ""));
}

// Which of the two time limits ran out: no peer yet means the connection's.
FetchResponse TimedOut(const Transfer& t, const FetchLimits& limits, const std::string& where) {
  curl_off_t connectTime = 0;
  char* peerAddress = nullptr;
  curl_easy_getinfo(t.easy.get(), CURLINFO_CONNECT_TIME_T, &connectTime);
  curl_easy_getinfo(t.easy.get(), CURLINFO_PRIMARY_IP, &peerAddress);
  if (connectTime == 0 && (peerAddress == nullptr || *peerAddress == '\0')) {
    return Failure(FetchFailure::kTimeout,
                   "no connection to " + Where(where) + " within " + Duration(limits.connectTimeoutMs));
  }
  return Failure(FetchFailure::kTimeout,
                 "no complete answer from " + Where(where) + " within " + Duration(limits.timeoutMs));
}

FetchResponse TooLarge(const FetchLimits& limits, const std::string& where) {
  return Failure(FetchFailure::kTooLarge,
                 "the page is larger than " + std::to_string(limits.maxBodyBytes) + " bytes: " + OneLine(where));
}

bool IsTlsFailure(CURLcode rc) {
  switch (rc) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return true;
    default:
      return false;
  }
}

// A transfer that did not complete, told in the person's terms.
FetchResponse FailedTransfer(const Transfer& t, CURLcode rc, const FetchRequest& request, const FetchLimits& limits) {
  const std::string where = EffectiveUrl(t, request);
  const std::string detail = t.errorText[0] != '\0' ? t.errorText : curl_easy_strerror(rc);
  if (IsTlsFailure(rc)) return Failure(FetchFailure::kTls, "no secure connection to " + Where(where) + ": " + detail);
  switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return UnsupportedScheme(t, request, where);
    case CURLE_URL_MALFORMAT:
      return Failure(FetchFailure::kBadUrl, "bad URL (" + detail + "): " + OneLine(where));
    case CURLE_COULDNT_RESOLVE_HOST:
      return Failure(FetchFailure::kHostNotFound, "host not found: " + Where(where));
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Failure(FetchFailure::kHostNotFound, "proxy not found: " + detail);
    case CURLE_COULDNT_CONNECT:
      return CouldNotConnect(t, detail, where);
    case CURLE_OPERATION_TIMEDOUT:
      return TimedOut(t, limits, where);
    case CURLE_FILESIZE_EXCEEDED:
      return TooLarge(limits, where);
    case CURLE_WRITE_ERROR:
      if (t.sink.overflow) return TooLarge(limits, where);
      break;
    case CURLE_TOO_MANY_REDIRECTS:
      return Failure(FetchFailure::kTooManyRedirects,
                     "more than " + std::to_string(limits.maxRedirects) + " redirects from " + OneLine(request.url));
    default:
      break;
  }
  return Failure(FetchFailure::kOther, "cannot load " + OneLine(where) + ": " + detail);
}

FetchResponse Answer(Transfer& t, const FetchRequest& request) {
  FetchResponse response;
  response.url = EffectiveUrl(t, request);
  response.status = static_cast<int>(ResponseCode(t));
  char* contentType = nullptr;
  curl_easy_getinfo(t.easy.get(), CURLINFO_CONTENT_TYPE, &contentType);
  if (contentType != nullptr) response.contentType = contentType;
  response.body = std::move(t.sink.body);
  return response;
}

}  // namespace

FetchResponse FetchOverNetwork(const FetchRequest& request, const FetchLimits& limits) {
  Transfer transfer;
  if (const std::string why = CannotSend(transfer, request, limits); !why.empty()) {
    return Failure(FetchFailure::kOther, why);
  }
  const CURLcode rc = curl_easy_perform(transfer.easy.get());
  if (rc != CURLE_OK) return FailedTransfer(transfer, rc, request, limits);
  return Answer(transfer, request);
}

}  // namespace platform::browser
