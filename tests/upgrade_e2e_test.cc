// The self-upgrade of the whole program: a launcher older than the gateway's
// package downloads the package that scripts/package built from this tree
// (signed by its demo signer), checks it, installs it into a temporary HOME
// and reports to the extension; the new program then carries out the saved
// request. Faulty packages (tests/make-bad-packages) must leave the old
// installation as it was and the old program must carry out the request.
#include <gtest/gtest.h>
#include <jansson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/check.h"
#include "tests/frame_driver.h"
#include "tests/gateway/served_files.h"
#include "tests/gateway/test_certs.h"
#include "tests/gateway/test_gateway.h"
#include "tests/test.h"
#include "trust/tavosign.h"

namespace {

namespace fs = std::filesystem;

constexpr char kDebPath[] = "/vexa-cached/tavo/VelmoraAppLauncher.deb.zip";
constexpr char kRpmPath[] = "/vexa-cached/tavo/VelmoraAppLauncher.rpm.zip";
const std::string kPackages = TAVO_TEST_PACKAGES;
const std::string kSignerCert = kPackages + "/demo-signer.crt";
const std::string kOldVersion = "TAVO version=9.1.1\n";
const std::string kOldManifest = "{\"path\": \"/old/tavolinux\"}\n";

std::string Frames(std::initializer_list<const char*> messages) {
  std::string frames;
  for (const char* message : messages) frames += Frame(MessageBody(message));
  return frames;
}

// Every file below `dir` with its content, by path relative to `dir`.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), dir).string()] = ReadFile(entry.path().string());
    }
  }
  return files;
}

bool IsEmptyDirectory(const std::string& dir) { return fs::is_directory(dir) && fs::is_empty(dir); }

// The "path" member of the JSON manifest `text`, or "(none)".
std::string ManifestPath(const std::string& text) {
  json_error_t error;
  json_t* root = json_loadb(text.data(), text.size(), 0, &error);
  json_t* path = root ? json_object_get(root, "path") : nullptr;
  std::string value = json_is_string(path) ? json_string_value(path) : "(none)";
  json_decref(root);
  return value;
}

// Sets an environment variable, which the programs that the test starts
// inherit, and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = getenv(name);
    if (old) old_.reset(new std::string(old));
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::unique_ptr<std::string> old_;
};

// Where an installed launcher sits.
enum class Layout {
  kHome,    // HOME/tavolinux/bin with its certificate in bin/cert
  kSystem,  // a package's opt/tavolinux/bin with the certificate in opt/tavolinux/cert
};

class UpgradeTest : public ::testing::Test {
 protected:
  UpgradeTest()
      : tmp_(root_.File("tmp")),
        tmpEnv_("TMPDIR", tmp_),
        home_(root_.File("home")),
        homeEnv_("HOME", home_) {
    fs::create_directory(tmp_);
  }

  void UseHome(const std::string& home) {
    home_ = home;
    setenv("HOME", home_.c_str(), 1);
  }
  std::string Bin() const { return home_ + "/tavolinux/bin"; }
  std::string Manifest() const { return home_ + "/.mozilla/native-messaging-hosts/tavolinux.json"; }

  // An old launcher (a copy of `program`) with its version file, certificate
  // and manifest below HOME; with kSystem the program and its certificate
  // sit outside HOME. Returns the program's path.
  std::string InstallOld(const std::string& program, Layout layout) {
    fs::create_directories(Bin());
    fs::create_directories(fs::path(Manifest()).parent_path());
    WriteFile(Bin() + "/version.ini", kOldVersion);
    WriteFile(Manifest(), kOldManifest);
    std::string top = layout == Layout::kHome ? Bin() : root_.File("opt/tavolinux");
    std::string bin = layout == Layout::kHome ? Bin() : top + "/bin";
    std::string certDir = layout == Layout::kHome ? Bin() + "/cert" : top + "/cert";
    fs::create_directories(bin);
    fs::create_directories(certDir);
    fs::copy_file(kSignerCert, certDir + "/domain.crt");
    fs::copy_file(program, bin + "/tavolinux");
    return bin + "/tavolinux";
  }

  void Serve(const std::map<std::string, std::string>& files) {
    gateway_.SetHandler(tavotest::ServeFiles(files));
  }

  // A Stop request for the test gateway, which announces version 9.1.1812.
  std::string StopRequest() const {
    return EncodeRequest({
        {"AppId", "JAPX"},
        {"AppAction", "Stop"},
        {"Host", "127.0.0.1:" + std::to_string(gateway_.port())},
        {"SrvCertMd5", tavotest::HexDigest(gateway_.certs().leafDer, "MD5")},
        {"ServerTokens", "GWID=4711"},
        {"LaunchParamsURL", "/x/welcome.cgi"},
        {"UserAgent", "Mozilla/5.0"},
        {"Locale", "en-US"},
        {"ServerVersion", "9.1.1812"},
        {"TimeStamp", "1700000000000"},
    });
  }

  // Starts `program` in HOME/tavolinux/bin, as the extension does, with
  // `message` as its one frame.
  LauncherProcess* Run(const std::string& program, const std::string& message) {
    GW_CHECK(home_ == getenv("HOME"));  // never the real home
    process_.reset(new LauncherProcess(program, Bin()));
    process_->SendFrame(MessageBody(message));
    return process_.get();
  }

  // HOME holds the package's program, signed for the demo signer, with its
  // version file, the signer certificate and the manifest naming it; the
  // work directory is gone.
  void ExpectInstalled(const std::string& oldProgram) {
    std::string program = Bin() + "/tavolinux";
    EXPECT_TRUE(TavoSignVerifier().verifyLib(kSignerCert, program));
    EXPECT_TRUE(ReadFile(oldProgram) != ReadFile(program)) << "the program is replaced";
    EXPECT_EQ(0, access(program.c_str(), X_OK));
    EXPECT_EQ("TAVO version=9.1.1812\n", ReadFile(Bin() + "/version.ini"));
    EXPECT_EQ(ReadFile(kSignerCert), ReadFile(Bin() + "/cert/domain.crt"));
    std::string manifest = ReadFile(Manifest());
    EXPECT_EQ(program, ManifestPath(manifest)) << manifest;
    EXPECT_EQ(std::string::npos, manifest.find("USR_PATH"));
    EXPECT_TRUE(IsEmptyDirectory(tmp_)) << "the work directory is removed";
  }

  // The new program, started with the after-upgrade marker in the same
  // working directory, carries out the saved request.
  void ExpectResumed() {
    std::string saved = Bin() + "/tavoautoupgrade.params";
    ASSERT_EQ(0, access(saved.c_str(), F_OK)) << "the request was saved";
    LauncherProcess* p = Run(Bin() + "/tavolinux", "TAVOConnectAfterUpgrade");
    EXPECT_EQ(0, p->Wait(60)) << p->LogText();
    int resumed = p->FindLog("Tavo.info Connecting after self upgrade");
    ASSERT_GE(resumed, 0) << p->LogText();
    EXPECT_GT(p->FindLog("MD5 verified"), resumed);
    EXPECT_GT(p->FindLog("Upgrade not needed. client version = 9.1.1812, server version = "
                         "9.1.1812"),
              resumed);
    EXPECT_EQ("", p->Output());
    EXPECT_NE(0, access(saved.c_str(), F_OK)) << "the saved request is gone";
  }

  ScratchDir root_;
  std::string tmp_;
  ScopedEnv tmpEnv_;
  std::string home_;
  ScopedEnv homeEnv_;
  tavotest::TestGateway gateway_;
  std::unique_ptr<LauncherProcess> process_;
};

TEST_F(UpgradeTest, DebianPackageReplacesTheOldLauncherWhichThenResumes) {
  std::string old = InstallOld(TAVOLINUX_PATH, Layout::kHome);
  Serve({{kDebPath, kPackages + "/VelmoraAppLauncher.deb.zip"}});
  LauncherProcess* p = Run(old, StopRequest());
  EXPECT_EQ(0, p->Wait(120)) << p->LogText();
  EXPECT_EQ(Frames({"TAVO_UPGRADE_STARTED", "TAVO_UPGRADE_FINISHED"}), p->Output());
  const std::string kSteps[] = {
      "Installer file to be downloaded: deb file",
      "Tavo::LinuxAppLaucher.info command unzip -j -q -o ",
      "Tavo::LinuxAppLaucher.info command dpkg -x ",
      "Tavo::LinuxAppLaucher.info Launching installer ",
      "TAVO_CODESIGN.info signature successfully verified",
      "Tavo::LinuxAppLaucher.info command mkdir -p -- " + Bin() + "/cert",
      "Launching installer mkdir -p -- " + home_ + "/.mozilla/native-messaging-hosts && cp -- ",
      "Launching installer USR_PATH -> " + home_ + " in " + Manifest(),
      "Launching installer cp -- ",
      "Launching installer mv -T -- ",
      "Launching installer sed -i -e s/9.1.1/9.1.1812/ -- " + Bin() + "/version.ini",
      "Tavo.info Upgrade succeeded. Exiting",
  };
  int at = 0;
  for (const std::string& step : kSteps) {
    at = p->FindLog(step, at);
    ASSERT_GE(at, 0) << step << "\n" << p->LogText();
  }
  EXPECT_EQ(-1, p->FindLog("GWID=4711")) << "the session stays out of the log";
  ExpectInstalled(TAVOLINUX_PATH);
  ExpectResumed();
}

TEST_F(UpgradeTest, RedHatMachineInstallsTheRpmFromASystemLauncher) {
  std::string old = InstallOld(TAVOLINUX_REDHAT_PATH, Layout::kSystem);
  Serve({{kRpmPath, kPackages + "/VelmoraAppLauncher.rpm.zip"},
         {kDebPath, kPackages + "/bad/unsigned.deb.zip"}});
  LauncherProcess* p = Run(old, StopRequest());
  EXPECT_EQ(0, p->Wait(120)) << p->LogText();
  EXPECT_EQ(Frames({"TAVO_UPGRADE_STARTED", "TAVO_UPGRADE_FINISHED"}), p->Output());
  const char* const kSteps[] = {
      "Installer file to be downloaded: rpm file",
      "Tavo::LinuxAppLaucher.info command mkdir -p -- ",
      "Tavo::LinuxAppLaucher.info command rpm2cpio ",
      "TAVO signature verification successful",
      "Launching installer mkdir -p -- ",
      "Launching installer mv -T -- ",
      "Tavo.info Upgrade succeeded. Exiting",
  };
  int at = 0;
  for (const char* step : kSteps) {
    at = p->FindLog(step, at);
    ASSERT_GE(at, 0) << step << "\n" << p->LogText();
  }
  // HOME had no certificate: the one of the running launcher is installed.
  ExpectInstalled(TAVOLINUX_REDHAT_PATH);
  ExpectResumed();
}

TEST_F(UpgradeTest, HomeWithBlanksQuotesAndSemicolonsIsJustAPath) {
  UseHome(root_.File("a b \"c\" 'd';touch e;$(touch f)"));
  std::string old = InstallOld(TAVOLINUX_PATH, Layout::kHome);
  Serve({{kDebPath, kPackages + "/VelmoraAppLauncher.deb.zip"}});
  LauncherProcess* p = Run(old, StopRequest());
  EXPECT_EQ(0, p->Wait(120)) << p->LogText();
  EXPECT_EQ(Frames({"TAVO_UPGRADE_STARTED", "TAVO_UPGRADE_FINISHED"}), p->Output());
  ExpectInstalled(TAVOLINUX_PATH);
  EXPECT_FALSE(fs::exists(Bin() + "/e"));
  EXPECT_FALSE(fs::exists(Bin() + "/f"));
  ExpectResumed();
}

// Each ends in TAVO_UPGRADE_FAILED with HOME as it was, the work directory
// removed, and the old program carrying out the request.
TEST_F(UpgradeTest, FailedUpgradesLeaveTheOldLauncherToDoTheRequest) {
  struct {
    const char* why;
    const char* served;  // below the packages' directory; "" answers 404
    const char* logged;
    bool noInstalledCert;
  } const kCases[] = {
      {"program without .lsesig", "bad/unsigned.deb.zip",
       "TAVO_CODESIGN.info Signature verification failed", false},
      {"signed by another key whose subject has CN=Velmora", "bad/other-signer.deb.zip",
       "TAVO_CODESIGN.error public key read failed = ", false},
      {"changed after signing", "bad/changed.deb.zip",
       "TAVO_CODESIGN.error public key read failed = ", false},
      {"zip without the package", "bad/no-package.deb.zip", "unzip exited with status 11", false},
      {"404", "", "getResponse failed from /vexa-cached/tavo/VelmoraAppLauncher.deb.zip", false},
      {"absolute path", "bad/absolute.deb.zip",
       "The package holds a path outside its tree: /tmp/tavolinux-absolute-member", false},
      {"../ path", "bad/dotdot.deb.zip",
       "The package holds a path outside its tree: "
       "./opt/tavolinux/../../../tavolinux-dotdot-member",
       false},
      {"symbolic link", "bad/symlink.deb.zip",
       "The package holds more than files and directories: lrwxrwxrwx", false},
      {"manifest naming another program", "bad/manifest-elsewhere.deb.zip",
       "installer.error The manifest does not name ", false},
      {"no certificate installed with the running launcher", "VelmoraAppLauncher.deb.zip",
       "No certificate is installed with the running launcher", true},
  };
  std::string old = InstallOld(TAVOLINUX_PATH, Layout::kHome);
  unlink("/tmp/tavolinux-absolute-member");
  std::map<std::string, std::string> before = Snapshot(home_);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    if (c.noInstalledCert) fs::rename(Bin() + "/cert", Bin() + "/cert.away");
    std::map<std::string, std::string> served;
    if (*c.served) served[kDebPath] = kPackages + "/" + c.served;
    Serve(served);
    LauncherProcess* p = Run(old, StopRequest());
    EXPECT_EQ(0, p->Wait(120)) << p->LogText();
    EXPECT_EQ(Frames({"TAVO_UPGRADE_STARTED", "TAVO_UPGRADE_FAILED"}), p->Output());
    int failed = p->FindLog(c.logged);
    EXPECT_GE(failed, 0) << p->LogText();
    EXPECT_GT(p->FindLog("Tavo.info Upgrade failed. Continuing with old version."), failed);
    if (c.noInstalledCert) fs::rename(Bin() + "/cert.away", Bin() + "/cert");
    std::map<std::string, std::string> after = Snapshot(home_);
    after.erase("tavolinux/bin/tavoautoupgrade.params");  // stays until a restart reads it
    EXPECT_TRUE(before == after) << "HOME is as it was";
    EXPECT_TRUE(IsEmptyDirectory(tmp_)) << "the work directory is removed";
  }
  EXPECT_FALSE(fs::exists("/tmp/tavolinux-absolute-member"));
}

TEST_F(UpgradeTest, FailurePartWayPutsBackWhatItHadReplaced) {
  std::string old = InstallOld(TAVOLINUX_PATH, Layout::kHome);
  // The version file cannot be replaced: the manifest is installed by then.
  fs::remove(Bin() + "/version.ini");
  fs::create_directory(Bin() + "/version.ini");
  Serve({{kDebPath, kPackages + "/VelmoraAppLauncher.deb.zip"}});
  std::map<std::string, std::string> before = Snapshot(home_);
  LauncherProcess* p = Run(old, StopRequest());
  EXPECT_EQ(0, p->Wait(120)) << p->LogText();
  EXPECT_EQ(Frames({"TAVO_UPGRADE_STARTED", "TAVO_UPGRADE_FAILED"}), p->Output());
  int manifest = p->FindLog("Launching installer USR_PATH -> ");
  ASSERT_GE(manifest, 0) << p->LogText();
  EXPECT_GT(p->FindLog("installer.info Put back " + Manifest()), manifest);
  std::map<std::string, std::string> after = Snapshot(home_);
  after.erase("tavolinux/bin/tavoautoupgrade.params");
  EXPECT_TRUE(before == after) << "HOME is as it was";
  EXPECT_EQ(kOldManifest, ReadFile(Manifest()));
  EXPECT_TRUE(IsEmptyDirectory(tmp_));
}

}  // namespace
