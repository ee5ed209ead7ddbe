/*
 * Serves HTTP on a loopback port from a thread of its own, so that tests can talk to a real socket
 * and look at what was asked. Run accepts one connection at a time and hands it to Serve, which
 * reads one request, records it and sends the answer chosen by ReplyTo: a reply set by the test,
 * else a file under the directory, else 404. The test's thread and the server's share the replies
 * and the recorded requests under mutex_. A byte in the stop pipe ends the waits on sockets, which
 * lets the destructor join the thread.
 */
#include "testing/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testing_support {
namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;

// Both fails the test and throws. A constructor that throws gets no destructor call, so callers
// close their descriptors before coming here.
[[noreturn]] void Unavailable(const std::string& why) {
  ADD_FAILURE() << why;
  throw LoopbackUnavailable(why);
}

std::string Lower(std::string text) {
  // tolower is undefined for negative values, which a plain char above 127 can have, hence the
  // cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    default:
      return "Status";
  }
}

std::string ContentTypeOf(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  // A dot in a directory name gives something like ".b/c", which matches no type and falls through
  // to the default.
  const std::string extension = dot == std::string::npos ? std::string() : Lower(path.substr(dot));
  if (extension == ".html" || extension == ".htm") return "text/html";
  if (extension == ".txt") return "text/plain";
  if (extension == ".css") return "text/css";
  if (extension == ".js") return "text/javascript";
  return "application/octet-stream";
}

bool SendAll(int connection, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a client that has gone into an error return instead of a SIGPIPE that
    // would end the test process.
    const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The file under directory that a request path names, or empty: percent
// escapes decoded, and nothing that climbs out.
std::string FileForPath(const std::string& directory, const std::string& path) {
  std::string decoded;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Needs two hex digits after the sign: "/a%20b" becomes "/a b", while an incomplete "%4" at
    // the end is copied as it stands.
    if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
      decoded.push_back(static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      decoded.push_back(path[i]);
    }
  }
  if (decoded.empty() || decoded[0] != '/' || decoded.find('\0') != std::string::npos) return {};
  std::istringstream segments(decoded);
  std::string segment;
  // Checked after decoding, so that "/%2e%2e/x" is refused just like "/../x".
  while (std::getline(segments, segment, '/')) {
    if (segment == "." || segment == "..") return {};
  }
  std::string file = directory + decoded;
  struct stat st {};
  // A directory stands for its index.html, with or without a closing slash in the request; the
  // second stat then decides whether that file exists.
  if (stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (file.back() != '/') file.push_back('/');
    file += "index.html";
  }
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return file;
}

}  // namespace

// Names are stored in lower case, so a name with capitals finds nothing. An absent header and an
// empty one both give an empty string.
std::string LoopbackRequest::Header(const std::string& lowerCaseName) const {
  const auto it = headers.find(lowerCaseName);
  return it != headers.end() ? it->second : std::string();
}

LoopbackReply LoopbackReply::Redirect(int status, const std::string& location) {
  LoopbackReply reply;
  reply.status = status;
  reply.headers.emplace_back("Location", location);
  return reply;
}

LoopbackReply LoopbackReply::Page(const std::string& body, const std::string& contentType) {
  LoopbackReply reply;
  reply.headers.emplace_back("Content-Type", contentType);
  reply.body = body;
  return reply;
}

LoopbackServer::LoopbackServer(std::string directory) : directory_(std::move(directory)) {
  while (!directory_.empty() && directory_.back() == '/') directory_.pop_back();
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) Unavailable(std::string("loopback server: pipe: ") + std::strerror(errno));
  stopRead_ = pipeEnds[0];
  stopWrite_ = pipeEnds[1];
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, and getsockname below reads back which one it was.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The text is built before the close calls, which could overwrite errno.
    const std::string why = std::string("loopback server: cannot listen on 127.0.0.1: ") + std::strerror(errno);
    if (listener_ >= 0) close(listener_);
    close(stopRead_);
    close(stopWrite_);
    Unavailable(why);
  }
  port_ = ntohs(address.sin_port);
  // Started last, since the thread uses the listener and the stop pipe at once.
  thread_ = std::thread([this] { Run(); });
}

LoopbackServer::~LoopbackServer() {
  const char stop = 's';
  // Nobody reads this byte, so the stop pipe stays readable and every later WaitReadable returns
  // false too, in Serve as well as in Run.
  while (write(stopWrite_, &stop, 1) < 0 && errno == EINTR) {
  }
  // The thread still polls these descriptors until it ends, so they are closed only after the
  // join.
  thread_.join();
  close(listener_);
  close(stopRead_);
  close(stopWrite_);
}

std::string LoopbackServer::Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string LoopbackServer::Url(const std::string& pathAndQuery) const { return Origin() + pathAndQuery; }

void LoopbackServer::SetReply(const std::string& path, LoopbackReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[path] = std::move(reply);
}

std::vector<LoopbackRequest> LoopbackServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// False means stop, or a failed poll. A hang-up or an error on the connection counts as readable,
// so that the following recv reports it.
bool LoopbackServer::WaitReadable(int connection) const {
  for (;;) {
    pollfd fds[2] = {{connection, POLLIN, 0}, {stopRead_, POLLIN, 0}};
    const int n = poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fds[1].revents & POLLIN) != 0) return false;
    if (fds[0].revents != 0) return true;
  }
}

void LoopbackServer::Run() {
  for (;;) {
    if (!WaitReadable(listener_)) return;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Connections are served in turn: a silent reply holds up the clients after it until its own
    // client closes or the server stops.
    Serve(connection);
    close(connection);
  }
}

void LoopbackServer::Serve(int connection) {
  std::string received;
  // Appends what arrives to received; false on a stop, an error or the client's end of stream.
  auto readMore = [&]() {
    if (!WaitReadable(connection)) return false;
    char buffer[16384];
    const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    received.append(buffer, static_cast<std::size_t>(n));
    return true;
  };
  auto answer = [&](const LoopbackReply& reply) {
    if (reply.silent) {
      // Until the client gives up or the server stops.
      while (readMore()) received.clear();
      return;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    // Without a length the client knows the end of the body only by the end of the connection,
    // which is shut down for sending after every reply.
    if (!reply.withoutLength) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!SendAll(connection, head + reply.body)) return;
    // Closing with the client's bytes unread would reset the connection
    // and could cost it the answer; so wait until it has closed its end.
    shutdown(connection, SHUT_WR);
    while (readMore()) received.clear();
  };
  LoopbackReply bad = LoopbackReply::Page("bad request\n", "text/plain");
  bad.status = 400;

  std::size_t headEnd;
  // What comes with the head may already contain the start of the body, so received is kept whole
  // until the head has been parsed.
  while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
    if (received.size() > kMaxHeaderBytes) {
      answer(bad);
      return;
    }
    if (!readMore()) return;
  }
  LoopbackRequest request;
  std::istringstream head(received.substr(0, headEnd));
  std::string line;
  std::getline(head, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::istringstream requestLine(line);
  std::string version;
  requestLine >> request.method >> request.target >> version;
  // Takes only targets that begin with a slash, not the full urls sent to a proxy, and any
  // HTTP/1.x version.
  if (request.method.empty() || request.target.empty() || request.target[0] != '/' ||
      version.rfind("HTTP/1.", 0) != 0) {
    answer(bad);
    return;
  }
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) {
      answer(bad);
      return;
    }
    // "Content-Type:  text/plain " is stored as "content-type" with "text/plain". A repeated
    // header keeps its last value.
    request.headers[Lower(line.substr(0, colon))] = Trimmed(line.substr(colon + 1));
  }
  if (!request.Header("transfer-encoding").empty()) {
    LoopbackReply reply = LoopbackReply::Page("chunked bodies are not read here\n", "text/plain");
    reply.status = 501;
    answer(reply);
    return;
  }
  std::size_t bodyLength = 0;
  const std::string contentLength = request.Header("content-length");
  if (!contentLength.empty()) {
    std::size_t used = 0;
    unsigned long long value = 0;
    try {
      value = std::stoull(contentLength, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // stoull stops at the first character that is no digit: "12abc" uses 2 of 5 characters and is
    // refused. "-1" wraps to a huge number and fails the size limit, and text without a number has
    // used set to 0.
    if (used != contentLength.size() || value > kMaxBodyBytes) {
      answer(bad);
      return;
    }
    bodyLength = static_cast<std::size_t>(value);
  }
  received.erase(0, headEnd + 4);
  // A client that sends this header holds its body back for the interim answer, so waiting for the
  // body first could stall both sides.
  if (bodyLength > 0 && Lower(request.Header("expect")) == "100-continue") {
    if (!SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n")) return;
  }
  while (received.size() < bodyLength) {
    if (!readMore()) return;
  }
  request.body = received.substr(0, bodyLength);
  received.erase(0, bodyLength);
  // "/a?x=1" gives the path "/a"; without a question mark the position is npos and substr takes
  // the whole target.
  const std::size_t question = request.target.find('?');
  request.path = request.target.substr(0, question);
  {
    // Recorded before the answer goes out, so a client that has its reply finds the request in
    // Requests(). Requests refused above with 400 or 501 are not recorded. The lock must end
    // before ReplyTo, which takes the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
  }
  answer(ReplyTo(request));
}

LoopbackReply LoopbackServer::ReplyTo(const LoopbackRequest& request) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Matches the path as sent, without decoding: a reply set for "/a b" does not answer "/a%20b".
    // The reply is copied under the lock, so SetReply may replace it meanwhile.
    const auto it = replies_.find(request.path);
    if (it != replies_.end()) return it->second;
  }
  const std::string file = directory_.empty() ? std::string() : FileForPath(directory_, request.path);
  std::ifstream in(file, std::ios::binary);
  if (file.empty() || !in) {
    LoopbackReply reply = LoopbackReply::Page("<html><body>not found</body></html>\n");
    reply.status = 404;
    return reply;
  }
  return LoopbackReply::Page(std::string(std::istreambuf_iterator<char>(in), {}), ContentTypeOf(file));
}

// The socket is bound but never listens, so connections to the port are refused, and holding it
// keeps the port from being handed to another socket while the object lives.
RefusingLoopbackPort::RefusingLoopbackPort() {
  socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const std::string why = std::string("cannot bind a port on 127.0.0.1: ") + std::strerror(errno);
    if (socket_ >= 0) close(socket_);
    Unavailable(why);
  }
  port_ = ntohs(address.sin_port);
}

RefusingLoopbackPort::~RefusingLoopbackPort() { close(socket_); }

std::string RefusingLoopbackPort::Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace testing_support
