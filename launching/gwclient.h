// GWClient, the launcher's client of the gateway session: the gateway URL,
// the browser's session cookies, the expected certificate thumbprint and how
// to check it, the proxy settings and the user's locale, with one HTTP client
// (GWInet) to act on them. It also fetches and reads the gateway's two
// parameter pages, the applet page and the launch-parameter page, into its
// parameter map `params` and the applet fields. The launcher object derives
// from it, so the launcher is itself the gateway client.
//
// Results of the operations: 0 success; 2 the connection failed to open, or a
// page query's exchange or body read failed, or no parameters came back; 4 the
// page has no applet tag or no parameter; 5 an invalid argument or a required
// cookie is missing; 7 reading the body failed; 11 a proxy wants credentials
// that were not supplied; 13 the final answer was not 200; 17 the applet page
// could not be parsed.
#ifndef LAUNCHING_GWCLIENT_H_
#define LAUNCHING_GWCLIENT_H_

#include <cstdint>

#include "launching/parsedurl.h"
#include "support/hash.h"
#include "support/str.h"
#include "transport/gwinet.h"

enum {
  kGWClientOk = 0,
  kGWClientOpenFailed = 2,
  kGWClientNoAppletTag = 4,
  kGWClientInvalid = 5,
  kGWClientBodyFailed = 7,
  kGWClientProxyCredentials = 11,
  kGWClientHttpError = 13,
  kGWClientParseFailed = 17,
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
  // then not applied again). Returns 0, 5 when `cookieRequired` and no
  // cookie is set (before any connection), 11 when a proxy keeps asking for
  // credentials, or the HTTP client's open result.
  int prepareInetAndOpen(bool cookieRequired);

  // GETs `*target` on the open connection, following up to four redirects;
  // `*target` ends as the last one requested and `*status` holds the last
  // status (unchanged when none arrived). After each answer `cookies` holds
  // every cookie of the HTTP client. Returns 0 or the HTTP client's failure.
  int runRedirectingGet(GWStr* target, int* status);

  // Fetches `target` into `body`, leaving the connection open. Returns 0, 2,
  // 5 (null target), 7 or 13.
  int getUrlContent(const char* target, GWStr* body);
  // The same, handing the body to `body` as it arrives; after 7 the sink
  // may have taken part of it.
  int getUrlContent(const char* target, GWBodySink* body);

  // The applet-page query: GETs `path` with the session cookies (following
  // redirects), keeps the cookie text in `lastCookies` and the "GWID" and
  // "GWDID" values in `gwidValue` and `gwdidValue` (an absent one keeps its
  // old value), reads the page into `page` and parses it. On 0, `*out` is
  // `params`. Returns 5 for a null `out` or no cookies, 2 when the open, the
  // exchange (or a last status other than 200) or the body read failed, 17
  // when the page holds no applet tag or no parameter. After a successful
  // open `params` is cleared and `*out` stays null on failure.
  virtual int getAppletParams(const char* path, GWHash** out);

  // The launch-parameter query: GETs `path` with the session cookies
  // (following redirects), reads the page and its parameters (see
  // readLaunchParams); `host` is the gateway's host text. On 0, `*out` is
  // `params`. Returns 5 for a null `out` or no cookies, 2 when the open, the
  // exchange, the body read failed, or the page holds no parameter. After a
  // successful open `params` is cleared and `*out` stays null on failure.
  virtual int getLaunchParams(const char* path, const char* host, GWHash** out);

  // Parses an applet page (null counts as a page without markers): the
  // APPLET tag, plain or written by a script, whose attributes go through
  // addNewAppletTag, and the PARAM tags behind it, whose names and values go
  // through addNewAppletParamValue. Returns 0 (with `*out` = `params`), 5 for
  // a null `out`, 4 when the page has no applet tag or no parameter marker
  // behind it. A parameter without a value is logged and ends the parameters.
  virtual int parseAppletTags(const char* page, GWHash** out);
  // `appletClassName` := `name` without a ".class" or ".CLASS" ending; a name
  // without one is kept whole and logged.
  virtual void setAppletClassName(const char* name);
  // Stores a copy of `value` under `name` in `params`, replacing an earlier
  // value; an empty name is logged and stores nothing.
  virtual void addNewAppletParamValue(const char* name, const char* value);
  // Takes one attribute of the applet tag: "archive", "code" and "codebase"
  // (any case) fill `archive`, `appletClassName`, `codeBasePath` and
  // `codeBase`; every attribute is also stored in `params`. An empty name is
  // logged and ignored.
  virtual void addNewAppletTag(const char* name, const char* value);
  // Rewrites a Parameter1 value: keeps the text before "startapp" (or
  // "startdir"), the "startapp…;" and "startdir…;" segments with doubled
  // backslashes made single, and the text behind the last segment. A value
  // with neither marker is left as it is.
  virtual void trimParameter1(GWStr* value);

  // Reads a launch-parameter page into `params`, after `page` := `text`:
  // counts the parameters written "PARAM NAME=", stores "host", "Url"
  // ("https://", `host` and `target`) and "Cookies", then every
  // <param name="…" VALUE="…"> pair (Parameter1 trimmed, a "locale" value
  // replaced by `locale`), later pairs replacing earlier entries. Returns 0, or
  // 2 when the page holds no "PARAM NAME=" (nothing is stored then).
  int readLaunchParams(const char* text, const char* host, const char* target);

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
  GWStr archive;          // the applet's jar names, separated by ","
  GWStr appletClassName;  // the code attribute without ".class"
  GWStr codeBasePath;     // the codebase as a path that begins and ends with "/"
  GWStr codeBase;         // the codebase with the session cookies embedded
  GWStr gwidValue;        // the "GWID" cookie after the last applet page
  GWStr gwdidValue;       // the "GWDID" cookie after the last applet page
  GWStr lastCookies;      // the cookie text after the last applet page
  GWStr locale;
  GWInet m_inet;
  GWStr page;  // body of the last parameter page
  GWStr cookies;
  GWHash params;  // name -> heap copy of the value (launching/parammap.h)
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
  // The start of both page queries: opens, clears `params` and `*out`, and
  // GETs `path`, leaving in `target` the last target requested. Closes the
  // connection on failure. 0, or the query's result (2 or 5).
  int startParamQuery(const char* path, GWHash** out, GWStr* target);
  // Reads the body of the answer to `target` and closes the connection. 0 or 2.
  int readParamPage(const GWStr& target, GWStr* body);
  // Takes `cookies` into `lastCookies`, `gwidValue` and `gwdidValue`.
  void takeSessionCookies(const GWStr& target);
  // Stores one pair of a launch-parameter page.
  void storeLaunchParam(const GWStr& name, GWStr* value);
};

#endif  // LAUNCHING_GWCLIENT_H_
