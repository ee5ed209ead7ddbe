#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: it listens on a port the
// system picks, runs on a thread of its own from construction to
// destruction, records every request, and answers GET and POST alike with
// the file of its directory that the path names (index.html for a
// directory), or with a reply a test set for the path. Each connection
// carries one request and is closed after the answer.
// When the server cannot listen it fails the test and throws
// LoopbackUnavailable, which ends the test.

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

class LoopbackUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LoopbackRequest {
  std::string method;
  std::string target;                          // as sent: the path and the query
  std::string path;                            // the target before any "?"
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  // The header's value; empty when it was not sent.
  std::string Header(const std::string& lowerCaseName) const;
};

struct LoopbackReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // No Content-Length: the body ends where the connection closes.
  bool withoutLength = false;
  // No answer at all; the connection stays open until the client leaves.
  bool silent = false;

  static LoopbackReply Redirect(int status, const std::string& location);
  static LoopbackReply Page(const std::string& body, const std::string& contentType = "text/html");
};

class LoopbackServer {
 public:
  // Serves directory; with none given, only the replies set.
  explicit LoopbackServer(std::string directory = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:PORT"
  std::string Origin() const;
  // The origin followed by pathAndQuery, which starts with "/".
  std::string Url(const std::string& pathAndQuery) const;

  // The reply to every request for path (the target before any "?"),
  // instead of a file.
  void SetReply(const std::string& path, LoopbackReply reply);
  // Every complete request so far, in the order they arrived.
  std::vector<LoopbackRequest> Requests() const;

 private:
  void Run();
  void Serve(int connection);
  // Waits until the connection can be read; false when the server stops.
  bool WaitReadable(int connection) const;
  LoopbackReply ReplyTo(const LoopbackRequest& request) const;

  std::string directory_;
  int listener_ = -1;
  int port_ = 0;
  int stopRead_ = -1;
  int stopWrite_ = -1;
  mutable std::mutex mutex_;
  std::map<std::string, LoopbackReply> replies_;
  std::vector<LoopbackRequest> requests_;
  std::thread thread_;
};

// A port on 127.0.0.1 where a connection is always refused: a socket is
// bound to it without listening, so that nothing else can take it while
// this lives.
class RefusingLoopbackPort {
 public:
  RefusingLoopbackPort();
  ~RefusingLoopbackPort();
  RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
  RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;

  int Port() const { return port_; }
  std::string Origin() const;

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace testing_support
