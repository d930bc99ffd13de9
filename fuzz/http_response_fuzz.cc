// Feeds bytes to the requester as a gateway's answer to a GET, through a
// connected socket: the status line, the header block, "Content-Length" and
// the body, with the cookie parser on each "Set-Cookie" value. The body limit
// is lowered so that answers of fuzzing size reach it.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "support/str.h"
#include "transport/budgets.h"
#include "transport/gwinet.h"
#include "transport/http_connection.h"
#include "transport/http_requester.h"

namespace {

constexpr size_t kMaxAnswer = 64 << 10;  // fits the socket's buffer: written before it is read
constexpr int kMaxCookies = 10;

// Sends the GET on a connection to the socket `fd`, then hands the peer's
// side the answer and its end.
void Exchange(int fd, int peer, const uint8_t* data, size_t size) {
  GWHTTPConnection conn(nullptr, 0, "gateway", nullptr, 0);
  conn.m_socket = fd;
  conn.conn_state = GWHTTPConnection::state_connected;
  GWHTTPRequester req;
  req.set_method("GET");
  req.set_uri("/");
  if (req.do_request(&conn, nullptr) != GWHTTP_COMPLETE) return;
  if (write(peer, data, size) != static_cast<ssize_t>(size)) return;
  shutdown(peer, SHUT_WR);
  if (req.get_response_headers(&conn, 1) != GWHTTP_COMPLETE) return;
  const char* cookies[kMaxCookies];
  int n = req.get_headers("Set-Cookie", cookies, kMaxCookies);
  for (int i = 0; i < n; ++i) std::unique_ptr<GWCookie>(ParseSetCookie(cookies[i]));
  GWStr body;
  req.reading_response_body(&conn, &body, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GWBudgetSetForTest(0, 4096);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxAnswer) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  Exchange(fds[0], fds[1], data, size);  // the connection closes fds[0]
  close(fds[1]);
  return 0;
}
