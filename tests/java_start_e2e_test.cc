// Runs the built tavolinux through a whole Start of a Java-applet application
// against the test gateway: the applet page, the downloads of the Java
// launcher and the applet jars, a real Java VM in the launcher's process, and
// the applet's window or a dialog on the test display.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/applet_window.h"
#include "tests/frame_driver.h"
#include "tests/gateway/gateway_pages.h"
#include "tests/gateway/test_certs.h"
#include "tests/gateway/test_gateway.h"
#include "tests/java_home.h"
#include "tests/test.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Session values that must never reach the log.
const char kTokenMarker[] = "TokenMarker4711";
const char kGwidMarker[] = "GwidMarker4712";
const char kGwdidMarker[] = "GwdidMarker4713";

const char kAppletJar[] = "VelmoraDemoApplet.jar";
const char kWindowName[] = "^velmora\\.demo\\.DemoApplet$";
// VM start-up under a loaded machine or a sanitizer is slow.
const int kVmSeconds = 120;

class JavaStartTest : public ::testing::Test {
 protected:
  JavaStartTest() {
    WriteFile(work_.File("version.ini"), "TAVO version=9.1.1812\n");
    // The Java launcher trusts the signers whose certificates are in W/cert/.
    std::filesystem::create_directories(work_.File("cert"));
    std::filesystem::copy_file(TAVO_TEST_SIGNER_CERT, work_.File("cert/domain.crt"));
    site_.gwid = kGwidMarker;
    site_.gwdid = kGwdidMarker;
    site_.launcherJar = ReadFile(TAVO_LAUNCHER_JAR);
    site_.applet.code = "velmora.demo.DemoApplet.class";
    site_.applet.archive = kAppletJar;
    site_.applet.codebase = "/vexa-cached/demo,+/";
    site_.applet.attributes = "WIDTH=300 HEIGHT=200";
    site_.applet.params = {{"VelmoraJavaLauncher", Sha256(site_.launcherJar)},
                           {"greeting", "Hello"}};
    site_.jars[kAppletJar] = ReadFile(TAVO_DEMO_SIGNED_JAR);
  }

  static std::string Sha256(const std::string& bytes) {
    return tavotest::HexDigest(bytes, "SHA256");
  }

  // Serves the site and starts the launcher with a Start of JAPX.
  LauncherProcess* Start() {
    tavotest::GatewaySite site;
    tavotest::AddJavaStart(&site, site_);
    gw_.SetHandler(site.Handler());
    const Pairs request = {
        {"AppId", "JAPX"},
        {"AppAction", "Start"},
        {"LaunchParamsURL", site_.start},
        {"ServerTokens", std::string("GWID=") + kTokenMarker + "; lang=en"},
        {"Host", "127.0.0.1:" + std::to_string(gw_.port())},
        {"SrvCertMd5", tavotest::HexDigest(gw_.certs().leafDer, "MD5")},
        {"UserAgent", "Mozilla/5.0 (X11; Linux x86_64) Firefox/115.0"},
        {"Locale", "en-US"},
        {"ServerVersion", "9.1.1812"},
        {"TimeStamp", "1700000000000"},
    };
    process_ = std::make_unique<LauncherProcess>(TAVOLINUX_PATH, work_.path());
    process_->SendFrame(MessageBody(EncodeRequest(request)));
    return process_.get();
  }

  // Waits up to `seconds` for a line containing `text` in the log of the
  // last run; false when none came.
  bool WaitForLog(const std::string& text, int seconds) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (process_->FindLog(text) < 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

  // How many requests the gateway received for `target`.
  int RequestsFor(const std::string& target) const {
    int n = 0;
    for (const std::string& request : gw_.Requests()) {
      n += request.rfind("GET " + target + " ", 0) == 0;
    }
    return n;
  }

  // Fails the test unless every one of `texts` is in the log, in this order.
  void ExpectLogInOrder(const std::vector<std::string>& texts) const {
    int line = 0;
    for (const std::string& text : texts) {
      line = process_->FindLog(text, line);
      ASSERT_GE(line, 0) << "missing or out of order: " << text << "\n" << process_->LogText();
    }
  }

  // True when no session value appears in the log of the last run.
  bool LogKeepsSecrets() const {
    std::string log = process_->LogText();
    for (const char* marker : {kTokenMarker, kGwidMarker, kGwdidMarker}) {
      if (log.find(marker) != std::string::npos) return false;
    }
    return true;
  }

  // The names in W that a download left behind on its way.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work_.path())) {
      std::string name = entry.path().filename().string();
      if (name.rfind(".tavo-download-", 0) == 0) names.push_back(name);
    }
    return names;
  }

  // The working directory as the launcher names it, with its "/".
  std::string W() const { return work_.path() + "/"; }

  ScratchDir work_;
  JavaHome home_;
  ScopedEnv javaHome_{"JAVA_HOME", home_.path().c_str()};
  tavotest::TestGateway gw_;
  tavotest::JavaStartSite site_;
  std::unique_ptr<LauncherProcess> process_;
};

TEST_F(JavaStartTest, AppletRunsInItsWindowAndTheLauncherIsFetchedOnlyWhenItsDigestDiffers) {
  const std::string appletPath = W() + "applets/vexa-cached/demo/" + kAppletJar;
  WriteFile(work_.File("VelmoraJavaLauncher.jar"), "an older Java launcher");
  struct {
    std::string launcherStep;  // how the first run gets the launcher, and the second keeps it
    int launcherFetches;       // so far
  } const kRuns[] = {
      {"MoveFile succeeded in copying  file .tavo-download-VelmoraJavaLauncher.jar to " + W() +
           "VelmoraJavaLauncher.jar.",
       1},
      {"DownloadFile , Skipping download of file " + W() +
           "VelmoraJavaLauncher.jar since its checksum already matches.",
       1},
  };
  for (const auto& run : kRuns) {
    LauncherProcess* p = Start();
    std::string window = WaitForWindow(kWindowName, kVmSeconds);
    ASSERT_NE("", window) << p->LogText();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(-1, p->FindLog("JNIClient exiting post DestroyJavaVM."))
        << "the VM lives while the applet's window is open";
    ASSERT_TRUE(CloseWindow(window));
    EXPECT_EQ(0, p->Wait(60)) << p->LogText();
    ExpectLogInOrder({
        run.launcherStep,
        "ConstructAppletsPaths constructed path  -Djava.class.path=" + W() +
            "VelmoraJavaLauncher.jar:" + appletPath + ":",
        "DownloadApplets()  downloaded file " + appletPath,
        "Calling InvokeVelmoraAppletLauncher =" + W() + ".",
        "Invocation of  Velmora Java Launcher invokeVelmoraApplet method succeeded.",
        "Velmora Java Launcher sucessfully launched applet.",
        "JNIClient about to destroy Java VM instance.",
        "JNIClient exiting post DestroyJavaVM.",
    });
    EXPECT_EQ(run.launcherFetches, RequestsFor(tavotest::JavaStartSite::kLauncherTarget));
    EXPECT_EQ("", p->Output()) << "the applet prints, but not on the frame channel";
    EXPECT_TRUE(LogKeepsSecrets()) << p->LogText();
  }
  EXPECT_EQ(site_.launcherJar, ReadFile(work_.File("VelmoraJavaLauncher.jar")));
  EXPECT_EQ(site_.jars[kAppletJar], ReadFile(appletPath));
  EXPECT_EQ(2, RequestsFor(site_.CodeBase() + kAppletJar)) << "applets are fetched every time";
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(JavaStartTest, LauncherWithAnotherDigestIsDeletedAndTheStartFails) {
  site_.launcherJar = ReadFile(TAVO_DEMO_SIGNED_JAR);  // not the jar the page names
  LauncherProcess* p = Start();
  EXPECT_EQ(255, p->Wait(60)) << p->LogText();
  ExpectLogInOrder({
      "DownloadFile , verification of SHA256 checksum failed due to checksum mismatch.",
      "DownloadVelmoraJavaLauncher() failed to verify  SHA-256 checksum.",
      "Failed to download VelmoraJavaLauncher. Exiting.",
  });
  EXPECT_FALSE(std::filesystem::exists(work_.File("VelmoraJavaLauncher.jar")));
  EXPECT_TRUE(TemporaryFiles().empty());
  EXPECT_EQ(0, RequestsFor(site_.CodeBase() + kAppletJar));
  EXPECT_EQ("", p->Output());
  EXPECT_TRUE(LogKeepsSecrets()) << p->LogText();
}

TEST_F(JavaStartTest, RefusedAppletJarsOpenNoWindowAndShowDialog710) {
  for (const char* jar :
       {TAVO_DEMO_UNSIGNED_JAR, TAVO_DEMO_TAMPERED_JAR, TAVO_DEMO_OTHER_SIGNER_JAR}) {
    site_.jars[kAppletJar] = ReadFile(jar);
    LauncherProcess* p = Start();
    ASSERT_TRUE(WaitForLog("Failed to invoke Velmora Java Launcher to host applet with retVal=-1.",
                           kVmSeconds))
        << jar << "\n" << p->LogText();
    EXPECT_EQ("", WaitForWindow(kWindowName, 2)) << jar << ": the VM is up, the applet is not";
    ASSERT_TRUE(p->AnswerDialog("Return")) << jar << "\n" << p->LogText();
    EXPECT_EQ(0, p->Wait(60)) << "the applet thread ends the process with 0";
    ExpectLogInOrder({
        "DownloadApplets()  downloaded file",
        "Invocation of  Velmora Java Launcher invokeVelmoraApplet method failed with code",
        "Failed to invoke Velmora Java Launcher to host applet with retVal=-1.",
        "Dialog run = GTK_RESPONSE_CANCEL",  // Return presses the focused Cancel
        "JNIClient exiting post DestroyJavaVM.",
    });
    EXPECT_EQ(-1, p->FindLog("sucessfully launched applet")) << jar;
    EXPECT_EQ("", p->Output()) << jar;
    EXPECT_TRUE(LogKeepsSecrets()) << p->LogText();
  }
}

// With JAVA_HOME set, /usr/bin/java is never looked at: an empty Java home
// leaves no runtime whatever this machine has installed.
TEST_F(JavaStartTest, NoUsableRuntimeShowsDialog711) {
  ScratchDir empty;
  ScopedEnv javaHome("JAVA_HOME", empty.path().c_str());
  LauncherProcess* p = Start();
  ASSERT_TRUE(p->AnswerDialog("Return", 60)) << p->LogText();
  EXPECT_EQ(0, p->Wait(60)) << p->LogText();
  ExpectLogInOrder({
      "java path is not found",
      "LoadJVMCreateFunc failed to initialize JVM function",
      "Failed to launch applets as proper JRE was not available.",
      "Dialog run = GTK_RESPONSE_CANCEL",  // Return presses the focused Cancel
  });
  EXPECT_EQ(-1, p->FindLog("java path is found")) << p->LogText();
  EXPECT_EQ("", p->Output());
}

TEST_F(JavaStartTest, ArchivePieceThatLeavesTheAppletDirectoryIsRefused) {
  site_.applet.archive = std::string("../../x.jar,") + kAppletJar;
  site_.jars["../../x.jar"] = ReadFile(TAVO_DEMO_SIGNED_JAR);
  LauncherProcess* p = Start();
  std::string window = WaitForWindow(kWindowName, kVmSeconds);
  ASSERT_NE("", window) << "the other applet jar still runs\n" << p->LogText();
  ASSERT_TRUE(CloseWindow(window));
  EXPECT_EQ(0, p->Wait(60)) << p->LogText();
  EXPECT_EQ(0, RequestsFor(site_.CodeBase() + "../../x.jar"));
  ExpectLogInOrder({
      "ConstructAppletsPaths constructed path  -Djava.class.path=" + W() +
          "VelmoraJavaLauncher.jar:" + W() + "applets/vexa-cached/demo/" + kAppletJar + ":",
      "DownloadApplets()  refused file " + W() + "applets/vexa-cached/demo/../../x.jar",
      "Failed to download one or more applets from server.",
      "Velmora Java Launcher sucessfully launched applet.",
  });
  EXPECT_FALSE(std::filesystem::exists(work_.File("applets/x.jar")));
  EXPECT_TRUE(TemporaryFiles().empty());
  EXPECT_EQ("", p->Output());
}

}  // namespace
