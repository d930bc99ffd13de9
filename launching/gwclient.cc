/*
 * Settings are stored by the setters and pushed into the single GWInet connection only by
 * prepareInetAndOpen, which applies cookies, certificate checking and proxy whenever it opens a
 * closed connection. Requests go through runRedirectingGet, which follows 302 answers and
 * refreshes `cookies` from the HTTP client after each answer. getUrlContent reads a body and
 * leaves the connection open. Both parameter-page queries share startParamQuery and readParamPage,
 * which close the connection once the page is read or the exchange fails. Targets reach the log
 * only through MaskSessionValues, so session values embedded in paths stay out of it.
 */
#include "launching/gwclient.h"

#include <cstdlib>
#include <cstring>

#include "launching/parammap.h"
#include "support/gwlog.h"
#include "support/sessionmask.h"
#include "transport/body_sink.h"

namespace {

constexpr char kModule[] = "gwclient";
constexpr char kDefaultAgent[] =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322)";
constexpr int kMaxRedirects = 4;
// The Location buffer size includes the terminating NUL, so a location of 1023 characters fits and
// one of 1024 does not.
constexpr int kLocationSize = 1024;
// A proxy that keeps asking for credentials is asked this often at most.
constexpr int kMaxCredentialRounds = 3;

// The value behind `key` in a cookie text "a=1; b=2", up to the next ";";
// false when the key is absent.
bool CookieValue(const GWStr& text, const char* key, GWStr* out) {
  // Takes the first place where the key text appears anywhere in the cookie text; the value runs
  // to the next ";" or the end, so "GWID=" in "GWID=; b=2" yields an empty value and true.
  int at = text.find(key, 0);
  if (at < 0) return false;
  int start = at + static_cast<int>(strlen(key));
  int end = text.findChar(';', start);
  text.substr(start, (end < 0 ? text.length() : end) - start, out);
  return true;
}

}  // namespace

GWClient::GWClient() : m_inet(kDefaultAgent, false) {}

GWClient::~GWClient() { ClearParamValues(&params); }

const ParsedUrl& GWClient::setUrl(const char* text) {
  // Comparing with the stored text keeps an open connection when the same URL is set again; any
  // other text closes it before parsing, so the next open uses the new host, port and scheme.
  if (!text || strcmp(text, url.text.str()) == 0) return url;
  m_inet.close();
  url.set(text);
  return url;
}

void GWClient::setUserAgent(const char* agent) { m_inet.setUserAgent(agent); }
void GWClient::setCookies(const char* text) { cookies.set(text ? text : ""); }
void GWClient::setServerCertMd5(const char* thumbprint) { serverCertMd5.set(thumbprint ? thumbprint : ""); }

void GWClient::setCertificateMode(int mode) {
  certificateMode = mode;
  GW_LOG(GWLOG_INFO, kModule, "setting certificate");
  // Thumbprint mode removes a chain callback left by an earlier external mode; the external modes
  // install theirs only at the next open, in applyCertificateMode.
  if (mode == kCertificateThumbprint) m_inet.setCertChainCallback(nullptr, nullptr);
}

void GWClient::setLocale(const char* text) {
  locale.set(text ? text : "");
  GW_LOG(GWLOG_DEBUG, kModule, "GWClient::setLocale=%s", locale.str());
}

void GWClient::setProxy(const char* host, int port, const char* user, const char* password) {
  proxyHost.set(host ? host : "");
  proxyPort.format("%d", port);
  proxyUser.set(user ? user : "");
  proxyPassword.set(password ? password : "");
}

// Static trampoline for the HTTP client's callback: `data` is the GWClient registered in
// applyCertificateMode, and the error out-argument is left untouched.
bool GWClient::ForwardChain(void* data, GWSSLCertEntry* certs, int count, int32_t*) {
  return static_cast<GWClient*>(data)->OnServerCertificateChain(certs, count);
}

void GWClient::applyCertificateMode() {
  if (certificateMode == kCertificateExternal || certificateMode == kCertificateExternalToo) {
    GW_LOG(GWLOG_INFO, kModule, "verify external");
    m_inet.setCertHash(serverCertMd5.str());
    m_inet.setCertChainCallback(ForwardChain, this);
  } else if (certificateMode == kCertificateThumbprint) {
    m_inet.setCertHash(serverCertMd5.str());
  } else {
    GW_LOG(GWLOG_WARN, kModule, "no certificate verification method specified, using internal");
  }
}

void GWClient::applyProxy() {
  if (proxyHost.isEmpty()) return;
  GW_LOG(GWLOG_DEBUG, kModule, "using supplied proxy settings (%s:%s)", proxyHost.str(),
         proxyPort.str());
  int port = atoi(proxyPort.str());
  if (m_inet.setProxy(proxyHost.str(), port, proxyUser.str(), proxyPassword.str()) != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "supplied proxy settings (%s:%s) are invalid", proxyHost.str(),
           proxyPort.str());
    // A proxy the HTTP client refuses is cleared, so the open goes directly to the gateway instead
    // of failing.
    m_inet.setProxy(nullptr, 0, nullptr, nullptr);
  }
}

int GWClient::prepareInetAndOpen(bool cookieRequired) {
  // Each round applies every setting afresh, so credentials changed by onProxyCredentialsNeeded
  // take effect. With kMaxCredentialRounds of 3 the hook is asked after rounds 0, 1 and 2, and the
  // fourth proxy refusal returns 11 without asking.
  for (int round = 0;; ++round) {
    // An open connection returns at once, so settings changed since it opened wait until it is
    // closed.
    if (m_inet.isOpen()) {
      GW_LOG(GWLOG_PARA, kModule, "prepareInetAndOpen: returning because m_inet is already open");
      return kGWClientOk;
    }
    if (!cookies.isEmpty()) {
      m_inet.setCookies(cookies.str(), nullptr);
    } else if (cookieRequired) {
      GW_LOG(GWLOG_ERROR, kModule, "cookie not initialized for gwclient");
      return kGWClientInvalid;
    }
    applyCertificateMode();
    applyProxy();
    int rc = m_inet.open(url.host.str(), url.port, url.scheme, nullptr, 0, 0, openTimeout,
                         nullptr);
    if (rc == GWINET_OK) return kGWClientOk;
    m_inet.close();  // A failed open keeps its connection until closed.
    if (rc != GWINET_ERR_PROXY_AUTH) return rc;
    GW_LOG(GWLOG_PARA, kModule, "proxy authentication required, calling subclass");
    int error = 0;
    if (round == kMaxCredentialRounds ||
        !onProxyCredentialsNeeded(&proxyHost, &proxyPort, &proxyUser, &proxyPassword, &error)) {
      return kGWClientProxyCredentials;
    }
  }
}

int GWClient::runRedirectingGet(GWStr* target, int* status) {
  // Each pass sends one GET on the same connection; a 302 replaces `*target` with its Location.
  // With kMaxRedirects of 4, the fifth answer ends the loop even if it is another 302, leaving
  // that status and the unfollowed location.
  for (int redirects = 0;; ++redirects) {
    int rc = m_inet.httpSendRequest("GET", target->str(), "1.0", nullptr, nullptr, nullptr,
                                    nullptr);
    if (rc != 0) {
      GW_LOG(GWLOG_ERROR, kModule, "an error %d occurred sending request to:%s", rc,
             MaskSessionValues(target->str()).str());
      return rc;
    }
    rc = m_inet.httpGetResponseCode(status);
    if (rc != 0) {
      GW_LOG(GWLOG_ERROR, kModule, "an error %d occurred reading HTTP responsecode: %s", rc,
             MaskSessionValues(target->str()).str());
      return rc;
    }
    if (*status == 302) {
      char location[kLocationSize] = "";
      // A location that does not fit leaves the next target empty.
      if (m_inet.httpGetResponseHeader("Location", location, sizeof location) != 0) {
        location[0] = 0;
      }
      target->set(location);
    }
    // The HTTP client's cookies, including those set by this answer, replace `cookies` after every
    // answer, redirects included.
    m_inet.getCookies(nullptr, &cookies, false);
    if (*status != 302 || redirects == kMaxRedirects) return 0;
  }
}

int GWClient::getUrlContent(const char* target, GWBodySink* body) {
  if (!target) return kGWClientInvalid;
  int rc = prepareInetAndOpen(false);
  if (rc != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "unable to open URL: (%s) with error %d", url.text.str(), rc);
    return kGWClientOpenFailed;
  }
  GWStr current(target);
  int status = 0;
  runRedirectingGet(&current, &status);
  if (status != 200) {
    GW_LOG(GWLOG_ERROR, kModule, "server responded with HTTP error %d from url: %s", status,
           MaskSessionValues(target).str());
    return kGWClientHttpError;
  }
  rc = m_inet.httpRecvResponse(body);
  if (rc != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "an error %d occurred while reading response to: %s", rc,
           MaskSessionValues(target).str());
    return kGWClientBodyFailed;
  }
  return kGWClientOk;
}

int GWClient::getUrlContent(const char* target, GWStr* body) {
  body->clear();
  GWStrSink sink(body);
  return getUrlContent(target, &sink);
}

int GWClient::startParamQuery(const char* path, GWHash** out, GWStr* target) {
  if (!out) {
    GW_LOG(GWLOG_ERROR, kModule, "Invalid parameter");
    return kGWClientInvalid;
  }
  int rc = prepareInetAndOpen(true);
  if (rc != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "unable to open URL: (%s) with error %d", url.text.str(), rc);
    // Without the session cookies the query is refused before any connection.
    return rc == kGWClientInvalid ? kGWClientInvalid : kGWClientOpenFailed;
  }
  // Clearing happens only after a successful open, so a query that never connects leaves the
  // earlier parameters in place.
  ClearParamValues(&params);
  *out = nullptr;
  target->set(path);
  int status = 0;
  rc = runRedirectingGet(target, &status);
  // A last status other than 200 counts here as a failed exchange (2), unlike getUrlContent's 13,
  // and the connection is closed.
  if (rc != 0 || status != 200) {
    m_inet.close();
    GW_LOG(GWLOG_ERROR, kModule, "an error %d occurred while contacting server.resp code = %d", rc,
           status);
    return kGWClientOpenFailed;
  }
  return kGWClientOk;
}

int GWClient::readParamPage(const GWStr& target, GWStr* body) {
  int rc = m_inet.httpRecvResponse(body);
  // Closed whether or not the read worked, so each parameter query starts on a fresh connection.
  m_inet.close();
  if (rc != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "an error %d occurred while reading response to: %s", rc,
           MaskSessionValues(target.str()).str());
    return kGWClientOpenFailed;
  }
  return kGWClientOk;
}

void GWClient::takeSessionCookies(const GWStr& target) {
  lastCookies.set(cookies.str());
  // A missing GWID is logged as an error and a missing GWDID only as information; either way the
  // earlier value is kept.
  if (!CookieValue(cookies, "GWID=", &gwidValue)) {
    GW_LOG(GWLOG_ERROR, kModule, "GWID cookie could not be parsed while readingresponse to: %s",
           MaskSessionValues(target.str()).str());
  }
  if (!CookieValue(cookies, "GWDID=", &gwdidValue)) {
    GW_LOG(GWLOG_INFO, kModule, "GWDID cookie could not be parsed while readingresponse to: %s",
           MaskSessionValues(target.str()).str());
  }
}

int GWClient::getAppletParams(const char* path, GWHash** out) {
  GWStr target;
  int rc = startParamQuery(path, out, &target);
  if (rc != 0) return rc;
  takeSessionCookies(target);
  rc = readParamPage(target, &page);
  if (rc != 0) return rc;
  if (parseAppletTags(page.str(), out) != 0) {
    GW_LOG(GWLOG_ERROR, kModule,
           "An error occurred while parsing applet parameters inresponse to: %s",
           MaskSessionValues(target.str()).str());
    return kGWClientParseFailed;
  }
  *out = &params;
  return kGWClientOk;
}

int GWClient::getLaunchParams(const char* path, const char* host, GWHash** out) {
  GWStr target;
  int rc = startParamQuery(path, out, &target);
  if (rc != 0) return rc;
  GWStr body;
  rc = readParamPage(target, &body);
  if (rc != 0) return rc;
  rc = readLaunchParams(body.str(), host, target.str());
  if (rc != 0) return rc;
  *out = &params;
  return kGWClientOk;
}

int GWClient::probeConnection() {
  int rc = prepareInetAndOpen(false);
  if (rc != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "unable to open URL: (%s) with error %d", url.text.str(), rc);
    return kGWClientOpenFailed;
  }
  m_inet.close();
  return kGWClientOk;
}

// Refusing every chain means the external certificate modes fail to open unless a subclass
// overrides this.
bool GWClient::OnServerCertificateChain(GWSSLCertEntry*, int) { return false; }

bool GWClient::onProxyCredentialsNeeded(GWStr*, GWStr*, GWStr*, GWStr*, int* error) {
  *error = 10;
  return false;
}
