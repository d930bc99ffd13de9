// Helpers of the transport tests: loopback socket addresses and a client
// connection to a test gateway.
#ifndef TESTS_TEST_UTIL_H_
#define TESTS_TEST_UTIL_H_

#include <arpa/inet.h>
#include <netinet/in.h>

#include <memory>
#include <string>

#include "transport/GWSSLSock.h"
#include "transport/http_connection.h"
#include "transport/http_requester.h"

namespace tavotest {

inline struct sockaddr_in LoopbackAddress(int port) {
  struct sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return addr;
}

// A TLS session and one non-blocking connection to 127.0.0.1:`port` named
// "localhost", set up as the HTTP client sets them up.
class GatewayClient {
 public:
  explicit GatewayClient(int port, const char* certHash = "") {
    GWSSL_set_cert_hash(&session_, certHash);
    GWSSL_init(&session_, 0);
    struct sockaddr_in addr = LoopbackAddress(port);
    conn_.reset(new GWHTTPConnection(reinterpret_cast<sockaddr*>(&addr), sizeof(addr), "localhost",
                                     nullptr, 0));
    conn_->m_session = &session_;
    conn_->set_non_blocking(1);
  }
  ~GatewayClient() {
    conn_->disconnect();
    conn_.reset();
    GWSSL_session_release(&session_);
  }
  GatewayClient(const GatewayClient&) = delete;
  GatewayClient& operator=(const GatewayClient&) = delete;

  GWHTTPConnection* conn() { return conn_.get(); }

  // Sends `req` and reads the answer, each step with `timeout` seconds.
  // Returns the result of the first step that does not complete, or
  // GWHTTP_COMPLETE with the body in `body`.
  int Fetch(GWHTTPRequester* req, std::string* body, int timeout = 5) {
    int rc = req->request_with_timeout(conn(), nullptr, timeout);
    if (rc == GWHTTP_COMPLETE) rc = req->get_response_headers(conn(), timeout);
    if (rc != GWHTTP_COMPLETE) return rc;
    GWStr out;
    rc = req->reading_response_body(conn(), &out, timeout);
    body->assign(out.str(), out.length());
    return rc;
  }

 private:
  GWSSLSession session_ = {};
  std::unique_ptr<GWHTTPConnection> conn_;
};

}  // namespace tavotest

#endif  // TESTS_TEST_UTIL_H_
