/*
 * Builds the pages of a fake gateway. AppletPageHtml and LaunchParamsHtml render HTML, in lower or
 * upper case, optionally written through document.write. GatewaySite maps each request target to a
 * canned HttpReply, and Handler turns that map into a TestGateway handler. AddSessionChain puts
 * two cookie-setting redirects in front of a page, and AddJavaStart combines that chain with the
 * applet page, the launcher jar and the applet's jars.
 */
#include "tests/gateway/gateway_pages.h"

namespace tavotest {
namespace {

// The target of a request line "GET <target> HTTP/1.0", or empty.
std::string TargetOf(const std::string& request) {
  // For example, "GET /a?b HTTP/1.0" yields "/a?b". A request that is not a GET yields "", which
  // finds no page unless one was added under "".
  const std::string get = "GET ";
  if (request.compare(0, get.size(), get) != 0) return "";
  size_t end = request.find(" HTTP/", get.size());
  return end == std::string::npos ? "" : request.substr(get.size(), end - get.size());
}

}  // namespace

std::string AppletPageHtml(const AppletPage& page) {
  const char* tag = page.upperCase ? "APPLET" : "applet";
  const char* param = page.upperCase ? "PARAM NAME" : "param name";
  const char* value = page.upperCase ? "VALUE" : "value";
  std::string code = page.upperCase ? "CODE" : "code";
  std::string archive = page.upperCase ? "ARCHIVE" : "archive";
  std::string codebase = page.upperCase ? "CODEBASE" : "codebase";
  // In scripted form the tag opens as '<' + 'applet ...' inside document.write.
  std::string open = page.scripted ? "document.write('<' + '" : "<";
  std::string close = page.scripted ? "');\n" : "\n";
  std::string html = "<html><head><title>Loading</title></head><body>\n";
  if (page.scripted) html += "<script type=\"text/javascript\">\n";
  html += open + tag + " " + code + "=\"" + page.code + "\" " + archive + "=\"" + page.archive +
          "\" " + codebase + "=\"" + page.codebase + "\" " + page.attributes + ">" + close;
  for (const auto& [name, text] : page.params) {
    html += (page.scripted ? "document.write('<" : "<") + std::string(param) + "=\"" + name +
            "\" " + value + "=\"" + text + "\">" + close;
  }
  html += page.scripted ? "document.write('</' + '" + std::string(tag) + ">');\n</script>\n"
                        : "</" + std::string(tag) + ">\n";
  return html + "</body></html>\n";
}

std::string LaunchParamsHtml(const PageParams& params, bool upperCase) {
  std::string html = "<html><body>\n";
  for (const auto& [name, value] : params) {
    html += upperCase ? "<PARAM NAME=\"" + name + "\" VALUE=\"" + value + "\">\n"
                      : "<param name=\"" + name + "\" value=\"" + value + "\">\n";
  }
  return html + "</body></html>\n";
}

void GatewaySite::AddPage(const std::string& target, const std::string& body,
                          const Headers& headers) {
  // A second page or redirect for the same target replaces the first.
  replies_[target] = HttpReply(200, body, headers);
}

void GatewaySite::AddRedirect(const std::string& target, const std::string& location,
                              const Headers& headers) {
  Headers all = headers;
  all.push_back({"Location", location});
  replies_[target] = HttpReply(302, "", all);
}

TestGateway::Handler GatewaySite::Handler() const {
  // The map is copied into the handler, so pages added afterwards do not reach a handler that was
  // already made.
  return [replies = replies_](const std::string& request) {
    auto found = replies.find(TargetOf(request));
    return found == replies.end() ? HttpReply(404, "not found") : found->second;
  };
}

std::pair<std::string, std::string> SessionCookie(const std::string& name,
                                                  const std::string& value) {
  return {"Set-Cookie", name + "=" + value + "; path=/; secure"};
}

void AddSessionChain(GatewaySite* site, const std::string& start, const std::string& page,
                     const std::string& gwid, const std::string& gwdid) {
  // A start of "/p?x" gives "/p?x.signin". The first redirect sets GWID and the second sets GWDID,
  // so a client ends up with both cookies only by following both redirects.
  const std::string signIn = start + ".signin";
  site->AddRedirect(start, signIn, {SessionCookie("GWID", gwid)});
  site->AddRedirect(signIn, page, {SessionCookie("GWDID", gwdid)});
}

const char JavaStartSite::kLauncherTarget[] = "/vexa-cached/tavo/VelmoraJavaLauncher.jar";

std::string JavaStartSite::CodeBase() const {
  // A codebase of "/c,+/" with GWID G and GWDID D gives "/c,GWID=G,GWDID=D+/". Without ",+", the
  // whole codebase is kept before the added cookies.
  return applet.codebase.substr(0, applet.codebase.find(",+")) + ",GWID=" + gwid +
         ",GWDID=" + gwdid + "+/";
}

void AddJavaStart(GatewaySite* site, const JavaStartSite& start) {
  AddSessionChain(site, start.start, start.page, start.gwid, start.gwdid);
  site->AddPage(start.page, AppletPageHtml(start.applet));
  site->AddPage(JavaStartSite::kLauncherTarget, start.launcherJar);
  // Each jar is served only under the code base that carries the cookies, not under the plain
  // codebase written into the applet page.
  for (const auto& [piece, jar] : start.jars) site->AddPage(start.CodeBase() + piece, jar);
}

}  // namespace tavotest
