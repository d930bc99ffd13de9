/*
 * Drives GWClient against a local test gateway that replays queued replies or serves a scripted
 * site. The tests cover connection reuse, the redirect limit, the Location buffer size, the
 * masking of session values in logs, cookie handling, certificate modes and both parameter
 * queries. A small thread-backed proxy that always answers 407 shows that credential retries are
 * bounded, and an unresolvable proxy shows the fallback to a direct connection.
 */
#include "launching/gwclient.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "launching/test_client.h"
#include "tests/gateway/gateway_pages.h"
#include "tests/gateway/test_certs.h"
#include "tests/gateway/test_gateway.h"
#include "tests/test.h"

namespace {

using tavotest::HttpReply;
using tavotest::TestGateway;

// Each test gets a fresh local gateway and a client aimed at it that expects the MD5 thumbprint of
// the gateway's leaf certificate, checked in the default thumbprint mode.
class GWClientTest : public ::testing::Test {
 protected:
  GWClientTest() {
    client_.setUrl(("https://127.0.0.1:" + std::to_string(gw_.port())).c_str());
    client_.setServerCertMd5(tavotest::HexDigest(gw_.certs().leafDer, "MD5").c_str());
  }

  TestGateway gw_;
  TestClient client_;
};

TEST_F(GWClientTest, GetUrlContentKeepsTheConnectionForTheSameUrl) {
  gw_.Push(HttpReply(200, "one", {{"Set-Cookie", "GWID=abc"}}));
  gw_.Push(HttpReply(200, "two"));
  GWStr body;
  ASSERT_EQ(0, client_.getUrlContent("/a", &body));
  EXPECT_STREQ("one", body.str());
  EXPECT_STREQ("GWID=abc", client_.cookieText()) << "cookies follow every answer";
  // Setting the same URL text again must not close the connection; a single handshake for both
  // requests shows it was reused.
  client_.setUrl(client_.getUrl());
  EXPECT_TRUE(client_.isOpen()) << "the same URL keeps the connection";
  ASSERT_EQ(0, client_.getUrlContent("/b", &body));
  EXPECT_STREQ("two", body.str());
  EXPECT_EQ(1, gw_.Handshakes());
  client_.setUrl(("https://localhost:" + std::to_string(gw_.port())).c_str());
  EXPECT_FALSE(client_.isOpen()) << "another URL closes it";
}

TEST_F(GWClientTest, RedirectsAreFollowedFourTimesAtMost) {
  // Six redirects are queued, but the client stops after the first request plus four followed
  // ones, so the fifth request names /r3 and the final 302 is reported with the original target.
  for (int i = 0; i < 6; ++i) gw_.Push(HttpReply(302, "", {{"Location", "/r" + std::to_string(i)}}));
  LogCapture log;
  GWStr body;
  EXPECT_EQ(kGWClientHttpError, client_.getUrlContent("/start", &body));
  ASSERT_EQ(5u, gw_.Requests().size());
  EXPECT_EQ(0u, gw_.Requests()[4].rfind("GET /r3 HTTP/1.0\r\n", 0));
  EXPECT_TRUE(log.Contains("server responded with HTTP error 302 from url: /start"));
}

TEST_F(GWClientTest, FailedTargetsAreLoggedWithoutSessionValues) {
  gw_.Push(HttpReply(404, ""));
  LogCapture log;
  GWStr body;
  // Session values embedded in the target must appear only as xxxx in the log.
  EXPECT_EQ(kGWClientHttpError,
            client_.getUrlContent("/x,GWID=SECRET1,GWDID=SECRET2+/a.jar", &body));
  EXPECT_TRUE(log.Contains("HTTP error 404 from url: /x,GWID=xxxx,GWDID=xxxx+/a.jar"));
  EXPECT_FALSE(log.Contains("SECRET")) << log.Text();
}

TEST_F(GWClientTest, RedirectChainEndsAtTheContent) {
  gw_.Push(HttpReply(302, "", {{"Location", "/next"}}));
  gw_.Push(HttpReply(200, "content"));
  GWStr body;
  EXPECT_EQ(0, client_.getUrlContent("/first", &body));
  EXPECT_STREQ("content", body.str());
  EXPECT_EQ(0u, gw_.Requests()[1].rfind("GET /next HTTP/1.0\r\n", 0));
}

// A 1023-character location plus its terminator fills the 1024-byte buffer exactly; one more
// character no longer fits, and the next GET goes out with an empty target.
TEST_F(GWClientTest, OverlongLocationLeavesAnEmptyTarget) {
  struct {
    size_t length;
    bool kept;
  } const kCases[] = {{1023, true}, {1024, false}};
  for (const auto& c : kCases) {
    TestGateway gw;
    TestClient client;
    client.setUrl(("https://127.0.0.1:" + std::to_string(gw.port())).c_str());
    client.setServerCertMd5(tavotest::HexDigest(gw.certs().leafDer, "MD5").c_str());
    // The leading slash counts toward the length, so the location is exactly c.length characters.
    std::string location = "/" + std::string(c.length - 1, 'l');
    gw.Push(HttpReply(302, "", {{"Location", location}}));
    gw.Push(HttpReply(200, "x"));
    GWStr body;
    client.getUrlContent("/", &body);
    ASSERT_EQ(2u, gw.Requests().size());
    std::string expected = "GET " + (c.kept ? location : std::string()) + " HTTP/1.0\r\n";
    EXPECT_EQ(0u, gw.Requests()[1].rfind(expected, 0)) << c.length;
  }
}

TEST_F(GWClientTest, RequiredCookieMustBeSetBeforeAnyConnection) {
  LogCapture log;
  EXPECT_EQ(kGWClientInvalid, client_.prepareInetAndOpen(true));
  EXPECT_TRUE(log.Contains("gwclient.error cookie not initialized for gwclient"));
  // No connection was made at all, because the cookie check comes before the open.
  EXPECT_EQ(0, gw_.Connections());
  client_.setCookies("GWID=1");
  EXPECT_EQ(0, client_.prepareInetAndOpen(true));
  gw_.Push(HttpReply(200, ""));
  GWStr body;
  EXPECT_EQ(0, client_.getUrlContent("/", &body));
  // The cookie set before the open goes out with the first request, in the form "GWID=1; path=/;
  // secure".
  EXPECT_NE(std::string::npos, gw_.Requests()[0].find("GWID=1; path=/; secure"));
}

TEST_F(GWClientTest, ErrorsOfGetUrlContent) {
  GWStr body;
  EXPECT_EQ(kGWClientInvalid, client_.getUrlContent(nullptr, &body));
  gw_.Push(HttpReply(404, "missing"));
  EXPECT_EQ(kGWClientHttpError, client_.getUrlContent("/x", &body));
  // The reply promises ten body bytes, sends five and closes, so the body read fails with 7 after
  // a 200.
  gw_.Push({"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", "short", tavotest::ReplyFault::kCloseInBody});
  EXPECT_EQ(kGWClientBodyFailed, client_.getUrlContent("/y", &body));
  // An unresolvable host makes the open fail, which getUrlContent reports as 2.
  client_.setUrl("https://no-such-host.invalid");
  EXPECT_EQ(kGWClientOpenFailed, client_.getUrlContent("/z", &body));
}

TEST_F(GWClientTest, PortPastTheRangeIsRefusedNotWrapped) {
  // The gateway's port plus 65536 would reach the gateway if it wrapped.
  std::string url = "https://127.0.0.1:" + std::to_string(gw_.port() + 65536);
  client_.setUrl(url.c_str());
  LogCapture log;
  // prepareInetAndOpen passes the open's own result 5 through unchanged, while probeConnection
  // turns any open failure into 2.
  EXPECT_EQ(kGWClientInvalid, client_.prepareInetAndOpen(false));
  EXPECT_EQ(kGWClientOpenFailed, client_.probeConnection());
  EXPECT_EQ(0, gw_.Connections());
  EXPECT_TRUE(log.Contains("gwclient.error bad URL (" + url + "): the port is past 65535"));
}

// Each external mode is expected to reach the chain callback once, and its answer decides the
// open; thumbprint mode is expected to connect on the MD5 alone, without the callback.
TEST_F(GWClientTest, CertificateModes) {
  struct {
    int mode;
    bool accept;
    int result;
    int chains;
  } const kCases[] = {
      {kCertificateExternalToo, true, 0, 1},
      {kCertificateExternal, false, kGWClientOpenFailed, 1},
      {kCertificateThumbprint, false, 0, 0},  // the transport compares the MD5 itself
  };
  for (const auto& c : kCases) {
    TestClient client;
    client.setUrl(client_.getUrl());
    client.setServerCertMd5(tavotest::HexDigest(gw_.certs().leafDer, "MD5").c_str());
    client.acceptChain = c.accept;
    client.setCertificateMode(c.mode);
    EXPECT_EQ(c.result, client.probeConnection()) << c.mode;
    EXPECT_EQ(c.chains, client.chains) << c.mode;
    EXPECT_FALSE(client.isOpen()) << "the probe closes, and a failed open leaves nothing open";
  }
}

TEST_F(GWClientTest, AppletQueryFollowsTheSessionChain) {
  tavotest::GatewaySite site;
  // The session chain sends the start path through further pages to the applet page, setting GWID
  // and GWDID on the way; three requests in all are expected.
  tavotest::AddSessionChain(&site, "/x/tavoparams.cgi?id=1", "/x/applet.html", "g1", "d1");
  tavotest::AppletPage applet;
  applet.params = {{"VelmoraJavaLauncher", "00ff"}};
  site.AddPage("/x/applet.html", tavotest::AppletPageHtml(applet));
  gw_.SetHandler(site.Handler());
  client_.setCookies("a=1");
  GWHash* out = nullptr;
  ASSERT_EQ(0, client_.getAppletParams("/x/tavoparams.cgi?id=1", &out));
  EXPECT_EQ(client_.ParamMap(), out);
  EXPECT_EQ("g1", client_.Gwid());
  EXPECT_EQ("d1", client_.Gwdid());
  for (const char* cookie : {"a=1", "GWID=g1", "GWDID=d1"}) {
    EXPECT_NE(std::string::npos, client_.LastCookies().find(cookie)) << client_.LastCookies();
  }
  EXPECT_EQ("Main", client_.ClassName());
  // The codebase comes back with the GWID and GWDID values from the chain embedded in it.
  EXPECT_EQ("/vexa-cached/app,GWID=g1,GWDID=d1+/", client_.CodeBase());
  EXPECT_EQ("00ff", client_.Params()["VelmoraJavaLauncher"]);
  EXPECT_EQ(tavotest::AppletPageHtml(applet), client_.Page());
  EXPECT_FALSE(client_.isOpen()) << "the query closes its connection";
  std::vector<std::string> requests = gw_.Requests();
  ASSERT_EQ(3u, requests.size());
  EXPECT_EQ(0u, requests[2].rfind("GET /x/applet.html HTTP/1.0\r\n", 0));
  // The cookie set before the query goes with the very first request.
  EXPECT_NE(std::string::npos, requests[0].find("a=1")) << "the session tokens go along";
}

TEST_F(GWClientTest, SessionCookieValuesInAnyOrder) {
  struct {
    const char* tokens;
    const char* gwid;   // "old": kept from before
    const char* gwdid;
  } const kCases[] = {
      {"a=1; GWID=abc; GWDID=xyz", "abc", "xyz"},
      {"GWDID=xyz; GWID=abc", "abc", "xyz"},
      {"GWDID=xyz; a=1; GWID=abc", "abc", "xyz"},
      {"GWID=; GWDID=xyz", "", "xyz"},
      {"a=1; GWDID=xyz", "old", "xyz"},
      {"a=1; GWID=abc", "abc", "old"},
  };
  for (const auto& c : kCases) {
    gw_.Push(HttpReply(200, "<applet code=M.class><param name=\"a\" value=\"1\">"));
    TestClient client;
    client.setUrl(client_.getUrl());
    client.setServerCertMd5(tavotest::HexDigest(gw_.certs().leafDer, "MD5").c_str());
    client.setCookies(c.tokens);
    // Presetting both values to "old" shows which ones a query leaves untouched because their
    // cookie was absent.
    client.SetSession("old", "old");
    LogCapture log;
    GWHash* out = nullptr;
    ASSERT_EQ(0, client.getAppletParams("/p", &out)) << c.tokens;
    // An empty GWID value counts as found and replaces the old one; only a missing key keeps "old"
    // and logs.
    EXPECT_EQ(c.gwid, client.Gwid()) << c.tokens;
    EXPECT_EQ(c.gwdid, client.Gwdid()) << c.tokens;
    EXPECT_EQ(std::string(c.gwid) == "old",
              log.Contains("gwclient.error GWID cookie could not be parsed while readingresponse "
                           "to: /p"))
        << c.tokens;
    EXPECT_EQ(std::string(c.gwdid) == "old",
              log.Contains("gwclient.info GWDID cookie could not be parsed while readingresponse "
                           "to: /p"))
        << c.tokens;
  }
}

TEST_F(GWClientTest, FailuresOfTheAppletQuery) {
  // Five 302 answers use up the redirect limit, so the last status is still 302.
  std::vector<tavotest::Reply> fiveRedirects(5, HttpReply(302, "", {{"Location", "/again"}}));
  struct {
    std::vector<tavotest::Reply> replies;
    const char* cookies;
    int result;
    const char* logged;
  } const kCases[] = {
      {{HttpReply(404, "gone")}, "a=1", kGWClientOpenFailed,
       "gwclient.error an error 0 occurred while contacting server.resp code = 404"},
      {fiveRedirects, "a=1", kGWClientOpenFailed, "contacting server.resp code = 302"},
      {{{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", "short",
         tavotest::ReplyFault::kCloseInBody}},
       "a=1", kGWClientOpenFailed, "occurred while reading response to: /p,GWID=xxxx+/"},
      {{HttpReply(200, "<html>Session expired</html>")}, "a=1", kGWClientParseFailed,
       "gwclient.error An error occurred while parsing applet parameters inresponse to: "
       "/p,GWID=xxxx+/"},
      {{}, "", kGWClientInvalid, "gwclient.error cookie not initialized for gwclient"},
  };
  for (const auto& c : kCases) {
    TestGateway gw;
    for (const auto& reply : c.replies) gw.Push(reply);
    TestClient client;
    client.setUrl(("https://127.0.0.1:" + std::to_string(gw.port())).c_str());
    client.setServerCertMd5(tavotest::HexDigest(gw.certs().leafDer, "MD5").c_str());
    client.setCookies(c.cookies);
    // A stale entry and an out pointer preset to the map show whether the query got as far as
    // clearing them.
    client.addNewAppletParamValue("stale", "1");
    LogCapture log;
    GWHash* out = client.ParamMap();
    // The target embeds a session value, so every logged message must show it masked.
    EXPECT_EQ(c.result, client.getAppletParams("/p,GWID=SECRET+/", &out)) << c.logged;
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    EXPECT_FALSE(log.Contains("SECRET")) << log.Text();
    EXPECT_FALSE(client.isOpen()) << c.logged;
    // Only the no-cookie case stops before the open; every other case clears the map and nulls
    // `out` even though it fails.
    EXPECT_EQ(c.replies.empty(), out != nullptr) << "only a query that got going clears the map";
    EXPECT_EQ(c.replies.empty(), client.Params().count("stale") == 1) << c.logged;
    // As many requests as queued replies are expected, and the no-cookie case sends none.
    EXPECT_EQ(c.replies.size(), gw.Requests().size()) << c.logged;
  }
  LogCapture log;
  // A null out pointer is refused before any network work, and each call logs the same line.
  EXPECT_EQ(kGWClientInvalid, client_.getAppletParams("/p", nullptr));
  EXPECT_EQ(kGWClientInvalid, client_.getLaunchParams("/p", "h", nullptr));
  EXPECT_EQ(std::vector<std::string>(2, "gwclient.error Invalid parameter (gwclient)"),
            log.Lines());
  client_.setUrl("https://no-such-host.invalid");
  client_.setCookies("a=1");
  GWHash* out = nullptr;
  EXPECT_EQ(kGWClientOpenFailed, client_.getAppletParams("/p", &out));
  EXPECT_TRUE(log.Contains("unable to open URL: (https://no-such-host.invalid) with error"));
  // The fixture's gateway saw no connection, because the client was pointed elsewhere.
  EXPECT_EQ(0, gw_.Connections());
}

TEST_F(GWClientTest, LaunchParamsQuery) {
  tavotest::GatewaySite site;
  tavotest::AddSessionChain(&site, "/x/tavoparams.cgi", "/x/params.html", "g1", "d1");
  site.AddPage("/x/params.html", tavotest::LaunchParamsHtml({{"AppName", "Notes"}}));
  site.AddPage("/x/lower.html", tavotest::LaunchParamsHtml({{"AppName", "Notes"}}, false));
  gw_.SetHandler(site.Handler());
  client_.setCookies("a=1");
  GWHash* out = nullptr;
  ASSERT_EQ(0, client_.getLaunchParams("/x/tavoparams.cgi", "gw.example", &out));
  EXPECT_EQ(client_.ParamMap(), out);
  std::map<std::string, std::string> params = client_.Params();
  EXPECT_EQ("Notes", params["AppName"]);
  EXPECT_EQ("https://gw.example", params["host"]);
  EXPECT_EQ("https://gw.example/x/params.html", params["Url"]) << "the last target requested";
  EXPECT_NE(std::string::npos, params["Cookies"].find("GWDID=d1")) << params["Cookies"];
  EXPECT_EQ("", client_.Gwid()) << "only the applet query takes the session values";
  EXPECT_FALSE(client_.isOpen());
  // A page without the counted parameter marker fails with 2 after the open, so `out` is null and
  // the map is empty.
  EXPECT_EQ(kGWClientOpenFailed, client_.getLaunchParams("/x/lower.html", "gw.example", &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_TRUE(client_.Params().empty());
}

// A web proxy that answers every tunnel request with 407.
class DemandingProxy {
 public:
  // Binding to port 0 lets the system choose a free loopback port, which getsockname then reads
  // back.
  DemandingProxy() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), len);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(listener_, 8);
    thread_ = std::thread([this] { Serve(); });
  }
  // Shutting the listener down makes the blocking accept fail, which ends Serve so that the thread
  // can be joined.
  ~DemandingProxy() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  // Reads until the end of the request header or until the peer stops, then answers 407 and
  // closes, whatever was asked.
  void Serve() {
    for (;;) {
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      ++connections_;
      std::string request;
      char chunk[512];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        request.append(chunk, n);
      }
      const char answer[] =
          "HTTP/1.1 407 Proxy Authentication Required\r\n"
          "Proxy-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n";
      if (write(fd, answer, sizeof answer - 1) < 0) {
        // The client left; the next connection counts all the same.
      }
      close(fd);
    }
  }

  int listener_;
  int port_ = 0;
  // Atomic because Serve increments it on its own thread while the test reads it.
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// Asks for another try each time, like the launcher.
class RetryingClient : public GWClient {
 public:
  // Always agrees to retry without changing anything, so only the client's round limit ends the
  // loop.
  bool onProxyCredentialsNeeded(GWStr*, GWStr*, GWStr*, GWStr*, int*) override {
    ++asked;
    return true;
  }
  int asked = 0;
};

// Three asks and then 11 show the bound; the plain client gives up at the first 407 because the
// default hook refuses.
TEST(GWClientProxyTest, CredentialRoundsAreBounded) {
  DemandingProxy proxy;
  RetryingClient retrying;
  retrying.setUrl("https://gateway.invalid");
  retrying.setProxy("127.0.0.1", proxy.port(), "user", "password");
  EXPECT_EQ(kGWClientProxyCredentials, retrying.prepareInetAndOpen(false));
  EXPECT_EQ(3, retrying.asked);
  GWClient plain;
  plain.setUrl("https://gateway.invalid");
  plain.setProxy("127.0.0.1", proxy.port(), "", "");
  EXPECT_EQ(kGWClientProxyCredentials, plain.prepareInetAndOpen(false));
  int error = 0;
  GWStr h, p, u, w;
  EXPECT_FALSE(plain.onProxyCredentialsNeeded(&h, &p, &u, &w, &error));
  EXPECT_EQ(10, error);
}

TEST(GWClientProxyTest, UnresolvableProxyIsDropped) {
  TestGateway gw;
  LogCapture log;
  TestClient client;
  client.setUrl(("https://127.0.0.1:" + std::to_string(gw.port())).c_str());
  // The proxy name cannot be resolved, so the client drops it and reaches the gateway directly, as
  // the resolution log line shows.
  client.setProxy("no-such-proxy.invalid", 3128, "", "");
  EXPECT_EQ(0, client.probeConnection());
  EXPECT_TRUE(log.Contains("supplied proxy settings (no-such-proxy.invalid:3128) are invalid"));
  EXPECT_TRUE(log.Contains("HVX host 127.0.0.1 resolved to 127.0.0.1")) << "connected directly";
}

}  // namespace
