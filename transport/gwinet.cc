/*
 * Implements the GWInet HTTPS client on top of the TLS layer, the connection and the requester.
 * open resolves the gateway (through a proxy it keeps only the port), builds a GWSSL session from
 * the stored hash, credentials, ZTA choice and chain callback, and connects within the caller's
 * timeout. httpSendRequest builds one HTTP/1.0 request with headers and matching cookies, sends it
 * and reads the answer's header block. Status, headers and body are then read from that same
 * requester. Cookies are kept in a hash keyed by name; they come from Set-Cookie answers or
 * setCookies, and close empties it.
 */
#include "transport/gwinet.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "support/gwlog.h"
#include "transport/body_sink.h"
#include "transport/http_connection.h"
#include "transport/http_requester.h"

namespace {

constexpr char kModule[] = "GWInet";
constexpr char kLowerModule[] = "gwinet";
// Seconds to send a request, and separately to wait for the header block and for the body.
constexpr int kRequestTimeout = 30;
// Send time for a request that carries a Range header; its header block still gets the full 30
// seconds.
constexpr int kRangeRequestTimeout = 10;
// Set-Cookie headers beyond this count in one answer are not read.
constexpr int kMaxAnswerCookies = 10;

struct AddrInfoFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// Returns the address as numeric text, or an empty string when getnameinfo fails, because the
// buffer starts empty.
std::string NumericHost(const sockaddr* addr, socklen_t len) {
  char host[NI_MAXHOST] = "";
  getnameinfo(addr, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
  return host;
}

// Resolves `host` for a TCP connection to `port` and keeps the first answer.
// `what` names the peer in the log lines ("HVX host" or "proxy").
bool Resolve(const char* what, const char* host, int port, sockaddr_storage* out,
             socklen_t* outLen) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int err = getaddrinfo(host, service.c_str(), &hints, &found);
  if (err != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "getaddrinfo failed to resolve %s %s, err %d", what,
           host ? host : "", err);
    return false;
  }
  // The list is freed on every return below, after the first address has been copied out.
  std::unique_ptr<addrinfo, AddrInfoFree> list(found);
  for (addrinfo* a = found; a; a = a->ai_next) {
    GW_LOG(GWLOG_INFO, kModule, "%s %s resolved to %s, port %d", what, host,
           NumericHost(a->ai_addr, a->ai_addrlen).c_str(), port);
  }
  // Only the first address is used; the others are only logged.
  memcpy(out, found->ai_addr, found->ai_addrlen);
  *outLen = found->ai_addrlen;
  return true;
}

// ZTA gateways carry a label "e": "e.<domain>" or "<name>.e.<domain>".
bool IsZtaHost(const char* fqdn) {
  // For example, "e.corp.example" and "gw.e.corp.example" match, while "edge.corp.example" has
  // neither the leading "e." nor ".e." and does not.
  return strncmp(fqdn, "e.", 2) == 0 || strstr(fqdn, ".e.") != nullptr;
}

// The host as it stands in a URL: an IPv6 address in brackets, in its
// normal numeric form when it embeds an IPv4 address.
std::string HostForUrl(const char* host) {
  // A host without a colon is a name or an IPv4 address and goes into the URL as it is.
  if (!strchr(host, ':')) return host;
  std::string numeric = host;
  // Only an address with both colons and dots, such as IPv6 ending in IPv4 notation, is parsed
  // again. AI_NUMERICHOST accepts numeric text only, and when parsing fails the original text is
  // kept.
  if (strchr(host, '.')) {
    addrinfo hints = {};
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) == 0) {
      numeric = NumericHost(found->ai_addr, found->ai_addrlen);
      freeaddrinfo(found);
    }
  }
  return "[" + numeric + "]";
}

// The text of `text` after `key` up to the next ";" or the end; empty when
// `key` is absent or (with `notAtStart`) stands at the very start.
std::string Attribute(const std::string& text, const char* key, bool notAtStart) {
  // The search is case-sensitive and takes the first match. With notAtStart, a match at position 0
  // (the cookie's own name=value pair) counts as absent. Example: "a=1; path=/x; secure" with
  // "path=" gives "/x".
  size_t at = text.find(key);
  if (at == std::string::npos || (notAtStart && at == 0)) return "";
  size_t start = at + strlen(key);
  // When no ";" follows, find gives npos, the length then exceeds what remains, and substr takes
  // the rest of the text.
  return text.substr(start, text.find(';', start) - start);
}

char* CopyOrNull(const char* text) { return text ? strdup(text) : nullptr; }

}  // namespace

// Parses one Set-Cookie value into a new cookie that the caller owns. Example: "GWID=abc; path=/;
// secure" gives name GWID, value abc, path "/" and secure set. A header without "=" makes the
// whole text the name and leaves the value unset.
GWCookie* ParseSetCookie(const char* header) {
  std::string text = header;
  auto* cookie = new GWCookie;
  size_t equals = text.find('=');
  cookie->name.set(text.substr(0, equals).c_str());
  if (equals != std::string::npos) {
    cookie->value.set(text.substr(equals + 1, text.find(';', equals) - equals - 1).c_str());
  }
  cookie->path.set(Attribute(text, "path=", false).c_str());
  cookie->expires.set(Attribute(text, "expires=", true).c_str());
  // Only the lower-case word preceded by "; " marks the cookie secure.
  cookie->secure = text.find("; secure") != std::string::npos;
  return cookie;
}

GWInet::GWInet(const char* userAgent, bool fips) : m_userAgent(userAgent), m_fips(fips) {}

GWInet::~GWInet() {
  // close releases the requester, the connection, the session and the cookies. The proxy outlives
  // close and is freed only here or by setProxy.
  close();
  freeProxy();
}

void GWInet::setUserAgent(const char* agent) { m_userAgent.set(agent); }
void GWInet::setCertHash(const char* hash) { m_certHash.set(hash); }
// The credentials are borrowed and passed on to each session that open builds.
void GWInet::setClientCredentials(SSL* credentials) { m_clientCredentials = credentials; }

void GWInet::setCertChainCallback(GWInetChainCallback callback, void* data) {
  m_chainCallback = callback;
  m_chainData = data;
}

void GWInet::freeProxy() {
  if (!m_proxy) return;
  free(m_proxy->user);
  free(m_proxy->password);
  free(m_proxy->domain);
  delete m_proxy;
  m_proxy = nullptr;
}

int GWInet::setProxy(const char* host, int port, const char* user, const char* password) {
  // Any earlier proxy is freed first, so a failed call below leaves no proxy at all.
  freeProxy();
  // All four arguments empty is the request to remove the proxy.
  if (!host && port == 0 && !user && !password) {
    GW_LOG(GWLOG_PARA, kLowerModule, "proxy settings deleted");
    return GWINET_OK;
  }
  auto* proxy = new GWProxyInfo{};
  socklen_t length = 0;
  if (!Resolve("proxy", host, port, &proxy->address, &length)) {
    delete proxy;
    return GWINET_ERR_RESOLVE;
  }
  std::string name = user ? user : "";
  std::string domain;
  size_t slash = name.find('\\');
  if (slash != std::string::npos) {
    domain = name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  // The user stays null when none was given, while the domain is always an allocated string, empty
  // without a backslash.
  proxy->user = user ? strdup(name.c_str()) : nullptr;
  proxy->password = CopyOrNull(password);
  proxy->domain = strdup(domain.c_str());
  m_proxy = proxy;
  return GWINET_OK;
}

bool GWInet::ForwardChain(GWSSLSession*, void* data, GWSSLCertEntry* certs, int count,
                          int32_t* err) {
  auto* inet = static_cast<GWInet*>(data);
  // With no client or no callback the chain is refused, not accepted.
  if (!inet || !inet->m_chainCallback) return false;
  return inet->m_chainCallback(inet->m_chainData, certs, count, err);
}

int GWInet::setUpSession() {
  // The TLS layer expects a zero-filled record, which calloc provides.
  m_session = static_cast<GWSSLSession*>(calloc(1, sizeof(GWSSLSession)));
  if (!m_session) return GWINET_ERR_TLS_SETUP;
  // ZTA mode follows the FQDN, not the resolved host, and must come before GWSSL_init, which fixes
  // the protocol range.
  if (IsZtaHost(m_fqdn.str())) {
    GW_LOG(GWLOG_DEBUG, kLowerModule, "Setting ZTA mode as it is mTLS URL '%s'", m_fqdn.str());
    GWSSL_set_ZTA_mode(m_session, 1);
  }
  if (m_clientCredentials) GWSSL_set_client_credentials(m_session, m_clientCredentials);
  if (!m_certHash.isEmpty()) GWSSL_set_cert_hash(m_session, m_certHash.str());
  // A failed init keeps no context, so only the record itself is freed.
  if (GWSSL_init(m_session, m_fips ? 1 : 0) != 0) {
    free(m_session);
    m_session = nullptr;
    return GWINET_ERR_TLS_SETUP;
  }
  if (m_chainCallback) {
    // The TLS layer calls ForwardChain with this client as its data, and ForwardChain passes the
    // chain on to the caller's callback.
    GWSSL_set_chain_callback(m_session, ForwardChain);
    GWSSL_set_callback_data(m_session, this);
  }
  return GWINET_OK;
}

int GWInet::open(const char* host, int port, int scheme, const struct sockaddr* local,
                 socklen_t localLen, uint32_t flags, int timeout, const char* fqdn) {
  // An empty host fails before any state changes.
  if (!host || !*host) return GWINET_ERR_RESOLVE;
  m_host.set(host);
  m_port = port;
  m_scheme = scheme;
  // Without a usable FQDN the host itself is used, so ZTA detection and the connection always get
  // a name.
  if (fqdn && *fqdn) {
    GW_LOG(GWLOG_DEBUG, kModule, "FQDN is '%s'", fqdn);
    m_fqdn.set(fqdn);
  } else if (fqdn) {
    GW_LOG(GWLOG_DEBUG, kModule, "Received FQDN is empty so setting it to '%s'", host);
    m_fqdn.set(host);
  } else {
    GW_LOG(GWLOG_DEBUG, kModule, "FQDN was NULL, so setting fqdn as '%s'", host);
    m_fqdn.set(host);
  }
  // Only one connection is kept; an open one has to be closed first.
  if (m_connection) return GWINET_ERR_ALREADY_OPEN;
  sockaddr_storage target = {};
  socklen_t targetLen = 0;
  if (m_proxy) {
    // The tunnel names the gateway by FQDN; only the port is taken from here.
    auto* placeholder = reinterpret_cast<sockaddr_in*>(&target);
    placeholder->sin_family = AF_INET;
    placeholder->sin_port = htons(static_cast<uint16_t>(port));
    targetLen = sizeof(sockaddr_in);
  } else if (!Resolve("HVX host", host, port, &target, &targetLen)) {
    return GWINET_ERR_RESOLVE;
  }
  m_flags = flags;
  // Only HTTPS connections are made; any other scheme fails after the host has been resolved.
  if (scheme != kGWInetSchemeHttps) return GWINET_ERR_UNSUPPORTED;
  int rc = setUpSession();
  if (rc != GWINET_OK) return rc;
  m_connection = new GWHTTPConnection(reinterpret_cast<sockaddr*>(&target), targetLen,
                                      m_fqdn.str(), local, localLen);
  // The connection borrows the session and the proxy; both stay owned by this client.
  m_connection->m_session = m_session;
  m_connection->m_proxy = m_proxy;
  m_connection->set_non_blocking(1);
  // Any result other than completion is reported as a missing proxy credential or, with its system
  // error logged, as a connect failure. The connection object stays until close.
  if (m_connection->timed_connect(timeout) == GWHTTP_COMPLETE) return GWINET_OK;
  if (m_connection->m_err_class == GWHTTP_ERR_PROXY_AUTH) {
    GW_LOG(GWLOG_ERROR, kModule, "failed to connect to (%s) proxy credentials needed", host);
    return GWINET_ERR_PROXY_AUTH;
  }
  GW_LOG(GWLOG_ERROR, kModule, "failed to connect to (%s) error %d", host,
         m_connection->m_sys_err);
  return GWINET_ERR_CONNECT;
}

void GWInet::close() {
  // The requester goes first. The connection is then disconnected and deleted before the session
  // it uses is released and freed.
  delete m_requester;
  m_requester = nullptr;
  if (m_connection) {
    m_connection->disconnect();
    delete m_connection;
    m_connection = nullptr;
  }
  if (m_session) {
    GWSSL_session_release(m_session);
    free(m_session);
    m_session = nullptr;
  }
  // Closing forgets every stored cookie, the session cookies included.
  clearCookies();
}

void GWInet::addRequestCookies(const char* path) {
  for (GWHashNode* node = m_cookies.first(); node; node = m_cookies.next(node)) {
    auto* cookie = static_cast<GWCookie*>(GWHash::value(node));
    const GWStr& prefix = cookie->path;
    // A cookie is sent when its path is a case-insensitive prefix of the request path; for
    // example, path "/cgi" matches "/CGI-bin/x", and an empty path matches every request.
    if (strncasecmp(path, prefix.str(), prefix.length()) != 0) continue;
    if (cookie->secure && m_scheme != kGWInetSchemeHttps) continue;
    // The session cookies GWID and GWDID are sent with "; path=/; secure" appended to their value.
    bool session = strcmp(cookie->name.str(), "GWID") == 0 ||
                   strcmp(cookie->name.str(), "GWDID") == 0;
    std::string value = cookie->value.str();
    if (session) value += "; path=/; secure";
    m_requester->set_cookie(cookie->name.str(), value.c_str());
  }
}

int GWInet::httpSendRequest(const char* verb, const char* path, const char* version,
                            const char* referrer, const char* accept, const char* range,
                            const char* fqdn) {
  GW_LOG(GWLOG_INFO, "GWInet::httpSendRequest", "Sending http request verb: %s", verb);
  // Only HTTP/1.0 is spoken; a null version also means 1.0.
  if (version && strcmp(version, "1.0") != 0) return GWINET_ERR_UNSUPPORTED;
  if (!m_connection) return GWINET_ERR_NOT_OPEN;
  // The previous requester drops its answer from the connection before it is deleted and replaced.
  if (m_requester) m_requester->drop_answer(m_connection);
  delete m_requester;
  m_requester = new GWHTTPRequester(nullptr);
  m_requester->set_method(verb);
  m_requester->set_uri(path);
  m_requester->set_version("1.0");
  m_requester->set_header("Accept", accept ? accept : "*/*");
  m_requester->set_header("Accept-Language", "en-us");
  // Keep-Alive is requested unless the caller's flags turn the header off.
  if (!(m_flags & kGWInetNoConnectionHeader)) m_requester->set_header("Connection", "Keep-Alive");
  m_requester->set_header("User-Agent", m_userAgent.isEmpty() ? "gwclient/5.0" : m_userAgent.str());
  if (referrer) m_requester->set_header("Referer", referrer);
  if (range) m_requester->set_header("Range", range);
  std::string hostHeader;
  // An FQDN given for this request wins for the Host header; otherwise the connected host is used,
  // in brackets when it is IPv6.
  if (fqdn && *fqdn) {
    GW_LOG(GWLOG_INFO, kModule, "Host FQDN set to %s", fqdn);
    hostHeader = fqdn;
  } else {
    hostHeader = HostForUrl(m_host.str());
  }
  m_requester->set_header("Host", hostHeader.c_str());
  GW_LOG(GWLOG_INFO, kModule, "Updating request host header to %s", hostHeader.c_str());
  // A null path is matched as the empty string, which only cookies with an empty path match.
  addRequestCookies(path ? path : "");
  // Range requests get 10 seconds to be sent and others 30; the header block gets 30 seconds
  // either way.
  int timeout = range ? kRangeRequestTimeout : kRequestTimeout;
  if (m_requester->request_with_timeout(m_connection, nullptr, timeout) != GWHTTP_COMPLETE) {
    GW_LOG(GWLOG_ERROR, kModule, "failed to issue HTTP request. Error %d",
           m_requester->m_err.code);
    return GWINET_ERR_REQUEST;
  }
  if (m_requester->get_response_headers(m_connection, kRequestTimeout) != GWHTTP_COMPLETE) {
    GW_LOG(GWLOG_ERROR, kModule, "failed to get HTTP response headers. Error %d",
           m_requester->m_err.code);
    return GWINET_ERR_REQUEST;
  }
  // Cookies are stored only once the header block has arrived.
  storeAnswerCookies();
  return GWINET_OK;
}

void GWInet::storeCookie(GWCookie* cookie) {
  delete static_cast<GWCookie*>(m_cookies.put(cookie->name.str(), cookie));
}

void GWInet::storeAnswerCookies() {
  const char* values[kMaxAnswerCookies];
  // `values` receives at most kMaxAnswerCookies header values, and n counts them.
  int n = m_requester->get_headers("Set-Cookie", values, kMaxAnswerCookies);
  for (int i = 0; i < n; ++i) storeCookie(ParseSetCookie(values[i]));
}

int GWInet::checkRequest() const {
  // The client must be open and must have sent a request before any part of an answer can be read.
  if (!m_connection) return GWINET_ERR_NOT_OPEN;
  if (!m_requester) return GWINET_ERR_REQUEST;
  return GWINET_OK;
}

int GWInet::httpGetResponseCode(int* code) {
  if (!code) return GWINET_ERR_INVALID;
  int rc = checkRequest();
  if (rc != GWINET_OK) return rc;
  *code = m_requester->status();
  return GWINET_OK;
}

int GWInet::httpGetResponseHeader(const char* name, char* buffer, int size) {
  int rc = checkRequest();
  if (rc != GWINET_OK) return rc;
  const char* value = m_requester->get_header(name);
  if (!value) return GWINET_ERR_ABSENT;
  size_t needed = strlen(value) + 1;
  // The buffer must hold the value and its terminator. Example: "abc" needs a size of 4; a size of
  // 3 gives GWINET_ERR_BUFFER and leaves the buffer untouched.
  if (!buffer || size < 0 || needed > static_cast<size_t>(size)) return GWINET_ERR_BUFFER;
  memcpy(buffer, value, needed);
  return GWINET_OK;
}

int GWInet::httpRecvResponse(GWBodySink* sink) {
  int rc = checkRequest();
  if (rc != GWINET_OK) return rc;
  // The body goes through the sink piece by piece within 30 seconds, and a sink error also ends as
  // GWINET_ERR_BODY.
  if (m_requester->reading_response_body(m_connection, sink, kRequestTimeout) != GWHTTP_COMPLETE) {
    GW_LOG(GWLOG_ERROR, kModule, "failed to get HTTP response body. Error %d",
           m_requester->m_err.code);
    return GWINET_ERR_BODY;
  }
  return GWINET_OK;
}

int GWInet::httpRecvResponse(GWStr* out) {
  // The string is emptied first, because GWStrSink appends to it.
  out->clear();
  GWStrSink sink(out);
  return httpRecvResponse(&sink);
}

int GWInet::getCookies(const char* name, GWStr* out, bool withAttributes) {
  out->clear();
  // With a name, only that cookie's bare value is returned; without one, all cookies are joined.
  // Example: a=1 and b=2 give "a=1; b=2", or "a=1; path=/; b=2; path=/" with attributes, in the
  // hash's order.
  if (name) {
    auto* cookie = static_cast<GWCookie*>(m_cookies.get(name));
    if (!cookie) return GWINET_ERR_ABSENT;
    out->set(cookie->value.str());
    return GWINET_OK;
  }
  for (GWHashNode* node = m_cookies.first(); node; node = m_cookies.next(node)) {
    auto* cookie = static_cast<GWCookie*>(GWHash::value(node));
    if (!out->isEmpty()) out->append("; ");
    out->append(cookie->name.str());
    out->append("=");
    out->append(cookie->value.str());
    if (!withAttributes) continue;
    out->append("; path=");
    out->append(cookie->path.str());
    if (!cookie->expires.isEmpty()) {
      out->append("; expires=");
      out->append(cookie->expires.str());
    }
    if (cookie->secure) out->append("; secure");
  }
  return GWINET_OK;
}

int GWInet::setCookies(const char* text, const char* path) {
  // A null or empty text stores nothing and still succeeds.
  if (!text || !*text) return GWINET_OK;
  std::string all = text;
  size_t start = 0;
  // The <= bound lets the piece after the last ";" be read. Example: "a=1; b=2" stores a=1 and
  // b=2, each with the given path or "/".
  while (start <= all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    std::string piece = all.substr(start, end - start);
    start = end + 1;
    piece.erase(0, piece.find_first_not_of(' '));
    size_t equals = piece.find('=');
    // Pieces without "=", such as a bare "secure", are skipped, and so are pieces named path or
    // secure, so a copied cookie line's attributes do not become cookies.
    if (equals == std::string::npos) continue;
    std::string name = piece.substr(0, equals);
    if (name == "path" || name == "secure") continue;
    auto* cookie = new GWCookie;
    cookie->name.set(name.c_str());
    cookie->value.set(piece.substr(equals + 1).c_str());
    cookie->path.set(path ? path : "/");
    storeCookie(cookie);
  }
  return GWINET_OK;
}

void GWInet::clearCookies() {
  // Cookies belong to this client, so each one is deleted before the table is emptied.
  for (GWHashNode* node = m_cookies.first(); node; node = m_cookies.next(node)) {
    delete static_cast<GWCookie*>(GWHash::value(node));
  }
  m_cookies.clear();
}
