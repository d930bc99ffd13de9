// Drives the built tavolinux as the browser does: frames on standard input,
// frames back on standard output, dialogs answered with xdotool, and the log
// lines of the process checked in tavo.log.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frame_driver.h"
#include "tests/gateway/test_certs.h"
#include "tests/gateway/test_gateway.h"
#include "tests/test.h"

namespace {

// Its body is 33 bytes long, so its frame is the length 0x21 in four bytes followed by this text.
const char kHelloAnswer[] = "{\"message\": \"TAVO_HELLO_WEBPAGE\"}";

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Index 2 is Host and index 3 is SrvCertMd5. StopFor overwrites those two by position, so
// reordering the list breaks it.
const Pairs kStopRequest = {
    {"AppId", "JAPX"},          {"AppAction", "Stop"},
    {"Host", "127.0.0.1:4443"}, {"SrvCertMd5", "0123456789abcdef0123456789abcdef"},
    {"Locale", "en-US"},        {"TimeStamp", "1700000000000"},
};

class LauncherTest : public ::testing::Test {
 protected:
  LauncherProcess* Start() {
    // The old process is destroyed only when the new one takes its place. The pointer returned
    // stays valid until the next Start or the end of the test.
    process_.reset(new LauncherProcess(TAVOLINUX_PATH, work_.path()));
    return process_.get();
  }

  // Declared before process_, so process_ is destroyed first and the scratch directory is removed
  // after it.
  ScratchDir work_;
  std::unique_ptr<LauncherProcess> process_;
};

TEST_F(LauncherTest, HelloIsAnsweredWithOneFrameWithoutReadingFurther) {
  LauncherProcess* p = Start();
  // Blanks around the colon and the extra member show that the message is parsed as JSON, not
  // matched as fixed text.
  p->SendFrame("{ \"message\" : \"WEBPAGE_HELLO_TAVO\", \"other\": [1, 2] }");
  // Standard input stays open: the answer must not wait for a second frame.
  EXPECT_EQ(0, p->Wait(30));
  std::string out = p->Output();
  // The four length bytes plus the 33-byte body, with nothing after them.
  ASSERT_EQ(4u + 33u, out.size());
  EXPECT_EQ(std::string("\x21\0\0\0", 4), out.substr(0, 4));
  EXPECT_EQ(kHelloAnswer, out.substr(4));
  EXPECT_GE(p->FindLog("Tavo.info Hello message from extension handled"), 0);
}

TEST_F(LauncherTest, AnswerToABrowserThatHasGoneDoesNotKillTheLauncher) {
  LauncherProcess* p = Start();
  // With standard output closed before the hello, writing the answer fails. Exit status 0 shows
  // the process returned normally.
  p->CloseOutput();
  p->SendFrame(MessageBody("WEBPAGE_HELLO_TAVO"));
  EXPECT_EQ(0, p->Wait(30)) << "not ended by SIGPIPE";
}

TEST_F(LauncherTest, UnusableFramesAreSkippedUntilAUsableOne) {
  // Each case sends one unusable frame and then a good hello on the same input. The output must be
  // exactly one answer, which also shows that the 1 MiB + 1 body was skipped in full and the next
  // length was read at the right offset.
  struct {
    std::string frame;
    const char* why;
  } const kCases[] = {
      {Frame(""), "length 0"},
      {Frame("not json"), "body is not JSON"},
      {Frame("[\"WEBPAGE_HELLO_TAVO\"]"), "an array"},
      {Frame("{\"message\": 42}"), "message is a number"},
      {Frame("{\"other\": \"WEBPAGE_HELLO_TAVO\"}"), "no member message"},
      {Frame(std::string(1024 * 1024 + 1, 'x')), "longer than 1 MiB"},
  };
  for (const auto& c : kCases) {
    // A fresh process for each case, so one case cannot affect the next.
    LauncherProcess* p = Start();
    p->Send(c.frame);
    p->SendFrame(MessageBody("WEBPAGE_HELLO_TAVO"));
    EXPECT_EQ(0, p->Wait(30)) << c.why;
    EXPECT_EQ(Frame(kHelloAnswer), p->Output()) << c.why;
  }
}

TEST_F(LauncherTest, EndOfInputEndsTheProcess) {
  // Every case ends input before a usable frame arrives. In the short-body case the length field
  // says 10, but substr(0, 8) leaves only 4 body bytes. The 0xffffffff length is over 1 MiB and
  // has only three bytes behind it.
  struct {
    std::string bytes;
    const char* why;
  } const kCases[] = {
      {"", "nothing at all"},
      {std::string("\x05\x00", 2), "a short length field"},
      {Frame("{\"message\"").substr(0, 8), "a short body"},
      {Frame("not json") + Frame(""), "only unusable frames"},
      {std::string("\xff\xff\xff\xff", 4) + "abc", "a huge length and nothing behind it"},
  };
  for (const auto& c : kCases) {
    LauncherProcess* p = Start();
    p->Send(c.bytes);
    // Closing standard input gives the launcher end of file instead of an endless wait.
    p->CloseInput();
    EXPECT_EQ(255, p->Wait(30)) << c.why;
    EXPECT_EQ("", p->Output()) << c.why;
    EXPECT_GE(p->FindLog("Standard input has ended"), 0) << c.why;
  }
}

TEST_F(LauncherTest, MarkersEndWithoutDialog) {
  // The second marker has surrounding blanks and a different case from "TAVOConnectAfterUpgrade",
  // yet it is still taken as the after-upgrade marker.
  struct {
    const char* message;
    const char* logged;
  } const kCases[] = {
      {"TAVOInstallFinished", "Input param is not base64 compliant. TAVOInstallFinished"},
      {" tavoconnectafterupgrade ", "Connecting after self upgrade"},
  };
  for (const auto& c : kCases) {
    LauncherProcess* p = Start();
    p->SendFrame(MessageBody(c.message));
    EXPECT_EQ(255, p->Wait(30)) << c.message;
    EXPECT_GE(p->FindLog(c.logged), 0) << c.message;
    // FindLog gives -1 when no line matches. "Dialog run" is logged whenever a dialog returns.
    EXPECT_EQ(-1, p->FindLog("Dialog run")) << c.message;
  }
}

TEST_F(LauncherTest, FailedValidationShowsDialog706) {
  // The request lacks Host and the other fields, so validation fails and a dialog is shown. Return
  // answers it with -6 and Escape with -4, and each number is followed on the next log line by its
  // GTK name.
  struct {
    const char* key;
    const char* response;
    const char* name;
  } const kCases[] = {
      {"Return", "Dialog run = -6", "Dialog run = GTK_RESPONSE_CANCEL"},
      {"Escape", "Dialog run = -4", "Dialog run = GTK_RESPONSE_DELETE_EVENT"},
  };
  for (const auto& c : kCases) {
    LauncherProcess* p = Start();
    p->SendFrame(MessageBody(EncodeRequest({{"AppId", "JAPX"}, {"AppAction", "Stop"}})));
    ASSERT_TRUE(p->AnswerDialog(c.key)) << "no dialog appeared";
    EXPECT_EQ(255, p->Wait(30));
    int shown = p->FindLog(c.response);
    ASSERT_GE(shown, 0) << p->LogText();
    EXPECT_EQ(shown + 1, p->FindLog(c.name));
    // The error comes after the line with the dialog's answer.
    EXPECT_GT(p->FindLog("Tavo.error Incorrect parameters from server."), shown);
    EXPECT_GE(p->FindLog("'Host' is not present in the input"), 0);
  }
}

TEST_F(LauncherTest, CertificateCheckWithoutSessionParametersConnectsNowhere) {
  LauncherProcess* p = Start();
  // kStopRequest has no ServerTokens, so the certificate check starts but cannot get its token.
  p->SendFrame(MessageBody(EncodeRequest(kStopRequest)));
  EXPECT_EQ(255, p->Wait(30));
  int check = p->FindLog("Tavo.info Certificate Verification");
  ASSERT_GE(check, 0) << p->LogText();
  EXPECT_GT(p->FindLog("token is not present in the input"), check);
  EXPECT_GT(p->FindLog("Tavo.error Unable to verify server certificate"), check);
  // No download line is logged, so no connection to the server was attempted.
  EXPECT_EQ(-1, p->FindLog("HttpDownload inside"));
  EXPECT_EQ("", p->Output());
}

// A Stop request for the test gateway with everything the certificate check
// reads; the installed version matches, so no upgrade is tried.
class GatewayLauncherTest : public LauncherTest {
 protected:
  // Written before any Start, so every process started by this fixture reads it.
  GatewayLauncherTest() { WriteFile(work_.File("version.ini"), "TAVO version=9.1.1812\n"); }

  Pairs StopFor(const tavotest::TestGateway& gw, const std::string& thumbprint) {
    Pairs pairs = kStopRequest;
    pairs[2].second = "127.0.0.1:" + std::to_string(gw.port());
    pairs[3].second = thumbprint;
    // These are appended after TimeStamp and complete the fields the certificate check reads.
    pairs.push_back({"ServerTokens", "GWID=1"});
    pairs.push_back({"LaunchParamsURL", "/x/welcome.cgi"});
    pairs.push_back({"UserAgent", "Mozilla/5.0"});
    return pairs;
  }

  tavotest::TestGateway gw_;
};

TEST_F(GatewayLauncherTest, MatchingThumbprintLetsTheStopSucceed) {
  LauncherProcess* p = Start();
  // The lower-case hex MD5 of the leaf certificate's DER is the thumbprint that is accepted.
  p->SendFrame(MessageBody(EncodeRequest(StopFor(gw_, tavotest::HexDigest(gw_.certs().leafDer, "MD5")))));
  EXPECT_EQ(0, p->Wait(30)) << p->LogText();
  EXPECT_GE(p->FindLog("Tavo::LinuxAppLaucher.info MD5 verified"), 0);
  EXPECT_GE(p->FindLog("Got response from server , certicate numbers = 2"), 0)
      << "the gateway sends its intermediate too";
  EXPECT_EQ("", p->Output());
}

TEST_F(GatewayLauncherTest, OtherThumbprintsAreRefusedWithoutDialog) {
  std::string upper = tavotest::HexDigest(gw_.certs().leafDer, "MD5");
  // Refused cases: the leaf digest in upper case, and the intermediate's digest. So a thumbprint
  // is accepted only in lower case and only for the leaf.
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  const std::string kThumbprints[] = {upper,
                                      tavotest::HexDigest(gw_.certs().intermediateDer, "MD5")};
  for (const std::string& thumbprint : kThumbprints) {
    LauncherProcess* p = Start();
    p->SendFrame(MessageBody(EncodeRequest(StopFor(gw_, thumbprint))));
    EXPECT_EQ(255, p->Wait(30)) << thumbprint;
    // The run of blanks is part of the logged text and has to match exactly.
    EXPECT_GE(p->FindLog("Cert-hash from browser is not                 matching"), 0);
    EXPECT_GE(p->FindLog("Unable to make a secure connection with server"), 0);
    EXPECT_EQ(-1, p->FindLog("Dialog run")) << "a refused chain shows no dialog";
  }
}

TEST_F(GatewayLauncherTest, UnreachableGatewayShows703WithOneButton) {
  // This gateway refuses connections. The dialog that follows has one button, so Return gives -5,
  // which is GTK_RESPONSE_OK.
  tavotest::TestGateway closed({tavotest::KeyKind::kRsa, tavotest::TlsRange::kAny,
                                tavotest::ConnectionFault::kRefuse});
  LauncherProcess* p = Start();
  p->SendFrame(MessageBody(EncodeRequest(StopFor(closed, "0123456789abcdef0123456789abcdef"))));
  ASSERT_TRUE(p->AnswerDialog("Return")) << "no dialog appeared";
  EXPECT_EQ(255, p->Wait(30));
  int shown = p->FindLog("Dialog run = -5");
  ASSERT_GE(shown, 0) << p->LogText() << "\nReturn presses the only button, OK";
  EXPECT_EQ(shown + 1, p->FindLog("Dialog run = GTK_RESPONSE_OK"));
  // The connection failure is logged before the dialog's answer.
  EXPECT_LT(p->FindLog("Unable to make a secure connection with server"), shown);
}

TEST_F(LauncherTest, AfterUpgradeMarkerRunsTheSavedRequest) {
  // The leading blanks and the trailing newline check that the saved request is trimmed before it
  // is decoded.
  WriteFile(work_.File("tavoautoupgrade.params"), "  " + EncodeRequest(kStopRequest) + "\n");
  LauncherProcess* p = Start();
  p->SendFrame(MessageBody("TAVOConnectAfterUpgrade"));
  EXPECT_EQ(255, p->Wait(30));
  int reload = p->FindLog("Connecting after self upgrade");
  ASSERT_GE(reload, 0);
  // The saved file is deleted after the reload and before the certificate check of the saved
  // request.
  EXPECT_GT(p->FindLog("Deleted file " + work_.path() + "/tavoautoupgrade.params."), reload);
  EXPECT_GT(p->FindLog("Certificate Verification"), reload)
      << "the reload clears the after-upgrade flag";
  // The file is gone after the run.
  EXPECT_FALSE(std::ifstream(work_.path() + "/tavoautoupgrade.params").good());
}

TEST_F(GatewayLauncherTest, SessionTokensNeverReachTheLog) {
  const std::string secret = "SeGiFlQyEuHv9523";
  Pairs start = {
      {"AppId", "JAPX"},
      {"AppAction", "Start"},
      {"LaunchParamsURL", "/x/tavoparams.cgi?a=1"},
      {"ServerTokens", "GWID=" + secret + "; other=1"},
      {"Host", "127.0.0.1:" + std::to_string(gw_.port())},
      {"SrvCertMd5", tavotest::HexDigest(gw_.certs().leafDer, "MD5")},
      {"UserAgent", "Mozilla/5.0 Firefox"},
      {"Locale", "en-US"},
      {"ServerVersion", "9.1.1812"},
      {"TimeStamp", "1700000000000"},
  };
  std::string request = EncodeRequest(start);
  // Tokens that hold a blank and "-", as the last pair: the splitting cuts
  // them there, and the part after the cut stands where a key would.
  Pairs garbled(start.begin(), start.end());
  // Index 3 of start is ServerTokens. Removing it and appending the garbled value makes the tokens
  // the last pair.
  garbled.erase(garbled.begin() + 3);
  garbled.push_back({"ServerTokens", "GWID=1 -" + secret + " x"});
  // The cases are a well-formed request that reaches the MD5 check, a body whose JSON breaks right
  // after the encoded request, and the garbled tokens.
  struct {
    std::string body;
    const char* logged;  // shows that the path that could leak was taken
  } const kCases[] = {
      {MessageBody(request), "MD5 verified"},
      {"{\"message\": \"" + request + "\" broken", "Tavo::ExtensionUtils.error Error = "},
      {MessageBody(EncodeRequest(garbled)), "MD5 verified"},
  };
  for (const auto& c : kCases) {
    LauncherProcess* p = Start();
    p->SendFrame(c.body);
    p->CloseInput();
    EXPECT_EQ(255, p->Wait(30));
    EXPECT_GE(p->FindLog(c.logged), 0) << c.logged;
    std::string log = p->LogText();
    EXPECT_EQ(std::string::npos, log.find(secret)) << log;
    // A 40-character slice of the base64 request. Any log line that copies the encoded request
    // contains it.
    EXPECT_EQ(std::string::npos, log.find(request.substr(8, 40))) << log;
  }
}

}  // namespace
