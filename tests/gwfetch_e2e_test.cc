// gwfetch end to end: the built program against the test gateway, directly
// and through the scripted proxy.
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gateway/test_gateway.h"
#include "tests/scripted_proxy.h"
#include "tests/test.h"

namespace {

using tavotest::HexDigest;
using tavotest::TestGateway;

class GwfetchTest : public ::testing::Test {
 protected:
  // "localhost" matches the leaf's DNS name, and the port is the gateway's, chosen at run time.
  std::string Url(const std::string& path = "/file") {
    return "https://localhost:" + std::to_string(gw_.port()) + path;
  }
  // The digest of the leaf certificate the gateway presents: 32 hex characters for MD5, 64 for
  // SHA256.
  std::string Thumbprint(const char* digest) { return HexDigest(gw_.certs().leafDer, digest); }
  RunResult Run(std::vector<std::string> args) {
    // The program's path goes first, as argv[0].
    args.insert(args.begin(), GWFETCH_PATH);
    return RunProgram(args);
  }

  TestGateway gw_;
};

TEST_F(GwfetchTest, FetchesWithEitherThumbprint) {
  // Each run pushes its own reply, so both thumbprint kinds fetch a body.
  for (const char* digest : {"MD5", "SHA256"}) {
    SCOPED_TRACE(digest);
    gw_.Push(tavotest::HttpReply(200, "the body"));
    RunResult r = Run({"-t", Thumbprint(digest), Url()});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("the body", r.out);
  }
  // rfind at position 0 checks that the first request starts with this HTTP/1.0 request line.
  EXPECT_EQ(0u, gw_.Requests().at(0).rfind("GET /file HTTP/1.0\r\n", 0));
}

TEST_F(GwfetchTest, WritesTheBodyToAFile) {
  ScratchDir dir;
  gw_.Push(tavotest::HttpReply(200, "into a file"));
  RunResult r = Run({"--thumbprint", Thumbprint("SHA256"), "-o", dir.File("body"), Url()});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.out);
  EXPECT_EQ("into a file", ReadFile(dir.File("body")));
}

TEST_F(GwfetchTest, AFailedFetchLeavesNoFile) {
  ScratchDir dir;
  const std::string md5 = Thumbprint("MD5");
  // The fault sends the head and the first 50000 bytes, then closes.
  tavotest::Reply cut = tavotest::HttpReply(200, std::string(100000, 'x'));
  cut.fault = tavotest::ReplyFault::kCloseInBody;
  gw_.Push(cut);
  RunResult r = Run({"-t", md5, "-o", dir.File("cut"), Url()});
  EXPECT_EQ(5, r.status) << r.err;
  EXPECT_NE(0, access(dir.File("cut").c_str(), F_OK)) << "the body broke off";
  EXPECT_TRUE(dir.Entries().empty()) << "no temporary file stays behind";

  // A file limit of one block makes the write fail after its first bytes;
  // with SIGXFSZ ignored the program sees the failure instead of dying.
  gw_.Push(tavotest::HttpReply(200, std::string(100000, 'x')));
  // In the shell, $0 is the program's path and "$@" the rest of its arguments. "ulimit -f 1" caps
  // written files at one block.
  r = RunProgram({"sh", "-c", "ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\"", GWFETCH_PATH, "-t",
                  md5, "-o", dir.File("short"), Url()});
  EXPECT_EQ(6, r.status) << r.err;
  EXPECT_NE(0, access(dir.File("short").c_str(), F_OK)) << "the write fell short";
  EXPECT_TRUE(dir.Entries().empty()) << "no temporary file stays behind";
}

TEST_F(GwfetchTest, StreamsABodyWithoutLengthToAFileOrAnOutputAsItIs) {
  // 2 MiB crosses every growth step of a buffer; the answer ends with the
  // gateway's close notification.
  std::string body(2 << 20, 0);
  // The bytes vary along the body, so a lost or repeated stretch would change the content.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 2654435761u) >> 13);
  // A handler rather than the queue, since each of the three runs fetches. HTTP/1.0 without a
  // length ends the body only at the close.
  gw_.SetHandler(
      [&](const std::string&) { return tavotest::HttpReply(200, body, {}, "1.0", false); });
  ScratchDir dir;
  const std::string md5 = Thumbprint("MD5");
  const struct {
    const char* output;  // -o argument, or null for standard output
    bool toFile;
  } kCases[] = {{nullptr, false}, {"/dev/stdout", false}, {"body", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.output ? c.output : "standard output");
    std::vector<std::string> args = {"-t", md5, Url()};
    if (c.output) args.insert(args.begin(), {"-o", c.toFile ? dir.File(c.output) : c.output});
    RunResult r = Run(args);
    EXPECT_EQ(0, r.status) << r.err;
    const std::string got = c.toFile ? ReadFile(dir.File(c.output)) : r.out;
    // Comparing with == keeps a failure report to the size instead of 2 MiB of bytes.
    EXPECT_TRUE(got == body) << got.size() << " bytes";
  }
  EXPECT_EQ((std::vector<std::string>{"body"}), dir.Entries());
}

TEST_F(GwfetchTest, WithoutThumbprintPrintsThemAndFetchesNothing) {
  // Without -t, the program prints both digests of the leaf and sends no request.
  RunResult r = Run({Url()});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("md5 " + Thumbprint("MD5") + "\nsha256 " + Thumbprint("SHA256") + "\n", r.out);
  EXPECT_TRUE(gw_.Requests().empty());
}

TEST_F(GwfetchTest, FailuresEndWithTheirStatus) {
  const std::string md5 = Thumbprint("MD5");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* why;
  } cases[] = {
      {{"-t", "0123456789abcdef0123456789abcdef", Url()}, 3, "wrong thumbprint"},
      {{"-t", md5, "http://localhost/"}, 1, "not HTTPS"},
      {{"-t", md5, "https://"}, 1, "no host"},
      {{"-t", md5, "https://localhost:0/"}, 1, "port 0"},
      {{"-t", md5, "https://localhost:99999/"}, 1, "port too big"},
      {{"-t", md5, "https://localhost:x/"}, 1, "port not a number"},
      {{"-t", "0123", Url()}, 1, "thumbprint too short"},
      {{"-t", md5}, 1, "no URL"},
      {{"-t", md5, "-x", "localhost", Url()}, 1, "proxy without port"},
      {{"-t", md5, "-U", "jdoe", Url()}, 1, "proxy user without proxy"},
      {{"-t", md5, Url("/missing")}, 5, "status 404"},
  };
  // The last case gets a 404 and so status 5; every other case ends before a reply is needed.
  gw_.SetHandler([](const std::string&) { return tavotest::HttpReply(404, ""); });
  for (const auto& c : cases) {
    RunResult r = Run(c.args);
    EXPECT_EQ(c.status, r.status) << c.why << ": " << r.err;
    EXPECT_EQ("", r.out) << c.why;
    EXPECT_NE("", r.err) << c.why;
  }
}

TEST_F(GwfetchTest, TunnelsThroughAProxyWithThePasswordFromTheEnvironment) {
  gw_.Push(tavotest::HttpReply(200, "proxied"));
  tavotest::ScriptedProxy proxy(
      {{"HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic\r\nContent-Length: 0\r\n\r\n"},
       {"HTTP/1.1 200 OK\r\n\r\n", false, gw_.port()}});
  // The password comes only from the environment and is unset right after, so later tests do not
  // see it.
  setenv("GWFETCH_PROXY_PASSWORD", "secret", 1);
  RunResult r = Run({"-t", Thumbprint("MD5"), "-x", "127.0.0.1:" + std::to_string(proxy.port()),
                     "-U", "CORP\\jdoe", Url()});
  unsetenv("GWFETCH_PROXY_PASSWORD");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("proxied", r.out);
  const auto heads = proxy.heads();
  // Two heads: the first attempt, answered with 407, and the retry.
  ASSERT_EQ(2u, heads.size());
  // Only the retry carries the Basic credentials.
  EXPECT_NE(std::string::npos, heads[1].find("Proxy-Authorization: Basic amRvZTpzZWNyZXQ=\r\n"))
      << heads[1];
}

}  // namespace
