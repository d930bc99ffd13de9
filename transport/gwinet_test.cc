/*
 * Drives GWInet against a local TestGateway over loopback HTTPS and checks the exact request text,
 * the result codes, when a connection is reused or rebuilt, certificate checks, ZTA host names,
 * cookie parsing and matching, and proxy settings. The fixture builds one gateway and one client
 * pinned to the gateway's leaf certificate, so Open succeeds unless a test changes the pin or adds
 * a callback. Each test queues the gateway's replies with Push before it sends, then reads the
 * status and the body in that order. Tests that count handshakes or connections build their own
 * gateway and client for each case.
 */
#include "transport/gwinet.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gateway/test_certs.h"
#include "tests/gateway/test_gateway.h"
#include "tests/test.h"

namespace {

using tavotest::HttpReply;
using tavotest::TestGateway;

class GWInetTest : public ::testing::Test {
 protected:
  // gw_ is declared before inet_, so the gateway already exists when this body reads its
  // certificates.
  GWInetTest() : inet_("TestAgent/1.0", false) {
    // A 64-character hex digest, so setCertHash treats it as SHA-256 rather than MD5.
    inet_.setCertHash(tavotest::HexDigest(gw_.certs().leafDer, "SHA256").c_str());
  }

  int Open(const char* fqdn = nullptr) {
    // No local address, flags 0 (so a Connection header is sent) and a 5 second timeout; a null
    // fqdn makes the Host header 127.0.0.1.
    return inet_.open("127.0.0.1", gw_.port(), kGWInetSchemeHttps, nullptr, 0, 0, 5, fqdn);
  }

  // Sends a GET for `path` and reads the body; returns the status.
  int Get(const char* path, std::string* body = nullptr) {
    // EXPECT is used here rather than ASSERT because ASSERT cannot return a value from an int
    // helper; after a failure the status stays 0 if no code was read.
    EXPECT_EQ(0, inet_.httpSendRequest("GET", path, "1.0", nullptr, nullptr, nullptr, nullptr));
    int status = 0;
    EXPECT_EQ(0, inet_.httpGetResponseCode(&status));
    GWStr out;
    EXPECT_EQ(0, inet_.httpRecvResponse(&out));
    if (body) body->assign(out.str(), out.length());
    return status;
  }

  // back() needs at least one recorded request, so call this only after something was sent.
  std::string LastRequest() { return gw_.Requests().back(); }

  TestGateway gw_;
  GWInet inet_;
};

TEST_F(GWInetTest, RequestCarriesTheDefaultHeadersInOrder) {
  ASSERT_EQ(0, Open());
  gw_.Push(HttpReply(200, "hello"));
  std::string body;
  EXPECT_EQ(200, Get("/x/y?z=1", &body));
  EXPECT_EQ("hello", body);
  EXPECT_EQ(
      "GET /x/y?z=1 HTTP/1.0\r\n"
      "Accept: */*\r\n"
      "Accept-Language: en-us\r\n"
      "Connection: Keep-Alive\r\n"
      "User-Agent: TestAgent/1.0\r\n"
      "Host: 127.0.0.1\r\n"
      "\r\n",
      LastRequest());
}

TEST_F(GWInetTest, OptionalHeadersAndTheDefaultAgent) {
  // A null agent empties the field, so the request carries gwclient/5.0 instead.
  inet_.setUserAgent(nullptr);
  ASSERT_EQ(0, inet_.open("127.0.0.1", gw_.port(), kGWInetSchemeHttps, nullptr, 0,
                          kGWInetNoConnectionHeader, 5, nullptr));
  gw_.Push(HttpReply(206, "ab"));
  // A null version means 1.0, and the request's fqdn replaces the host in the Host header; the
  // open flag drops the Connection header.
  ASSERT_EQ(0, inet_.httpSendRequest("GET", "/f", nullptr, "https://r/", "text/html",
                                     "bytes=0-1", "gw.example"));
  EXPECT_EQ(
      "GET /f HTTP/1.0\r\n"
      "Accept: text/html\r\n"
      "Accept-Language: en-us\r\n"
      "User-Agent: gwclient/5.0\r\n"
      "Referer: https://r/\r\n"
      "Range: bytes=0-1\r\n"
      "Host: gw.example\r\n"
      "\r\n",
      LastRequest());
}

TEST_F(GWInetTest, ResultCodes) {
  int status = 0;
  char buffer[8];
  GWStr body;
  EXPECT_EQ(GWINET_ERR_NOT_OPEN, inet_.httpSendRequest("GET", "/", "1.0", 0, 0, 0, 0));
  EXPECT_EQ(GWINET_ERR_NOT_OPEN, inet_.httpGetResponseCode(&status));
  // The null check comes first, so the result is -12 even though nothing is open.
  EXPECT_EQ(GWINET_ERR_INVALID, inet_.httpGetResponseCode(nullptr));
  ASSERT_EQ(0, Open());
  EXPECT_EQ(GWINET_ERR_ALREADY_OPEN, Open());
  // Open but with no request sent yet, so the result is -8, not -5.
  EXPECT_EQ(GWINET_ERR_REQUEST, inet_.httpGetResponseCode(&status)) << "no request yet";
  EXPECT_EQ(GWINET_ERR_REQUEST, inet_.httpRecvResponse(&body));
  // Only 1.0 is accepted; 1.1 gets -13 even on an open connection.
  EXPECT_EQ(GWINET_ERR_UNSUPPORTED, inet_.httpSendRequest("GET", "/", "1.1", 0, 0, 0, 0));
  gw_.Push(HttpReply(200, "x", {{"X-Short", "1234567"}, {"X-Long", "12345678"}}));
  ASSERT_EQ(0, inet_.httpSendRequest("GET", "/", "1.0", 0, 0, 0, 0));
  // The buffer holds 8 bytes: the 7-character value plus its terminator fits, while the
  // 8-character one gets -2. The name matches in any case.
  EXPECT_EQ(0, inet_.httpGetResponseHeader("x-short", buffer, sizeof buffer));
  EXPECT_STREQ("1234567", buffer);
  EXPECT_EQ(GWINET_ERR_BUFFER, inet_.httpGetResponseHeader("X-Long", buffer, sizeof buffer));
  EXPECT_EQ(GWINET_ERR_ABSENT, inet_.httpGetResponseHeader("X-None", buffer, sizeof buffer));
  inet_.close();
  EXPECT_FALSE(inet_.isOpen());
  // After close, every answer accessor reports -5 again.
  EXPECT_EQ(GWINET_ERR_NOT_OPEN, inet_.httpGetResponseHeader("X-Short", buffer, sizeof buffer));
}

// Resolution comes before the scheme check. An unresolvable host gives -4 even with scheme 1, and
// only a resolvable host reaches the -13. No case gets as far as connecting, which the final
// connection count checks.
TEST_F(GWInetTest, OpenFailures) {
  struct {
    const char* host;
    int scheme;
    int result;
    const char* why;
  } const kCases[] = {
      {"", kGWInetSchemeHttps, GWINET_ERR_RESOLVE, "no host"},
      {"no-such-host.invalid", kGWInetSchemeHttps, GWINET_ERR_RESOLVE, "does not resolve"},
      {"no-such-host.invalid", 1, GWINET_ERR_RESOLVE, "resolution comes before the scheme"},
      {"127.0.0.1", 1, GWINET_ERR_UNSUPPORTED, "http after resolution"},
  };
  for (const auto& c : kCases) {
    GWInet inet("a", false);
    EXPECT_EQ(c.result, inet.open(c.host, gw_.port(), c.scheme, nullptr, 0, 0, 5, nullptr))
        << c.why;
  }
  EXPECT_EQ(0, gw_.Connections()) << "nothing was connected";
}

// The first answer's body is never read. A 20 KB body cannot be skipped on the same connection, so
// the second request takes a new handshake, two in all. A small body that arrived with the headers
// lets the connection be reused, one handshake. In every case the second answer must read as 200
// with the body "next", never as leftover bytes of the first.
TEST_F(GWInetTest, AnUnreadBodyIsNeverTakenForTheNextAnswer) {
  std::string big;  // a page of 20 KB: more than arrives with the headers
  while (big.size() < 20000) big += "<p>no such page</p>\r\n";
  struct {
    const char* why;
    tavotest::Reply first;
    int handshakes;  // after both requests
  } const kCases[] = {
      {"a redirect with a big body", HttpReply(302, big, {{"Location", "/next"}}), 2},
      {"a not-found with a big body", HttpReply(404, big), 2},
      {"a small body that came with the headers", HttpReply(404, "gone"), 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    TestGateway gw;
    GWInet inet("a", false);
    ASSERT_EQ(0, inet.open("127.0.0.1", gw.port(), kGWInetSchemeHttps, nullptr, 0, 0, 5, nullptr));
    gw.Push(c.first);
    gw.Push(HttpReply(200, "next"));
    ASSERT_EQ(0, inet.httpSendRequest("GET", "/first", "1.0", 0, 0, 0, 0));
    ASSERT_EQ(0, inet.httpSendRequest("GET", "/next", "1.0", 0, 0, 0, 0));
    int status = 0;
    EXPECT_EQ(0, inet.httpGetResponseCode(&status));
    EXPECT_EQ(200, status);
    GWStr body;
    EXPECT_EQ(0, inet.httpRecvResponse(&body));
    EXPECT_STREQ("next", body.str());
    EXPECT_EQ(c.handshakes, gw.Handshakes());
  }
}

// The gateway closes after the first answer even though it announced keep-alive, once with a TLS
// close notification and once without.
TEST_F(GWInetTest, AConnectionTheGatewayClosedWhileIdleIsRebuilt) {
  for (bool closeNotify : {true, false}) {
    SCOPED_TRACE(closeNotify ? "with close notification" : "without close notification");
    TestGateway gw;
    GWInet inet("a", false);
    ASSERT_EQ(0, inet.open("127.0.0.1", gw.port(), kGWInetSchemeHttps, nullptr, 0, 0, 5, nullptr));
    tavotest::Reply keepAlive = HttpReply(200, "one");  // announces keep-alive, then closes
    keepAlive.close = true;
    keepAlive.closeNotify = closeNotify;
    gw.Push(keepAlive);
    gw.Push(HttpReply(200, "two"));
    GWStr body;
    ASSERT_EQ(0, inet.httpSendRequest("GET", "/one", "1.0", 0, 0, 0, 0));
    ASSERT_EQ(0, inet.httpRecvResponse(&body));
    // Waiting for the close makes sure the second request finds a dead connection; it must still
    // succeed over a second handshake.
    ASSERT_TRUE(gw.WaitForClosed(1));
    ASSERT_EQ(0, inet.httpSendRequest("GET", "/two", "1.0", 0, 0, 0, 0));
    EXPECT_EQ(0, inet.httpRecvResponse(&body));
    EXPECT_STREQ("two", body.str());
    EXPECT_EQ(2, gw.Handshakes());
  }
}

// The pin is the intermediate's digest, which the leaf does not match, so open fails with -7 yet
// leaves isOpen true. close is therefore needed before the retry, which pins the leaf by MD5; the
// length of the hex text selects the algorithm.
TEST_F(GWInetTest, WrongThumbprintFailsTheOpen) {
  inet_.setCertHash(tavotest::HexDigest(gw_.certs().intermediateDer, "SHA256").c_str());
  EXPECT_EQ(GWINET_ERR_CONNECT, Open());
  EXPECT_TRUE(inet_.isOpen()) << "a failed open keeps its connection until close";
  inet_.close();
  inet_.setCertHash(tavotest::HexDigest(gw_.certs().leafDer, "MD5").c_str());
  EXPECT_EQ(0, Open());
}

// Copies each certificate's DER bytes, since they are valid only during the call, and accepts only
// while fewer than ten have been collected.
bool AcceptLeaf(void* data, GWSSLCertEntry* certs, int count, int32_t*) {
  auto* seen = static_cast<std::vector<std::string>*>(data);
  for (int i = 0; i < count; ++i) {
    seen->push_back(std::string(reinterpret_cast<const char*>(certs[i].der), certs[i].length));
  }
  return seen->size() < 10;  // the second open is refused below
}

TEST_F(GWInetTest, ChainCallbackSeesTheLeafFirstAndDecides) {
  std::vector<std::string> seen;
  // With the pin cleared, the callback alone decides. The first certificate it receives must be
  // the leaf.
  inet_.setCertHash(nullptr);
  inet_.setCertChainCallback(AcceptLeaf, &seen);
  ASSERT_EQ(0, Open());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(gw_.certs().leafDer, seen[0]);
  inet_.close();
  // Filling the vector to ten makes the next call refuse, so open fails with -7.
  seen.resize(10);
  EXPECT_EQ(GWINET_ERR_CONNECT, Open()) << "the callback refused";
}

// The rule for ZTA names is observed only through two log lines. For each name, both lines appear
// or neither does, and open succeeds either way.
TEST_F(GWInetTest, ZtaHostNames) {
  struct {
    const char* fqdn;
    bool zta;
  } const kCases[] = {
      {"e.example.com", true},     {"gw.e.example.com", true}, {"gw.example.e", false},
      {"gwe.example.com", false},  {"e", false},               {"gw.ex.e.x", true},
  };
  for (const auto& c : kCases) {
    LogCapture log;
    GWInet inet("a", false);
    inet.setCertHash(tavotest::HexDigest(gw_.certs().leafDer, "SHA256").c_str());
    EXPECT_EQ(0, inet.open("127.0.0.1", gw_.port(), kGWInetSchemeHttps, nullptr, 0, 0, 5, c.fqdn));
    EXPECT_EQ(c.zta, log.Contains("Setting ZTA mode as it is mTLS URL")) << c.fqdn;
    EXPECT_EQ(c.zta, log.Contains("TLS version 'TLSv1.2'")) << c.fqdn;
  }
}

TEST_F(GWInetTest, CookiesFromAnswersAndTheirRules) {
  ASSERT_EQ(0, Open());
  // The second B replaces the first. A has a path and secure, B has no attributes, and GWID has an
  // expiry and the root path.
  gw_.Push(HttpReply(200, "", {{"Set-Cookie", "A=1; path=/a/; secure"},
                               {"Set-Cookie", "B=2"},
                               {"Set-Cookie", "GWID=abc; expires=Wed, 1 Jan 2031; path=/"},
                               {"Set-Cookie", "B=3"}}));
  Get("/");
  GWStr all;
  EXPECT_EQ(0, inet_.getCookies(nullptr, &all, true));
  std::string text = all.str();
  EXPECT_NE(std::string::npos, text.find("A=1; path=/a/; secure")) << text;
  // A cookie without a path still lists an empty "path=".
  EXPECT_NE(std::string::npos, text.find("B=3; path=")) << "a later cookie replaces";
  EXPECT_NE(std::string::npos, text.find("GWID=abc; path=/; expires=Wed, 1 Jan 2031")) << text;
  GWStr one;
  EXPECT_EQ(0, inet_.getCookies("B", &one, false));
  EXPECT_STREQ("3", one.str());
  EXPECT_EQ(GWINET_ERR_ABSENT, inet_.getCookies("C", &one, false));

  struct {
    const char* path;
    bool sendsA;
  } const kPaths[] = {{"/a/x", true}, {"/A/x", true}, {"/b", false}, {"/a", false}};
  for (const auto& p : kPaths) {
    Get(p.path);
    std::string request = LastRequest();
    EXPECT_EQ(p.sendsA, request.find("A=1") != std::string::npos) << p.path << "\n" << request;
    EXPECT_NE(std::string::npos, request.find("B=3")) << "no path: every path";
    // In requests, GWID is sent with its path and a secure marker even though its Set-Cookie had
    // none.
    EXPECT_NE(std::string::npos, request.find("GWID=abc; path=/; secure")) << request;
  }
  inet_.close();
  // After close, listing returns 0 with an empty text rather than -5.
  EXPECT_EQ(0, inet_.getCookies(nullptr, &all, false));
  EXPECT_STREQ("", all.str()) << "cookies do not survive close";
}

TEST_F(GWInetTest, OnlyTheFirstTenSetCookiesAreKept) {
  ASSERT_EQ(0, Open());
  tavotest::Headers headers;
  // Twelve cookies c0 to c11 in one answer; only c0 to c9 are stored.
  for (int i = 0; i < 12; ++i) headers.push_back({"Set-Cookie", "c" + std::to_string(i) + "=v"});
  gw_.Push(HttpReply(200, "", headers));
  Get("/");
  GWStr value;
  EXPECT_EQ(0, inet_.getCookies("c9", &value, false));
  EXPECT_EQ(GWINET_ERR_ABSENT, inet_.getCookies("c10", &value, false));
}

TEST_F(GWInetTest, OddSetCookiesDoNotBreakTheParser) {
  ASSERT_EQ(0, Open());
  // Odd values: an empty one, one with no "=", an empty name, "expires=" at the start (so not an
  // attribute), an empty path, and bare separators. Parsing must not fail, and p=1 must be stored
  // despite its empty path.
  gw_.Push(HttpReply(200, "", {{"Set-Cookie", ""},
                               {"Set-Cookie", "novalue"},
                               {"Set-Cookie", "=x"},
                               {"Set-Cookie", "expires=soon; a=b"},
                               {"Set-Cookie", "p=1; path="},
                               {"Set-Cookie", ";;;==; secure"}}));
  Get("/");
  GWStr all;
  EXPECT_EQ(0, inet_.getCookies(nullptr, &all, true));
  GWStr value;
  EXPECT_EQ(0, inet_.getCookies("p", &value, false));
  EXPECT_STREQ("1", value.str());
}

TEST_F(GWInetTest, SetCookiesStoresPairsWithAPath) {
  struct {
    const char* text;
    const char* path;
    const char* stored;
  } const kCases[] = {
      {"GWID=abc; GWDID=def; path=/x", nullptr, "GWDID=def; path=/; GWID=abc; path=/"},
      {"  a=1;b;secure=1", "/p", "a=1; path=/p"},
      {"", nullptr, ""},
  };
  for (const auto& c : kCases) {
    GWInet inet("a", false);
    EXPECT_EQ(0, inet.setCookies(c.text, c.path));
    GWStr all;
    inet.getCookies(nullptr, &all, true);
    std::string text = all.str();
    for (const char* piece : {"GWID=abc; path=/", "GWDID=def; path=/", "a=1; path=/p"}) {
      bool expected = std::string(c.stored).find(piece) != std::string::npos;
      EXPECT_EQ(expected, text.find(piece) != std::string::npos) << c.text << " -> " << text;
    }
  }
}

TEST(GWInetProxyTest, SettingsAndTheirRemoval) {
  LogCapture log;
  GWInet inet("a", false);
  // A proxy that does not resolve gives -4 and logs the host name.
  EXPECT_EQ(GWINET_ERR_RESOLVE, inet.setProxy("no-such-proxy.invalid", 8080, "u", "p"));
  EXPECT_TRUE(log.Contains("getaddrinfo failed to resolve proxy no-such-proxy.invalid"));
  EXPECT_EQ(0, inet.setProxy("127.0.0.1", 3128, "DOM\\user", "secret"));
  EXPECT_TRUE(log.Contains("proxy 127.0.0.1 resolved to 127.0.0.1, port 3128"));
  EXPECT_EQ(0, inet.setProxy(nullptr, 0, nullptr, nullptr));
  EXPECT_TRUE(log.Contains("gwinet.para proxy settings deleted"));
  EXPECT_FALSE(log.Contains("secret"));
}

}  // namespace
