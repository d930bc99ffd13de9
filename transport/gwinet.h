// GWInet, the HTTP client with which the launcher talks to the gateway: at
// most one HTTPS connection at a time (directly or through a web proxy), the
// system's fixed request headers, a store of the cookies that the gateway
// sets, and the status, headers and body of each answer. All operations
// return 0 or one of the negative codes below.
#ifndef TRANSPORT_GWINET_H_
#define TRANSPORT_GWINET_H_

#include <sys/socket.h>

#include <cstdint>

#include "support/hash.h"
#include "support/str.h"
#include "transport/GWSSLSock.h"

class GWBodySink;
class GWHTTPConnection;
class GWHTTPRequester;
struct GWProxyInfo;

enum {
  GWINET_OK = 0,
  GWINET_ERR_BUFFER = -2,         // the caller's buffer is too small
  GWINET_ERR_TLS_SETUP = -3,      // the TLS session could not be set up
  GWINET_ERR_RESOLVE = -4,        // no host, or the host or proxy did not resolve
  GWINET_ERR_NOT_OPEN = -5,       // not open, or no connection for a request
  GWINET_ERR_ALREADY_OPEN = -6,
  GWINET_ERR_CONNECT = -7,        // the connection could not be established
  GWINET_ERR_REQUEST = -8,        // the request or its answer headers failed; or no request
  GWINET_ERR_BODY = -9,           // the answer body could not be read
  GWINET_ERR_ABSENT = -11,        // no header or cookie of that name
  GWINET_ERR_INVALID = -12,
  GWINET_ERR_UNSUPPORTED = -13,   // not HTTPS, or an HTTP version other than "1.0"
  GWINET_ERR_PROXY_AUTH = -15,    // the proxy needs credentials
};

constexpr int kGWInetSchemeHttps = 2;
// Open flag: send no "Connection" header.
constexpr uint32_t kGWInetNoConnectionHeader = 0x4;

// One cookie of the store; texts are empty when absent.
struct GWCookie {
  GWStr name;
  GWStr value;
  GWStr path;
  GWStr expires;
  bool secure = false;
};

// Parses one "Set-Cookie" value into a new cookie that the caller owns:
// the name before the first "=", the value up to the next ";", and the
// "path=", "expires=" (not at the start) and "; secure" attributes, matched
// with exact case anywhere in the text.
GWCookie* ParseSetCookie(const char* header);

// The external check of the gateway's certificate chain: `certs` holds
// `count` DER certificates, the gateway's own first, valid only during the
// call. Returns true to accept; may set `*err`.
using GWInetChainCallback = bool (*)(void* data, GWSSLCertEntry* certs, int count, int32_t* err);

class GWInet {
 public:
  GWInet(const char* userAgent, bool fips);
  // Closes the connection and frees the proxy settings and the cookies.
  ~GWInet();
  GWInet(const GWInet&) = delete;
  GWInet& operator=(const GWInet&) = delete;

  // Each keeps a copy; a null text empties the field.
  void setUserAgent(const char* agent);
  // Lower-case hex: 64 characters for SHA-256, else MD5; empty means none.
  void setCertHash(const char* hash);
  // Client credentials for the TLS session; not owned.
  void setClientCredentials(SSL* credentials);
  // A null function removes the check.
  void setCertChainCallback(GWInetChainCallback callback, void* data);

  // Replaces the proxy settings. All arguments null or 0 removes them. A user
  // "domain\\name" carries the NTLM domain. Returns 0, or -4 when the proxy
  // does not resolve (no proxy is used then).
  int setProxy(const char* host, int port, const char* user, const char* password);

  // Resolves `host` (or, through a proxy, leaves that to the proxy), sets up
  // TLS (TLS 1.2 at most for ZTA host names) and connects within `timeout`
  // seconds. `fqdn` names the gateway for SNI and the tunnel; null or empty
  // means `host`. Returns 0, -4, -6, -13 (not HTTPS, after resolution), -3,
  // -15 or -7. A failed open keeps its connection until close.
  int open(const char* host, int port, int scheme, const struct sockaddr* local,
           socklen_t localLen, uint32_t flags, int timeout, const char* fqdn);
  bool isOpen() const { return m_connection != nullptr; }
  // Drops the connection, the TLS session, the last request and every cookie.
  void close();

  // Sends one request with the default headers and the cookies that match
  // `path`, reads the answer headers and stores the cookies that the answer
  // sets. `version` null means "1.0", the only one supported. Returns 0,
  // -13, -5 or -8.
  int httpSendRequest(const char* verb, const char* path, const char* version,
                      const char* referrer, const char* accept, const char* range,
                      const char* fqdn);
  // The status of the last answer: 0, -12 (null out), -5 or -8.
  int httpGetResponseCode(int* code);
  // Copies the value of the last answer's first header `name` (any case)
  // with its terminator into `buffer`: 0, -11, -2, -5 or -8.
  int httpGetResponseHeader(const char* name, char* buffer, int size);
  // Hands the last answer's body to `sink` as it arrives: 0, -9 (the sink
  // may then have taken part of it), -5 or -8.
  int httpRecvResponse(GWBodySink* sink);
  // Reads the last answer's body into `out`: 0, -9, -5 or -8.
  int httpRecvResponse(GWStr* out);

  // With a name, that cookie's value (-11 when absent); without, every
  // cookie as name=value joined by "; ", with `withAttributes` each followed
  // by its path, expiry and secure flag. Returns 0, -11 or -5.
  int getCookies(const char* name, GWStr* out, bool withAttributes);
  // Stores each name=value piece of `text` (separated by ";") as a cookie
  // with `path`, or "/" when null. Returns 0.
  int setCookies(const char* text, const char* path);

 private:
  static bool ForwardChain(GWSSLSession* session, void* data, GWSSLCertEntry* certs, int count,
                           int32_t* err);
  int setUpSession();
  int checkRequest() const;
  void storeCookie(GWCookie* cookie);
  void storeAnswerCookies();
  void addRequestCookies(const char* path);
  void clearCookies();
  void freeProxy();

  GWStr m_host;
  GWStr m_fqdn;
  GWStr m_certHash;
  int32_t m_port = 0;
  int32_t m_scheme = 0;
  GWStr m_userAgent;
  GWHash m_cookies;
  SSL* m_clientCredentials = nullptr;
  uint32_t m_flags = 0;
  bool m_fips;
  GWInetChainCallback m_chainCallback = nullptr;
  void* m_chainData = nullptr;
  GWSSLSession* m_session = nullptr;
  GWHTTPConnection* m_connection = nullptr;
  GWHTTPRequester* m_requester = nullptr;
  GWProxyInfo* m_proxy = nullptr;
};

#endif  // TRANSPORT_GWINET_H_
