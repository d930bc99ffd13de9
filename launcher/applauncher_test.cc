// Tests of the dispatch's parameter queries and the texts and maps they
// build, on the Linux launcher object (its constructor initialises GTK, so
// these run under a display).
#include "launcher/applauncher.h"

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/linuxapplauncher.h"
#include "launcher/tavocmd.h"
#include "launching/parammap.h"
#include "support/hash.h"
#include "tests/gateway/gateway_pages.h"
#include "tests/gateway/test_certs.h"
#include "tests/request_pairs.h"
#include "tests/test.h"

namespace {

using Map = std::map<std::string, std::string>;

// A launcher whose session values a test can set and whose Java launcher
// digest it can read.
class PageLauncher : public LinuxAppLaucher {
 public:
  using LinuxAppLaucher::LinuxAppLaucher;
  // Sets the three inherited session values the parameter builders read: the session id (g1
  // becomes "GWID=g1" in quenaris-gwid), the last cookie text and the archive list.
  void SetSession(const char* gwid, const char* cookieText, const char* jars) {
    gwidValue.set(gwid);
    lastCookies.set(cookieText);
    archive.set(jars);
  }
  // Returns the stored digest as a std::string, so EXPECT_EQ can compare it with the digest the
  // page offered.
  std::string JavaLauncherSha256() const { return javaLauncherSha256.str(); }
};

// Stores each entry through PutParamValue in the std::map's sorted name order; a later Put of a
// name already stored leaves one entry with the new value, as SerializedParams shows with "a".
void Put(GWHash* map, const Map& entries) {
  for (const auto& [name, value] : entries) PutParamValue(map, name.c_str(), value.c_str());
}

// Walks the hash from first() through next() until null and copies every key and value, so tests
// compare whole maps without depending on the hash's own order; each value is read as a C string.
Map Entries(GWHash* map) {
  Map out;
  for (GWHashNode* node = map->first(); node; node = map->next(node)) {
    out[GWHash::key(node)] = static_cast<const char*>(GWHash::value(node));
  }
  return out;
}

// A map whose values the test frees.
struct ParamTable {
  // Frees the values PutParamValue allocated when the table leaves scope, so each loop iteration
  // starts from an empty map.
  ~ParamTable() { ClearParamValues(&map); }
  GWHash map;
};

// The lookup tries the exact name, then only its upper-case form: "Codebase" misses and falls back
// to "CODEBASE" (2), while "mixedcase" becomes "MIXEDCASE", which is not stored. A lower-case form
// is never tried, so "NAME" stays unfound, and an empty or null name finds nothing.
TEST(GetParamValueTest, LooksUpTheNameThenItsUpperCase) {
  ParamTable table;
  Put(&table.map, {{"name", "1"}, {"CODEBASE", "2"}, {"MixedCase", "3"}, {"codebase", "4"}});
  struct {
    const char* name;
    const char* value;  // null: not found
  } const kCases[] = {
      {"name", "1"},       {"codebase", "4"},   {"Codebase", "2"}, {"MixedCase", "3"},
      {"mixedcase", nullptr}, {"NAME", nullptr}, {"", nullptr},     {nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    const char* found = AppLauncher::GetParamValue(&table.map, c.name);
    EXPECT_STREQ(c.value, found) << (c.name ? c.name : "(null)");
  }
}

// Fixture whose command line carries host, agent, thumbprint and tokens, and whose launcher holds
// session id g1, the cookie text "GWID=g1; GWDID=d1" and the archive a.jar.
class ParamsTest : public ::testing::Test {
 protected:
  // cmd_ is declared before launcher_, so it exists when its address is passed, but it is filled
  // only in the body; the launcher sees the values because it reads the command line when queried.
  // The false turns dialogs off, so no failing path waits on a GTK dialog.
  ParamsTest() : launcher_(false, &cmd_) {
    Fill(&cmd_, {{"Host", "gw.example:8443"},
                 {"UserAgent", "Mozilla/5.0 (X11; Linux) Firefox/115.0"},
                 {"SrvCertMd5", "0123456789abcdef0123456789abcdef"},
                 {"ServerTokens", "GWID=t1; x=2"}});
    launcher_.SetSession("g1", "GWID=g1; GWDID=d1", "a.jar");
  }

  CmdLine cmd_;
  PageLauncher launcher_;
};

TEST_F(ParamsTest, QuenarisAppletParams) {
  // Entries every call adds whatever the page holds, unless the page already has the name: the
  // command line's agent, BrowserType derived from that agent, the archive, host and thumbprint,
  // the session id as "GWID=" plus its value, and the last cookie text.
  const Map kAdded = {
      {"quenaris-useragent", "Mozilla/5.0 (X11; Linux) Firefox/115.0"},
      {"BrowserType", "firefox"},
      {"quenaris-archive", "a.jar"},
      {"quenaris-hvxhost", "gw.example:8443"},
      {"quenaris-gwid", "GWID=g1"},
      {"quenaris-cert-md5", "0123456789abcdef0123456789abcdef"},
      {"quenaris-tavo-cookie", "GWID=g1; GWDID=d1"},
  };
  struct {
    const char* why;
    Map page;
    Map changed;  // entries beside kAdded; an empty value: absent
  } const kCases[] = {
      {"the gateway's code base: the session id goes where ',+' stands",
       {{"codebase", "/vexa-cached/app,+/"}},
       {{"codebase", "/vexa-cached/app,GWID=g1+/"},
        {"CODEBASE", "/vexa-cached/app,GWID=g1+/"},
        {"quenaris-code-base", "https://gw.example:8443/vexa-cached/app,GWID=g1+/"}}},
      {"a code base with the session already stays as it is",
       {{"codebase", "/c,GWID=x,GWDID=y+/"}},
       {{"codebase", "/c,GWID=x,GWDID=y+/"},
        {"quenaris-code-base", "https://gw.example:8443/c,GWID=x,GWDID=y+/"}}},
      {"a code base without ',+' is kept whole, the session behind it",
       {{"codebase", "vexa/app"}},
       {{"codebase", "vexa/app,GWID=g1+/"},
        {"CODEBASE", "vexa/app,GWID=g1+/"},
        {"quenaris-code-base", "https://gw.example:8443/vexa/app,GWID=g1+/"}}},
      {"an upper-case code base is found and both spellings are stored",
       {{"CODEBASE", "/c,+x"}},
       {{"codebase", "/c,GWID=g1+/"}, {"CODEBASE", "/c,GWID=g1+/"},
        {"quenaris-code-base", "https://gw.example:8443/c,GWID=g1+/"}}},
      {"the page's values stand, except agent, browser and session id",
       {{"codebase", "/c,GWID=x+/"},
        {"quenaris-useragent", "page"},
        {"BrowserType", "page"},
        {"QUENARIS-ARCHIVE", "page.jar"},
        {"quenaris-hvxhost", "page.example"},
        {"quenaris-gwid", "GWID=page"},
        {"quenaris-cert-md5", "page"},
        {"quenaris-tavo-cookie", "page"},
        {"quenaris-code-base", "https://page.example/c"}},
       {{"codebase", "/c,GWID=x+/"},
        {"QUENARIS-ARCHIVE", "page.jar"},
        {"quenaris-archive", ""},
        {"quenaris-hvxhost", "page.example"},
        {"quenaris-cert-md5", "page"},
        {"quenaris-tavo-cookie", "page"},
        {"quenaris-code-base", "https://page.example/c"}}},
      {"without a code base there is no quenaris-code-base", {}, {}},
  };
  for (const auto& c : kCases) {
    ParamTable table;
    Put(&table.map, c.page);
    LogCapture log;
    launcher_.AddAdditionalQuenarisAppletParams(&table.map);
    Map expected = kAdded;
    for (const auto& [name, value] : c.changed) {
      if (value.empty()) {
        expected.erase(name);
      } else {
        expected[name] = value;
      }
    }
    EXPECT_EQ(expected, Entries(&table.map)) << c.why;
    // The re-fill note is logged exactly in the cases that store CODEBASE, which are the ones
    // where the session id was written into the code base.
    EXPECT_EQ(c.changed.count("CODEBASE") == 1,
              log.Contains("Tavo::AppLauncher.info Codebase parameter re-filled"))
        << c.why;
    // Only the empty page lacks a code base, and only it logs the error; the call still adds every
    // kAdded entry in that case.
    EXPECT_EQ(c.page.empty(), log.Contains("Tavo::AppLauncher.error AddAdditionalQuenarisApplet"
                                           "Params failed to find codebase in parameters."))
        << c.why;
  }
}

// AddAdditionalLaunchParams always adds the agent and BrowserType, and adds BrowserExt=true only
// in extension mode; the logged line names the mode either way.
TEST_F(ParamsTest, LaunchParamsAndTheirText) {
  struct {
    bool extension;
    Map added;
    const char* logged;
  } const kCases[] = {
      {true,
       {{"UserAgent", "Mozilla/5.0 (X11; Linux) Firefox/115.0"},
        {"BrowserType", "firefox"},
        {"BrowserExt", "true"}},
       "ORSA launched with browser extension mode enable"},
      {false,
       {{"UserAgent", "Mozilla/5.0 (X11; Linux) Firefox/115.0"}, {"BrowserType", "firefox"}},
       "ORSA launched with browser extension mode disable"},
  };
  for (const auto& c : kCases) {
    ParamTable table;
    launcher_.SetBrowserExtensionMode(c.extension);
    LogCapture log;
    launcher_.AddAdditionalLaunchParams(&table.map);
    EXPECT_EQ(c.added, Entries(&table.map));
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
  }
}

// Serialising replaces what the string held: an empty map yields just the closing "\n", and one
// entry yields "a=1\n" followed by that closing empty line.
TEST_F(ParamsTest, SerializedParams) {
  ParamTable table;
  GWStr text("stale");
  launcher_.SerializeParams(&table.map, &text);
  EXPECT_STREQ("\n", text.str());
  Put(&table.map, {{"a", "1"}});
  launcher_.SerializeParams(&table.map, &text);
  EXPECT_STREQ("a=1\n\n", text.str());
  // Line order follows the hash, so lines are compared as a multiset: the replaced "a" appears
  // once as a=2, the space in "x y" is kept, and an empty value gives "c=".
  Put(&table.map, {{"b", "x y"}, {"c", ""}, {"a", "2"}});
  launcher_.SerializeParams(&table.map, &text);
  std::string serialized = text.str();
  ASSERT_GE(serialized.size(), 2u);
  EXPECT_EQ("\n\n", serialized.substr(serialized.size() - 2));
  // Dropping the last newline leaves each entry ended by exactly one newline, so getline yields
  // the three entry lines and no empty one.
  std::istringstream in(serialized.substr(0, serialized.size() - 1));
  std::multiset<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.insert(line);
  EXPECT_EQ((std::multiset<std::string>{"a=2", "b=x y", "c="}), lines);
}

TEST_F(ParamsTest, RequestSummaryTexts) {
  GWStr text("stale");
  launcher_.BuildUrlHostText(&text);
  EXPECT_STREQ("Url=https://gw.example:8443\nHost=gw.example:8443\n\n", text.str());
  launcher_.BuildUrlHostCookiesText(&text, true);
  EXPECT_STREQ("Url=https://gw.example:8443\nHost=gw.example:8443\nCookies=GWID=t1; x=2\n\n",
               text.str());
  launcher_.BuildUrlHostCookiesText(&text, false);
  EXPECT_STREQ("Url=https://gw.example:8443\nHost=gw.example:8443\n\n", text.str());
}

// The two queries against the test gateway, with the request of a Start or
// an Uninstall.
class QueryTest : public ::testing::Test {
 protected:
  // Sets up the site so that the query URL leads to /x/page.html with g1 and d1 as the session
  // values; the later case checks see GWID=g1 come back from this chain.
  QueryTest() {
    tavotest::AddSessionChain(&site_, "/x/tavoparams.cgi?app=1", "/x/page.html", "g1", "d1");
  }

  // Adds the page for the next query and installs the site's handler on the gateway again, so the
  // query sees the page just added.
  void Serve(const std::string& page) {
    site_.AddPage("/x/page.html", page);
    gw_.SetHandler(site_.Handler());
  }

  Pairs Request(const char* action, const std::string& thumbprint) const {
    return {{"AppId", "JAPX"},
            {"AppAction", action},
            {"Host", "127.0.0.1:" + std::to_string(gw_.port())},
            {"SrvCertMd5", thumbprint},
            {"ServerTokens", "a=t1"},
            {"LaunchParamsURL", "/x/tavoparams.cgi?app=1"},
            {"UserAgent", "Mozilla/5.0 Firefox/115.0"},
            {"Locale", "de-DE"}};
  }

  // Hex MD5 of the gateway leaf certificate's DER bytes, the value OnServerCertificateChain
  // compares with SrvCertMd5.
  std::string Thumbprint() const { return tavotest::HexDigest(gw_.certs().leafDer, "MD5"); }

  tavotest::TestGateway gw_;
  tavotest::GatewaySite site_;
};

// The digest must be named VelmoraJavaLauncher or in all upper case, since GetParamValue tries
// only those two forms, so the lower-case spelling fails to parse. A page without an applet fails
// earlier, and the digest is stored only on success.
TEST_F(QueryTest, AppletQueryNeedsTheJavaLauncherDigest) {
  const std::string kDigest(64, 'a');
  struct {
    tavotest::PageParams params;
    int result;
    const char* logged;
  } const kCases[] = {
      {{{"VelmoraJavaLauncher", kDigest}}, 0,
       "queryJavaAppLaunchParams parsed redirected server applet page parameters."},
      {{{"VELMORAJAVALAUNCHER", kDigest}}, 0, "parsed redirected server applet page parameters."},
      {{{"velmorajavalauncher", kDigest}}, kGWClientParseFailed,
       "Tavo::AppLauncher.error queryJavaAppLaunchParams failed to get Java Launcher SHA 256 "
       "param VelmoraJavaLauncher."},
      {{}, kGWClientParseFailed,
       "Tavo::AppLauncher.error queryJavaAppLaunchParams failed to parse redirected server "
       "applet page parameters."},
  };
  for (const auto& c : kCases) {
    tavotest::AppletPage applet;
    applet.params = c.params;
    Serve(c.params.empty() ? "<html>no applet</html>" : tavotest::AppletPageHtml(applet));
    CmdLine cmd;
    Fill(&cmd, Request("Start", Thumbprint()));
    PageLauncher launcher(false, &cmd);
    LogCapture log;
    GWHash* map = nullptr;
    // map starts null; it is read only in the success cases, where the query must have set it.
    EXPECT_EQ(c.result, launcher.queryJavaAppLaunchParams(&map)) << c.logged;
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    EXPECT_EQ(c.result == 0 ? kDigest : "", launcher.JavaLauncherSha256()) << c.logged;
    if (c.result == 0) {
      ASSERT_NE(nullptr, map);
      Map entries = Entries(map);
      // The returned map already holds the session parameters: GWID=g1 from the chain, and the
      // gateway's code base with the session id put where ",+" stood.
      EXPECT_EQ("GWID=g1", entries["quenaris-gwid"]);
      EXPECT_EQ("/vexa-cached/app,GWID=g1+/", entries["codebase"]);
    }
  }
}

// A thumbprint of 32 zeros cannot match the gateway's certificate, so the query fails with
// kGWClientOpenFailed and the gateway records no request.
TEST_F(QueryTest, AppletQueryChecksTheThumbprint) {
  Serve(tavotest::AppletPageHtml({}));
  CmdLine cmd;
  Fill(&cmd, Request("Start", std::string(32, '0')));
  PageLauncher launcher(false, &cmd);
  GWHash* map = nullptr;
  EXPECT_EQ(kGWClientOpenFailed, launcher.queryJavaAppLaunchParams(&map));
  EXPECT_TRUE(gw_.Requests().empty());
}

// The uninstall gets its parameters only from a page written with upper-case names; with
// lower-case names queryAppLaunchParams fails, and UnInstallApp fails with it.
TEST_F(QueryTest, UninstallNeedsUpperCaseParameters) {
  struct {
    bool upperCase;
    bool result;
    const char* logged;
  } const kCases[] = {
      {true, true, "Tavo::AppLauncher.para strLocale = de-DE "},
      {false, false, "Tavo::AppLauncher.error Failed to get params for UnInstall"},
  };
  for (const auto& c : kCases) {
    Serve(tavotest::LaunchParamsHtml({{"AppName", "Notes"}, {"locale", "en"}}, c.upperCase));
    CmdLine cmd;
    Fill(&cmd, Request("Uninstall", Thumbprint()));
    PageLauncher launcher(false, &cmd);
    LogCapture log;
    EXPECT_EQ(c.result, launcher.UnInstallApp());
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    // queryAppLaunchParams' error is logged exactly when the uninstall fails.
    EXPECT_EQ(!c.result, log.Contains("Tavo::AppLauncher.error queryAppLaunchParams failed"));
  }
}

// The serialized text holds the page's values, with the page's locale "en" replaced by the command
// line's de-DE, then the gateway and page URLs, agent, browser and BrowserExt from extension mode.
// The Cookies name and the token a=t1 are looked for separately, without fixing their place in the
// text.
TEST_F(QueryTest, LaunchParamsAreSerialized) {
  Serve(tavotest::LaunchParamsHtml({{"AppName", "Notes"}, {"locale", "en"}}));
  CmdLine cmd;
  Fill(&cmd, Request("Uninstall", Thumbprint()));
  PageLauncher launcher(false, &cmd);
  launcher.SetBrowserExtensionMode(true);
  GWStr text;
  ASSERT_TRUE(launcher.queryAppLaunchParams(&text));
  std::string serialized = text.str();
  std::string gateway = "https://127.0.0.1:" + std::to_string(gw_.port());
  const std::string kLines[] = {"AppName=Notes",
                                "locale=de-DE",
                                "host=" + gateway,
                                "Url=" + gateway + "/x/page.html",
                                "UserAgent=Mozilla/5.0 Firefox/115.0",
                                "BrowserType=firefox",
                                "BrowserExt=true"};
  for (const std::string& line : kLines) {
    EXPECT_NE(std::string::npos, serialized.find(line + "\n")) << line << "\n" << serialized;
  }
  EXPECT_NE(std::string::npos, serialized.find("Cookies=")) << serialized;
  EXPECT_NE(std::string::npos, serialized.find("a=t1")) << serialized;
}

// A digest of 64 'b' cannot match the served "another jar", so the Start stops at the Java
// launcher download: the digest is still stored, the checksum failure is logged before the exit
// line, and the applets are never downloaded.
TEST_F(QueryTest, JavaStartEndsWhenTheJavaLauncherDoesNotMatchItsDigest) {
  tavotest::AppletPage applet;
  applet.params = {{"VelmoraJavaLauncher", std::string(64, 'b')}};
  site_.AddPage("/vexa-cached/tavo/VelmoraJavaLauncher.jar", "another jar");
  Serve(tavotest::AppletPageHtml(applet));
  CmdLine cmd;
  Fill(&cmd, Request("Start", Thumbprint()));
  // Initialize records the current directory and downloads wait there, so the test changes into a
  // scratch directory first.
  ScratchDir work;
  ScopedChdir chdir(work.path());
  PageLauncher launcher(false, &cmd);
  ASSERT_TRUE(launcher.Initialize());
  LogCapture log;
  EXPECT_FALSE(launcher.StartApp());
  EXPECT_EQ(std::string(64, 'b'), launcher.JavaLauncherSha256());
  // Find gives a line's position in the log, so the following comparison checks that the exit line
  // comes after the mismatch.
  int mismatch = log.Find("DownloadVelmoraJavaLauncher() failed to verify  SHA-256 checksum.");
  ASSERT_GE(mismatch, 0) << log.Text();
  EXPECT_GT(log.Find("Tavo::AppLauncher.error Failed to download VelmoraJavaLauncher. Exiting."),
            mismatch);
  EXPECT_FALSE(log.Contains("Downloading applets")) << "the Start ends before the applets";
}

}  // namespace
