// Tests of the downloads of a Java start: the Java launcher with its digest
// check, the applet jars of the archive list, where they land below the
// working directory, and the class path built from them. The gateway is a
// table of files behind HttpDownload (tested on its own with a real gateway).
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/linuxapplauncher.h"
#include "launcher/tavocmd.h"
#include "tests/gateway/test_certs.h"
#include "tests/test.h"

namespace {

using Strings = std::vector<std::string>;

const char kCodeBase[] = "/x,GWID=SECRET1,GWDID=SECRET2+/";

// The launcher with the gateway's files in a table: HttpDownload writes the
// file of a known gateway path to the local name it is given, and records
// every fetch.
class DownloadLauncher : public LinuxAppLaucher {
 public:
  DownloadLauncher(CmdLine* cmd, std::map<std::string, std::string> files)
      : LinuxAppLaucher(false, cmd), files_(std::move(files)) {
    Initialize();
  }

  bool HttpDownload(const char* gatewayPath, const char* localPath) override {
    fetched.push_back(gatewayPath);
    savedAs.push_back(localPath);
    auto found = files_.find(gatewayPath);
    if (found == files_.end()) return false;
    WriteFile(localPath, found->second);
    return true;
  }

  void SetApplet(const char* jars, const char* path) {
    archive.set(jars);
    codeBasePath.set(path);
    codeBase.set(kCodeBase);
  }
  void SetJavaLauncherSha256(const std::string& digest) { javaLauncherSha256.set(digest.c_str()); }
  std::string ClassPath() const { return classPathOption.str(); }
  Strings Listed() const {
    Strings paths;
    for (GWListNode* node = downloadedApplets.head(); node; node = GWList::next(node)) {
      paths.push_back(static_cast<GWStr*>(GWList::data(node))->str());
    }
    return paths;
  }

  Strings fetched;  // gateway paths
  Strings savedAs;  // the local names HttpDownload was given

 private:
  std::map<std::string, std::string> files_;
};

class DownloadTest : public ::testing::Test {
 protected:
  DownloadTest() : chdir_(work_.path()) {
    cmd_.AddToken("Host", true);
    cmd_.AddToken("127.0.0.1:1", false);
  }

  // The working directory as the launcher names it.
  std::string W() const { return work_.path() + "/"; }

  // Names in the working directory that a download left on its way.
  Strings TemporaryFiles() const {
    Strings names;
    for (const auto& entry : std::filesystem::directory_iterator(work_.path())) {
      std::string name = entry.path().filename().string();
      if (name.rfind(".tavo-download-", 0) == 0) names.push_back(name);
    }
    return names;
  }

  ScratchDir work_;
  ScopedChdir chdir_;
  CmdLine cmd_;
};

TEST_F(DownloadTest, ClassPathListsTheJavaLauncherThenEveryAppletJarThatStaysInPlace) {
  const std::string kOption = "-Djava.class.path=/inst/VelmoraJavaLauncher.jar:";
  struct {
    const char* archive;
    const char* codeBasePath;
    const char* entries;  // behind the Java launcher's entry
  } const kCases[] = {
      {"a.jar,b.jar", "/x/", "/inst/applets/x/a.jar:/inst/applets/x/b.jar:"},
      {"/a.jar", "/x/", "/inst/applets/x/a.jar:"},   // the leading "/" goes
      {"", "/x/", "/inst/applets/x/:"},              // one empty piece: the directory
      {" b.jar", "/x/", "/inst/applets/x/ b.jar:"},  // pieces are not trimmed
      {"dummyDMZ.jar", "/x/", "/inst/applets/x/dummyDMZ.jar:"},
      {"sub/a.jar,..a.jar", "/x/", "/inst/applets/x/sub/a.jar:/inst/applets/x/..a.jar:"},
      {"../../x.jar,a.jar", "/x/", "/inst/applets/x/a.jar:"},  // climbs out
      {"sub/../../a.jar", "/x/", ""},                          // climbs out
      {"..", "/x/", ""},                                       // climbs out
      {"a\tb.jar,a\nb.jar", "/x/", ""},                        // control bytes
      {"a.jar", "/x/../../", ""},                              // the code base climbs out
      {"a.jar", "/x\r/", ""},                                  // a control byte in it
  };
  for (const auto& c : kCases) {
    DownloadLauncher launcher(&cmd_, {});
    launcher.SetApplet(c.archive, c.codeBasePath);
    LogCapture log;
    EXPECT_TRUE(launcher.ConstructAppletsPaths("/inst/"));
    EXPECT_EQ(kOption + c.entries, launcher.ClassPath()) << c.archive << " in " << c.codeBasePath;
    EXPECT_TRUE(log.Contains("ConstructAppletsPaths constructed path  " + launcher.ClassPath()));
  }
}

TEST_F(DownloadTest, AppletJarsLandBelowTheAppletDirectoryAndAllButThePlaceholderAreListed) {
  struct {
    const char* archive;
    const char* codeBasePath;
    Strings fetched;  // pieces behind the code base
    Strings listed;   // below W
    bool all;         // every piece downloaded
  } const kCases[] = {
      {"a.jar,b.jar", "/x/", {"a.jar", "b.jar"}, {"applets/x/a.jar", "applets/x/b.jar"}, true},
      {"/a.jar", "/x/", {"/a.jar"}, {"applets/x//a.jar"}, true},
      {" b.jar", "/x/", {" b.jar"}, {"applets/x/ b.jar"}, true},
      {"dummyDMZ.jar,a.jar", "/x/", {"dummyDMZ.jar", "a.jar"}, {"applets/x/a.jar"}, true},
      {"sub/a.jar", "/x/y/", {"sub/a.jar"}, {"applets/x/y/sub/a.jar"}, true},
      // The bare code base is fetched, but a directory is no place for it.
      {"", "/x/", {""}, {"applets/x/"}, false},
      // A failed download is still listed: verification then refuses it.
      {"a.jar,missing.jar",
       "/x/",
       {"a.jar", "missing.jar"},
       {"applets/x/a.jar", "applets/x/missing.jar"},
       false},
      {"../../x.jar,a.jar", "/x/", {"a.jar"}, {"applets/x/a.jar"}, false},
      {"a\x01.jar", "/x/", {}, {}, false},
      {"a.jar", "/../", {}, {}, false},
  };
  const Strings kServed = {"a.jar", "b.jar", "/a.jar", " b.jar", "dummyDMZ.jar", "sub/a.jar", "",
                           "../../x.jar", "a\x01.jar"};
  std::map<std::string, std::string> files;
  for (const std::string& piece : kServed) files[kCodeBase + piece] = "jar " + piece;
  for (const auto& c : kCases) {
    DownloadLauncher launcher(&cmd_, files);
    launcher.SetApplet(c.archive, c.codeBasePath);
    LogCapture log;
    EXPECT_EQ(c.all, launcher.DownloadApplets()) << c.archive << "\n" << log.Text();
    Strings fetched;
    for (const std::string& piece : c.fetched) fetched.push_back(kCodeBase + piece);
    EXPECT_EQ(fetched, launcher.fetched) << c.archive;
    Strings listed;
    for (const std::string& path : c.listed) listed.push_back(W() + path);
    EXPECT_EQ(listed, launcher.Listed()) << c.archive;
    for (const std::string& piece : c.fetched) {
      if (!piece.empty() && files.count(kCodeBase + piece)) {
        EXPECT_EQ("jar " + piece, ReadFile(W() + "applets" + c.codeBasePath + piece)) << piece;
      }
    }
    EXPECT_EQ(c.all, !log.Contains("DownloadApplets()  refused file") &&
                         !log.Contains("DownloadApplets()  failed to download file"))
        << log.Text();
    EXPECT_FALSE(log.Contains("SECRET")) << log.Text();
    EXPECT_TRUE(TemporaryFiles().empty()) << c.archive;
  }
  EXPECT_FALSE(std::filesystem::exists(W() + "x.jar")) << "nothing lands outside W/applets/";
}

TEST_F(DownloadTest, DownloadsWaitUnderANameThatNoFileOfTheLauncherHas) {
  WriteFile(W() + "version.ini", "TAVO version=9.1.1812\n");
  WriteFile(W() + "tavoautoupgrade.params", "saved request");
  DownloadLauncher launcher(&cmd_, {{std::string(kCodeBase) + "version.ini", "jar 1"},
                                    {std::string(kCodeBase) + "tavoautoupgrade.params", "jar 2"},
                                    {std::string(kCodeBase) + "tavolinux", "jar 3"}});
  launcher.SetApplet("version.ini,tavoautoupgrade.params,tavolinux", "/x/");
  EXPECT_TRUE(launcher.DownloadApplets());
  EXPECT_EQ(Strings({".tavo-download-version.ini", ".tavo-download-tavoautoupgrade.params",
                     ".tavo-download-tavolinux"}),
            launcher.savedAs);
  EXPECT_EQ("TAVO version=9.1.1812\n", ReadFile(W() + "version.ini"));
  EXPECT_EQ("saved request", ReadFile(W() + "tavoautoupgrade.params"));
  EXPECT_FALSE(std::filesystem::exists(W() + "tavolinux"));
  EXPECT_EQ("jar 1", ReadFile(W() + "applets/x/version.ini"));
}

TEST_F(DownloadTest, JavaLauncherIsFetchedOnlyWhenItsDigestDiffersAndKeptOnlyWhenItMatches) {
  const std::string kJar = "the Java launcher";
  const std::string kGatewayPath = "/vexa-cached/tavo/VelmoraJavaLauncher.jar";
  const std::string kDigest = tavotest::HexDigest(kJar, "SHA256");
  struct {
    const char* present;  // at W/VelmoraJavaLauncher.jar; null: none
    const char* served;   // null: the gateway has none
    int fetches;
    bool result;
    const char* left;  // at W/VelmoraJavaLauncher.jar afterwards; null: none
    const char* logged;
  } const kCases[] = {
      {"the Java launcher", "the Java launcher", 0, true, "the Java launcher",
       "DownloadFile , Skipping download of file "},
      {"an older one", "the Java launcher", 1, true, "the Java launcher",
       "MoveFile succeeded in copying  file .tavo-download-VelmoraJavaLauncher.jar to "},
      {nullptr, "another jar", 1, false, nullptr,
       "DownloadVelmoraJavaLauncher() failed to verify  SHA-256 checksum."},
      {"an older one", "another jar", 1, false, "an older one",
       "DownloadFile , verification of SHA256 checksum failed due to checksum mismatch."},
      {nullptr, nullptr, 1, false, nullptr,
       "DownloadVelmoraJavaLauncher() failed to download java launcher."},
  };
  for (const auto& c : kCases) {
    std::filesystem::remove(W() + "VelmoraJavaLauncher.jar");
    if (c.present) WriteFile(W() + "VelmoraJavaLauncher.jar", c.present);
    std::map<std::string, std::string> files;
    if (c.served) files[kGatewayPath] = c.served;
    DownloadLauncher launcher(&cmd_, files);
    launcher.SetJavaLauncherSha256(kDigest);
    LogCapture log;
    EXPECT_EQ(c.result, launcher.DownloadVelmoraJavaLauncher()) << c.logged << "\n" << log.Text();
    EXPECT_EQ(c.fetches, static_cast<int>(launcher.fetched.size())) << c.logged;
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    EXPECT_EQ(c.left != nullptr, std::filesystem::exists(W() + "VelmoraJavaLauncher.jar"));
    if (c.left) {
      EXPECT_EQ(c.left, ReadFile(W() + "VelmoraJavaLauncher.jar"));
    }
    EXPECT_TRUE(TemporaryFiles().empty()) << c.logged;
  }
}

TEST_F(DownloadTest, DownloadFileFailsClosed) {
  WriteFile(W() + "blocker", "a file where a directory should be");
  const std::map<std::string, std::string> kFiles = {{"/f.jar", "jar"}};
  struct {
    bool withHost;
    bool checkDigest;
    const char* gatewayPath;
    std::string localPath;
    int fetches;
    const char* logged;
  } const kCases[] = {
      {true, true, "/f.jar", W() + "f.jar", 0, "DownloadFile failed due to incorrect parameters."},
      {false, false, "/f.jar", W() + "f.jar", 0, "Host is not present"},
      {true, false, "/none.jar", W() + "f.jar", 1, "HttpDownload failed for /none.jar "},
      // The move fails: an older file there must not pass for the new one.
      {true, false, "/f.jar", W() + "blocker/f.jar", 1,
       "MoveFile failed in copying  file .tavo-download-f.jar to "},
  };
  for (const auto& c : kCases) {
    CmdLine noHost;
    DownloadLauncher launcher(c.withHost ? &cmd_ : &noHost, kFiles);
    LogCapture log;
    bool check = c.checkDigest;
    EXPECT_FALSE(launcher.DownloadFile(c.gatewayPath, c.localPath.c_str(), &check, nullptr))
        << c.logged;
    EXPECT_EQ(c.fetches, static_cast<int>(launcher.fetched.size())) << c.logged;
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    EXPECT_FALSE(std::filesystem::exists(W() + "f.jar"));
    EXPECT_TRUE(TemporaryFiles().empty()) << c.logged;
  }
}

}  // namespace
