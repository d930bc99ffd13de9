/*
 * Tests the NTLM and Basic builders against byte layouts written out field by field, using helpers
 * that convert hex and Base64 and build challenge messages. It then runs whole CONNECT exchanges
 * against a scripted proxy and checks which header goes out on which connection, the final error
 * class, and the order of log lines. Last, it checks how the proxy record splits user and domain
 * and when it copies the address. PoolTest gives each test a fresh pool and log capture, and
 * ProxyAuthTest replaces its client on every Connect.
 */
#include "transport/http_auth.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/base64.h"
#include "support/mempool.h"
#include "tests/gateway/test_gateway.h"
#include "tests/scripted_proxy.h"
#include "tests/test.h"
#include "transport/http_connection.h"
#include "transport/http_requester.h"

namespace {

using tavotest::ConnectHead;
using tavotest::ProxiedClient;
using tavotest::ScriptedProxy;

// The published NTLMv1 example: its server challenge, the NT hash of
// "Password" and the response.
const char kServerChallenge[] = "0123456789abcdef";
const char kNtHash[] = "a4f49c406510bdcab6824ee7c30fd852";
const char kResponse[] = "67c43011f30298a2ad35ece64f16331c44bdbed927841f94";

// Hex digits to bytes; blanks between groups are skipped.
std::string Unhex(const std::string& hex) {
  // Blanks are dropped before digits are paired; an odd digit left at the end is ignored.
  std::string digits;
  for (char c : hex) {
    if (c != ' ') digits += c;
  }
  std::string bytes;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

std::string Base64(const std::string& bytes) {
  // Room for the padded Base64 plus the terminator the encoder writes, which pop_back then
  // removes; 32 bytes give 44 characters.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  GWUtilEncode64ToBuffer(bytes.data(), static_cast<int>(bytes.size()), &out[0],
                         static_cast<int>(out.size()));
  out.pop_back();
  return out;
}

// The bytes after "NTLM " of a header value, or "" when they are not Base64.
std::string Decode(const std::string& value) {
  // Skips the first five characters without checking them. Decoding never yields more bytes than
  // the text has characters, so value.size() is room enough.
  std::string bytes(value.size(), '\0');
  int got = 0;
  if (value.size() < 5 ||
      GWUtilDecode64ToBuffer(value.data() + 5, static_cast<int>(value.size()) - 5, &bytes[0],
                             static_cast<int>(bytes.size()), &got) != 0) {
    return "";
  }
  bytes.resize(got);
  return bytes;
}

// A challenge message of 32 bytes with the example's server challenge and
// `target` appended and named by the target name field, as a header value.
std::string ChallengeValue(const std::string& target = "") {
  // The signature with its zero byte, then message type 2.
  std::string msg = std::string("NTLMSSP\0", 8) + Unhex("02000000");
  // The target name length and maximum length as 16-bit little-endian values; one byte holds the
  // length, so target must stay under 256 bytes.
  msg += static_cast<char>(target.size()) + std::string(1, '\0');
  msg += static_cast<char>(target.size()) + std::string(1, '\0');
  // Offset 32 puts the target right after the 32-byte fixed part; the server challenge lands at
  // bytes 24 to 31, where ParseChallenge reads it.
  msg += Unhex("20000000") + Unhex("05028aa0") + Unhex(kServerChallenge) + target;
  return "NTLM " + Base64(msg);
}

// What the authenticate message for domain "D", user "u" and "Password"
// holds, field by field.
std::string ExpectedDuMessage() {
  // Offsets follow from a 2-byte domain, a 2-byte user and the 16-byte workstation after the
  // 64-byte header. The flags are kAuthenticateFlags little-endian, and both response fields carry
  // the same 24 bytes.
  return std::string("NTLMSSP\0", 8) + Unhex("03000000") +
         Unhex("18001800 54000000") +  // LM response at 84
         Unhex("18001800 6c000000") +  // NT response at 108
         Unhex("02000200 40000000") +  // domain at 64
         Unhex("02000200 42000000") +  // user at 66
         Unhex("10001000 44000000") +  // workstation at 68
         Unhex("00000000 84000000") +  // no session key, at the end (132)
         Unhex("058280a0") + std::string("D\0u\0", 4) +
         std::string("Q\0U\0E\0N\0A\0R\0I\0S\0", 16) + Unhex(kResponse) + Unhex(kResponse);
}

// Each test gets its own initialized pool, released after the test, and a capture of the log lines
// written meanwhile.
class PoolTest : public ::testing::Test {
 protected:
  PoolTest() { pool_.poolInit(); }
  ~PoolTest() override { pool_.poolRelease(); }
  // create_ntlm_credentials with "Password", or "" when it gives nothing.
  std::string Credentials(const std::string& challenge, const char* user, const char* domain) {
    // The value lives in pool_ until the fixture goes away, and is copied into a std::string here.
    const char* value =
        create_ntlm_credentials(challenge.c_str(), user, "Password", domain, &pool_);
    return value ? value : "";
  }

  GWUtilMemPool pool_;
  LogCapture log_;
};

using NtlmTest = PoolTest;

// Also checks that the NT hash comes out through the optional last argument.
TEST_F(NtlmTest, PublishedExampleGivesItsHashAndResponse) {
  const std::string challenge = Unhex(kServerChallenge);
  uint8_t response[24];
  uint8_t hash[16];
  ASSERT_TRUE(
      ntlmResponse("Password", reinterpret_cast<const uint8_t*>(challenge.data()), response, hash));
  EXPECT_EQ(Unhex(kNtHash), std::string(reinterpret_cast<char*>(hash), 16));
  EXPECT_EQ(Unhex(kResponse), std::string(reinterpret_cast<char*>(response), 24));
}

// The constant must decode to the signature, type 1, its flags and 16 zero bytes for the empty
// domain and workstation fields.
TEST_F(NtlmTest, NegotiateConstantIsTheTypeOneMessage) {
  const std::string expected =
      std::string("NTLMSSP\0", 8) + Unhex("01000000") + Unhex("078200a0") + std::string(16, '\0');
  EXPECT_EQ(expected, Decode(kNTLMNegotiate));
}

// The challenge has an empty target name, so the message is built from the configured domain "D".
TEST_F(NtlmTest, AuthenticateMessageLaysOutEveryField) {
  std::string value = Credentials(ChallengeValue(), "u", "D");
  ASSERT_EQ(0u, value.rfind("NTLM ", 0)) << value;
  EXPECT_EQ(ExpectedDuMessage(), Decode(value));
}

TEST_F(NtlmTest, DomainComesFromTheTargetNameWhenNoneIsGiven) {
  const std::string target("C\0O\0R\0P\0", 8);
  // Both null and "" must fall back to the challenge's target name.
  for (const char* domain : {static_cast<const char*>(nullptr), ""}) {
    std::string msg = Decode(Credentials(ChallengeValue(target), "u", domain));
    // 64 header + 8 target + 2 user + 16 workstation + 48 for two responses = 138 bytes.
    ASSERT_EQ(138u, msg.size());
    // The domain field at byte 28: length 8, maximum 8, offset 64.
    EXPECT_EQ(Unhex("08000800 40000000"), msg.substr(28, 8));
    EXPECT_EQ(target, msg.substr(64, 8));
    EXPECT_EQ(std::string("u\0", 2), msg.substr(72, 2));
  }
}

TEST_F(NtlmTest, BadChallengesGiveNoHeader) {
  const std::string valid = ChallengeValue();
  std::string pastEnd = Decode(valid);
  pastEnd[16] = 31;  // a 0-byte name may end at 32, but one byte past is too far
  pastEnd[12] = 2;
  std::string hugeOffset = Decode(valid);
  // Byte 19 is the top byte of the 32-bit target offset, so the offset becomes near 2^31; the
  // 64-bit sum in ParseChallenge must still reject it.
  hugeOffset[19] = '\x7f';
  const struct {
    std::string value;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"NTLM", "no Base64 part"},
      {"NTLM ", "nothing after the scheme"},
      {"NTLM " + Base64(std::string(31, 'x')), "31 bytes"},
      {"NTLM " + valid.substr(5, 20) + "*" + valid.substr(26), "outside the alphabet"},
      {valid.substr(0, valid.size() - 1), "length not a multiple of four"},
      {"NTLM " + Base64(pastEnd), "target name past the end"},
      {"NTLM " + Base64(hugeOffset), "target offset near 2^31"},
      {"NTLM " + Base64(Decode(valid) + std::string(1000, 'x')), "longer than 1,024 bytes"},
  };
  // Each case must give no value at all, rather than a message built from partial data.
  for (const auto& c : cases) {
    EXPECT_EQ("", Credentials(c.value, "u", "D")) << c.why;
  }
}

// The legacy provider is set up once per process, so the test runs in a child that re-executes the
// binary; a parent that had already loaded the provider would pass whatever the environment says.
TEST_F(NtlmTest, FailsClosedWithoutTheLegacyProvider) {
  // A fresh process, so that the provider is looked for where it is not.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // OPENSSL_MODULES is set before the first NTLM call, so the provider is sought where it is not.
  // The child exits 0 only when no value came back and the error line was logged.
  EXPECT_EXIT(
      {
        setenv("OPENSSL_MODULES", "/nonexistent", 1);
        const bool none = Credentials(ChallengeValue(), "u", "D").empty();
        _exit(none && log_.Contains("http_auth.error NTLM unavailable") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

using BasicTest = PoolTest;

// The second check uses long input: 102 bytes encode to 136 characters, which must still come back
// as one unbroken line.
TEST_F(BasicTest, UserColonPasswordInBase64WithoutLineBreaks) {
  EXPECT_STREQ("Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==",
               basicCredentials("Aladdin", "open sesame", &pool_));
  // 100 user bytes plus ":p" make the 102 bytes encoded.
  const std::string user(100, 'u');
  const char* value = basicCredentials(user.c_str(), "p", &pool_);
  ASSERT_NE(nullptr, value);
  EXPECT_EQ("Basic " + Base64(user + ":p"), value);
}

// A 407 answer offering `offers`, each in a Proxy-Authenticate header.
ScriptedProxy::Answer Challenge407(const std::vector<std::string>& offers) {
  // Each 407 carries a 5-byte body that the connection must drain before it acts on the status.
  std::string head = "HTTP/1.1 407 Proxy Authentication Required\r\n";
  for (const std::string& offer : offers) head += "Proxy-Authenticate: " + offer + "\r\n";
  return {head + "Content-Length: 5\r\n\r\nlater"};
}

const ScriptedProxy::Answer kForbidden = {"HTTP/1.1 403 Forbidden\r\n\r\n", true};

// The tunnel request head as the connection sends it, with the authorization line placed before
// the blank line that ends it.
std::string Authorized(int port, const std::string& value) {
  return ConnectHead(port) + "Proxy-Authorization: " + value + "\r\n\r\n";
}

class ProxyAuthTest : public ::testing::Test {
 protected:
  // Connects through `proxy` to a gateway at `port` as "u", "Password", "D".
  int Connect(const ScriptedProxy& proxy, int port,
              const tavotest::ProxyCredentials& who = {"u", "Password", "D"}) {
    // Replaces any earlier client, then runs timed_connect with a budget of 5.
    client_.reset(new ProxiedClient(proxy, port, who));
    return client_->conn()->timed_connect(5);
  }

  LogCapture log_;
  std::unique_ptr<ProxiedClient> client_;
};

// The first 407 offers NTLM and Basic, and the second carries the challenge. On 200 the proxy
// hands the stream to the test gateway, through which a GET over TLS must arrive.
TEST_F(ProxyAuthTest, NtlmThreeRequestsThenTlsThroughTheTunnel) {
  tavotest::TestGateway gw;
  ScriptedProxy proxy({Challenge407({"NTLM", "Basic realm=\"x\""}),
                       Challenge407({ChallengeValue()}),
                       {"HTTP/1.1 200 Connection established\r\n\r\n", false, gw.port()}});
  ASSERT_EQ(GWHTTP_COMPLETE, Connect(proxy, gw.port()));
  GWHTTPRequester req;
  req.set_method("GET");
  req.set_uri("/inside");
  std::string body;
  ASSERT_EQ(GWHTTP_COMPLETE, client_->Fetch(&req, &body));
  EXPECT_EQ("OK", body);

  const std::string authenticate = "NTLM " + Base64(ExpectedDuMessage());
  // Connection 1 sends the bare CONNECT. After the first 407, auth_step is 1 and a new connection,
  // 2, carries the negotiate message. After the second, auth_step is 2 and the authenticate
  // message follows on that same connection.
  const std::vector<ScriptedProxy::Request> expected = {
      {1, ConnectHead(gw.port()) + "\r\n"},
      {2, Authorized(gw.port(), kNTLMNegotiate)},
      {2, Authorized(gw.port(), authenticate)},
  };
  const auto requests = proxy.requests();
  ASSERT_EQ(expected.size(), requests.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].connection, requests[i].connection) << i;
    EXPECT_EQ(expected[i].head, requests[i].head) << i;
  }
  EXPECT_EQ(std::vector<std::string>{"GET /inside HTTP/1.0\r\n\r\n"}, gw.Requests());
  // Each line is searched for from where the previous one was found, so the lines must appear in
  // this order.
  int at = 0;
  for (const char* line :
       {"http_auth.info user name:u. (http_auth)",
        "http_auth.para Starting NTLM authentication (http_auth)",
        "http_connection.info start another connection", "http_auth.para Step 2 of NTLM",
        "http_auth.info user: u, domain: D (http_auth)", "http_connection.info continue connection",
        "CONNECT negotiation complete"}) {
    at = log_.Find(line, at);
    EXPECT_GE(at, 0) << line;
  }
  EXPECT_FALSE(log_.Contains("Starting Basic authentication"));
  // The password must not appear in any line logged during the whole exchange.
  EXPECT_FALSE(log_.Contains("Password")) << "the password is never logged";
}

// The second request is answered with 403, so each connect ends with a proxy-status error, and the
// second head shows which scheme was picked.
TEST_F(ProxyAuthTest, NtlmIsPreferredOverBasicWhateverTheOrder) {
  const std::string basic = "Basic " + Base64("u:Password");
  const struct {
    std::vector<std::string> offers;
    std::string answer;
  } cases[] = {
      {{"Basic realm=\"x\"", "NTLM"}, kNTLMNegotiate},
      {{"NTLM", "Basic realm=\"x\""}, kNTLMNegotiate},
      {{"Basic realm=\"x\"", "Digest realm=\"x\"", "ntlm"}, kNTLMNegotiate},
      {{"basic realm=\"x\""}, basic},
      {{"Digest realm=\"x\"", "BASIC"}, basic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offers.front());
    ScriptedProxy proxy({Challenge407(c.offers), kForbidden});
    // Port 8443 is never reached; only the heads the proxy received matter.
    EXPECT_EQ(GWHTTP_ERROR, Connect(proxy, 8443));
    EXPECT_EQ(GWHTTP_ERR_PROXY_STATUS, client_->conn()->m_err_class);
    const auto heads = proxy.heads();
    ASSERT_EQ(2u, heads.size());
    EXPECT_EQ(Authorized(8443, c.answer), heads[1]);
  }
}

// Each case must end in GWHTTP_ERR_PROXY_AUTH after the listed number of requests. The failure
// warning appears only when credentials were sent and refused, not when the exchange never starts.
TEST_F(ProxyAuthTest, ExchangesThatEndForWantOfCredentials) {
  const tavotest::ProxyCredentials user = {"u", "Password", "D"};
  const struct {
    const char* why;
    tavotest::ProxyCredentials who;
    std::vector<ScriptedProxy::Answer> answers;
    size_t requests;
    const char* logLine;  // null: none expected
  } cases[] = {
      {"Basic refused",
       user,
       {Challenge407({"Basic"}), Challenge407({"Basic"})},
       2,
       "http_auth.warn Authentication failed"},
      {"NTLM refused",
       user,
       {Challenge407({"NTLM"}), Challenge407({ChallengeValue()}), Challenge407({"NTLM"})},
       3,
       "http_auth.warn Authentication failed"},
      {"NTLM challenge unreadable",
       user,
       {Challenge407({"NTLM"}), Challenge407({"NTLM AAAA"}), Challenge407({"NTLM"})},
       3,
       "http_auth.warn Authentication failed"},
      {"no scheme offered", user, {Challenge407({"Digest realm=\"x\""})}, 1, nullptr},
      {"no user", {"", "Password", ""}, {Challenge407({"Basic"})}, 1, nullptr},
      {"no password", {"u", "", ""}, {Challenge407({"Basic"})}, 1, nullptr},
  };
  // In the unreadable case, "NTLM AAAA" decodes to 3 bytes, so no authenticate message is built.
  // The request is still repeated, and the third 407 ends the exchange.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    log_.Clear();
    ScriptedProxy proxy(c.answers);
    EXPECT_EQ(GWHTTP_ERROR, Connect(proxy, 8443, c.who));
    EXPECT_EQ(GWHTTP_ERR_PROXY_AUTH, client_->conn()->m_err_class);
    EXPECT_EQ(c.requests, proxy.heads().size());
    // The warning must appear exactly when a case lists a log line.
    EXPECT_EQ(c.logLine != nullptr, log_.Contains("Authentication failed"));
    if (c.logLine) {
      EXPECT_TRUE(log_.Contains(c.logLine));
    }
    // Drops the client, and its connection with it, before the next case sets up its proxy.
    client_.reset();
  }
}

// The proxy record as the HTTP client sets it up: the user/domain split and
// its log lines. The password is a marker that no line may show.
TEST(ProxyInfoTest, UserAndDomainSplit) {
  const char kPassword[] = "PW-MARKER-7";
  const struct {
    const char* user;
    const char* domain;
    const char* readUser;    // null: reads as absent
    const char* readDomain;  // null: reads as absent
    const char* logged;      // the warning, or null
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, nullptr},
      {nullptr, "CORP", nullptr, "CORP", "http_auth.warn no user name but domain defined: CORP"},
      {"", "CORP", nullptr, "CORP", "http_auth.warn no user name but domain defined: CORP"},
      {"jdoe", nullptr, "jdoe", nullptr, nullptr},
      {"jdoe", "CORP", "jdoe", "CORP", nullptr},
      {"CORP\\jdoe", nullptr, "jdoe", "CORP", nullptr},
      {"CORP\\jdoe", "", "jdoe", "CORP", nullptr},
      {"CORP\\jdoe", "CORP", "jdoe", "CORP", nullptr},
      {"CORP\\jdoe", "CO", "jdoe", "CORP", nullptr},  // starts with the domain: split
      {"CORP\\jdoe", "OTHER", "CORP\\jdoe", "OTHER",
       "http_auth.warn \\ in user name: CORP\\jdoe, domain: OTHER"},
      {"A\\B\\C", nullptr, "B\\C", "A", nullptr},  // at the first backslash
      {"\\jdoe", nullptr, "jdoe", nullptr, nullptr},
      {"CORP\\", nullptr, nullptr, "CORP", nullptr},
  };
  // The same loopback address goes into every case and must be copied into the record byte for
  // byte.
  const sockaddr_in address = tavotest::LoopbackAddress(3128);
  for (const auto& c : cases) {
    const std::string label = std::string(c.user ? c.user : "(null)") + " / " +
                              (c.domain ? c.domain : "(null)");
    LogCapture log;
    GWProxyInfo* info = GWProxyInfoCreate(reinterpret_cast<const sockaddr*>(&address),
                                          sizeof address, c.user, kPassword, c.domain);
    const char* user = GWProxyInfoUser(info);
    EXPECT_STREQ(c.readUser, user) << label;
    EXPECT_STREQ(c.readDomain, GWProxyInfoDomain(info)) << label;
    EXPECT_STREQ(kPassword, GWProxyInfoPassword(info)) << label;
    EXPECT_EQ(0, memcmp(&address, &info->address, sizeof address)) << label;
    std::vector<std::string> expected;
    // Expected: the split's warning, if any, then the line GWProxyInfoUser writes when the test
    // reads the user.
    if (c.logged) expected.push_back(std::string(c.logged) + " (http_auth)");
    expected.push_back(c.readUser ? "http_auth.info user name:" + std::string(c.readUser) +
                                        ". (http_auth)"
                                  : "http_auth.info no user name (http_auth)");
    EXPECT_EQ(expected, log.Lines()) << label;
    GWProxyInfoDestroy(info);
  }
}

// Lengths 0 and one past sockaddr_storage are both out of range, so the address must stay all zero
// although every source byte is 0x5a.
TEST(ProxyInfoTest, AddressIsCopiedOnlyWhenItsLengthFits) {
  sockaddr_storage big = {};
  memset(&big, 0x5a, sizeof big);
  const sockaddr_storage zero = {};
  for (socklen_t length : {socklen_t{0}, socklen_t{sizeof big + 1}}) {
    GWProxyInfo* info =
        GWProxyInfoCreate(reinterpret_cast<const sockaddr*>(&big), length, "u", "", nullptr);
    EXPECT_EQ(0, memcmp(&zero, &info->address, sizeof zero)) << length;
    EXPECT_EQ(nullptr, GWProxyInfoPassword(info)) << "an empty password reads as absent";
    GWProxyInfoDestroy(info);
  }
  // Destroying null must do nothing.
  GWProxyInfoDestroy(nullptr);
}

}  // namespace
