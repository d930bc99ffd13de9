// Tests of the launcher object. Its constructor initialises GTK, so these run
// under a display (scripts/test runs ctest under xvfb-run).
#include "launcher/linuxapplauncher.h"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/tavocmd.h"
#include "launcher/tavoutils.h"
#include "support/base64.h"
#include "tests/dialog_answer.h"
#include "tests/gateway/test_certs.h"
#include "tests/gateway/test_gateway.h"
#include "tests/request_pairs.h"
#include "tests/test.h"

namespace {

// Every test runs in a fresh scratch directory that is made the current directory, with a launcher
// whose dialogs are off, so no GTK dialog waits for an answer. Members are built in declaration
// order: the directory exists before `chdir_` enters it, and `cmd_` exists before `launcher_`
// keeps a pointer to it.
class LinuxAppLauncherTest : public ::testing::Test {
 protected:
  // The initialiser list follows the declaration order, which is the order the members are really
  // built in.
  LinuxAppLauncherTest() : chdir_(work_.path()), launcher_(false, &cmd_) {}

  // The leading "::" is needed because this member's own name hides the free `Fill` that stores
  // the pairs in a command line.
  void Fill(const Pairs& pairs) { ::Fill(&cmd_, pairs); }

  // Wraps the decoded text in a GWStr for SplitCommandLine, which returns false only for a null
  // text, so this always returns true.
  bool Split(const std::string& decoded) {
    GWStr text;
    text.set(decoded.c_str());
    return launcher_.SplitCommandLine(&text);
  }

  // Takes one of CmdLine's const getters, so each test can read any request value through one
  // helper. A getter that fails gives "(absent)", which tells a missing key from a key with an
  // empty value.
  std::string Get(bool (CmdLine::*get)(GWStr*) const) {
    GWStr out;
    return (cmd_.*get)(&out) ? std::string(out.str()) : std::string("(absent)");
  }

  ScratchDir work_;
  // Relative paths such as "version.ini" and "tavoautoupgrade.params" resolve inside `work_`
  // because of this.
  ScopedChdir chdir_;
  CmdLine cmd_;
  LinuxAppLaucher launcher_;
};

// The quotes around each value are stripped before the pair is stored.
TEST_F(LinuxAppLauncherTest, SplitHandsPairsToTheCommandLine) {
  EXPECT_TRUE(Split(R"(-AppId "ab" -AppAction "Start")"));
  EXPECT_EQ("ab", Get(&CmdLine::GetAppId));
  EXPECT_EQ("Start", Get(&CmdLine::GetAppAction));
}

// "a b" keeps its blank because no "-" follows it. In "x -y" the blank before "-" ends the value,
// so Locale is left empty and the log shows `-y"` being read as the next key.
TEST_F(LinuxAppLauncherTest, SplitCutsAValueAtABlankBeforeAHyphen) {
  LogCapture log;
  EXPECT_TRUE(Split(R"(-Host "a b" -Locale "x -y")"));
  EXPECT_EQ("a b", Get(&CmdLine::GetHost));
  EXPECT_EQ("", Get(&CmdLine::GetLocale));
  EXPECT_TRUE(log.Contains("bExpectKey = -y\""));
}

// Splitting stops at "AppAction" because it has no "-", so only the pair before it is stored. The
// second split stores nothing, and AppId still holds "ab" from the first call on the shared
// `cmd_`. An empty text is still a success.
TEST_F(LinuxAppLauncherTest, SplitStopsAtAKeyWithoutHyphen) {
  EXPECT_TRUE(Split(R"(-AppId "ab" "AppAction" "Start" -Host "h")"));
  EXPECT_EQ("ab", Get(&CmdLine::GetAppId));
  EXPECT_EQ("(absent)", Get(&CmdLine::GetAppAction));
  EXPECT_EQ("(absent)", Get(&CmdLine::GetHost));
  EXPECT_TRUE(Split(R"(AppId "ab")"));
  EXPECT_EQ("ab", Get(&CmdLine::GetAppId)) << "nothing more was handed on";
  EXPECT_TRUE(Split(""));
}

// A null text is the only input that makes the split fail, and the failure is logged as an error.
TEST_F(LinuxAppLauncherTest, SplitRefusesAMissingText) {
  LogCapture log;
  EXPECT_FALSE(launcher_.SplitCommandLine(nullptr));
  EXPECT_TRUE(log.Contains("Tavo::LinuxAppLaucher.error Decoded msg is NULL"));
}

// The token value reaches the command line intact, but every log line that would carry it (the
// decoded text, the key step, the pair) shows "xxxx" in its place.
TEST_F(LinuxAppLauncherTest, SplitMasksTheSessionTokens) {
  LogCapture log;
  EXPECT_TRUE(Split(R"(-ServerTokens "GWID=s3cr3t" -Host "h")"));
  EXPECT_EQ("GWID=s3cr3t", Get(&CmdLine::GetServerTokens));
  EXPECT_FALSE(log.Contains("s3cr3t")) << log.Text();
  for (const char* line : {"Decoded msg = -ServerTokens \"xxxx\" -Host \"h\"",
                           "not bExpectKey = xxxx", "command line = xxxx",
                           "Key = ServerTokens, Value = xxxx"}) {
    EXPECT_TRUE(log.Contains(line)) << line;
  }
}

// Session tokens that hold blanks and "-", a key without its value before
// them, a NUL byte after the key: decoding and splitting, as the launch
// sequence runs them, show none of it.
TEST_F(LinuxAppLauncherTest, DecodeAndSplitMaskTheSessionTokensWhateverTheyHold) {
  // The cases put blanks and "-" inside the tokens, a key with no value before them, a NUL byte
  // after the key, and another key inside the token text. The explicit length 34 keeps the bytes
  // after the NUL, which a plain C string would drop.
  const std::string kCases[] = {
      "-ServerTokens \"GWID=abc -LEAKED1 x\" -Host \"h\"",
      "-AppId -ServerTokens \"LEAKED2\"",
      std::string("-ServerTokens\0 \"LEAKED3\" -Host \"h\"", 34),
      "-ServerTokens \"a -Host -b LEAKED4\" -AppId \"x\"",
  };
  for (const std::string& decoded : kCases) {
    // Sized for base64 output plus one terminator byte: for the 34-byte case, 4 * 36 / 3 = 48
    // characters, so 49 bytes.
    std::string encoded(4 * (decoded.size() + 2) / 3 + 1, '\0');
    GWUtilEncode64ToBuffer(decoded.data(), static_cast<int>(decoded.size()), &encoded[0],
                           static_cast<int>(encoded.size()));
    LogCapture log;
    GWStr text = DecodeCommandLine(GWStr(encoded.c_str()));
    // Compares by length rather than as C strings, so the NUL case is checked byte for byte after
    // decoding.
    ASSERT_EQ(decoded, std::string(text.str(), text.length()));
    EXPECT_TRUE(launcher_.SplitCommandLine(&text));
    EXPECT_FALSE(log.Contains("LEAKED")) << log.Text();
    GWStr host;
    cmd_.GetHost(&host);
    // The fourth case hides "-Host" inside the token text. This checks that the split never turns
    // it into a Host value.
    EXPECT_EQ(nullptr, strstr(host.str(), "LEAKED"));
  }
}

// The launcher reads the directory from the process, which gives it with links resolved, so the
// expected value is the realpath of the scratch directory, ending in "/".
TEST_F(LinuxAppLauncherTest, WorkingDirectoryEndsWithSlash) {
  ASSERT_TRUE(launcher_.Initialize());
  GWStr dir;
  EXPECT_TRUE(launcher_.GetWorkingDirectory(&dir));
  char real[4096];
  ASSERT_NE(nullptr, realpath(work_.path().c_str(), real));
  EXPECT_EQ(std::string(real) + "/", dir.str());
}

// Blanks around the version and a CRLF line end are trimmed. A blank before "=" or a lowercase
// prefix leaves the version empty. A line without "=", or a blank first line, is a format error.
// Only the first "=" splits, so "9.1=2" is kept whole.
TEST_F(LinuxAppLauncherTest, ReadClientVersion) {
  struct {
    const char* file;  // null: no file
    const char* version;  // null: false
    const char* logged;
  } const kCases[] = {
      {"TAVO version=9.1.1812\n", "9.1.1812", "Client Version = 9.1.1812"},
      {"TAVO version=  9.1.1812 \r\n", "9.1.1812", "Client Version = 9.1.1812"},
      {"TAVO version = 9.1\n", nullptr, "version is empty"},
      {"tavo version=9.1\n", nullptr, "version is empty"},
      {"TAVO version=\n", nullptr, "version is empty"},
      {"TAVO version 9.1\n", nullptr, "Version file format wrong"},
      {"\nTAVO version=9.1\n", nullptr, "Version file format wrong"},
      {"TAVO version=9.1=2", "9.1=2", "Client Version = 9.1=2"},
      {"", nullptr, nullptr},
      {nullptr, nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    // Removes the file left by the previous case, so a case without a file really has none.
    unlink("version.ini");
    if (c.file) WriteFile(work_.File("version.ini"), c.file);
    LogCapture log;
    // Starts from "old" to show that a failed read still clears the output to "".
    GWStr version("old");
    EXPECT_EQ(c.version != nullptr, launcher_.ReadClientVersion(&version)) << c.file;
    EXPECT_STREQ(c.version ? c.version : "", version.str()) << c.file;
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    } else {
      EXPECT_EQ("", log.Text()) << "a missing or empty file is not logged";
    }
  }
}

// With no readable version or a malformed one, an upgrade is always wanted. With a version read,
// an absent or empty ServerVersion asks for none. "9.1.1" against "9.1.1812" asks for none, while
// "9.1.1812.1" asks for one. Only the first line of the file counts.
TEST_F(LinuxAppLauncherTest, NeedUpgrade) {
  struct {
    const char* file;  // null: no version file
    const char* server;  // null: absent
    bool upgrade;
  } const kCases[] = {
      {nullptr, "9.1.1812", true},
      {nullptr, nullptr, true},
      {"TAVO version =9.1.1812", "9.1.1812", true},
      {"TAVO version=9.1.1812", "9.1.1812", false},
      {"TAVO version=9.1.1812", "9.1.1900", true},
      {"TAVO version=9.1.1812", "9.1.1", false},
      {"TAVO version=9.1.1812", "9.1.1812.1", true},
      {"TAVO version=9.1.1812", "", false},
      {"TAVO version=9.1.1812", nullptr, false},
      {"TAVO version=9.1.1812\nTAVO version=1.0", "9.1.1812", false},
  };
  for (const auto& c : kCases) {
    unlink("version.ini");
    if (c.file) WriteFile(work_.File("version.ini"), c.file);
    CmdLine cmd;
    if (c.server) {
      // AddToken with true stores a key and with false the value for the key before it.
      cmd.AddToken("ServerVersion", true);
      cmd.AddToken(c.server, false);
    }
    LinuxAppLaucher launcher(false, &cmd);
    EXPECT_EQ(c.upgrade, launcher.NeedUpgrade())
        << (c.file ? c.file : "(no file)") << " / " << (c.server ? c.server : "(absent)");
  }
}

// The after-upgrade marker is matched without regard to case and with blanks trimmed, but it must
// be the whole text, so a trailing "X" fails. ValidateCmdLineHeader returns true for every text
// here.
TEST_F(LinuxAppLauncherTest, HeaderStepSetsTheMarkerFlags) {
  struct {
    const char* text;
    bool afterUpgrade;
    bool installFinished;
  } const kCases[] = {
      {"  tavoconnectafterupgrade \n", true, false},
      {"TAVOInstallFinished", false, true},
      {"TAVOConnectAfterUpgradeX", false, false},
      {"LUFwcElk", false, false},
  };
  for (const auto& c : kCases) {
    CmdLine cmd;
    LinuxAppLaucher launcher(false, &cmd);
    EXPECT_TRUE(launcher.ValidateCmdLineHeader(GWStr(c.text)));
    EXPECT_EQ(c.afterUpgrade, launcher.IsConnectAfterUpgrade()) << c.text;
    EXPECT_EQ(c.installFinished, launcher.IsInstallFinished()) << c.text;
  }
  // On one launcher in sequence: the after-upgrade flag is cleared by any later text that is not
  // the marker, while the install flag, once set, survives later texts.
  launcher_.ValidateCmdLineHeader(GWStr("TAVOInstallFinished"));
  launcher_.ValidateCmdLineHeader(GWStr("TAVOConnectAfterUpgrade"));
  launcher_.ValidateCmdLineHeader(GWStr("LUFwcElk"));
  EXPECT_FALSE(launcher_.IsConnectAfterUpgrade()) << "any other text clears it";
  EXPECT_TRUE(launcher_.IsInstallFinished()) << "the install flag stays";
}

// An empty text passes. A length that is not a multiple of 4 fails first, so the plain install
// marker fails on length. "=" is accepted at any position, and a newline counts as a bad
// character.
TEST_F(LinuxAppLauncherTest, Base64Compliance) {
  struct {
    const char* text;
    bool ok;
    const char* logged;
  } const kCases[] = {
      {"", true, nullptr},
      {"LUFwcElkICJhYiI=", true, nullptr},
      {"ab=d+/9Z", true, nullptr},  // "=" anywhere
      {"abc", false, "Base64 encoded message should be multiple of 4 bytes"},
      {"TAVOInstallFinished", false, "Base64 encoded message should be multiple of 4 bytes"},
      {"ab-d", false, "Contains non-base64 character"},
      {"ab\nd", false, "Contains non-base64 character"},
  };
  for (const auto& c : kCases) {
    LogCapture log;
    EXPECT_EQ(c.ok, launcher_.IsBase64Compliant(GWStr(c.text))) << c.text;
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << c.text;
    }
  }
}

// In Latin-1 the byte 0xE9 is a letter, so a locale-aware alphabet test would let it through. The
// check must reject it in any locale.
TEST_F(LinuxAppLauncherTest, Base64CheckIsAsciiInEveryLocale) {
  ScopedLatin1Locale latin1;  // gtk_init sets the user's locale
  ASSERT_TRUE(latin1.active());
  LogCapture log;
  EXPECT_FALSE(launcher_.IsBase64Compliant(GWStr("ab\xE9\x64")));
  EXPECT_TRUE(log.Contains("Contains non-base64 character"));
}

// Actions are matched without regard to case. An unknown or empty action fails with a panic line
// naming it. A Java start and an uninstall both fail when the parameters they need are absent.
TEST_F(LinuxAppLauncherTest, LaunchAppDispatch) {
  struct {
    Pairs pairs;
    bool result;
    const char* logged;
  } const kCases[] = {
      {{{"AppAction", "stop"}}, true, "Stoping app StopApp"},
      {{{"AppAction", "SetPVCookie"}}, true, "Launching app LaunchApp"},
      {{{"AppAction", "start"}, {"AppId", "pv"}}, true, "Starting app StartApp"},
      {{{"AppAction", "Start"}, {"AppId", "logsend"}, {"UserAgent", "X11 Linux"}}, true,
       "Starting app StartApp"},
      {{{"AppAction", "Restart"}}, false, "Tavo::AppLauncher.panic Unexpected action. Action: Restart"},
      {{}, false, "Unexpected action. Action: "},
      {{{"AppAction", "Start"}, {"AppId", "JAPX"}}, false,
       "Failed to get parameters to invoke Velmora Java Launcher."},
      {{{"AppAction", "Uninstall"}}, false, "Failed to get params for UnInstall"},
  };
  for (const auto& c : kCases) {
    CmdLine cmd;
    ::Fill(&cmd, c.pairs);
    LinuxAppLaucher launcher(false, &cmd);
    LogCapture log;
    // One fresh launcher per case, so the flags and values from one case cannot reach the next.
    EXPECT_EQ(c.result, launcher.LaunchApp()) << c.logged;
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
  }
}

// JAPX and rdg count as Java in any case. logsend counts only when the user agent contains
// "Macintosh" with that exact case. pv never counts, whatever the agent.
TEST_F(LinuxAppLauncherTest, JavaApplications) {
  struct {
    const char* app;
    const char* agent;
    bool java;
  } const kCases[] = {
      {"JAPX", "", true},          {"japx", "", true},
      {"rdg", "", true},           {"logsend", "Macintosh", true},
      {"LOGSEND", "(Macintosh)", true}, {"logsend", "macintosh", false},
      {"logsend", "X11", false},   {"pv", "Macintosh", false},
  };
  for (const auto& c : kCases) {
    CmdLine cmd;
    cmd.AddToken("AppId", true);
    cmd.AddToken(c.app, false);
    cmd.AddToken("UserAgent", true);
    cmd.AddToken(c.agent, false);
    LinuxAppLaucher launcher(false, &cmd);
    EXPECT_EQ(c.java, launcher.IsJavaApp()) << c.app << " / " << c.agent;
  }
}

// A launcher whose tokens are never fresh, to show which actions the token
// rule holds back.
class StaleTokenLauncher : public LinuxAppLaucher {
 public:
  using LinuxAppLaucher::LinuxAppLaucher;
  // Makes every token stale, so the test can see which actions the freshness rule stops.
  bool IsTokenFresh() override { return false; }
};

// IsAppLaunchTokenExpired returns true when the action may go on. With stale tokens only Start and
// Uninstall, matched in any case, are stopped, and only they log the "too late" line. The plain
// launcher lets every action go on.
TEST_F(LinuxAppLauncherTest, TokenRuleHoldsBackOnlyStartAndUninstall) {
  struct {
    const char* action;
    bool goesOn;
  } const kCases[] = {
      {"Start", false}, {"uninstall", false}, {"Stop", true}, {"SetPVCookie", true}, {"x", true},
  };
  for (const auto& c : kCases) {
    CmdLine cmd;
    cmd.AddToken("AppAction", true);
    cmd.AddToken(c.action, false);
    StaleTokenLauncher stale(false, &cmd);
    LogCapture log;
    EXPECT_EQ(c.goesOn, stale.IsAppLaunchTokenExpired()) << c.action;
    EXPECT_EQ(!c.goesOn, log.Contains("Too late to proceeed")) << c.action;
    LinuxAppLaucher fresh(false, &cmd);
    EXPECT_TRUE(fresh.IsAppLaunchTokenExpired()) << "Linux tokens are always fresh";
  }
}

// With dialogs disabled the call still returns true and writes nothing to the log, whatever code,
// type and buttons it gets.
TEST_F(LinuxAppLauncherTest, DisabledDialogsShowAndLogNothing) {
  LogCapture log;
  EXPECT_TRUE(launcher_.ShowMessageDialog(706, 3, 5));
  EXPECT_EQ("", log.Text());
}

// Only the first run of non-blank characters is taken: the leading newline and blanks are skipped
// and the trailing words dropped. The flag is cleared and the file deleted, so a second restore
// fails, leaves its text unchanged and logs a panic.
TEST_F(LinuxAppLauncherTest, RestoreReadsTheSavedRequestOnce) {
  ASSERT_TRUE(launcher_.Initialize());
  WriteFile(work_.File("tavoautoupgrade.params"), "\n  LUFwcElkICJhYiI= trailing words\n");
  // Sets the after-upgrade flag first, so the test can show that a restore clears it.
  launcher_.ValidateCmdLineHeader(GWStr("TAVOConnectAfterUpgrade"));
  GWStr text("TAVOConnectAfterUpgrade");
  EXPECT_TRUE(launcher_.RestoreCmdLine(&text));
  EXPECT_STREQ("LUFwcElkICJhYiI=", text.str());
  EXPECT_FALSE(launcher_.IsConnectAfterUpgrade());
  EXPECT_FALSE(std::ifstream("tavoautoupgrade.params").good()) << "the file is deleted";

  LogCapture log;
  GWStr marker("TAVOConnectAfterUpgrade");
  EXPECT_FALSE(launcher_.RestoreCmdLine(&marker));
  EXPECT_STREQ("TAVOConnectAfterUpgrade", marker.str());
  EXPECT_TRUE(log.Contains("Tavo::LinuxAppLaucher.panic Unable to read parameters from file"));
}

// A longer older file with mode 0644 is cut to the new request with no line end added, and its
// mode becomes 0600.
TEST_F(LinuxAppLauncherTest, SavedRequestIsWholeAndForTheUserOnly) {
  ASSERT_TRUE(launcher_.Initialize());
  std::string path = work_.File("tavoautoupgrade.params");
  WriteFile(path, std::string(100, 'x'));
  chmod(path.c_str(), 0644);
  LogCapture log;
  EXPECT_TRUE(launcher_.SaveCmdLine(GWStr("LUFwcElkICJhYiI=")));
  EXPECT_EQ("LUFwcElkICJhYiI=", ReadFile(path)) << "the older file is cut, no line end added";
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_TRUE(log.Contains("Tavo::LinuxAppLaucher.info parameters are written to = " + path + "."));
}

// A directory at the path makes the open fail, and a link to /dev/full makes the write fail for
// lack of space. In both cases the upgrade stops right after the failed save, before any download,
// and the logged request is masked.
TEST_F(LinuxAppLauncherTest, UnsavedRequestFailsTheUpgradeBeforeAnyDownload) {
  ASSERT_TRUE(launcher_.Initialize());
  std::string path = work_.File("tavoautoupgrade.params");
  struct {
    const char* why;
    void (*arrange)(const std::string& path);
    const char* logged;
  } const kCases[] = {
      {"cannot be opened", [](const std::string& p) { mkdir(p.c_str(), 0700); },
       "Sock connection failed to open file "},
      {"cannot be written whole", [](const std::string& p) { symlink("/dev/full", p.c_str()); },
       "Sock connection failed write data to "},
  };
  // The request is built encoded, as UpgradeImpl receives it.
  const std::string request = EncodeRequest({{"AppId", "JAPX"}, {"AppAction", "Stop"}});
  for (const auto& c : kCases) {
    c.arrange(path);
    LogCapture log;
    EXPECT_FALSE(launcher_.UpgradeImpl(GWStr(request.c_str()))) << c.why;
    EXPECT_TRUE(log.Contains(c.logged + path + ".")) << log.Text();
    EXPECT_TRUE(log.Contains("SaveCmdLine() failed. strCmdLine = xxxx")) << log.Text();
    EXPECT_FALSE(log.Contains("Downloading installer")) << c.why;
    // Removes the directory of the first case. In the second case rmdir fails on the link, and the
    // final check shows the launcher itself left nothing at the path.
    rmdir(path.c_str());
  }
  EXPECT_FALSE(std::ifstream(path).good()) << "no partial request is left";
}

// Each case lacks one of the two values. The failure comes before any work directory is made or
// any version is asked for, which the missing "version  = " line shows.
TEST_F(LinuxAppLauncherTest, DownloadInstallerNeedsHostAndServerVersion) {
  struct {
    Pairs pairs;
    const char* logged;
  } const kCases[] = {
      {{{"ServerVersion", "9.1.1812"}}, "Host is not present in the input"},
      {{{"Host", "127.0.0.1:1"}}, "server Version is not present in the input"},
  };
  for (const auto& c : kCases) {
    CmdLine cmd;
    ::Fill(&cmd, c.pairs);
    LinuxAppLaucher launcher(false, &cmd);
    LogCapture log;
    EXPECT_FALSE(launcher.DownloadInstaller()) << c.logged;
    EXPECT_TRUE(log.Contains("Tavo::LinuxAppLaucher.error " + std::string(c.logged))) << log.Text();
    EXPECT_FALSE(log.Contains("version  = ")) << "nothing is made or asked for";
  }
}

// The gateway's chain as the transport hands it over.
std::vector<GWSSLCertEntry> Chain(const std::vector<const std::string*>& ders) {
  // The entries point into the strings' bytes without copying them, so every string must outlive
  // the returned vector. The shared chains and the test's locals do.
  std::vector<GWSSLCertEntry> entries;
  for (const std::string* der : ders) {
    entries.push_back({reinterpret_cast<const unsigned char*>(der->data()),
                       static_cast<uint32_t>(der->size())});
  }
  return entries;
}

// Only the first certificate's MD5 is compared, so whatever follows it, even from another chain,
// is ignored. The comparison is exact: an uppercase thumbprint fails against the lowercase hex. A
// leaf that is not first, or a leaf from the other key kind, fails. A first entry that cannot be
// decoded fails even when a good leaf follows.
TEST_F(LinuxAppLauncherTest, ChainCheckComparesTheThumbprintOfTheFirstCertificate) {
  const tavotest::CertChain& rsa = tavotest::SharedCertChain(tavotest::KeyKind::kRsa);
  const tavotest::CertChain& ec = tavotest::SharedCertChain(tavotest::KeyKind::kEc);
  std::string leafMd5 = tavotest::HexDigest(rsa.leafDer, "MD5");
  std::string upper = leafMd5;
  // The cast to unsigned char keeps toupper defined for bytes above 127.
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  const std::string garbage = "not a certificate";
  struct {
    std::vector<const std::string*> chain;
    std::string expected;
    bool accepted;
    const char* logged;
  } const kCases[] = {
      {{&rsa.leafDer}, leafMd5, true, "MD5 verified"},
      {{&rsa.leafDer, &rsa.intermediateDer}, leafMd5, true, "MD5 verified"},
      {{&rsa.leafDer, &ec.intermediateDer}, leafMd5, true, "MD5 verified"},
      {{&rsa.leafDer}, upper, false, "Cert-hash from browser is not                 matching"},
      {{&rsa.intermediateDer, &rsa.leafDer}, leafMd5, false, "is not                 matching"},
      {{&ec.leafDer}, leafMd5, false, "is not                 matching"},
      {{&garbage, &rsa.leafDer}, leafMd5, false, "Tavo::LinuxAppLaucher.error i2d_x509 failed"},
  };
  for (const auto& c : kCases) {
    CmdLine cmd;
    cmd.AddToken("SrvCertMd5", true);
    cmd.AddToken(c.expected.c_str(), false);
    LinuxAppLaucher launcher(false, &cmd);
    std::vector<GWSSLCertEntry> entries = Chain(c.chain);
    LogCapture log;
    EXPECT_EQ(c.accepted, launcher.OnServerCertificateChain(entries.data(), entries.size()))
        << c.logged;
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    // Every case, accepted or not, logs the chain length.
    EXPECT_TRUE(log.Contains("Got response from server , certicate numbers = " +
                             std::to_string(entries.size())));
  }
}

// Dialogs are on here, and DialogAnswer closes the dialog with OK. The dialog must offer Cancel as
// well, and its secondary text must be the status message for 704.
TEST_F(LinuxAppLauncherTest, EmptyChainShowsDialog704) {
  LinuxAppLaucher launcher(true, &cmd_);
  LogCapture log;
  DialogAnswer answer(GTK_RESPONSE_OK);
  EXPECT_FALSE(launcher.OnServerCertificateChain(nullptr, 0));
  ASSERT_TRUE(answer.shown());
  EXPECT_TRUE(answer.hasCancel());
  EXPECT_EQ(GetStatusMessage(704).str(), answer.secondary());
  EXPECT_TRUE(log.Contains("Certificate chain empty"));
}

// Each round leaves out one of the seven values. kMessages follows the order of kAll, so the
// message for the missing value is expected, and the unreachable port 1 is never contacted.
TEST_F(LinuxAppLauncherTest, CertificateCheckNeedsSevenParameters) {
  const Pairs kAll = {
      {"Host", "127.0.0.1:1"},     {"SrvCertMd5", "ab"},  {"ServerTokens", "t"},
      {"AppAction", "Stop"},       {"LaunchParamsURL", "/x/welcome.cgi"},
      {"AppId", "JAPX"},           {"UserAgent", "agent"},
  };
  const char* const kMessages[] = {
      "Host is not present in the input",        "MD5 is not present in the input",
      "token is not present in the input",       "Appaction is not present in the input",
      "launchparamsurl is not present in the input", "appId is not present in the input",
      "useragent is not present in the input",
  };
  for (size_t missing = 0; missing < kAll.size(); ++missing) {
    CmdLine cmd;
    for (size_t i = 0; i < kAll.size(); ++i) {
      if (i == missing) continue;
      cmd.AddToken(kAll[i].first.c_str(), true);
      cmd.AddToken(kAll[i].second.c_str(), false);
    }
    LinuxAppLaucher launcher(true, &cmd);
    LogCapture log;
    EXPECT_FALSE(launcher.VerifyServerCertificate());
    EXPECT_TRUE(log.Contains(kMessages[missing])) << log.Text();
    EXPECT_FALSE(log.Contains("HttpDownload inside")) << "no connection is tried";
  }
}

TEST_F(LinuxAppLauncherTest, HttpDownloadWritesTheBodyOnlyFromTheThumbprintedGateway) {
  tavotest::TestGateway gw;
  // The explicit length keeps the NUL bytes, so the check that the file matches shows the body is
  // written by its length, not as a C string.
  const std::string jar("PK\x03\x04\0binary\0body", 16);  // NULs included
  gw.SetHandler([&](const std::string& request) {
    return request.rfind("GET /ok.jar ", 0) == 0 ? tavotest::HttpReply(200, jar)
                                                 : tavotest::HttpReply(404, "");
  });
  // The lowercase MD5 hex of the gateway's own leaf is the thumbprint the gateway is accepted
  // with.
  const std::string good = tavotest::HexDigest(gw.certs().leafDer, "MD5");
  struct {
    std::string thumbprint;
    const char* path;
    const char* local;
    bool written;
    // Cases: a good fetch; a 404 whose logged path masks the GWID and GWDID values; a wrong
    // thumbprint; a directory that does not exist; a device that cannot take the body.
    const char* logged;
  } const kCases[] = {
      {good, "/ok.jar", "a.jar", true, "File  len 16(16)written to a.jar"},
      {good, "/x,GWID=SECRET1,GWDID=SECRET2+/missing.jar", "b.jar", false,
       "getResponse failed from /x,GWID=xxxx,GWDID=xxxx+/missing.jar"},
      {std::string(32, '0'), "/ok.jar", "c.jar", false, "getResponse failed from /ok.jar"},
      {good, "/ok.jar", "no/such/dir/d.jar", false, "File open failed to write downloaded file"},
      {good, "/ok.jar", "/dev/full", false, "write downloaded file failed"},
  };
  for (const auto& c : kCases) {
    CmdLine cmd;
    const Pairs pairs = {
        {"Host", "127.0.0.1:" + std::to_string(gw.port())},
        {"SrvCertMd5", c.thumbprint},
        {"ServerTokens", "t"},
        {"AppAction", "Start"},
        {"LaunchParamsURL", "/x/welcome.cgi"},
        {"AppId", "JAPX"},
        {"UserAgent", "agent"},
    };
    ::Fill(&cmd, pairs);
    LinuxAppLaucher launcher(false, &cmd);
    LogCapture log;
    EXPECT_EQ(c.written, launcher.HttpDownload(c.path, c.local)) << c.logged;
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    EXPECT_FALSE(log.Contains("SECRET")) << log.Text();
    // /dev/full exists whatever the outcome, so the file check is skipped for it.
    if (c.local[0] != '/') {  // a device stays where it is
      // A file exists only after a whole download: the failed cases leave nothing at their local
      // paths.
      EXPECT_EQ(c.written, access(c.local, F_OK) == 0) << c.local;
    }
    if (c.written) {
      EXPECT_EQ(jar, ReadFile(c.local));
    }
  }
  // Neither the gateway with another thumbprint nor the download that could
  // not be opened got a request.
  EXPECT_EQ(3u, gw.Requests().size());
}

}  // namespace
