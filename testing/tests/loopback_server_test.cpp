// The loopback server as a client on a plain socket sees it: what it
// answers, what it records, and that it stops with a connection still open.

#include "testing/loopback_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "testing/test_environment.h"

namespace {

using testing_support::LoopbackReply;
using testing_support::LoopbackServer;

// Gives a connected socket that the caller must close, or -1.
int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends the bytes and reads the answer until the server closes.
std::string Exchange(int port, const std::string& bytes) {
  const int fd = Connect(port);
  // No status line looks like this, so the comparison in the test fails and shows the reason.
  if (fd < 0) return "(no connection)";
  // With MSG_NOSIGNAL a connection the server has already closed gives an error here instead of a
  // SIGPIPE that would end the test program.
  send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  // recv gives 0 once the server closes, which is what ends the loop; the server closes after each
  // answer.
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return answer;
}

// Without a line end the whole text comes back, so "(no connection)" stays readable.
std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// Takes what follows the first blank line. After a "100 Continue" that is the final answer with
// its own status line, not a body, which is why that case leaves its body unchecked.
std::string Body(const std::string& answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

class LoopbackServerTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    // The sandbox must exist before its root can be used for the pages.
    SandboxTest::SetUp();
    const std::string root = sandbox().Root() + "/pages";
    std::filesystem::create_directories(root + "/sub dir");
    testing_support::WriteFileBytes(root + "/index.html", "<p>home</p>");
    testing_support::WriteFileBytes(root + "/sub dir/index.html", "<p>sub</p>");
    // Lies one level above the served directory, where a path that climbs out with ".." would find
    // it.
    testing_support::WriteFileBytes(sandbox().Root() + "/secret.html", "<p>secret</p>");
    server_ = std::make_unique<LoopbackServer>(root);
  }
  LoopbackServer& server() { return *server_; }
  std::unique_ptr<LoopbackServer> server_;
};

TEST_F(LoopbackServerTest, AnswersFilesAndRepliesAndRecordsCompleteRequests) {
  server().SetReply("/form", LoopbackReply::Page("<p>set</p>"));
  const struct Case {
    std::string request;
    std::string statusLine;
    std::string body;  // checked when not empty
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK", "<p>home</p>"},
      {"POST /sub%20dir/?a=1 HTTP/1.1\r\nContent-Length: 3\r\n\r\nx=1", "HTTP/1.1 200 OK", "<p>sub</p>"},
      {"POST /form?q HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\nhello", "HTTP/1.1 100 Continue", ""},
      {"GET /../secret.html HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", ""},
      {"GET /%2e%2e/secret.html HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", ""},
      {"GET /missing.html HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", ""},
      {"BROKEN\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
      {"GET / HTTP/1.1\r\nno colon here\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
      {"POST / HTTP/1.1\r\nContent-Length: many\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
  };
  // The cases run in order on one server, so the indexes into the recorded requests below follow
  // the table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const std::string answer = Exchange(server().Port(), c.request);
    EXPECT_EQ(StatusLine(answer), c.statusLine);
    if (!c.body.empty()) {
      EXPECT_EQ(Body(answer), c.body);
    }
    // Neither the file's content nor its name may appear, so a 404 page that repeated the path
    // would fail as well.
    EXPECT_EQ(answer.find("secret"), std::string::npos);
  }
  const auto requests = server().Requests();
  // Nine requests are sent; the last three are malformed, answered with 400 and not recorded,
  // which leaves six.
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].target, "/sub%20dir/?a=1");
  // The recorded path keeps its escapes, although the file was found under the decoded name "sub
  // dir".
  EXPECT_EQ(requests[1].path, "/sub%20dir/");
  EXPECT_EQ(requests[1].body, "x=1");
  EXPECT_EQ(requests[2].body, "hello");
  EXPECT_EQ(requests[2].Header("expect"), "100-continue");
  EXPECT_EQ(requests[0].Header("host"), "x");
}

// Whether the server is still reading the request or already holding the
// silent reply when it stops, it must not wait for the client.
TEST_F(LoopbackServerTest, StopsWhileAClientHoldsItsConnection) {
  // The empty request leaves the server waiting for a first line; the other one brings it to the
  // silent reply.
  for (const std::string request : {"", "GET /silent HTTP/1.1\r\n\r\n"}) {
    SCOPED_TRACE(request);
    server_ = std::make_unique<LoopbackServer>(sandbox().Root());
    LoopbackReply silent;
    silent.silent = true;
    server().SetReply("/silent", silent);
    const int client = Connect(server().Port());
    ASSERT_GE(client, 0);
    send(client, request.data(), request.size(), MSG_NOSIGNAL);
    // The client closes only after this returns, so a server that waited for it would hang the
    // test here.
    server_.reset();
    close(client);
  }
}

}  // namespace
