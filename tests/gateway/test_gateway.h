// The test gateway: a TLS server on a loopback port chosen at run time that
// answers each request with the next scripted reply, injects faults on
// demand, records every raw request and counts handshakes.
//
//   tavotest::TestGateway gw;                          // RSA chain, TLS 1.2-1.3
//   gw.Push(tavotest::HttpReply(302, "", {{"Location", "/next"}}));
//   gw.Push(tavotest::HttpReply(200, "hello", {{"Set-Cookie", "GWID=1"}}));
//   ... connect a client to 127.0.0.1:gw.port() and send two requests ...
//   EXPECT_EQ("GET /start HTTP/1.0\r\n...", gw.Requests()[0]);
//   EXPECT_EQ(1, gw.Handshakes());
//
// A handler serves content by path instead of by order:
//   gw.SetHandler([](const std::string& request) {
//     return request.rfind("GET /a.jar ", 0) == 0 ? tavotest::HttpReply(200, jar)
//                                                : tavotest::HttpReply(404, "");
//   });
//
// Each connection has its own thread; every counter and record is updated
// before the reply to the request it concerns goes out, so a client that has
// read a reply sees them. The destructor stops everything.
#ifndef TESTS_GATEWAY_TEST_GATEWAY_H_
#define TESTS_GATEWAY_TEST_GATEWAY_H_

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/gateway/test_certs.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace tavotest {

using Headers = std::vector<std::pair<std::string, std::string>>;

// What goes wrong while one reply is sent. Every fault ends the connection.
enum class ReplyFault {
  kNone,
  kCloseInHeaders,  // half of the head, then a close
  kCloseInBody,     // the head and half of the body, then a close
  kStallBody,       // the head and half of the body, then silence until the client leaves
  kNoAnswer,        // nothing, and silence until the client leaves
  kTrickleHead,     // the head one byte every trickleMs, then the body
  kTrickleBody,     // the head, then the body one byte every trickleMs
};

struct Reply {
  std::string head;  // status line and header lines with the empty line, sent as is
  std::string body;
  ReplyFault fault = ReplyFault::kNone;
  bool close = false;        // close the connection afterwards
  bool closeNotify = true;   // a close sends the TLS close notification first
  int trickleMs = 0;         // the pace of a trickle fault
};

// "HTTP/<version> <status> <reason>\r\n", the headers in order, a
// "Content-Length" unless `withLength` is false, and the empty line. The
// reply closes the connection when the version is "1.0", a "Connection:
// close" header is given, or the length is left out.
Reply HttpReply(int status, const std::string& body, const Headers& headers = {},
                const std::string& version = "1.1", bool withLength = true);

// What the whole gateway does with connections.
enum class ConnectionFault {
  kNone,
  kRefuse,  // nothing listens on the port: connect is refused
  kSilent,  // accept, then never answer the handshake
};

enum class TlsRange { kAny, kOnlyTls11, kOnlyTls12 };

struct GatewayOptions {
  KeyKind key = KeyKind::kRsa;
  TlsRange tls = TlsRange::kAny;
  ConnectionFault fault = ConnectionFault::kNone;
  bool askClientCert = false;  // request (not require) a client certificate
};

class TestGateway {
 public:
  // Binds 127.0.0.1 on a free port and starts serving at once.
  explicit TestGateway(GatewayOptions options = {});
  TestGateway(const TestGateway&) = delete;
  TestGateway& operator=(const TestGateway&) = delete;
  ~TestGateway();

  int port() const { return port_; }
  const CertChain& certs() const { return *certs_; }

  // Queues a reply; each request takes the next one. With none queued the
  // handler answers, or without one a 200 "OK" over HTTP/1.1 with a
  // "Content-Length".
  void Push(Reply reply);
  // Answers each request that finds no queued reply, given its raw bytes.
  // Runs on a connection thread.
  using Handler = std::function<Reply(const std::string& request)>;
  void SetHandler(Handler handler);

  // The raw bytes of every request received, in order.
  std::vector<std::string> Requests() const;
  int Connections() const { return connections_; }
  // Waits until the gateway has closed `count` connections, at most 10
  // seconds; false when it has not.
  bool WaitForClosed(int count);
  int Handshakes() const { return handshakes_; }
  // DER bytes of the client certificate of the last handshake, or empty.
  std::string LastClientCert() const;

 private:
  void AcceptLoop();
  void Serve(int fd);
  bool WaitReadable(int fd) const;
  bool ReadRequest(SSL* ssl, int fd, std::string* request);
  void SendReply(SSL* ssl, int fd, const Reply& reply);
  bool Trickle(SSL* ssl, const std::string& bytes, int paceMs) const;
  void WaitForClientToLeave(int fd) const;
  Reply NextReply(const std::string& request);

  GatewayOptions options_;
  const CertChain* certs_;
  SSL_CTX* ctx_ = nullptr;
  int listenFd_ = -1;
  int wake_[2] = {-1, -1};  // written once to stop every thread
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<int> handshakes_{0};
  int closed_ = 0;  // under lock_
  mutable std::mutex lock_;
  std::condition_variable closedChanged_;
  std::deque<Reply> replies_;
  Handler handler_;
  std::vector<std::string> requests_;
  std::string lastClientCert_;
  std::set<int> liveFds_;  // open connections, shut down to wake their threads on stop
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace tavotest

#endif  // TESTS_GATEWAY_TEST_GATEWAY_H_
