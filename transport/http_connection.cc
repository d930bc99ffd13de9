/*
 * Drives one client connection through a state machine. It opens a socket and waits out a
 * non-blocking connect. When a proxy is set, it sends CONNECT, drains the answer and meets each
 * 407 through proxyAuthenticate. It then runs the TLS handshake until state_connected. do_connect
 * runs one state step, and a step that must wait returns GWHTTP_IN_PROGRESS with wantWrite or
 * wouldBlock set; timed_connect polls and calls do_connect again until completion, an error or the
 * end of its budget. Errors pass through fail, which records m_err_class and m_sys_err, and
 * timed_send and timed_recv move bytes over the plain socket or the TLS session.
 */
#include "transport/http_connection.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

#include "support/gwlog.h"
#include "support/str.h"
#include "transport/GWSSLSock.h"
#include "transport/budgets.h"
#include "transport/http_auth.h"
#include "transport/http_requester.h"

namespace {

constexpr const char* kModule = "http_connection";

// Zero-fills first, so a null or oversized address leaves all zeros, which IsNonZero reads as
// unset.
void CopyAddress(struct sockaddr_storage* to, const struct sockaddr* from, socklen_t len) {
  memset(to, 0, sizeof(*to));
  if (from && len >= 1 && len <= sizeof(*to)) memcpy(to, from, len);
}

// Every family other than IPv6, an unset one included, gets the IPv4 length.
socklen_t AddressLength(const struct sockaddr_storage& addr) {
  return addr.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// An IPv4 address other than 0, or an IPv6 address that is not all zero.
bool IsNonZero(const struct sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) {
    return reinterpret_cast<const sockaddr_in&>(addr).sin_addr.s_addr != 0;
  }
  if (addr.ss_family == AF_INET6) {
    static const struct in6_addr kZero = {};
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr;
    return memcmp(&in6, &kZero, sizeof(kZero)) != 0;
  }
  return false;
}

// Any family but IPv6 is read in the IPv4 layout; an all-zero record gives port 0.
int PortOf(const struct sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
}

// The numeric host of `addr`, or "" when it has none.
const char* HostOf(const struct sockaddr_storage& addr, char* text, size_t size) {
  // The text is emptied first, so an unset record, or a family with no numeric host, gives "".
  text[0] = 0;
  if (addr.ss_family == AF_INET || addr.ss_family == AF_INET6) {
    getnameinfo(reinterpret_cast<const sockaddr*>(&addr), AddressLength(addr), text, size, nullptr,
                0, NI_NUMERICHOST);
  }
  return text;
}

void LogAddress(const char* label, const struct sockaddr_storage& addr) {
  char host[NI_MAXHOST];
  GW_LOG(GWLOG_PARA, kModule, "%s: ip=%s, port=%d, familiy=%d", label,
         HostOf(addr, host, sizeof(host)), PortOf(addr), addr.ss_family);
}

// Reads the flags first so only O_NONBLOCK changes; returns -1 with errno set on failure.
int SetNonBlockingFlag(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags);
}

}  // namespace

GWHTTPConnection::GWHTTPConnection(const struct sockaddr* remote, socklen_t remoteLen,
                                   const char* serverName, const struct sockaddr* local,
                                   socklen_t localLen)
    : serverName(serverName ? serverName : "") {
  CopyAddress(&m_remote, remote, remoteLen);
  CopyAddress(&m_local, local, localLen);
}

// The TLS session is freed before its socket closes, and the requester is deleted before the pool
// it was built in is released.
GWHTTPConnection::~GWHTTPConnection() {
  GW_LOG(GWLOG_DEBUG, "~GWHTTPConnection", "Inside the destructor. m_socket:%d", m_socket);
  GWSSL_free(m_tls);
  if (m_socket >= 0) {
    GW_LOG(GWLOG_DEBUG, "~GWHTTPConnection", "Closing the socket:%d", m_socket);
    close(m_socket);
  }
  delete tunnelRequester;
  if (m_tunnelPool) m_tunnelPool->poolRelease();
}

// Returns GWHTTP_ERROR so that callers can write return fail(...).
int GWHTTPConnection::fail(int errClass, int sysErr) {
  m_err_class = errClass;
  m_sys_err = sysErr;
  return GWHTTP_ERROR;
}

// Stored even with no socket yet, because open_socket applies it to each new socket.
int GWHTTPConnection::set_non_blocking(int flag) {
  nonBlocking = flag ? 1 : 0;
  if (m_socket >= 0 && SetNonBlockingFlag(m_socket, nonBlocking) < 0) {
    return fail(GWHTTP_ERR_SYSTEM, errno);
  }
  return GWHTTP_COMPLETE;
}

int GWHTTPConnection::poll_socket(short events, int timeoutMs, short* revents) const {
  struct pollfd pfd = {m_socket, events, 0};
  int rc = poll(&pfd, 1, timeoutMs);
  *revents = pfd.revents;
  return rc;
}

// Each pass runs one step when the socket was reported ready, then polls for input, and for output
// if the step asked, for the time left. A poll interrupted by EINTR loops back without running a
// step. GWHTTP_IN_PROGRESS comes back as is when the budget runs out after a step, while a poll
// that times out records error 110.
int GWHTTPConnection::timed_connect(int timeout) {
  char host[NI_MAXHOST] = "";
  if (m_proxy) HostOf(m_proxy->address, host, sizeof(host));
  GW_LOG(GWLOG_PARA, kModule,
         "Starting a timed connect with SSL session %p, proxy %s:%d, and timeout %d",
         static_cast<void*>(m_session), m_proxy ? host : "(null)",
         m_proxy ? PortOf(m_proxy->address) : 0, timeout);
  int64_t start = GWBudgetNow();
  for (bool ready = true;;) {
    int rc = ready ? do_connect() : GWHTTP_IN_PROGRESS;
    int64_t left = start + timeout - GWBudgetNow();
    if (rc != GWHTTP_IN_PROGRESS || left <= 0) return rc;
    short revents = 0;
    int polled = poll_socket(POLLIN | (wantWrite ? POLLOUT : 0), GWBudgetMs(left), &revents);
    if (polled < 0 && errno == EINTR) {
      ready = false;
      continue;
    }
    if (polled < 0) return fail(GWHTTP_ERR_SYSTEM, errno);
    if (polled == 0) {
      GW_LOG(GWLOG_WARN, "timed_connect", "select/poll system call timed out for socket:%d",
             m_socket);
      return fail(GWHTTP_ERR_SYSTEM, 110);
    }
    ready = true;
  }
}

// Alive when the socket is writable and the peer has not ended its side: a
// gateway that closed an idle connection leaves it writable, and a request
// sent into it would only meet the close. Bytes waiting to be read (a TLS
// session ticket) do not make it dead.
bool GWHTTPConnection::is_alive() const {
  short revents = 0;
  // Zero timeout. Any result other than exactly one ready descriptor, nothing ready included,
  // counts as dead.
  if (poll_socket(POLLIN | POLLOUT | POLLRDHUP, 0, &revents) != 1) return false;
  return (revents & POLLOUT) && !(revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// Only an established connection is checked: a connect in progress that
// failed must report its own error (refused, unreachable), not start over.
int GWHTTPConnection::do_connect() {
  // A connection marked unusable, or one whose peer has gone, is torn down and starts over from
  // state_start_connection.
  if (conn_state == state_connected && (!usable || !is_alive())) {
    GW_LOG(GWLOG_PARA, kModule, "is_connected failed: state %d", conn_state);
    disconnect();
  }
  // Cleared on every call so that only the step that stops sets what it waits for.
  wouldBlock = 0;
  wantWrite = 0;
  int rc = run_state();
  // The socket is closed on an error, except after a proxy authentication failure, which keeps it
  // open.
  if (rc == GWHTTP_ERROR && m_socket >= 0 && m_err_class != GWHTTP_ERR_PROXY_AUTH) {
    GW_LOG(GWLOG_PARA, kModule, "do_connect error: state %d, err %d", conn_state, m_err_class);
    disconnect();
  }
  return rc;
}

void GWHTTPConnection::go_state(State next) { conn_state = next; }

// state_connected, and any state not listed, reports completion without doing anything.
int GWHTTPConnection::run_state() {
  switch (conn_state) {
    case state_start_connection:
      return state_start_connection_step();
    case state_continue_connection:
      return state_continue_connection_step();
    case state_proxy_connect:
      return state_proxy_connect_step();
    case state_proxy_get_response:
      return state_proxy_get_response_step();
    case state_proxy_handle_response:
      return state_proxy_handle_response_step();
    case state_ssl_connect:
      return state_ssl_connect_step();
    default:
      return GWHTTP_COMPLETE;
  }
}

void GWHTTPConnection::close_socket() {
  if (m_socket < 0) return;
  close(m_socket);
  m_socket = -1;
}

// TLS is freed only along with an open socket. Afterwards the next do_connect opens a new
// connection, and the connection counts as usable again.
void GWHTTPConnection::disconnect() {
  GW_LOG(GWLOG_DEBUG, "disconnect", "Disconnect called on socket:%d", m_socket);
  if (m_socket >= 0) {
    GW_LOG(GWLOG_DEBUG, "disconnect", "Shutting down and closing the socket:%d", m_socket);
    GWSSL_free(m_tls);
    m_tls = nullptr;
    close_socket();
  }
  go_state(state_start_connection);
  usable = 1;
}

// Creates the socket, binds it when a local address is set, and starts the
// non-blocking connect to `target`.
int GWHTTPConnection::open_socket(const struct sockaddr_storage& target) {
  // Each failure path closes fd itself, so m_socket is set only once connect has succeeded or is
  // under way.
  int fd = socket(target.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(GWHTTP_ERR_SYSTEM, errno);
  if (IsNonZero(m_local) &&
      bind(fd, reinterpret_cast<const sockaddr*>(&m_local), AddressLength(m_local)) != 0) {
    int err = errno;
    close(fd);
    return fail(GWHTTP_ERR_SYSTEM, err);
  }
  if (nonBlocking) {
    GW_LOG(GWLOG_PARA, kModule, "Setting socket to non-blocking mode");
    if (SetNonBlockingFlag(fd, true) < 0) {
      int err = errno;
      close(fd);
      return fail(GWHTTP_ERR_SYSTEM, err);
    }
  }
  // Connected at once: the proxy step or the TLS step follows within this same call.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&target), AddressLength(target)) == 0) {
    m_socket = fd;
    GW_LOG(GWLOG_INFO, "open_connection", "Setting m_socket to %d", m_socket);
    auth_step = 0;
    return handle_complete_connection();
  }
  int err = errno;
  // A connect still under way waits until the socket is writable; state_continue_connection then
  // reads the outcome from SO_ERROR.
  if (err == EAGAIN || err == EINPROGRESS) {
    m_socket = fd;
    GW_LOG(GWLOG_INFO, "open_connection", "Setting m_socket to %d", m_socket);
    go_state(state_continue_connection);
    wantWrite = 1;
    return GWHTTP_IN_PROGRESS;
  }
  GW_LOG(GWLOG_ERROR, kModule, "socket connect() Failed with error =%d (%x)", err, err);
  close(fd);
  return fail(GWHTTP_ERR_SYSTEM, err);
}

int GWHTTPConnection::state_start_connection_step() {
  GW_LOG(GWLOG_PARA, kModule, "Entering state_start_connection");
  // A proxy record whose address is all zero sends the socket to m_remote instead.
  bool viaProxy = m_proxy && IsNonZero(m_proxy->address);
  static const struct sockaddr_storage kNone = {};
  LogAddress("Remote Address", m_remote);
  GW_LOG(GWLOG_PARA, kModule, "Remote Server=%s", serverName.c_str());
  LogAddress("Local Address", m_local);
  LogAddress("Proxy Address", m_proxy ? m_proxy->address : kNone);
  return open_socket(viaProxy ? m_proxy->address : m_remote);
}

int GWHTTPConnection::state_continue_connection_step() {
  GW_LOG(GWLOG_PARA, kModule, "Entering state_continue_connection");
  int err = 0;
  socklen_t len = sizeof(err);
  // A failed getsockopt is reported with its own errno; either way, any non-zero error ends the
  // attempt.
  if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  if (err != 0) return fail(GWHTTP_ERR_SYSTEM, err);
  return handle_complete_connection();
}

int GWHTTPConnection::handle_complete_connection() {
  if (!m_proxy) return start_tls();
  GW_LOG(GWLOG_PARA, kModule, "Starting proxy negotiation");
  // The requester and its pool are built once per connection; later attempts reset the requester
  // and send again.
  if (tunnelRequester) {
    tunnelRequester->reset();
  } else {
    build_tunnel_request();
  }
  go_state(state_proxy_connect);
  return state_proxy_connect_step();
}

// The CONNECT request names the gateway (an IPv6 literal in brackets) and
// the port of the remote address.
void GWHTTPConnection::build_tunnel_request() {
  // The pool belongs to the connection and holds what the requester builds for as long as the
  // connection lives.
  m_tunnelPool.reset(new GWUtilMemPool);
  m_tunnelPool->poolInit();
  tunnelRequester = new GWHTTPRequester(m_tunnelPool.get());
  GWStr host;
  // A colon marks an IPv6 literal: serverName "::1" with remote port 443 gives the URI "[::1]:443"
  // and "Host: [::1]".
  if (serverName.find(':') != std::string::npos) {
    host.format("[%s]", serverName.c_str());
  } else {
    host.set(serverName.c_str());
  }
  GWStr text;
  tunnelRequester->set_method("CONNECT");
  text.format("%s:%d", host.str(), PortOf(m_remote));
  tunnelRequester->set_uri(text.str());
  tunnelRequester->set_version("1.1");
  tunnelRequester->set_agent_line("User-Agent: Mozilla/4.0");
  text.format("Host: %s", host.str());
  tunnelRequester->set_host_line(text.str());
  tunnelRequester->set_tunnel();
}

int GWHTTPConnection::start_tls() {
  int rc = GWSSL_create(&m_tls, m_session, m_socket);
  if (rc != 0) return fail(GWHTTP_ERR_TLS, rc);
  go_state(state_ssl_connect);
  return state_ssl_connect_step();
}

int GWHTTPConnection::state_proxy_connect_step() {
  GW_LOG(GWLOG_PARA, kModule, "Entering state_proxy_connect (requester state = %d)",
         tunnelRequester->state());
  // A requester in state 1 resumes a partly sent request; any other state starts the request
  // afresh.
  int rc = tunnelRequester->state() == 1 ? tunnelRequester->continue_sending(this)
                                         : tunnelRequester->do_request(this, nullptr);
  if (rc == GWHTTP_IN_PROGRESS) {
    wantWrite = 1;
    return rc;
  }
  if (rc == GWHTTP_ERROR) {
    GW_LOG(GWLOG_WARN, kModule, "do_request failed with system error %d",
           tunnelRequester->m_err.code);
    return fail(GWHTTP_ERR_TUNNEL_IO, tunnelRequester->m_err.code);
  }
  // -1 means the body length is unknown until the headers are read.
  proxyBodyLeft = -1;
  proxyClose = 0;
  go_state(state_proxy_get_response);
  GW_LOG(GWLOG_PARA, kModule, "Entering state_proxy_get_response");
  return state_proxy_get_response_step();
}

int GWHTTPConnection::state_proxy_get_response_step() {
  int rc = tunnelRequester->get_response_headers(this, 0);
  if (rc == GWHTTP_IN_PROGRESS) {
    wouldBlock = 1;
    return rc;
  }
  if (rc == GWHTTP_ERROR) {
    GW_LOG(GWLOG_WARN, kModule, "get_response_headers failed with error %d",
           tunnelRequester->m_err.code);
    return fail(GWHTTP_ERR_TUNNEL_IO, tunnelRequester->m_err.code);
  }
  // A negative value means no known length, which leaves proxyBodyLeft at -1. Body bytes read
  // along with the headers are already consumed: Content-Length 5 with all 5 bytes already read
  // leaves 0.
  int32_t length = tunnelRequester->content_left();
  if (length >= 0) proxyBodyLeft = length - tunnelRequester->body_bytes_with_headers();
  const char* proxyConnection = tunnelRequester->get_header("Proxy-Connection");
  // A "close" makes drain_proxy_body read until the proxy ends the stream.
  proxyClose = proxyConnection && strcasecmp(proxyConnection, "close") == 0;
  go_state(state_proxy_handle_response);
  return state_proxy_handle_response_step();
}

// Discards the rest of the proxy's answer body. Returns GWHTTP_COMPLETE
// when it is gone, GWHTTP_IN_PROGRESS to wait for more, or GWHTTP_ERROR.
int GWHTTPConnection::drain_proxy_body() {
  char scratch[4096];
  // Reads while counted bytes remain, or, when the proxy asked to close, until end of stream; with
  // an unknown length and no close, nothing is read. A read past the count leaves proxyBodyLeft at
  // or below zero, which ends the loop.
  while (proxyBodyLeft > 0 || (proxyClose && m_socket >= 0)) {
    ssize_t got = recv(m_socket, scratch, sizeof(scratch), 0);
    if (got == 0) {
      close_socket();  // The proxy closed.
      return GWHTTP_COMPLETE;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wouldBlock = 1;
      return GWHTTP_IN_PROGRESS;
    }
    if (got < 0) {
      GW_LOG(GWLOG_ERROR, "state_proxy_handle_response",
             "recv() call failed. return value:%d error:%d", static_cast<int>(got), errno);
      return fail(GWHTTP_ERR_SYSTEM, errno);
    }
    if (proxyBodyLeft > 0) proxyBodyLeft -= static_cast<int32_t>(got);
  }
  return GWHTTP_COMPLETE;
}

// A 407: answers with credentials, then repeats the tunnel request on a new
// socket after the first challenge or when the proxy closed, else on this one.
int GWHTTPConnection::answer_proxy_challenge() {
  // A pool that lives only for the proxyAuthenticate call.
  GWUtilMemPool pool;
  pool.poolInit();
  bool again = proxyAuthenticate(this, &pool);
  pool.poolRelease();
  if (!again) return fail(GWHTTP_ERR_PROXY_AUTH, 0);
  // In an NTLM exchange, the first 407 leaves auth_step at 1, so the negotiate message goes out on
  // a fresh socket. The second leaves it at 2, so the authenticate message follows on the socket
  // that carried the challenge.
  if (m_socket < 0 || auth_step < 2) {
    GW_LOG(GWLOG_INFO, kModule, "start another connection");
    close_socket();
    go_state(state_start_connection);
    return state_start_connection_step();
  }
  GW_LOG(GWLOG_INFO, kModule, "continue connection");
  // Resets the requester and sends the tunnel request again on the open socket.
  return handle_complete_connection();
}

int GWHTTPConnection::state_proxy_handle_response_step() {
  GW_LOG(GWLOG_PARA, kModule, "Entering state_proxy_handle_response");
  int rc = drain_proxy_body();
  if (rc != GWHTTP_COMPLETE) return rc;
  int status = tunnelRequester->status();
  if (status == 407) return answer_proxy_challenge();
  if (status != 200) {
    GW_LOG(GWLOG_INFO, kModule, "HTTP response code: %d", status);
    return fail(GWHTTP_ERR_PROXY_STATUS, 0);
  }
  // The drain may have closed the socket because the proxy ended the stream, leaving nothing to
  // tunnel through.
  if (m_socket < 0) return fail(GWHTTP_ERR_SYSTEM, 0);
  rc = GWSSL_create(&m_tls, m_session, m_socket);
  if (rc != 0) return fail(GWHTTP_ERR_TLS, rc);
  GW_LOG(GWLOG_INFO, kModule, "CONNECT negotiation complete");
  go_state(state_ssl_connect);
  // Reset so that the next negotiation through a proxy begins at step 0.
  auth_step = 0;
  return state_ssl_connect_step();
}

int GWHTTPConnection::state_ssl_connect_step() {
  GW_LOG(GWLOG_PARA, kModule, "Entering state_ssl_connect");
  // serverName is the name given to the handshake. A would-block result waits on the socket and
  // runs this step again.
  int rc = GWSSL_connect(m_tls, serverName.c_str());
  if (rc == 0) {
    GW_LOG(GWLOG_PARA, kModule, "Returning GWHTTP_COMPLETE from state_ssl_connect");
    go_state(state_connected);
    return GWHTTP_COMPLETE;
  }
  if (rc == GWSSL_ERR_WOULD_BLOCK) {
    wantWrite = 1;
    GW_LOG(GWLOG_PARA, kModule, "Returning GWHTTP_IN_PROGRESS from state_ssl_connect");
    return GWHTTP_IN_PROGRESS;
  }
  GW_LOG(GWLOG_ERROR, kModule, "Returning GWHTTP_ERROR from state_ssl_connect");
  return fail(GWHTTP_ERR_TLS, rc);
}

// Bytes the socket would not take or had none to give are not a failure:
// the result is 0 and the count stays 0.
int GWHTTPConnection::plain_io(ssize_t rc, int* count) {
  *count = rc > 0 ? static_cast<int>(rc) : 0;
  // rc 60 gives a count of 60 and a result of 0. rc -1 with any errno other than EAGAIN or
  // EWOULDBLOCK returns that errno with a count of 0.
  return rc < 0 && errno != EAGAIN && errno != EWOULDBLOCK ? errno : 0;
}

// Sends from offset *sent and adds what went out. Example: length 100 with 60 sent leaves *sent at
// 60 and returns GWHTTP_IN_PROGRESS with error 110 already recorded; the next call sends the
// remaining 40.
int GWHTTPConnection::timed_send(const char* bytes, int length, int* sent) {
  int wrote = 0;
  int err = 0;
  if (m_tls) {
    err = GWSSL_write(m_tls, bytes + *sent, length - *sent, &wrote);
    if (err == GWSSL_ERR_WOULD_BLOCK) err = 0;
  } else {
    err = plain_io(send(m_socket, bytes + *sent, length - *sent, MSG_NOSIGNAL), &wrote);
  }
  *sent += wrote;
  if (err != 0) return fail(GWHTTP_ERR_SYSTEM, err);
  if (*sent >= length) return GWHTTP_COMPLETE;
  fail(GWHTTP_ERR_SYSTEM, 110);
  return GWHTTP_IN_PROGRESS;
}

// Unlike timed_send, any bytes received count as complete, even fewer than asked for. No bytes and
// no error give GWHTTP_IN_PROGRESS with error 110 recorded.
int GWHTTPConnection::timed_recv(char* buffer, int length, int* received) {
  int got = 0;
  int err = 0;
  if (m_tls) {
    err = GWSSL_read(m_tls, buffer + *received, length - *received, &got);
    if (err == GWSSL_ERR_WOULD_BLOCK) err = 0;
  } else {
    ssize_t rc = recv(m_socket, buffer + *received, length - *received, 0);
    if (rc <= 0) {
      GW_LOG(GWLOG_DEBUG, kModule, "recv() errcode: %d, return value: %d", errno,
             static_cast<int>(rc));
    }
    // A plain recv of 0 means the peer ended the stream, and is an error here.
    if (rc == 0) {
      GW_LOG(GWLOG_ERROR, kModule, "%s: Returning GWHTTP_ERROR", "timed_recv");
      return fail(GWHTTP_ERR_SYSTEM, errno);
    }
    err = plain_io(rc, &got);
  }
  if (err != 0) {
    GW_LOG(GWLOG_ERROR, "timed_recv",
           "GWSSL_recv()/recv() failed with return value:%d for socket:%d", err, m_socket);
    return fail(GWHTTP_ERR_SYSTEM, err);
  }
  *received += got;
  if (got > 0) return GWHTTP_COMPLETE;
  fail(GWHTTP_ERR_SYSTEM, 110);
  return GWHTTP_IN_PROGRESS;
}
