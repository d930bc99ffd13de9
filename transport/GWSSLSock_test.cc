/*
 * Tests the TLS layer end to end against a local test gateway over loopback sockets. The TlsTest
 * fixture owns one session record, one connection, its socket and a log capture. Open follows the
 * header's set-up order (ZTA mode, certificate hash, GWSSL_init, socket, GWSSL_create), and
 * Connect adds the handshake with the SNI name "localhost". Parameterised suites cover the
 * protocol range and the thumbprint rule. Single tests cover the chain callback, the handshake
 * budget through the clock and poll seams, reading and writing, client credentials, null arguments
 * and the set-up log. Tests that open several connections call Reset between rounds so each round
 * starts from a fresh record.
 */
#include "transport/GWSSLSock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gateway/test_gateway.h"
#include "tests/test.h"
#include "tests/test_util.h"

namespace {

using tavotest::GatewayOptions;
using tavotest::HexDigest;
using tavotest::TestGateway;

// A session and one connection to a test gateway; released after each test.
class TlsTest : public ::testing::Test {
 protected:
  // Releases in reverse order of creation. GWSSL_free sends the close notification, so it runs
  // while the socket is still open, and the socket goes before the session's context is freed. The
  // clock and poll seams are restored so a replacement never carries over into the next test.
  void TearDown() override {
    GWSSL_free(ssl_);
    if (fd_ >= 0) close(fd_);
    GWSSL_session_release(&session_);
    GWSSL_set_clock(nullptr);
    GWSSL_set_poll(nullptr);
  }

  // Lets one test run several connections. GWSSL_session_release only frees the context and
  // forgets the credentials, so the record is zeroed; otherwise the hash, ZTA mode and callback
  // would carry over. The log is cleared so each round checks only its own lines.
  void Reset() {
    TearDown();
    session_ = {};
    ssl_ = nullptr;
    fd_ = -1;
    log_.Clear();
  }

  // Sets up the session with `hash`, connects a non-blocking TCP socket to
  // the gateway and creates the TLS connection on it.
  void Open(const TestGateway& gw, const std::string& hash = "", bool zta = false) {
    // ZTA mode has to be set before GWSSL_init, which fixes the protocol range when it makes the
    // context. 100002 is that setter's normal answer, not a failure.
    if (zta) {
      EXPECT_EQ(GWSSL_ERR_ZTA_SET, GWSSL_set_ZTA_mode(&session_, 1));
    }
    // An empty hash is passed as well, which leaves the session with no thumbprint to check.
    ASSERT_EQ(0, GWSSL_set_cert_hash(&session_, hash.c_str()));
    ASSERT_EQ(0, GWSSL_init(&session_, 0));
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr = tavotest::LoopbackAddress(gw.port());
    // The socket connects while still blocking and turns non-blocking only afterwards. The TCP
    // connect therefore completes here, and only the TLS handshake depends on the layer's own
    // waiting.
    ASSERT_EQ(0, connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    ASSERT_EQ(0, fcntl(fd_, F_SETFL, O_NONBLOCK));
    ASSERT_EQ(0, GWSSL_create(&ssl_, &session_, fd_));
  }

  int Connect(const TestGateway& gw, const std::string& hash = "", bool zta = false) {
    Open(gw, hash, zta);
    // An ASSERT inside Open returns only from Open, so its fatal failure is checked here. In that
    // case -1 is returned instead of starting a handshake on a half-built connection.
    return HasFatalFailure() ? -1 : GWSSL_connect(ssl_, "localhost");
  }

  // Reads until something arrives or the connection ends; returns the last
  // result code. Bytes come only with success: a caller drops them otherwise.
  int ReadSome(std::string* out) {
    // Each round reads at most 256 bytes. On 11 it waits up to five seconds for the socket to
    // become readable and tries again; any other code ends the call, success included. A caller
    // that wants everything loops while the result is 0.
    char buf[256];
    for (;;) {
      int got = 0;
      int rc = GWSSL_read(ssl_, buf, sizeof(buf), &got);
      if (rc != 0) {
        // Checks the layer's rule that the count is 0 whenever the result is not success, so
        // appending `got` bytes below adds nothing on failure.
        EXPECT_EQ(0, got) << "bytes with the failure " << rc;
      }
      out->append(buf, got);
      if (rc != GWSSL_ERR_WOULD_BLOCK) return rc;
      // The result of poll is ignored: a timeout or an error just leads to another read, which
      // reports the connection's state itself.
      struct pollfd pfd = {fd_, POLLIN, 0};
      poll(&pfd, 1, 5000);
    }
  }

  LogCapture log_;
  GWSSLSession session_ = {};
  GWSSL* ssl_ = nullptr;
  int fd_ = -1;
};

// One handshake scenario: the gateway's key type, the versions it allows, whether the session is
// in ZTA mode, the expected GWSSL_connect result, and the version name the log shows on success. A
// result of 1 is OpenSSL's SSL error class.
struct ProtocolCase {
  const char* name;
  tavotest::KeyKind key;
  tavotest::TlsRange range;
  bool zta;
  int result;
  const char* version;  // negotiated, when the handshake succeeds
};

class TlsProtocolTest : public TlsTest, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(TlsProtocolTest, NegotiatesWithinTheSessionsRange) {
  const ProtocolCase& c = GetParam();
  TestGateway gw(GatewayOptions{c.key, c.range});
  EXPECT_EQ(c.result, Connect(gw, "", c.zta));
  // A successful handshake must log the negotiated version in quotes. A refused one must log both
  // the failed call with class 1 and the general SSL_connect error line.
  if (c.result == 0) {
    EXPECT_TRUE(log_.Contains(std::string("TLS version '") + c.version + "'")) << log_.Text();
  } else {
    EXPECT_TRUE(log_.Contains("SSL_connect failed. Error 1")) << log_.Text();
    EXPECT_TRUE(log_.Contains("Error with SSL_connect ")) << log_.Text();
  }
}

const tavotest::TlsRange kAny = tavotest::TlsRange::kAny;
const tavotest::TlsRange kOnly11 = tavotest::TlsRange::kOnlyTls11;
const tavotest::TlsRange kOnly12 = tavotest::TlsRange::kOnlyTls12;
const tavotest::KeyKind kRsa = tavotest::KeyKind::kRsa;
const tavotest::KeyKind kEc = tavotest::KeyKind::kEc;

// With any version allowed, the handshake reaches TLS 1.3 for both key types unless ZTA mode caps
// it at 1.2. A gateway offering only TLS 1.1 is refused in both modes, because the session's
// minimum is 1.2. Each test takes its name from the case's name field.
INSTANTIATE_TEST_SUITE_P(
    Ranges, TlsProtocolTest,
    ::testing::Values(ProtocolCase{"Rsa13", kRsa, kAny, false, 0, "TLSv1.3"},
                      ProtocolCase{"Ec13", kEc, kAny, false, 0, "TLSv1.3"},
                      ProtocolCase{"ZtaCapsAt12", kRsa, kAny, true, 0, "TLSv1.2"},
                      ProtocolCase{"Ec12Only", kEc, kOnly12, false, 0, "TLSv1.2"},
                      ProtocolCase{"Tls11Refused", kRsa, kOnly11, false, 1, nullptr},
                      ProtocolCase{"Tls11RefusedInZta", kRsa, kOnly11, true, 1, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// One thumbprint scenario: the digest algorithm name handed to HexDigest (null for an empty hash),
// whether the hex text is upper-cased, whether the digest is of the intermediate instead of the
// leaf, the expected result, and a log line that must appear.
struct ThumbprintCase {
  const char* name;
  const char* digest;  // of the leaf certificate, or null for none
  bool upperCase;
  bool ofIntermediate;  // digest of the wrong certificate
  int result;
  const char* logLine;  // expected in the log, or null
};

class TlsThumbprintTest : public TlsTest, public ::testing::WithParamInterface<ThumbprintCase> {};

TEST_P(TlsThumbprintTest, ComparesTheServersOwnCertificate) {
  const ThumbprintCase& c = GetParam();
  TestGateway gw;
  std::string hash;
  // Digests are computed from the DER bytes the gateway serves, so a leaf digest always matches
  // the certificate actually sent. The intermediate variant gives a valid digest of the wrong
  // certificate.
  if (c.digest) {
    const auto& certs = gw.certs();
    hash = HexDigest(c.ofIntermediate ? certs.intermediateDer : certs.leafDer, c.digest);
  }
  // Upper-casing keeps the digest's value but changes its text. The table expects a rejection for
  // it, so the hash is compared as lower-case text.
  if (c.upperCase) std::transform(hash.begin(), hash.end(), hash.begin(), ::toupper);
  EXPECT_EQ(c.result, Connect(gw, hash));
  if (c.logLine) {
    EXPECT_TRUE(log_.Contains(c.logLine)) << log_.Text();
  }
}

// A 64-character lower-case SHA-256 of the leaf passes, while the same digest upper-cased or taken
// of the intermediate is rejected with 100005. A 32-character MD5 is still compared, after a log
// line saying the hash is not SHA-256. An empty hash connects after logging len=0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TlsThumbprintTest,
    ::testing::Values(
        ThumbprintCase{"Sha256LowerCase", "SHA256", false, false, 0, nullptr},
        ThumbprintCase{"Sha256UpperCase", "SHA256", true, false, GWSSL_ERR_CERT_REJECTED, nullptr},
        ThumbprintCase{"Sha256OfIntermediate", "SHA256", false, true, GWSSL_ERR_CERT_REJECTED,
                       nullptr},
        ThumbprintCase{"Md5", "MD5", false, false, 0,
                       "gwssl.error Cert hash is not SHA256. len=32 (GWSSLSock)"},
        ThumbprintCase{"Md5OfIntermediate", "MD5", false, true, GWSSL_ERR_CERT_REJECTED,
                       "gwssl.error Cert hash is not SHA256. len=32 (GWSSLSock)"},
        ThumbprintCase{"EmptyMeansNone", nullptr, false, false, 0,
                       "gwssl.error Cert hash is not SHA256. len=0"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the chain callback saw, and what it answers.
struct ChainSeen {
  bool accept;
  std::vector<std::string> ders;
  // Copies every DER entry into strings of its own, because the layer's array and bytes are valid
  // only during the call. A refusal sets the error to 7 so the test can find that number in the
  // log.
  static bool Check(GWSSLSession*, void* data, GWSSLCertEntry* certs, int count, int32_t* err) {
    auto* seen = static_cast<ChainSeen*>(data);
    for (int i = 0; i < count; ++i) {
      seen->ders.emplace_back(reinterpret_cast<const char*>(certs[i].der), certs[i].length);
    }
    if (!seen->accept) *err = 7;
    return seen->accept;
  }
};

TEST_F(TlsTest, ChainCallbackSeesTheLeafFirstAndDecides) {
  // Runs once accepting and once refusing, each time against a fresh gateway. Reset zeroes the
  // session between rounds, so the callback and its data are registered again in every round.
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    TestGateway gw(GatewayOptions{kEc});
    ChainSeen seen{accept, {}};
    EXPECT_EQ(0, GWSSL_set_chain_callback(&session_, ChainSeen::Check));
    EXPECT_EQ(0, GWSSL_set_callback_data(&session_, &seen));
    // The thumbprint would refuse; with a callback it is not consulted.
    EXPECT_EQ(accept ? 0 : GWSSL_ERR_CERT_REJECTED, Connect(gw, "00"));
    // The EC gateway sends two certificates, and the callback must see them leaf first, each one
    // byte for byte equal to what the gateway serves.
    ASSERT_EQ(2u, seen.ders.size());
    EXPECT_EQ(gw.certs().leafDer, seen.ders[0]);
    EXPECT_EQ(gw.certs().intermediateDer, seen.ders[1]);
    EXPECT_TRUE(log_.Contains(accept ? "gwssl.para External certificate chain function allowed cert"
                                : "gwssl.para External certificate chain function denied cert 7"));
    Reset();
  }
}

// A clock that reads 1000 first and `g_later` on every later call.
time_t g_later;
// Counts clock calls so that only the first returns the start time; every test zeroes it before
// connecting.
int g_clockCalls;
// The difference g_later − 1000 is how many of the handshake's 60 budget seconds already look
// spent from the second reading on.
time_t SteppingClock() { return g_clockCalls++ == 0 ? 1000 : g_later; }

TEST_F(TlsTest, SilentServerRunsOutTheHandshakeBudget) {
  struct {
    time_t later;
    bool polls;  // the budget leaves time for one last wait in poll
  } cases[] = {{1058, true}, {1060, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.later);
    // The silent fault keeps the gateway from answering the handshake, so only the budget can end
    // it.
    TestGateway gw(GatewayOptions{kRsa, kAny, tavotest::ConnectionFault::kSilent});
    g_later = c.later;
    g_clockCalls = 0;
    GWSSL_set_clock(SteppingClock);
    EXPECT_EQ(GWSSL_ERR_TIMEOUT, Connect(gw));
    EXPECT_EQ(c.polls, log_.Contains("gwssl.error select failed. Error 110")) << log_.Text();
    Reset();
  }
}

// Replaces poll and reports a hang-up on the first descriptor with neither readable nor writable
// set, counting one descriptor as ready.
int HangUpPoll(struct pollfd* fds, unsigned long, int) {
  fds[0].revents = POLLHUP;
  return 1;
}

TEST_F(TlsTest, HandshakeEndsWhenPollReportsOnlyAHangUp) {
  TestGateway gw(GatewayOptions{kRsa, kAny, tavotest::ConnectionFault::kSilent});
  GWSSL_set_poll(HangUpPoll);
  // A hang-up alone ends the handshake as a closed connection, code 104, logged through the poll
  // failure line.
  EXPECT_EQ(GWSSL_ERR_CLOSED, Connect(gw));
  EXPECT_TRUE(log_.Contains("select failed. Error 104")) << log_.Text();
}

TEST_F(TlsTest, ReadsWritesAndTellsTheCloseNotificationFromACut) {
  // The gateway either ends with a close notification or cuts the TCP connection without one. The
  // answer must arrive whole in both cases, and only the final code tells them apart.
  for (bool closeNotify : {true, false}) {
    SCOPED_TRACE(closeNotify ? "close notification" : "cut");
    TestGateway gw;
    tavotest::Reply reply = tavotest::HttpReply(200, "hello", {{"Connection", "close"}});
    reply.closeNotify = closeNotify;
    gw.Push(reply);
    ASSERT_EQ(0, Connect(gw));
    char buf[16];
    // `got` starts at 99 so the test shows that a would-block read sets the count to 0 rather than
    // leaving it unchanged.
    int got = 99;
    // Nothing has been requested yet, so the first read finds no application data and must report
    // 11, not an error.
    EXPECT_EQ(GWSSL_ERR_WOULD_BLOCK, GWSSL_read(ssl_, buf, sizeof(buf), &got));
    EXPECT_EQ(0, got);

    const std::string request = "GET /x HTTP/1.0\r\n\r\n";
    int written = 0;
    EXPECT_EQ(0, GWSSL_write(ssl_, request.data(), static_cast<int>(request.size()), &written));
    EXPECT_EQ(static_cast<int>(request.size()), written);
    // Reading starts only after the gateway has closed its end, so the layer has to hand out every
    // queued answer byte before it reports the end.
    ASSERT_TRUE(gw.WaitForClosed(1)) << "the answer and the end are both waiting";
    std::string answer;
    int rc = 0;
    while (rc == 0) rc = ReadSome(&answer);
    EXPECT_EQ("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 5\r\n\r\nhello", answer)
        << "the last answer comes before the end";
    if (closeNotify) {
      EXPECT_EQ(GWSSL_ERR_CLOSED, rc);
    } else {
      // Without the close notification the result is an OpenSSL error class, which must differ
      // both from 104 and from 11.
      EXPECT_NE(GWSSL_ERR_CLOSED, rc);
      EXPECT_NE(GWSSL_ERR_WOULD_BLOCK, rc);
    }
    // The gateway must have received exactly one request, equal to what was written.
    EXPECT_EQ(std::vector<std::string>{request}, gw.Requests());
    Reset();
  }
}

TEST_F(TlsTest, LongHostNameIsCutForTheRecord) {
  TestGateway gw;
  Open(gw);
  // 200 characters are more than the record's 128-byte field holds with its terminator, so only
  // the first 127 are kept, and the handshake still succeeds.
  const std::string longName(200, 'a');
  EXPECT_EQ(0, GWSSL_connect(ssl_, longName.c_str()));
  EXPECT_EQ(longName.substr(0, 127), ssl_->hostName);
}

TEST_F(TlsTest, PresentsClientCredentials) {
  // The last option makes the gateway ask for a client certificate.
  TestGateway gw(GatewayOptions{kRsa, kAny, tavotest::ConnectionFault::kNone, true});
  std::string der;
  SSL* credentials = tavotest::MakeClientCredentials(&der);
  // The session only borrows the credentials; the test makes them and frees them at its end.
  EXPECT_EQ(0, GWSSL_set_client_credentials(&session_, credentials));
  ASSERT_EQ(0, Connect(gw));
  int written = 0;
  EXPECT_EQ(0, GWSSL_write(ssl_, "GET / HTTP/1.0\r\n\r\n", 18, &written));
  std::string answer;
  ReadSome(&answer);  // The gateway records the certificate before it answers.
  EXPECT_EQ(der, gw.LastClientCert());
  // Releasing the session forgets the credentials pointer without freeing it, which is why the
  // test still owns them and frees them afterwards.
  GWSSL_session_release(&session_);
  EXPECT_EQ(nullptr, session_.clientCredentials);
  tavotest::FreeClientCredentials(credentials);
}

// Every entry point returns 22 for a null record or a null required pointer. GWSSL_create also
// leaves its out-parameter null, and init and create log which argument was null.
TEST_F(TlsTest, NullArgumentsAreInvalid) {
  char buf[4];
  int n = 0;
  GWSSL* out = nullptr;
  EXPECT_EQ(GWSSL_ERR_INVALID, GWSSL_init(nullptr, 0));
  EXPECT_TRUE(log_.Contains("GWSSL_init() session is null"));
  EXPECT_EQ(GWSSL_ERR_INVALID, GWSSL_create(&out, nullptr, 3));
  EXPECT_TRUE(log_.Contains("GWSSL_create() session is null"));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(GWSSL_ERR_INVALID, GWSSL_set_ZTA_mode(nullptr, 1));
  EXPECT_EQ(GWSSL_ERR_INVALID, GWSSL_set_client_credentials(nullptr, nullptr));
  EXPECT_EQ(GWSSL_ERR_INVALID, GWSSL_set_cert_hash(nullptr, "x"));
  EXPECT_EQ(GWSSL_ERR_INVALID, GWSSL_set_cert_hash(&session_, nullptr));
  EXPECT_EQ(GWSSL_ERR_INVALID, GWSSL_set_chain_callback(nullptr, nullptr));
  EXPECT_EQ(GWSSL_ERR_INVALID, GWSSL_set_callback_data(nullptr, nullptr));
  EXPECT_EQ(GWSSL_ERR_INVALID, GWSSL_connect(nullptr, "h"));
  EXPECT_EQ(GWSSL_ERR_INVALID, GWSSL_write(nullptr, buf, 1, &n));
  EXPECT_EQ(GWSSL_ERR_INVALID, GWSSL_read(nullptr, buf, 1, &n));
  EXPECT_EQ(GWSSL_ERR_INVALID, GWSSL_free(nullptr));
  EXPECT_EQ(GWSSL_ERR_INVALID, GWSSL_session_release(nullptr));
}

TEST_F(TlsTest, SessionSetUpLogsItsChoices) {
  // The FIPS flag passed to init is 1, yet the log still reports Non-Fips mode, because the flag
  // changes only the logged value. ZTA mode shows up as a maximum of TLS 1.2 over a minimum of
  // 1.2.
  EXPECT_EQ(GWSSL_ERR_ZTA_SET, GWSSL_set_ZTA_mode(&session_, 1));
  EXPECT_EQ(0, GWSSL_init(&session_, 1));
  EXPECT_NE(nullptr, session_.context);
  for (const char* line :
       {"GWSSL_set_ZTA_mode() - 1", "Initializing SSL. Fips mode: 1, UseOpenSSL:0",
        "Working in Non-Fips mode", "ssl_init(): 'SSL_CTX': Min protocol version set to TLS 1.2",
        "ssl_init(): 'SSL_CTX': Max protocol version set to 'TLS 1.2 (ZTA mode - Linux)'",
        "getMaxTlsProtoVersion(): Returning with the max TLS proto version as 'TLS 1.2 (ZTA "
        "mode - Linux)'"}) {
    EXPECT_TRUE(log_.Contains(line)) << line;
  }
  // The lines carry the module's lower-case prefix and its name in parentheses, the form the other
  // tests match against.
  EXPECT_TRUE(log_.Contains("gwssl")) << log_.Text();
  EXPECT_TRUE(log_.Contains("(GWSSLSock)")) << log_.Text();
}

}  // namespace
