// Proxy authentication: answers a web proxy's 407 to the tunnel request with
// NTLM (version 1, preferred) or Basic credentials from the connection's
// GWProxyInfo. Header values are built in the pool the caller passes and live
// as long as that pool.
#ifndef TRANSPORT_HTTP_AUTH_H_
#define TRANSPORT_HTTP_AUTH_H_

#include <sys/socket.h>

#include <cstdint>

struct GWProxyInfo;
struct GWUtilMemPool;
class GWHTTPConnection;

// Builds the proxy record that the HTTP client hands to its connections. The
// address is copied when `length` is 1 to 128 bytes, else left zero; the
// password is copied when given. The user and the NTLM domain (null counts
// as empty):
//   - no user: the domain as given ("no user name but domain defined" is
//     logged when there is one);
//   - a user without a backslash: both as given;
//   - a user "X\name" with a domain that the user does not start with: both
//     as given, and the backslash is logged;
//   - any other user "X\name": domain X (replacing a given one), user name.
// The password is never logged. Returns the record, for GWProxyInfoDestroy.
GWProxyInfo* GWProxyInfoCreate(const struct sockaddr* address, socklen_t length, const char* user,
                               const char* password, const char* domain);
// Wipes the password and frees the record; null does nothing.
void GWProxyInfoDestroy(GWProxyInfo* info);

// The user, logged as it is read ("user name:<user>." or "no user name");
// null when missing or empty.
const char* GWProxyInfoUser(const GWProxyInfo* info);
// The password and the domain; null when missing or empty.
const char* GWProxyInfoPassword(const GWProxyInfo* info);
const char* GWProxyInfoDomain(const GWProxyInfo* info);

// Values of GWHTTPConnection::auth_scheme.
enum {
  GWAUTH_SCHEME_NONE = 0,
  GWAUTH_SCHEME_NTLM = 1,
  GWAUTH_SCHEME_BASIC = 2,
};

// The "Proxy-Authorization" value of the NTLM negotiate message: Base64 of
// 32 bytes asking for Unicode, OEM, the target, NTLM, always-sign, 128- and
// 56-bit keys, with empty domain and workstation fields.
extern const char kNTLMNegotiate[];

// Answers the 407 whose headers are in conn->tunnelRequester: sets its
// "Proxy-Authorization" header (Basic, or the NTLM negotiate then
// authenticate message) and advances conn->auth_step. Returns true to send
// the tunnel request again, false to give up (no user or password, no scheme
// offered, or the credentials were refused). A builder failure only leaves
// the header unset.
bool proxyAuthenticate(GWHTTPConnection* conn, GWUtilMemPool* pool);

// "Basic " and the Base64 of "user:password", in `pool`; null when the pool
// gives no memory.
char* basicCredentials(const char* user, const char* password, GWUtilMemPool* pool);

// The NTLM authenticate message for the challenge header value ("NTLM " and
// Base64), as "NTLM " and Base64, in `pool`. The domain, when null or empty,
// is the target name the challenge carries. Null when the challenge is short,
// not Base64, or names bytes past its end; when a text is too long for the
// message; when MD4 or DES is not available; or when the pool gives no memory.
char* create_ntlm_credentials(const char* challenge, const char* user, const char* password,
                              const char* domain, GWUtilMemPool* pool);

// The NTLMv1 response: MD4 of the password in UTF-16LE (the NT hash, into
// `ntHash` when it is not null), then the 8-byte server challenge encrypted
// with DES under the three keys cut from that hash. Returns false, leaving the
// outputs undefined, when OpenSSL's legacy provider (MD4 and DES) cannot be
// loaded.
bool ntlmResponse(const char* password, const uint8_t serverChallenge[8], uint8_t response[24],
                  uint8_t ntHash[16] = nullptr);

#endif  // TRANSPORT_HTTP_AUTH_H_
