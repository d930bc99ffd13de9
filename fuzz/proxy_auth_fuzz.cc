// Feeds bytes to the tunnel requester as a web proxy's answer to CONNECT,
// through a connected socket, and answers it as a 407 at each step of the
// proxy authentication: the choice of scheme among the "Proxy-Authenticate"
// offers, then the NTLM challenge that the first offer carries.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "support/mempool.h"
#include "transport/http_auth.h"
#include "transport/http_connection.h"
#include "transport/http_requester.h"

namespace {

constexpr size_t kMaxAnswer = 64 << 10;  // fits the socket's buffer: written before it is read

void Exchange(int fd, int peer, const uint8_t* data, size_t size) {
  char user[] = "jdoe";
  char password[] = "secret";
  char domain[] = "";
  GWProxyInfo proxy = {};
  proxy.user = user;
  proxy.password = password;
  proxy.domain = domain;
  GWHTTPConnection conn(nullptr, 0, "gateway", nullptr, 0);
  conn.m_socket = fd;
  conn.m_proxy = &proxy;
  conn.tunnelRequester = new GWHTTPRequester;  // the connection deletes it
  GWHTTPRequester* req = conn.tunnelRequester;
  req->set_method("CONNECT");
  req->set_uri("gateway:443");
  req->set_tunnel();
  if (req->do_request(&conn, nullptr) != GWHTTP_COMPLETE) return;
  if (write(peer, data, size) != static_cast<ssize_t>(size)) return;
  shutdown(peer, SHUT_WR);
  if (req->get_response_headers(&conn, 0) != GWHTTP_COMPLETE) return;
  for (int step = 0; step < 3; ++step) {
    GWUtilMemPool pool;
    pool.poolInit();
    bool again = proxyAuthenticate(&conn, &pool);
    pool.poolRelease();
    if (!again) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxAnswer) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  Exchange(fds[0], fds[1], data, size);  // the connection closes fds[0]
  close(fds[1]);
  return 0;
}
