/*
 * Exercises GWHTTPRequester against a scripted TLS test gateway: how requests and cookies are
 * serialised, where the answer's header block ends, how header lines are parsed, when the
 * connection is reused, how the body is delimited and streamed, and how limits and time budgets
 * fail a request. Each test queues replies on the gateway, then drives one requester either
 * through client_.Fetch or through the three steps in their required order: request_with_timeout,
 * get_response_headers, reading_response_body. The checks read the result codes, m_err, the
 * connection's usable flag, and what the gateway recorded: requests, handshakes and closes.
 */
#include "transport/http_requester.h"

#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gateway/test_gateway.h"
#include "tests/test.h"
#include "tests/test_util.h"
#include "transport/body_sink.h"
#include "transport/budgets.h"
#include "transport/http_connection.h"

namespace {

using tavotest::GatewayClient;
using tavotest::HttpReply;
using tavotest::Reply;
using tavotest::ReplyFault;
using tavotest::TestGateway;

// The code of a body that ended without the TLS close notification: what the
// TLS layer reports for it depends on the OpenSSL release, but it is never
// the close notification (104) nor the time running out (110).
constexpr int kTruncated = -1;

// A GET of `uri` over HTTP/1.0, as the gateway client sends it.
void SetGet(GWHTTPRequester* req, const char* uri) {
  // No version is set, so the request line carries HTTP/1.0, the requester's default while the
  // version is unset.
  req->set_method("GET");
  req->set_uri(uri);
}

// Members are initialised in declaration order, so gw_ exists and has a port before client_ is
// built from gw_.port(); swapping the two declarations would read an unconstructed gateway.
class RequesterTest : public ::testing::Test {
 protected:
  // Holds the log lines that some tests search for exact messages.
  LogCapture log_;
  TestGateway gw_;
  GatewayClient client_{gw_.port()};
  // Receives the bodies that Fetch collects.
  std::string body_;
};

TEST_F(RequesterTest, SerialisesHeadersAndCookiesReplacedInPlace) {
  struct {
    std::vector<std::pair<const char*, const char*>> cookies;
    const char* expected;
  } cases[] = {
      {{}, "GET /a HTTP/1.0\r\nAccept: */*\r\nAccept-Language: en\r\n\r\n"},
      {{{"a", "1"}, {"b", "2"}},
       "GET /a HTTP/1.0\r\nAccept: */*\r\nAccept-Language: en\r\nCookie: a=1; b=2\r\n\r\n"},
      {{{"GWID", "x"}, {"b", "2"}, {"gwid", "y"}},
       "GET /a HTTP/1.0\r\nAccept: */*\r\nAccept-Language: en\r\nCookie: GWID=y; b=2\r\n\r\n"},
  };
  for (const auto& c : cases) {
    // A fresh requester for each case, so cookies from one case never reach the next.
    GWHTTPRequester req;
    SetGet(&req, "/a");
    req.set_header("Accept", "text/html");
    req.set_header("Accept-Language", "en");
    req.set_header("accept", "*/*");
    for (const auto& cookie : c.cookies) req.set_cookie(cookie.first, cookie.second);
    EXPECT_EQ(GWHTTP_COMPLETE, client_.Fetch(&req, &body_));
    EXPECT_EQ(c.expected, gw_.Requests().back());
  }
}

// The body follows the blank line verbatim. Content-Length is whatever the caller set; the
// requester does not compute it.
TEST_F(RequesterTest, SendsVersionAndBody) {
  GWHTTPRequester req;
  req.set_method("POST");
  req.set_uri("/form");
  req.set_version("1.1");
  req.set_header("Content-Length", "3");
  ASSERT_EQ(GWHTTP_COMPLETE, req.request_with_timeout(client_.conn(), "k=v", 5));
  ASSERT_EQ(GWHTTP_COMPLETE, req.get_response_headers(client_.conn(), 5));
  EXPECT_EQ("POST /form HTTP/1.1\r\nContent-Length: 3\r\n\r\nk=v", gw_.Requests().back());
}

// Without set_method the request cannot be built, and the failure is classed as misuse rather than
// a connection error.
TEST_F(RequesterTest, MissingMethodOrTargetIsMisuse) {
  GWHTTPRequester req;
  req.set_uri("/a");
  EXPECT_EQ(GWHTTP_ERROR, req.request_with_timeout(client_.conn(), nullptr, 5));
  EXPECT_EQ(GWHTTP_REQ_ERR_MISUSE, req.m_err.errClass);
}

struct AnswerCase {
  const char* name;
  std::string head;
  std::string body;
  int headersResult;
  int status;
  // Read only when headersResult is GWHTTP_COMPLETE.
  const char* expectedBody;  // when the headers complete
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AnswerTest : public RequesterTest, public ::testing::WithParamInterface<AnswerCase> {};

// A case whose block never ends fails only when the gateway closes, so its code is
// GWSSL_ERR_CLOSED and the status stays 0.
TEST_P(AnswerTest, FindsTheEndOfTheHeaderBlock) {
  const AnswerCase& c = GetParam();
  gw_.Push(Reply{c.head, c.body, ReplyFault::kNone, true});
  GWHTTPRequester req;
  SetGet(&req, "/");
  ASSERT_EQ(GWHTTP_COMPLETE, req.request_with_timeout(client_.conn(), nullptr, 5));
  EXPECT_EQ(c.headersResult, req.get_response_headers(client_.conn(), 5));
  EXPECT_EQ(c.status, req.status());
  if (c.headersResult != GWHTTP_COMPLETE) {
    EXPECT_EQ(GWHTTP_REQ_ERR_CONNECTION, req.m_err.errClass);
    EXPECT_EQ(GWSSL_ERR_CLOSED, req.m_err.code);  // The gateway closed.
    return;
  }
  GWStr out;
  EXPECT_EQ(GWHTTP_COMPLETE, req.reading_response_body(client_.conn(), &out, 5));
  EXPECT_STREQ(c.expectedBody, out.str());
}

// Both CRLF CRLF and LF LF end the block, but LF CR LF does not. A status code of up to nine
// digits is kept, while ten digits or a status line with no space leave the status at 0 without
// failing the answer.
INSTANTIATE_TEST_SUITE_P(
    Terminators, AnswerTest,
    ::testing::Values(
        AnswerCase{"CrLf", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", "ok", GWHTTP_COMPLETE,
                   200, "ok"},
        AnswerCase{"BareLf", "HTTP/1.1 200 OK\nContent-Length: 2\n\n", "ok", GWHTTP_COMPLETE, 200,
                   "ok"},
        AnswerCase{"LfCrLfIsNotAnEnd", "HTTP/1.1 200 OK\nContent-Length: 2\n\r\n", "ok",
                   GWHTTP_ERROR, 0, nullptr},
        AnswerCase{"NoHeaders", "HTTP/1.0 204 No Content\r\n\r\n", "", GWHTTP_COMPLETE, 204, ""},
        AnswerCase{"StatusCodeOfNineDigits", "HTTP/1.1 200000000 Odd\r\n\r\n", "body",
                   GWHTTP_COMPLETE, 200000000, "body"},
        AnswerCase{"StatusCodeOverNineDigits", "HTTP/1.1 2000000000 Odd\r\n\r\n", "body",
                   GWHTTP_COMPLETE, 0, "body"},
        AnswerCase{"StatusLineWithoutSpace", "HTTP/1.1\r\n\r\n", "x", GWHTTP_COMPLETE, 0, "x"}),
    [](const auto& info) { return std::string(info.param.name); });

// Leading blanks before a name and blanks or tabs around the colon and the value are trimmed, but
// inner ones stay ("a b"). A line without a colon becomes a header with an empty value, and
// repeated names are all kept in arrival order.
TEST_F(RequesterTest, ParsesHeaderLinesAndKeepsDuplicates) {
  gw_.Push(
      Reply{"HTTP/1.1 200 OK\r\nSet-Cookie: GWID=1\r\n  X-Spaced \t:  a b \t\r\n"
            "set-cookie: GWDID=2\r\nNoColon\r\nContent-Length: 0\r\n\r\n",
            ""});
  GWHTTPRequester req;
  SetGet(&req, "/");
  ASSERT_EQ(GWHTTP_COMPLETE, client_.Fetch(&req, &body_));
  const char* values[3] = {};
  ASSERT_EQ(2, req.get_headers("Set-Cookie", values, 3));
  EXPECT_STREQ("GWID=1", values[0]);
  EXPECT_STREQ("GWDID=2", values[1]);
  // max bounds the count: two values match, but only one is copied.
  EXPECT_EQ(1, req.get_headers("SET-COOKIE", values, 1));
  EXPECT_STREQ("GWID=1", req.get_header("set-cookie"));
  EXPECT_STREQ("a b", req.get_header("x-spaced"));
  EXPECT_STREQ("", req.get_header("NoColon"));
  EXPECT_EQ(nullptr, req.get_header("Location"));
  // The parsed length is logged even when it is zero.
  EXPECT_TRUE(log_.Contains("http.para content_len = 0"));
}

struct ReuseCase {
  const char* name;
  Reply reply;
  // The gateway's handshake count after both requests, which shows whether the second request
  // reconnected.
  int handshakes;  // after two requests
};

void PrintTo(const ReuseCase& c, std::ostream* os) { *os << c.name; }

class ReuseTest : public RequesterTest, public ::testing::WithParamInterface<ReuseCase> {};

// Each round uses a new requester on the same client connection. An HTTP/1.1 answer keeps the
// connection, so there is one handshake; an HTTP/1.0 answer or "Connection: Close" forces a new
// handshake for the second request, making two.
TEST_P(ReuseTest, ReconnectsOnlyWhenTheGatewayAsksToClose) {
  for (int i = 0; i < 2; ++i) gw_.Push(GetParam().reply);
  for (int i = 0; i < 2; ++i) {
    GWHTTPRequester req;
    SetGet(&req, "/");
    ASSERT_EQ(GWHTTP_COMPLETE, client_.Fetch(&req, &body_));
    EXPECT_EQ("hi", body_);
  }
  EXPECT_EQ(GetParam().handshakes, gw_.Handshakes());
  EXPECT_EQ(2u, gw_.Requests().size());
}

INSTANTIATE_TEST_SUITE_P(
    Versions, ReuseTest,
    ::testing::Values(ReuseCase{"Http11Keeps", HttpReply(200, "hi"), 1},
                      ReuseCase{"Http10Closes", HttpReply(200, "hi", {}, "1.0"), 2},
                      ReuseCase{"ConnectionCloseCloses",
                                HttpReply(200, "hi", {{"Connection", "Close"}}), 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Each hop builds a new requester from the previous answer's Location. All three hops share one
// connection (one handshake), and the loop is capped at three hops.
TEST_F(RequesterTest, FollowsARedirectChainOnOneConnection) {
  gw_.SetHandler([](const std::string& request) {
    if (request.rfind("GET /a ", 0) == 0) return HttpReply(302, "", {{"Location", "/b"}});
    if (request.rfind("GET /b ", 0) == 0) return HttpReply(302, "", {{"Location", "/c"}});
    return HttpReply(200, "done");
  });
  std::string uri = "/a";
  for (int hops = 0; hops < 3; ++hops) {
    GWHTTPRequester req;
    SetGet(&req, uri.c_str());
    ASSERT_EQ(GWHTTP_COMPLETE, client_.Fetch(&req, &body_));
    if (req.status() != 302) break;
    uri = req.get_header("Location");
  }
  EXPECT_EQ("done", body_);
  ASSERT_EQ(3u, gw_.Requests().size());
  // No headers were set, so the request line is followed directly by the blank line.
  EXPECT_EQ("GET /c HTTP/1.0\r\n\r\n", gw_.Requests()[2]);
  EXPECT_EQ(1, gw_.Handshakes());
}

struct BodyCase {
  const char* name;
  Reply reply;
  int result;
  const char* body;  // on success
  // kTruncated asserts only that the code is neither the close notification nor 110.
  int code;          // m_err.code on failure, or kTruncated
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class BodyTest : public RequesterTest, public ::testing::WithParamInterface<BodyCase> {};

// A successful body returns the requester to state 0, and a failed one must leave the connection
// unusable.
TEST_P(BodyTest, EndsAtTheLengthOrTheClose) {
  const BodyCase& c = GetParam();
  gw_.Push(c.reply);
  GWHTTPRequester req;
  SetGet(&req, "/");
  EXPECT_EQ(c.result, client_.Fetch(&req, &body_, 1));
  if (c.result == GWHTTP_COMPLETE) {
    EXPECT_EQ(c.body, body_);
    EXPECT_EQ(0, req.state());
  } else {
    EXPECT_EQ(GWHTTP_REQ_ERR_CONNECTION, req.m_err.errClass);
    if (c.code == kTruncated) {
      EXPECT_NE(GWSSL_ERR_CLOSED, req.m_err.code);
      EXPECT_NE(110, req.m_err.code);
    } else {
      EXPECT_EQ(c.code, req.m_err.code);
    }
    EXPECT_EQ(0, client_.conn()->usable);
  }
}

// closeNotify chooses whether the gateway ends its side with the TLS close notification or cuts
// the connection without one.
Reply WithFault(Reply reply, ReplyFault fault, bool closeNotify = true) {
  reply.fault = fault;
  reply.closeNotify = closeNotify;
  return reply;
}

// An answer without "Content-Length" whose body ends when the gateway
// closes, with or without the TLS close notification.
Reply UntilClose(const std::string& body, bool closeNotify) {
  Reply reply = HttpReply(200, body, {}, "1.1", false);
  reply.closeNotify = closeNotify;
  return reply;
}

// Without a length, only the close notification ends the body; a cut without it, or a stall past
// the budget (110), is an error. A length repeated with equal values is accepted. A body short of
// its length fails with GWSSL_ERR_CLOSED when closed, and with 110 when stalled. A close inside
// the headers also fails.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyTest,
    ::testing::Values(BodyCase{"LengthZero", HttpReply(200, ""), GWHTTP_COMPLETE, "", 0},
                      BodyCase{"NoLengthEndsAtClose", UntilClose("till the end", true),
                               GWHTTP_COMPLETE, "till the end", 0},
                      BodyCase{"NoLengthCutWithoutCloseNotify", UntilClose("till the end", false),
                               GWHTTP_ERROR, nullptr, kTruncated},
                      BodyCase{"NoLengthStalled",
                               WithFault(UntilClose("0123456789", true), ReplyFault::kStallBody),
                               GWHTTP_ERROR, nullptr, 110},
                      BodyCase{"EqualLengthsRepeated",
                               Reply{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-length: "
                                     "2\r\n\r\n",
                                     "ok"},
                               GWHTTP_COMPLETE, "ok", 0},
                      BodyCase{"ClosedShortOfLength",
                               WithFault(HttpReply(200, "0123456789"), ReplyFault::kCloseInBody),
                               GWHTTP_ERROR, nullptr, GWSSL_ERR_CLOSED},
                      BodyCase{
                          "CutShortOfLengthWithoutCloseNotify",
                          WithFault(HttpReply(200, "0123456789"), ReplyFault::kCloseInBody, false),
                          GWHTTP_ERROR, nullptr, kTruncated},
                      BodyCase{"StalledShortOfLength",
                               WithFault(HttpReply(200, "0123456789"), ReplyFault::kStallBody),
                               GWHTTP_ERROR, nullptr, 110},
                      BodyCase{"ClosedInHeaders",
                               WithFault(HttpReply(200, "0123456789"), ReplyFault::kCloseInHeaders),
                               GWHTTP_ERROR, nullptr, GWSSL_ERR_CLOSED}),
    [](const auto& info) { return std::string(info.param.name); });

// Records how the body reaches it; refuses bytes beyond `refuseAfter`.
class RecordingSink : public GWBodySink {
 public:
  // The whole piece is refused when it would cross refuseAfter, so body never grows past that
  // size. The refusal code becomes m_err.code.
  int write(const char* bytes, int n) override {
    if (body.size() + n > refuseAfter) return ENOSPC;
    body.append(bytes, n);
    // largest records the biggest single write, which the streaming test compares with one read's
    // size.
    largest = std::max(largest, n);
    ++pieces;
    return 0;
  }
  std::string body;
  int largest = 0;
  int pieces = 0;
  size_t refuseAfter = SIZE_MAX;
};

// Every byte value, NULs included, in an order that does not repeat soon.
std::string Scrambled(size_t size) {
  std::string bytes(size, 0);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  return bytes;
}

// 2 MiB + 17 = 2,097,169 bytes. With no write above 65,536 bytes this takes at least 33 pieces,
// which satisfies the check for more than 30. Each case then runs again through Fetch into a
// string on the same client.
TEST_F(RequesterTest, LargeBodiesStreamWholeInPiecesOfOneRead) {
  // 2 MiB crosses every growth step of a string from 64 bytes up, and the
  // sink never gets more than one read at a time.
  const std::string big = Scrambled((2 << 20) + 17);
  const struct {
    const char* why;
    Reply reply;
  } kCases[] = {
      {"with a length", HttpReply(200, big)},
      {"without a length, ended by the close notification", UntilClose(big, true)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    gw_.Push(c.reply);
    GWHTTPRequester req;
    SetGet(&req, "/");
    ASSERT_EQ(GWHTTP_COMPLETE, req.request_with_timeout(client_.conn(), nullptr, 30));
    ASSERT_EQ(GWHTTP_COMPLETE, req.get_response_headers(client_.conn(), 30));
    RecordingSink sink;
    EXPECT_EQ(GWHTTP_COMPLETE, req.reading_response_body(client_.conn(), &sink, 30));
    // EXPECT_TRUE on == keeps gtest from printing two megabytes on a mismatch; the size is printed
    // instead.
    EXPECT_TRUE(sink.body == big) << sink.body.size() << " bytes";
    EXPECT_LE(sink.largest, 65536);
    EXPECT_GT(sink.pieces, 30);

    gw_.Push(c.reply);
    GWHTTPRequester again;
    SetGet(&again, "/");
    EXPECT_EQ(GWHTTP_COMPLETE, client_.Fetch(&again, &body_, 30));
    EXPECT_TRUE(body_ == big) << "into a string: " << body_.size() << " bytes";
  }
}

// The sink accepts 50,000 of the 100,000 bytes. Its ENOSPC surfaces as class 1, and the unread
// rest of the body makes the connection unusable.
TEST_F(RequesterTest, ASinkThatRefusesBytesStopsTheBody) {
  gw_.Push(HttpReply(200, std::string(100000, 'x')));
  GWHTTPRequester req;
  SetGet(&req, "/");
  ASSERT_EQ(GWHTTP_COMPLETE, req.request_with_timeout(client_.conn(), nullptr, 5));
  ASSERT_EQ(GWHTTP_COMPLETE, req.get_response_headers(client_.conn(), 5));
  RecordingSink sink;
  sink.refuseAfter = 50000;
  EXPECT_EQ(GWHTTP_ERROR, req.reading_response_body(client_.conn(), &sink, 5));
  EXPECT_EQ(GWHTTP_REQ_ERR_SYSTEM, req.m_err.errClass);
  EXPECT_EQ(ENOSPC, req.m_err.code);
  EXPECT_LE(sink.body.size(), 50000u);
  EXPECT_EQ(0, client_.conn()->usable) << "the rest of the body is still on the way";
}

// Each answer is refused as soon as its headers are parsed: class 2, state back to 0, and the
// connection retired. The X-Big value alone is already 1 MiB, so the block exceeds
// kGWHTTPMaxHeaderBlock. 2147483648 is 2^31 and does not fit an int32_t. Chunked encoding is
// refused both with and without a length.
TEST_F(RequesterTest, HostileAnswersFailTheRequest) {
  struct {
    const char* why;
    Reply reply;
  } cases[] = {
      {"header block above 1 MiB",
       Reply{"HTTP/1.1 200 OK\r\nX-Big: " + std::string(kGWHTTPMaxHeaderBlock, 'a') + "\r\n\r\n",
             ""}},
      {"negative length", HttpReply(200, "", {{"Content-Length", "-1"}}, "1.1", false)},
      {"length above 2^31-1", HttpReply(200, "", {{"Content-Length", "2147483648"}}, "1.1", false)},
      {"length not a number", HttpReply(200, "", {{"Content-Length", "12abc"}}, "1.1", false)},
      {"empty length", HttpReply(200, "", {{"Content-Length", ""}}, "1.1", false)},
      {"two different lengths", HttpReply(200, "abc", {{"Content-Length", "2"}})},
      {"chunked, which HTTP/1.0 cannot decode",
       HttpReply(200, "3\r\nabc\r\n0\r\n\r\n", {{"Transfer-Encoding", "chunked"}}, "1.1", false)},
      {"chunked with a length",
       HttpReply(200, "3\r\nabc\r\n0\r\n\r\n", {{"transfer-encoding", "Chunked"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    gw_.Push(c.reply);
    GWHTTPRequester req;
    SetGet(&req, "/");
    ASSERT_EQ(GWHTTP_COMPLETE, req.request_with_timeout(client_.conn(), nullptr, 5));
    EXPECT_EQ(GWHTTP_ERROR, req.get_response_headers(client_.conn(), 5)) << "refused at once";
    EXPECT_EQ(GWHTTP_REQ_ERR_CONNECTION, req.m_err.errClass);
    EXPECT_EQ(0, req.state());
    EXPECT_EQ(0, client_.conn()->usable) << "the rest of the answer must not be read as the next";
  }
}

// The head trickles in for about 3 s, while the budget is 1 s for the whole block. Returning
// IN_PROGRESS with code 11 before 2.5 s shows that the budget is not restarted at each read.
TEST_F(RequesterTest, TheHeaderBudgetCoversTheWholeBlock) {
  Reply reply = HttpReply(200, "", {{"X-Slow", std::string(100, 'a')}});
  reply.fault = ReplyFault::kTrickleHead;
  reply.trickleMs = 20;  // the whole head takes about 3 s
  gw_.Push(reply);
  GWHTTPRequester req;
  SetGet(&req, "/");
  ASSERT_EQ(GWHTTP_COMPLETE, req.request_with_timeout(client_.conn(), nullptr, 5));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(GWHTTP_IN_PROGRESS, req.get_response_headers(client_.conn(), 1));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_EQ(GWHTTP_REQ_ERR_CONNECTION, req.m_err.errClass);
  EXPECT_EQ(11, req.m_err.code);
}

TEST_F(RequesterTest, TheBodyBudgetIsCheckedAfterEveryRead) {
  // The whole answer waits on the socket, so every read finds bytes: only a
  // check after each read can notice that a budget of no time is spent.
  Reply reply = HttpReply(200, std::string(160000, 'b'));
  // The gateway closes after sending; WaitForClosed then ensures that all 160,000 bytes are
  // waiting before the read starts.
  reply.close = true;
  gw_.Push(reply);
  GWHTTPRequester req;
  SetGet(&req, "/");
  ASSERT_EQ(GWHTTP_COMPLETE, req.request_with_timeout(client_.conn(), nullptr, 5));
  ASSERT_EQ(GWHTTP_COMPLETE, req.get_response_headers(client_.conn(), 5));
  ASSERT_TRUE(gw_.WaitForClosed(1));
  GWStr out;
  EXPECT_EQ(GWHTTP_ERROR, req.reading_response_body(client_.conn(), &out, 0));
  EXPECT_EQ(GWHTTP_REQ_ERR_CONNECTION, req.m_err.errClass);
  EXPECT_EQ(110, req.m_err.code);
}

// These cases show 1,000 bytes passing and 1,001 failing under this setting. The destructor
// restores 0, 0 so that later tests do not inherit the limit.
class BodyLimitTest : public RequesterTest {
 protected:
  BodyLimitTest() { GWBudgetSetForTest(0, 1000); }
  ~BodyLimitTest() override { GWBudgetSetForTest(0, 0); }
};

// An announced length above the limit fails, and so does a body without a length once its reads
// pass the limit. Both fail with class 1 EFBIG and retire the connection.
TEST_F(BodyLimitTest, ABodyAboveTheLimitFailsTheRequest) {
  struct {
    const char* why;
    Reply reply;
    int result;
  } cases[] = {
      {"at the limit", HttpReply(200, std::string(1000, 'x')), GWHTTP_COMPLETE},
      {"above, announced", HttpReply(200, std::string(1001, 'x')), GWHTTP_ERROR},
      {"above, in many reads", UntilClose(std::string(100000, 'x'), true), GWHTTP_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    gw_.Push(c.reply);
    GWHTTPRequester req;
    SetGet(&req, "/");
    EXPECT_EQ(c.result, client_.Fetch(&req, &body_));
    if (c.result == GWHTTP_ERROR) {
      EXPECT_EQ(GWHTTP_REQ_ERR_SYSTEM, req.m_err.errClass);
      EXPECT_EQ(EFBIG, req.m_err.code);
      EXPECT_EQ(0, client_.conn()->usable);
    }
  }
}

// A timeout of 0 never waits: each call returns IN_PROGRESS with want_read and class 2 until the
// block is whole, so the test polls 100 ms between calls, up to 50 times. The stalled reply still
// sends 5 body bytes with its head, and those count as body_bytes_with_headers.
TEST_F(RequesterTest, HeadersWithoutWaitingAreInProgressUntilTheyArrive) {
  gw_.Push(WithFault(HttpReply(200, "0123456789"), ReplyFault::kStallBody));
  GWHTTPRequester req;
  SetGet(&req, "/");
  ASSERT_EQ(GWHTTP_COMPLETE, req.request_with_timeout(client_.conn(), nullptr, 5));
  int rc = GWHTTP_IN_PROGRESS;
  for (int i = 0; i < 50 && rc == GWHTTP_IN_PROGRESS; ++i) {
    rc = req.get_response_headers(client_.conn(), 0);
    if (rc != GWHTTP_IN_PROGRESS) break;
    EXPECT_TRUE(req.want_read());
    EXPECT_EQ(GWHTTP_REQ_ERR_CONNECTION, req.m_err.errClass);
    short revents = 0;
    client_.conn()->poll_socket(POLLIN, 100, &revents);
  }
  EXPECT_EQ(GWHTTP_COMPLETE, rc);
  EXPECT_EQ(5, req.body_bytes_with_headers());
}

// Headers or a body asked for before any request fail, and each logs the state it found (0).
TEST_F(RequesterTest, StepsOutOfOrderFail) {
  GWHTTPRequester req;
  GWStr out;
  EXPECT_EQ(GWHTTP_ERROR, req.get_response_headers(client_.conn(), 0));
  EXPECT_TRUE(
      log_.Contains("state_reading_response_headers.error Invalid state m_state:0 (http_requester)"));
  EXPECT_EQ(GWHTTP_ERROR, req.reading_response_body(client_.conn(), &out, 0));
  EXPECT_TRUE(log_.Contains("GWHttp.error state_reading_response_body: Unexpected m_state=0"));
}

// reset drops the response headers and cookies but keeps Accept, so the second request carries no
// Cookie line.
TEST_F(RequesterTest, ResetKeepsRequestHeadersAndDropsCookies) {
  gw_.Push(HttpReply(200, "", {{"X-First", "1"}}));
  GWHTTPRequester req;
  SetGet(&req, "/");
  req.set_header("Accept", "*/*");
  req.set_cookie("a", "1");
  ASSERT_EQ(GWHTTP_COMPLETE, client_.Fetch(&req, &body_));
  req.reset();
  EXPECT_EQ(nullptr, req.get_header("X-First"));
  ASSERT_EQ(GWHTTP_COMPLETE, client_.Fetch(&req, &body_));
  EXPECT_EQ("GET / HTTP/1.0\r\nAccept: */*\r\n\r\n", gw_.Requests().back());
}

}  // namespace
