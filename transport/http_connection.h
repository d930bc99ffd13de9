// GWHTTPConnection: one TCP connection to the gateway, directly or through a
// web proxy's CONNECT tunnel, with TLS on top. A small non-blocking state
// machine: each step reports GWHTTP_COMPLETE, GWHTTP_IN_PROGRESS or
// GWHTTP_ERROR, and timed_connect drives the steps with poll until the
// connection is up or its deadline passes.
#ifndef TRANSPORT_HTTP_CONNECTION_H_
#define TRANSPORT_HTTP_CONNECTION_H_

#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "support/mempool.h"

struct GWSSL;
struct GWSSLSession;
class GWHTTPRequester;

enum {
  GWHTTP_COMPLETE = 0,
  GWHTTP_IN_PROGRESS = 1,
  GWHTTP_ERROR = 2,
};

// Failure classes of m_err_class.
enum {
  GWHTTP_ERR_SYSTEM = 1,        // system call failure or time-out (m_sys_err 110)
  GWHTTP_ERR_TUNNEL_IO = 2,     // the tunnel request or its answer failed
  GWHTTP_ERR_PROXY_AUTH = 3,    // the proxy wants credentials that are missing or refused
  GWHTTP_ERR_PROXY_STATUS = 4,  // the proxy answered other than 200 and 407
  GWHTTP_ERR_TLS = 5,           // TLS failure (m_sys_err: the TLS layer's code)
};

// A web proxy to tunnel through; owned by the HTTP client, read by each
// connection.
struct GWProxyInfo {
  struct sockaddr_storage address;  // all zero when unset
  char* user;                       // null or empty: no credentials
  char* password;                   // null or empty: no credentials
  char* domain;                     // NTLM domain; empty: the proxy's target name
};

class GWHTTPConnection {
 public:
  enum State {
    state_start_connection = 0,
    state_continue_connection = 1,
    state_proxy_connect = 2,
    state_proxy_get_response = 3,
    state_proxy_handle_response = 4,
    state_ssl_connect = 5,
    state_connected = 6,
  };

  // Copies each address when its length is 1 to 128 bytes, else leaves it
  // zero; copies the server name (null counts as empty).
  GWHTTPConnection(const struct sockaddr* remote, socklen_t remoteLen, const char* serverName,
                   const struct sockaddr* local, socklen_t localLen);
  GWHTTPConnection(const GWHTTPConnection&) = delete;
  GWHTTPConnection& operator=(const GWHTTPConnection&) = delete;
  // Frees a TLS connection and closes a socket still open, and frees the
  // tunnel requester and its pool. Owners call disconnect first.
  ~GWHTTPConnection();

  // Records the flag and applies it to an open socket. Returns
  // GWHTTP_COMPLETE, or GWHTTP_ERROR (class 1) when fcntl fails.
  int set_non_blocking(int flag);

  // Runs do_connect, waiting in poll between steps, for at most `timeout`
  // budget seconds (transport/budgets.h). Returns GWHTTP_COMPLETE once
  // connected, GWHTTP_ERROR with the failure recorded (a silent peer: class
  // 1, 110), or GWHTTP_IN_PROGRESS when the deadline passed between steps.
  int timed_connect(int timeout);

  // One pass of the state machine; first rebuilds a connection that is dead
  // or that the server asked to close. A failure with a socket open
  // disconnects, except a credentials failure (class 3).
  int do_connect();

  // Frees TLS and closes the socket if one is open; back to the start state,
  // usable again.
  void disconnect();

  void set_usable(int flag) { usable = flag ? 1 : 0; }

  // One non-blocking attempt to send the rest of `bytes` after `*sent`,
  // adding what went out to `*sent`. GWHTTP_COMPLETE when all is sent;
  // GWHTTP_IN_PROGRESS (class 1, 110) when some is left; GWHTTP_ERROR with
  // class 1 and the error otherwise.
  int timed_send(const char* bytes, int length, int* sent);

  // One non-blocking attempt to read into the rest of `buffer` after
  // `*received`, adding what arrived. GWHTTP_COMPLETE when bytes arrived;
  // GWHTTP_IN_PROGRESS (class 1, 110) when none are available; GWHTTP_ERROR
  // with class 1 and the code when the read failed or the peer closed.
  int timed_recv(char* buffer, int length, int* received);

  // Waits in poll on the socket for `events` at most `timeoutMs` (negative:
  // no limit). Returns poll's result; `*revents` gets what was reported.
  int poll_socket(short events, int timeoutMs, short* revents) const;

  int m_socket = -1;
  GWSSL* m_tls = nullptr;             // owned while the socket is open
  GWSSLSession* m_session = nullptr;  // the HTTP client's, not owned
  GWProxyInfo* m_proxy = nullptr;     // the HTTP client's, not owned; null: direct
  int32_t proxyBodyLeft = -1;
  int proxyClose = 0;
  int32_t auth_step = 0;    // proxy authentication: answers sent (http_auth.h)
  int32_t auth_scheme = 0;  // GWAUTH_SCHEME_*
  int wouldBlock = 0;
  int wantWrite = 0;
  int usable = 1;
  int nonBlocking = 0;
  struct sockaddr_storage m_remote = {};
  struct sockaddr_storage m_local = {};
  std::string serverName;
  GWHTTPRequester* tunnelRequester = nullptr;
  std::unique_ptr<GWUtilMemPool> m_tunnelPool;
  int32_t m_err_class = 0;
  int32_t m_sys_err = 0;
  int32_t conn_state = state_start_connection;

 private:
  int run_state();
  void go_state(State next);
  int fail(int errClass, int sysErr);
  static int plain_io(ssize_t rc, int* count);
  bool is_alive() const;
  void close_socket();
  int open_socket(const struct sockaddr_storage& target);
  int state_start_connection_step();
  int state_continue_connection_step();
  int handle_complete_connection();
  int state_proxy_connect_step();
  int state_proxy_get_response_step();
  int state_proxy_handle_response_step();
  int state_ssl_connect_step();
  int start_tls();
  int drain_proxy_body();
  int answer_proxy_challenge();
  void build_tunnel_request();
};

#endif  // TRANSPORT_HTTP_CONNECTION_H_
