/*
 * Exercises GWHTTPConnection against a local test gateway and a scripted web proxy: a connect that
 * walks the states to TLS and back through disconnect, classified failures, a deadline on an
 * unanswered connect, rebuilding a dead socket before a request, and CONNECT tunnels. Each test
 * creates its gateway or proxy first and points a client at its port. The fixture captures log
 * output so tests can check which states were entered and what was reported. Proxied clients are
 * rebuilt for each case through Start.
 */
#include "transport/http_connection.h"

#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gateway/test_gateway.h"
#include "tests/scripted_proxy.h"
#include "tests/test.h"
#include "tests/test_util.h"
#include "transport/GWSSLSock.h"
#include "transport/http_requester.h"

namespace {

using tavotest::GatewayClient;
using tavotest::GatewayOptions;
using tavotest::ScriptedProxy;
using tavotest::TestGateway;

class ConnectionTest : public ::testing::Test {
 protected:
  // Collects log output for the test's lifetime; tests search it with Contains.
  LogCapture log_;
};

TEST_F(ConnectionTest, ConnectsThroughTheStatesAndDisconnects) {
  TestGateway gw;
  GatewayClient client(gw.port());
  GWHTTPConnection* conn = client.conn();
  ASSERT_EQ(GWHTTP_COMPLETE, conn->timed_connect(5));
  EXPECT_EQ(GWHTTPConnection::state_connected, conn->conn_state);
  EXPECT_GE(conn->m_socket, 0);
  // Must match the logged text character for character, spelling included; family 2 is AF_INET.
  const std::string remote =
      "http_connection.para Remote Address: ip=127.0.0.1, port=" + std::to_string(gw.port()) +
      ", familiy=2";
  for (const std::string& line :
       {std::string("Starting a timed connect with SSL session"), remote,
        std::string("Remote Server=localhost"), std::string("Setting socket to non-blocking mode"),
        std::string("Entering state_continue_connection"),
        std::string("Entering state_ssl_connect"),
        std::string("Returning GWHTTP_COMPLETE from state_ssl_connect")}) {
    EXPECT_TRUE(log_.Contains(line)) << line;
  }
  // After disconnect the socket is closed and the state is back at the start, so the connection
  // can be reused.
  conn->disconnect();
  EXPECT_EQ(-1, conn->m_socket);
  EXPECT_EQ(GWHTTPConnection::state_start_connection, conn->conn_state);
  EXPECT_TRUE(log_.Contains("disconnect.debug Shutting down and closing the socket:"));
}

TEST_F(ConnectionTest, FailuresAreClassifiedAndLeaveNoSocket) {
  // Each case names its reason, the gateway's options, whether to pass a mismatching thumbprint,
  // and the expected m_err_class and m_sys_err.
  struct {
    const char* why;
    GatewayOptions options;
    bool wrongThumbprint;
    int errClass;
    int sysErr;
  } cases[] = {
      {"refused",
       {tavotest::KeyKind::kRsa, tavotest::TlsRange::kAny, tavotest::ConnectionFault::kRefuse},
       false,
       GWHTTP_ERR_SYSTEM,
       ECONNREFUSED},
      {"TLS 1.1 only",
       {tavotest::KeyKind::kRsa, tavotest::TlsRange::kOnlyTls11},
       false,
       GWHTTP_ERR_TLS,
       1},
      {"wrong thumbprint", {}, true, GWHTTP_ERR_TLS, GWSSL_ERR_CERT_REJECTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TestGateway gw(c.options);
    // The fixed hex thumbprint does not match the gateway's certificate, which the TLS layer
    // reports as GWSSL_ERR_CERT_REJECTED.
    GatewayClient client(gw.port(), c.wrongThumbprint ? "0123456789abcdef0123456789abcdef" : "");
    GWHTTPConnection* conn = client.conn();
    EXPECT_EQ(GWHTTP_ERROR, conn->timed_connect(5));
    EXPECT_EQ(c.errClass, conn->m_err_class);
    EXPECT_EQ(c.sysErr, conn->m_sys_err);
    // None of these failures is a credentials failure (class 3), so do_connect disconnects: the
    // socket is closed and the state is reset.
    EXPECT_EQ(-1, conn->m_socket);
    EXPECT_EQ(GWHTTPConnection::state_start_connection, conn->conn_state);
  }
}

TEST_F(ConnectionTest, UnansweredConnectEndsAtTheDeadline) {
  // A listener whose one-slot queue is taken drops further connection
  // attempts, so the next connect never completes.
  int port = 0;
  int listener = tavotest::BoundLoopbackSocket(&port);
  ASSERT_EQ(0, listen(listener, 0));
  int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in addr = tavotest::LoopbackAddress(port);
  // This connection fills the listener's single queue slot.
  ASSERT_EQ(0, connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
  {
    GatewayClient client(port);
    // One budget second passes with the connect still pending; timed_connect reports it as class 1
    // with 110.
    EXPECT_EQ(GWHTTP_ERROR, client.conn()->timed_connect(1));
    EXPECT_EQ(GWHTTP_ERR_SYSTEM, client.conn()->m_err_class);
    EXPECT_EQ(110, client.conn()->m_sys_err);
    EXPECT_TRUE(log_.Contains("timed_connect.warn select/poll system call timed out for socket:"));
  }
  close(filler);
  close(listener);
}

TEST_F(ConnectionTest, DeadConnectionIsRebuiltBeforeTheNextRequest) {
  TestGateway gw;
  GatewayClient client(gw.port());
  GWHTTPConnection* conn = client.conn();
  ASSERT_EQ(GWHTTP_COMPLETE, conn->timed_connect(5));
  // is_alive now fails, so the next do_connect rebuilds the connection before sending.
  shutdown(conn->m_socket, SHUT_RDWR);  // The socket fails under the connection.
  GWHTTPRequester req;
  req.set_method("GET");
  req.set_uri("/");
  std::string body;
  EXPECT_EQ(GWHTTP_COMPLETE, client.Fetch(&req, &body));
  EXPECT_TRUE(log_.Contains("is_connected failed: state 6"));
  // The gateway sees two connections, the first and the rebuilt one, but only one request.
  EXPECT_EQ(2, gw.Connections());
  EXPECT_EQ(1u, gw.Requests().size());
}

class ProxyTest : public ConnectionTest {
 protected:
  void Start(const ScriptedProxy& proxy, int gatewayPort) {
    client_.reset(new tavotest::ProxiedClient(proxy, gatewayPort, {}));
  }

  std::unique_ptr<tavotest::ProxiedClient> client_;
};

TEST_F(ProxyTest, TunnelCarriesTheTlsConnection) {
  TestGateway gw;
  ScriptedProxy proxy(
      {{"HTTP/1.1 200 Connection established\r\nContent-Length: 0\r\n\r\n", false, gw.port()}});
  Start(proxy, gw.port());
  GWHTTPRequester req;
  req.set_method("GET");
  req.set_uri("/through");
  std::string body;
  ASSERT_EQ(GWHTTP_COMPLETE, client_->Fetch(&req, &body));
  EXPECT_EQ("OK", body);
  // The proxy saw exactly one CONNECT head, ended by the blank line.
  EXPECT_EQ(std::vector<std::string>{tavotest::ConnectHead(gw.port()) + "\r\n"}, proxy.heads());
  // With no version set, the request line is HTTP/1.0, and no headers follow.
  EXPECT_EQ(std::vector<std::string>{"GET /through HTTP/1.0\r\n\r\n"}, gw.Requests());
  EXPECT_TRUE(log_.Contains("CONNECT negotiation complete"));
}

TEST_F(ProxyTest, ASuccessfulConnectIgnoresContentLength) {
  // After a 200 the bytes that follow belong to the tunnel, whatever length
  // the proxy announced.
  for (const char* length : {"100", "x"}) {
    SCOPED_TRACE(length);
    TestGateway gw;
    // A "100" would otherwise wait for 100 body bytes, and an "x" would fail ParseContentLength.
    // finish_headers returns on a tunnel's 2xx before take_content_length runs.
    ScriptedProxy proxy({{std::string("HTTP/1.1 200 Connection established\r\nContent-Length: ") +
                              length + "\r\n\r\n",
                          false, gw.port()}});
    Start(proxy, gw.port());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GWHTTP_COMPLETE, client_->conn()->timed_connect(5));
    // Finishing well inside the five-second budget shows that nothing waited for the announced
    // bytes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    client_.reset();
  }
}

TEST_F(ProxyTest, ProxyAnswersEndTheTunnelByClass) {
  struct {
    const char* why;
    ScriptedProxy::Answer answer;
    int errClass;
    // The 407 case asks for Basic credentials that the client does not have (class 3). The other
    // cases are a 403 (class 4), a 200 followed by the proxy closing (class 1), and a status line
    // cut off by the close (class 2).
    int sysErr;  // -1: whatever the system reported
    const char* logLine;
  } cases[] = {
      {"refused",
       {"HTTP/1.1 403 Forbidden\r\nContent-Length: 4\r\n\r\nnope"},
       GWHTTP_ERR_PROXY_STATUS,
       0,
       "http_connection.info HTTP response code: 403 (http_connection)"},
      {"credentials wanted",
       {"HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic\r\n\r\n"},
       GWHTTP_ERR_PROXY_AUTH,
       0,
       nullptr},
      {"closed after accepting",
       {"HTTP/1.1 200 OK\r\nProxy-Connection: close\r\n\r\n", true},
       GWHTTP_ERR_SYSTEM,
       0,
       nullptr},
      {"closed before answering", {"HTTP/1.1 200", true}, GWHTTP_ERR_TUNNEL_IO, -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ScriptedProxy proxy({c.answer});
    // No test gateway is created here; the port only names the CONNECT target that is checked
    // below.
    Start(proxy, 8443);
    GWHTTPConnection* conn = client_->conn();
    EXPECT_EQ(GWHTTP_ERROR, conn->timed_connect(5));
    EXPECT_EQ(c.errClass, conn->m_err_class);
    if (c.sysErr >= 0) {
      EXPECT_EQ(c.sysErr, conn->m_sys_err);
    }
    EXPECT_EQ(std::vector<std::string>{tavotest::ConnectHead(8443) + "\r\n"}, proxy.heads());
    if (c.logLine) {
      EXPECT_TRUE(log_.Contains(c.logLine));
    }
    // Only a credentials failure keeps the connection for the caller.
    bool kept = c.errClass == GWHTTP_ERR_PROXY_AUTH;
    EXPECT_EQ(kept, conn->m_socket >= 0);
    // The client is dropped before this case's proxy is destroyed at the end of the iteration.
    client_.reset();
  }
}

}  // namespace
