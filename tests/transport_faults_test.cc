// The fault matrix: the launcher's download (LinuxAppLaucher::HttpDownload,
// with the whole transport beneath it) against a test gateway that fails in
// every way the transport must survive. Each row ends in its documented
// failure, or success, within its budget, and a failed download leaves no
// file behind, not even a temporary one. The budgets are the product's,
// counted in shortened seconds.
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/linuxapplauncher.h"
#include "launcher/tavocmd.h"
#include "tests/gateway/test_certs.h"
#include "tests/gateway/test_gateway.h"
#include "tests/request_pairs.h"
#include "tests/test.h"
#include "transport/budgets.h"

namespace {

using tavotest::ConnectionFault;
using tavotest::GatewayOptions;
using tavotest::HttpReply;
using tavotest::Reply;
using tavotest::ReplyFault;
using tavotest::TestGateway;

constexpr int kSecondMs = 40;         // one budget second in this test
constexpr int kMaxBody = 1 << 20;     // the body limit in this test
constexpr int kSlackMs = 2500;        // a loaded machine's delay on top of a budget
constexpr int kHeaderBudget = 30;     // budget seconds of the header block
constexpr int kBodyBudget = 30;       // budget seconds of the body
constexpr int kHandshakeBudget = 60;  // budget seconds of the TLS handshake
const char kContent[] = "jar bytes";

Reply With(Reply reply, ReplyFault fault, bool closeNotify = true) {
  reply.fault = fault;
  reply.closeNotify = closeNotify;
  return reply;
}

// A reply sent one byte per budget second.
Reply Trickled(Reply reply, ReplyFault fault) {
  reply.fault = fault;
  reply.trickleMs = kSecondMs;
  return reply;
}

// An answer without "Content-Length", its end marked by the gateway's close.
Reply UntilClose(const std::string& body, bool closeNotify) {
  Reply reply = HttpReply(200, body, {}, "1.1", false);
  reply.closeNotify = closeNotify;
  return reply;
}

// Announces keep-alive, then closes once the answer is out.
Reply ThenIdleClose(Reply reply) {
  reply.close = true;
  return reply;
}

std::string PageOf(size_t size) {
  std::string page;
  while (page.size() < size) page += "<p>moved elsewhere</p>\r\n";
  return page;
}

struct Row {
  const char* name;
  std::vector<Reply> replies;
  bool written;
  int budget;          // budget seconds that end the row; 0: it ends at once
  const char* logged;  // the line that documents the outcome
  ConnectionFault connection = ConnectionFault::kNone;
  bool idleClose = false;  // a first download, then the gateway closes while idle
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const std::string kLong(300, 'h');  // a header line that takes 300 budget seconds to trickle

const Row kRows[] = {
    {"RefusedConnection",
     {},
     false,
     0,
     "failed to connect to (127.0.0.1) error 111",
     ConnectionFault::kRefuse},
    {"AcceptedButNeverHandshakes",
     {},
     false,
     kHandshakeBudget,
     "failed to connect to (127.0.0.1) error 110",
     ConnectionFault::kSilent},
    {"HandshakeThenSilence",
     {Reply{"", "", ReplyFault::kNoAnswer}},
     false,
     kHeaderBudget,
     "failed to get HTTP response headers. Error 11"},
    {"CloseInsideTheHeaders",
     {With(HttpReply(200, kContent), ReplyFault::kCloseInHeaders)},
     false,
     0,
     "failed to get HTTP response headers. Error 104"},
    {"CloseInsideTheBody",
     {With(HttpReply(200, kContent), ReplyFault::kCloseInBody)},
     false,
     0,
     "failed to get HTTP response body. Error 104"},
    {"CutInsideTheBodyWithoutCloseNotify",
     {With(HttpReply(200, kContent), ReplyFault::kCloseInBody, false)},
     false,
     0,
     "failed to get HTTP response body. Error"},
    {"NoLengthEndedByCloseNotify", {UntilClose(kContent, true)}, true, 0, "written to"},
    {"NoLengthCutWithoutCloseNotify",
     {UntilClose(kContent, false)},
     false,
     0,
     "body without length ended without close notification"},
    {"LengthLargerThanTheBody",
     {Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", kContent}},
     false,
     kBodyBudget,
     "failed to get HTTP response body. Error 110"},
    {"TwoDifferentLengths",
     {HttpReply(200, kContent, {{"Content-Length", "4"}})},
     false,
     0,
     "conflicting Content-Length 4 and 9"},
    {"HeaderBlockOf2MiB",
     {Reply{"HTTP/1.1 200 OK\r\nX-Big: " + std::string(2 << 20, 'a') + "\r\n\r\n", kContent}},
     false,
     0,
     "header block exceeds 1048576 bytes"},
    {"HeaderLineWithoutColon",
     {Reply{"HTTP/1.1 200 OK\r\nNo colon here\r\nContent-Length: 9\r\n\r\n", kContent}},
     true,
     0,
     "written to"},
    {"NegativeLength",
     {HttpReply(200, kContent, {{"Content-Length", "-9"}}, "1.1", false)},
     false,
     0,
     "invalid Content-Length '-9'"},
    {"NonNumericLength",
     {HttpReply(200, kContent, {{"Content-Length", "nine"}}, "1.1", false)},
     false,
     0,
     "invalid Content-Length 'nine'"},
    {"Chunked",
     {HttpReply(200, "9\r\njar bytes\r\n0\r\n\r\n", {{"Transfer-Encoding", "chunked"}}, "1.1",
                false)},
     false,
     0,
     "unsupported Transfer-Encoding 'chunked'"},
    {"HeadersTrickled",
     {Trickled(HttpReply(200, kContent, {{"X-Slow", kLong}}), ReplyFault::kTrickleHead)},
     false,
     kHeaderBudget,
     "failed to get HTTP response headers. Error 11"},
    {"BodyTrickled",
     {Trickled(UntilClose(kLong, true), ReplyFault::kTrickleBody)},
     false,
     kBodyBudget,
     "failed to get HTTP response body. Error 110"},
    {"BodyAboveTheLimit",
     {HttpReply(200, std::string(kMaxBody + 1, 'b'))},
     false,
     0,
     "body exceeds 1048576 bytes"},
    {"KeepAliveLeftovers",
     {HttpReply(302, PageOf(20000), {{"Location", "/next.jar"}}), HttpReply(200, kContent)},
     true,
     0,
     "retiring the connection"},
    {"IdleClose",
     {ThenIdleClose(HttpReply(200, "first")), HttpReply(200, kContent)},
     true,
     0,
     "is_connected failed: state 6",
     ConnectionFault::kNone,
     true},
};

class FaultMatrixTest : public ::testing::TestWithParam<Row> {
 protected:
  FaultMatrixTest() { GWBudgetSetForTest(kSecondMs, kMaxBody); }
  ~FaultMatrixTest() override { GWBudgetSetForTest(0, 0); }

  // A launcher whose launch request names `gw` with its thumbprint.
  void Aim(const TestGateway& gw) {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"Host", "127.0.0.1:" + std::to_string(gw.port())},
        {"SrvCertMd5", tavotest::HexDigest(gw.certs().leafDer, "MD5")},
        {"ServerTokens", "t"},
        {"AppAction", "Start"},
        {"LaunchParamsURL", "/x/welcome.cgi"},
        {"AppId", "JAPX"},
        {"UserAgent", "agent"},
    };
    Fill(&cmd_, pairs);
  }

  ScratchDir dir_;
  CmdLine cmd_;
  LogCapture log_;
};

TEST_P(FaultMatrixTest, EndsAsDocumentedWithinItsBudget) {
  const Row& row = GetParam();
  TestGateway gw(GatewayOptions{tavotest::KeyKind::kRsa, tavotest::TlsRange::kAny, row.connection});
  for (const Reply& reply : row.replies) gw.Push(reply);
  Aim(gw);
  LinuxAppLaucher launcher(false, &cmd_);
  if (row.idleClose) {
    ASSERT_TRUE(launcher.HttpDownload("/first.jar", dir_.File("first.jar").c_str()));
    ASSERT_TRUE(gw.WaitForClosed(1));
  }
  const std::string local = dir_.File("a.jar");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(row.written, launcher.HttpDownload("/a.jar", local.c_str()));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  EXPECT_LT(elapsed, row.budget * kSecondMs + kSlackMs) << "past its budget";
  if (row.budget > 0) {
    EXPECT_GE(elapsed, (row.budget - 1) * kSecondMs) << "ended before its budget ran out";
  }
  EXPECT_TRUE(log_.Contains(row.logged)) << log_.Text();
  if (row.written) {
    EXPECT_EQ(kContent, ReadFile(local));
  } else {
    EXPECT_NE(0, access(local.c_str(), F_OK)) << "a failed download left a file";
  }
  std::vector<std::string> kept;
  if (row.written) kept.push_back("a.jar");
  if (row.idleClose) kept.push_back("first.jar");
  EXPECT_EQ(kept, dir_.Entries()) << "no temporary file stays behind";
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrixTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
