// GWClient, the launcher's client of the gateway session: the gateway URL,
// the browser's session cookies, the expected certificate thumbprint and how
// to check it, the proxy settings and the user's locale, with one HTTP client
// (GWInet) to act on them. The launcher object derives from it, so the
// launcher is itself the gateway client.
//
// Results of the operations: 0 success; 2 the connection failed to open;
// 5 an invalid argument or a required cookie is missing; 7 reading the body
// failed; 11 a proxy wants credentials that were not supplied; 13 the final
// answer was not 200.
#ifndef LAUNCHING_GWCLIENT_H_
#define LAUNCHING_GWCLIENT_H_

#include <cstdint>

#include "launching/parsedurl.h"
#include "support/str.h"
#include "transport/gwinet.h"

enum {
  kGWClientOk = 0,
  kGWClientOpenFailed = 2,
  kGWClientInvalid = 5,
  kGWClientBodyFailed = 7,
  kGWClientProxyCredentials = 11,
  kGWClientHttpError = 13,
};

// How the gateway's certificate is checked.
enum {
  kCertificateExternal = 0,  // OnServerCertificateChain judges the chain
  kCertificateThumbprint = 1,  // the transport compares the thumbprint itself
  kCertificateExternalToo = 2,  // as 0
};

class GWClient {
 public:
  GWClient();
  GWClient(const GWClient&) = delete;
  GWClient& operator=(const GWClient&) = delete;
  virtual ~GWClient();

  // A null text changes nothing. A text other than the current one closes an
  // open connection first.
  const ParsedUrl& setUrl(const char* url);
  const char* getUrl() const { return url.text.str(); }
  void setUserAgent(const char* agent);
  // The session cookie text "name=value; name=value".
  void setCookies(const char* text);
  void setCertificateMode(int mode);
  void setServerCertMd5(const char* thumbprint);
  void setLocale(const char* text);
  void setProxy(const char* host, int port, const char* user, const char* password);

  // Opens the connection to `url` unless it is open already (settings are
  // then not applied again). Returns 0, 5 when the URL is bad or when
  // `cookieRequired` and no cookie is set (before any connection), 11 when a
  // proxy keeps asking for credentials, or the HTTP client's open result.
  int prepareInetAndOpen(bool cookieRequired);

  // GETs `*target` on the open connection, following up to four redirects;
  // `*target` ends as the last one requested and `*status` holds the last
  // status (unchanged when none arrived). After each answer `cookies` holds
  // every cookie of the HTTP client. Returns 0 or the HTTP client's failure.
  int runRedirectingGet(GWStr* target, int* status);

  // Fetches `target` into `body`, leaving the connection open. Returns 0, 2,
  // 5 (null target), 7 or 13.
  int getUrlContent(const char* target, GWStr* body);

  // Opens the connection and closes it again: 0, or 2 when the open failed.
  virtual int probeConnection();

  // Judges the gateway's certificate chain during the handshake (the
  // gateway's own certificate first); true accepts it. Refuses every chain.
  virtual bool OnServerCertificateChain(GWSSLCertEntry* certs, int count);

  // Asked when a proxy wants credentials; true retries the open with the
  // (possibly changed) fields. Supplies none: stores 10 in `*error`, false.
  virtual bool onProxyCredentialsNeeded(GWStr* host, GWStr* port, GWStr* user, GWStr* password,
                                        int* error);

 protected:
  ParsedUrl url;
  GWStr serverCertMd5;
  GWStr locale;
  GWInet m_inet;
  GWStr cookies;
  int32_t openTimeout = 30;
  GWStr proxyHost;
  GWStr proxyUser;
  GWStr proxyPort;
  GWStr proxyPassword;
  int32_t certificateMode = kCertificateThumbprint;

 private:
  static bool ForwardChain(void* data, GWSSLCertEntry* certs, int count, int32_t* err);
  void applyCertificateMode();
  void applyProxy();
};

#endif  // LAUNCHING_GWCLIENT_H_
