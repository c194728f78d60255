#include <gtest/gtest.h>

#include "update/local_server.h"
#include "update/web_address.h"

namespace tarvex {
namespace {

using test::LocalServer;

struct SplitCase {
  const char* url;
  const char* host;
  const char* path;
  int port;
};

class SplitWebAddressTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitWebAddressTest, SplitsHostPathAndPort) {
  const SplitCase& c = GetParam();
  WebAddress address = splitWebAddress(c.url);
  EXPECT_EQ(address.host, c.host);
  EXPECT_EQ(address.path, c.path);
  EXPECT_EQ(address.port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, SplitWebAddressTest,
    ::testing::Values(SplitCase{"http://www.example.org/files/tarvex.dat", "www.example.org", "/files/tarvex.dat", 80},
                      SplitCase{"HTTP://host:8080/a/b?c", "host", "/a/b?c", 8080},
                      SplitCase{"host", "host", "/", 80},
                      SplitCase{"host:81", "host", "/", 81},
                      SplitCase{"[::1]:8081/x", "::1", "/x", 8081},
                      SplitCase{"host:http/x", "host", "/x", 0},
                      SplitCase{"host:70000/x", "host", "/x", 0}));

struct BodyCase {
  const char* reply;
  const char* body;
};

class ReplyBodyTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(ReplyBodyTest, TakesTheTrimmedStartOfTheBody) { EXPECT_EQ(replyBodyStart(GetParam().reply), GetParam().body); }

INSTANTIATE_TEST_SUITE_P(Replies, ReplyBodyTest,
                         ::testing::Values(BodyCase{"HTTP/1.0 200 OK\r\n\r\n271", "271"},
                                           BodyCase{"HTTP/1.0 200 OK\r\nA: b\r\n\r\n  2715\r\n", "271"},
                                           BodyCase{"H\r\n\r\n271 beta", "271"},
                                           BodyCase{"H\r\n\r\n27\r\n\r\n1", "27"},
                                           BodyCase{"H\r\n\r\n", ""},
                                           BodyCase{"271", ""}));

// The exact bytes on the wire, to an explicit port, with the Host header
// naming the host alone.
TEST(FetchWebText, SendsTheExactRequestToTheGivenPort) {
  LocalServer server(LocalServer::Mode::Reply, "HTTP/1.0 200 OK\r\n\r\n271\r\n");
  EXPECT_EQ(FetchWebText("http://" + server.address() + "/files/tarvex.dat", "Agent 1.0"), "271");
  EXPECT_EQ(FetchWebText(server.address() + "/x", ""), "271");
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[0],
            "GET /files/tarvex.dat HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: */*\r\nUser-Agent: Agent 1.0\r\n"
            "Connection: close\r\n\r\n");
  EXPECT_EQ(server.requests()[1],
            "GET /x HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: */*\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; en)\r\nConnection: close\r\n\r\n");
}

// Headers and body in two packets: a short first read must not end the reply.
TEST(FetchWebText, ReadsAReplyThatArrivesInPieces) {
  LocalServer server(LocalServer::Mode::SplitReply, "271");
  EXPECT_EQ(FetchWebText(server.address() + "/files/tarvex.dat", ""), "271");
}

TEST(FetchWebText, FailsEmptyWithoutAServer) {
  int port;
  {
    LocalServer gone(LocalServer::Mode::Reply);
    port = gone.port();
  }
  EXPECT_EQ(FetchWebText("127.0.0.1:" + std::to_string(port) + "/files/tarvex.dat", ""), "");
  EXPECT_EQ(FetchWebText("", ""), "");
  EXPECT_EQ(FetchWebText("127.0.0.1:0/x", ""), "");
}

TEST(FetchWebText, GivesUpOnASilentServerAtTheLimit) {
  LocalServer server(LocalServer::Mode::Silent);
  WebRequestLimits limits;
  limits.timeoutMs = 200;
  EXPECT_EQ(FetchWebText(server.address() + "/files/tarvex.dat", "", limits), "");
  EXPECT_EQ(server.requests().size(), 1u);
}

// A server that streams without end: the reply stops at the cap, and what
// arrived before it is still read.
TEST(FetchWebText, CapsAnEndlessReply) {
  LocalServer server(LocalServer::Mode::Stream);
  const std::string request = buildWebRequest({"127.0.0.1", "/files/tarvex.dat", server.port()}, "a");
  WebRequestLimits limits;
  std::string reply;
  ASSERT_TRUE(exchangeWebRequest("127.0.0.1", server.port(), request, limits, &reply));
  EXPECT_EQ(reply.size(), limits.replyCap);
  EXPECT_EQ(replyBodyStart(reply), "271");
}

}  // namespace
}  // namespace tarvex
