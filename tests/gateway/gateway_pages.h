// What the test gateway serves to the launcher: applet pages (an APPLET tag,
// plain or written by a script, and its PARAM tags), launch-parameter pages,
// and a site that answers GETs by their target, with the gateway's sign-in
// redirects that set the "GWID" and "GWDID" session cookies, and the files of
// a Java start (the Java launcher jar and the applet jars).
//
//   tavotest::GatewaySite site;
//   tavotest::AppletPage applet;
//   applet.params.push_back({"VelmoraJavaLauncher", tavotest::HexDigest(jar, "SHA256")});
//   tavotest::AddSessionChain(&site, "/x/tavoparams.cgi", "/x/applet.html", "id1", "id2");
//   site.AddPage("/x/applet.html", tavotest::AppletPageHtml(applet));
//   site.AddPage("/vexa-cached/tavo/VelmoraJavaLauncher.jar", jar);
//   gw.SetHandler(site.Handler());
#ifndef TESTS_GATEWAY_GATEWAY_PAGES_H_
#define TESTS_GATEWAY_GATEWAY_PAGES_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/gateway/test_gateway.h"

namespace tavotest {

// PARAM tags of a page, name and value, in page order.
using PageParams = std::vector<std::pair<std::string, std::string>>;

// An applet page. Attribute values are written in double quotes; `attributes`
// is written as it stands behind them (e.g. unquoted WIDTH=1).
struct AppletPage {
  std::string code = "Main.class";
  std::string archive = "applet.jar";
  std::string codebase = "/vexa-cached/app,+/";
  std::string attributes = "WIDTH=1 HEIGHT=1";
  PageParams params;
  bool scripted = false;  // the tag is written by document.write('<' + 'applet …')
  bool upperCase = true;  // APPLET, PARAM NAME and VALUE; else applet, param name, value
};

std::string AppletPageHtml(const AppletPage& page);

// A launch-parameter page: one <PARAM NAME="…" VALUE="…"> line per pair, or
// with `upperCase` false <param name="…" value="…">.
std::string LaunchParamsHtml(const PageParams& params, bool upperCase = true);

// Replies by request target: a GET of a known target gets its reply, anything
// else a 404.
class GatewaySite {
 public:
  // `body` with status 200 for a GET of exactly `target` (with its query).
  void AddPage(const std::string& target, const std::string& body, const Headers& headers = {});
  // A 302 to `location` for a GET of exactly `target`.
  void AddRedirect(const std::string& target, const std::string& location,
                   const Headers& headers = {});
  // For TestGateway::SetHandler; the handler keeps the replies added so far.
  TestGateway::Handler Handler() const;

 private:
  std::map<std::string, Reply> replies_;
};

// The "Set-Cookie" header of a session cookie as the gateway sets it.
std::pair<std::string, std::string> SessionCookie(const std::string& name,
                                                  const std::string& value);

// The gateway's way to a parameter page: `start` redirects to a sign-in step
// that sets the GWID cookie, which redirects to `page`, setting the GWDID
// cookie (two redirects, each setting one cookie).
void AddSessionChain(GatewaySite* site, const std::string& start, const std::string& page,
                     const std::string& gwid, const std::string& gwdid);

// What the gateway serves for a Java start: the applet page behind the
// sign-in chain, the Java launcher jar, and the applet jars below the page's
// code base with the session values in the place of its ",+".
struct JavaStartSite {
  std::string start = "/x/tavoparams.cgi?app=1";  // the LaunchParamsURL
  std::string page = "/x/applet.html";
  std::string gwid;
  std::string gwdid;
  AppletPage applet;
  std::string launcherJar;
  std::map<std::string, std::string> jars;  // archive piece -> bytes

  // The gateway path of the Java launcher jar.
  static const char kLauncherTarget[];
  // Where the applet jars are served: `applet.codebase` up to its ",+",
  // then ",GWID=<gwid>,GWDID=<gwdid>+/".
  std::string CodeBase() const;
};

void AddJavaStart(GatewaySite* site, const JavaStartSite& start);

}  // namespace tavotest

#endif  // TESTS_GATEWAY_GATEWAY_PAGES_H_
