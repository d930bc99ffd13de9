// The gateway client of the tests in launching/: shows its connection, its
// cookie text, the applet fields and the parameter map, lets a test set the
// session values, and accepts the gateway's chain unless told otherwise.
#ifndef LAUNCHING_TEST_CLIENT_H_
#define LAUNCHING_TEST_CLIENT_H_

#include <map>
#include <string>

#include "launching/gwclient.h"

class TestClient : public GWClient {
 public:
  bool isOpen() const { return m_inet.isOpen(); }
  const char* cookieText() const { return cookies.str(); }
  std::string Archive() const { return archive.str(); }
  std::string ClassName() const { return appletClassName.str(); }
  std::string CodeBasePath() const { return codeBasePath.str(); }
  std::string CodeBase() const { return codeBase.str(); }
  std::string Gwid() const { return gwidValue.str(); }
  std::string Gwdid() const { return gwdidValue.str(); }
  std::string LastCookies() const { return lastCookies.str(); }
  std::string Page() const { return page.str(); }
  GWHash* ParamMap() { return &params; }
  void SetSession(const char* gwid, const char* gwdid) {
    gwidValue.set(gwid);
    gwdidValue.set(gwdid);
  }
  // The parameter map as name -> value.
  std::map<std::string, std::string> Params() {
    std::map<std::string, std::string> out;
    for (GWHashNode* node = params.first(); node; node = params.next(node)) {
      out[GWHash::key(node)] = static_cast<const char*>(GWHash::value(node));
    }
    return out;
  }

  bool OnServerCertificateChain(GWSSLCertEntry* certs, int count) override {
    ++chains;
    return acceptChain ? true : GWClient::OnServerCertificateChain(certs, count);
  }
  int chains = 0;
  bool acceptChain = true;
};

#endif  // LAUNCHING_TEST_CLIENT_H_
