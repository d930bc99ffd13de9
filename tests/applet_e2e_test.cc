// Runs the built tavolinux against the test gateway for the actions that
// read the gateway's parameter pages: Uninstall, and Start of Java-applet
// and other applications. The gateway serves its pages behind its sign-in
// redirects, which set the GWID and GWDID cookies.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frame_driver.h"
#include "tests/gateway/gateway_pages.h"
#include "tests/gateway/test_certs.h"
#include "tests/gateway/test_gateway.h"
#include "tests/test.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Session values that must never reach the log.
const char kTokenMarker[] = "TokenMarker4711";
// Distinct markers for the cookie values that the sign-in chain sets, so a leak of either can be
// told apart in the log.
const char kGwidMarker[] = "GwidMarker4712";
const char kGwdidMarker[] = "GwdidMarker4713";

// The launcher is given only the start page; the sign-in redirects lead from it to the parameter
// page.
const char kStartPage[] = "/x/tavoparams.cgi?app=1";
const char kParamPage[] = "/x/params.html";

class AppletLauncherTest : public ::testing::Test {
 protected:
  AppletLauncherTest() {
    // Every test runs the launcher in this work directory, and the session chain is registered
    // once for all the pages served later.
    WriteFile(work_.File("version.ini"), "TAVO version=9.1.1812\n");
    tavotest::AddSessionChain(&site_, kStartPage, kParamPage, kGwidMarker, kGwdidMarker);
  }

  // Serves `page` as the parameter page behind the sign-in chain.
  void Serve(const std::string& page) {
    site_.AddPage(kParamPage, page);
    // Installs the site's handler again, so the next run is served the page just added.
    gw_.SetHandler(site_.Handler());
  }

  // Runs one request for the gateway and returns the exit status.
  int Run(const std::string& app, const std::string& action,
          const std::string& agent = "Mozilla/5.0 (X11; Linux x86_64) Firefox/115.0") {
    // SrvCertMd5 is the MD5 of the gateway's leaf certificate in DER form, and ServerTokens
    // carries a GWID cookie that holds the token marker, so a leak of the token can also be found
    // in the log.
    const Pairs request = {
        {"AppId", app},
        {"AppAction", action},
        {"LaunchParamsURL", kStartPage},
        {"ServerTokens", std::string("GWID=") + kTokenMarker + "; lang=en"},
        {"Host", "127.0.0.1:" + std::to_string(gw_.port())},
        {"SrvCertMd5", tavotest::HexDigest(gw_.certs().leafDer, "MD5")},
        {"UserAgent", agent},
        {"Locale", "en-US"},
        {"ServerVersion", "9.1.1812"},
        {"TimeStamp", "1700000000000"},
    };
    // A fresh process for each run, so LogText and FindLog see only the last run's log.
    process_.reset(new LauncherProcess(TAVOLINUX_PATH, work_.path()));
    process_->SendFrame(MessageBody(EncodeRequest(request)));
    return process_->Wait(60);
  }

  // True when no session value appears in the log of the last run.
  bool LogKeepsSecrets() const {
    std::string log = process_->LogText();
    // A marker found anywhere in the log fails the check.
    for (const char* marker : {kTokenMarker, kGwidMarker, kGwdidMarker}) {
      if (log.find(marker) != std::string::npos) return false;
    }
    return true;
  }

  ScratchDir work_;
  tavotest::TestGateway gw_;
  tavotest::GatewaySite site_;
  std::unique_ptr<LauncherProcess> process_;
};

TEST_F(AppletLauncherTest, UninstallSucceedsOnlyWithUpperCaseParameters) {
  struct {
    bool upperCase;
    int status;
    const char* logged;
  } const kCases[] = {
      {true, 0, "MD5 verified"},
      {false, 255, "Tavo::AppLauncher.error Failed to get params for UnInstall"},
  };
  for (const auto& c : kCases) {
    // The same parameters are served twice, once with upper-case parameter names and once without;
    // only the upper-case page lets Uninstall succeed.
    Serve(tavotest::LaunchParamsHtml({{"AppName", "Notes"}, {"Parameter1", "startapp=x;"}},
                                     c.upperCase));
    EXPECT_EQ(c.status, Run("JAPX", "Uninstall")) << process_->LogText();
    EXPECT_GE(process_->FindLog(c.logged), 0) << process_->LogText();
    // The generic failure line appears exactly when the exit status is non-zero.
    EXPECT_EQ(c.status != 0, process_->FindLog("Failed to do the requested operation") >= 0);
    EXPECT_TRUE(LogKeepsSecrets()) << process_->LogText();
  }
  std::vector<std::string> requests = gw_.Requests();
  // Each run makes three requests (two sign-in redirects, then the parameter page), so two runs
  // make six; the third request must begin with the first run's HTTP/1.0 GET of the parameter
  // page.
  ASSERT_EQ(6u, requests.size()) << "two sign-in redirects and the page, twice";
  EXPECT_EQ(0u, requests[2].rfind(std::string("GET ") + kParamPage + " HTTP/1.0\r\n", 0));
}

TEST_F(AppletLauncherTest, StartOfOtherApplicationsAsksTheGatewayNothing) {
  struct {
    const char* app;
    const char* agent;
  } const kCases[] = {
      {"pv", "Mozilla/5.0 (Macintosh; Intel Mac OS X 14) Firefox/115.0"},
      {"logsend", "Mozilla/5.0 (X11; Linux x86_64) Firefox/115.0"},
  };
  // Counts runs so far: each run must add exactly one TLS handshake, for the certificate check,
  // and send no HTTP request.
  int probes = 0;
  for (const auto& c : kCases) {
    EXPECT_EQ(0, Run(c.app, "Start", c.agent)) << c.app << "\n" << process_->LogText();
    EXPECT_GE(process_->FindLog("MD5 verified"), 0) << c.app;
    EXPECT_EQ(++probes, gw_.Handshakes()) << "only the certificate check connects";
    EXPECT_TRUE(gw_.Requests().empty()) << c.app;
  }
}

TEST_F(AppletLauncherTest, JavaStartFailsWithoutItsParametersOrItsLauncher) {
  tavotest::AppletPage withDigest;
  // The cookie parameters carry markers, so the logging on the download-failure path is checked
  // for leaks too.
  withDigest.params = {{"VelmoraJavaLauncher", std::string(64, 'a')},
                       {"quenaris-tavo-cookie", std::string("a=") + kTokenMarker},
                       {"quenaris-tavo-cookie", std::string("b=") + kGwidMarker}};
  tavotest::AppletPage withoutDigest;
  withoutDigest.params = {{"quenaris-hvxhost", "gw.example"}};
  struct {
    std::string page;
    const char* logged;
  } const kCases[] = {
      {tavotest::AppletPageHtml(withoutDigest),
       "Tavo::AppLauncher.error Failed to parse parameters to invoke Velmora Java Launcher."},
      {"<html>Your session has expired</html>",
       "Tavo::AppLauncher.error Failed to parse parameters to invoke Velmora Java Launcher."},
      // The gateway serves no Java launcher here.
      {tavotest::AppletPageHtml(withDigest),
       "Tavo::AppLauncher.error Failed to download VelmoraJavaLauncher. Exiting."},
  };
  for (const auto& c : kCases) {
    Serve(c.page);
    EXPECT_EQ(255, Run("JAPX", "Start")) << process_->LogText();
    EXPECT_GE(process_->FindLog(c.logged), 0) << process_->LogText();
    EXPECT_TRUE(LogKeepsSecrets()) << process_->LogText();
  }
}

TEST_F(AppletLauncherTest, PageDumpsShowNoSessionValues) {
  // The link carries both cookie values, and the launcher's dump of the unusable response must
  // show xxxx in their places.
  Serve(std::string("<html><a href=\"/x/p,GWID=") + kGwidMarker + ",GWDID=" + kGwdidMarker +
        "+/\">again</a></html>");
  EXPECT_EQ(255, Run("JAPX", "Uninstall"));
  EXPECT_GE(process_->FindLog("gwclient.error No params received. resp = <html><a "
                              "href=\"/x/p,GWID=xxxx,GWDID=xxxx+/\">again</a></html>"),
            0)
      << process_->LogText();
  EXPECT_TRUE(LogKeepsSecrets()) << process_->LogText();
}

// The dispatch's own refusal of "Restart" cannot be reached from outside:
// validation, which compares the action letter for letter, refuses it first.
TEST_F(AppletLauncherTest, RestartIsRefusedByValidation) {
  // Only AppId and AppAction are sent, so the run goes no further than validation.
  const Pairs request = {{"AppId", "JAPX"}, {"AppAction", "Restart"}};
  process_.reset(new LauncherProcess(TAVOLINUX_PATH, work_.path()));
  process_->SendFrame(MessageBody(EncodeRequest(request)));
  // The refusal shows a dialog, which must be answered with Return before the process exits.
  ASSERT_TRUE(process_->AnswerDialog("Return")) << "no dialog appeared";
  EXPECT_EQ(255, process_->Wait(30));
  EXPECT_GE(process_->FindLog("Invalid 'AppAction' present in the input = Restart"), 0);
  EXPECT_GE(process_->FindLog("Incorrect parameters from server."), 0);
  // No launch may have been attempted.
  EXPECT_EQ(-1, process_->FindLog("Launching app"));
}

}  // namespace
