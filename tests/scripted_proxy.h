// A web proxy on loopback for the transport tests: it answers each CONNECT
// with the next scripted answer and records every request head with the
// number of the connection it came on. An answer may close the connection
// or, after a 200, relay bytes both ways to a gateway port on 127.0.0.1.
//
//   tavotest::ScriptedProxy proxy({{"HTTP/1.1 407 Auth\r\n"
//                                   "Proxy-Authenticate: Basic\r\n\r\n"},
//                                  {"HTTP/1.1 200 OK\r\n\r\n", false, gw.port()}});
//   ... point a connection's GWProxyInfo at 127.0.0.1:proxy.port() ...
//   EXPECT_EQ(2u, proxy.requests().size());
//
// One connection is served at a time, on a thread of the proxy's own. When
// the script runs out, the connection is closed. The destructor stops
// everything.
#ifndef TESTS_SCRIPTED_PROXY_H_
#define TESTS_SCRIPTED_PROXY_H_

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_util.h"
#include "transport/http_connection.h"

namespace tavotest {

// A TCP socket bound to 127.0.0.1 on a port chosen by the system, stored in
// `*port`; not yet listening. Returns the descriptor, or -1.
int BoundLoopbackSocket(int* port);

class ScriptedProxy {
 public:
  struct Answer {
    std::string bytes;   // sent as is
    bool close = false;  // close the connection after sending
    int relayPort = 0;   // non-zero: relay to this gateway port afterwards
  };
  struct Request {
    int connection;    // 1 for the first accepted connection, and so on
    std::string head;  // the request line and headers with the empty line
  };

  explicit ScriptedProxy(std::vector<Answer> answers);
  ~ScriptedProxy();
  ScriptedProxy(const ScriptedProxy&) = delete;
  ScriptedProxy& operator=(const ScriptedProxy&) = delete;

  int port() const { return port_; }
  int connections() const { return connections_; }
  std::vector<Request> requests();
  // The request heads alone, in arrival order.
  std::vector<std::string> heads();

 private:
  void Run();
  void Serve(int fd);
  bool NextAnswer(int connection, const std::string& head, Answer* answer);

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex lock_;
  int current_ = -1;
  std::deque<Answer> answers_;
  std::vector<Request> requests_;
  std::atomic<int> connections_{0};
};

// The head of the CONNECT request for `host`:`port` up to its last header
// line, without the empty line that ends it; headers the exchange adds follow.
std::string ConnectHead(int port, const std::string& host = "localhost");

struct ProxyCredentials {
  std::string user;      // empty: none
  std::string password;  // empty: none
  std::string domain;
};

// A GatewayClient for `serverName` at 127.0.0.1:`gatewayPort` that tunnels
// through `proxy` with `credentials`, as the HTTP client sets it up.
class ProxiedClient : public GatewayClient {
 public:
  ProxiedClient(const ScriptedProxy& proxy, int gatewayPort, const ProxyCredentials& credentials,
                const char* serverName = "localhost");

 private:
  ProxyCredentials credentials_;
  GWProxyInfo info_ = {};
};

}  // namespace tavotest

#endif  // TESTS_SCRIPTED_PROXY_H_
