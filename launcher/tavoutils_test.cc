/*
 * Tests the launcher utilities by their results and by the exact log lines they write. Status
 * texts are checked by code and for distinctness, MD5 and SHA-256 against fixed digests, request
 * decoding against lenient Base64 input, and signature checking against a copy of the test binary
 * signed with a freshly made certificate.
 */
#include "launcher/tavoutils.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/codesign_fixture.h"
#include "tests/test.h"

namespace {

using codesign_test::KeyType;

TEST(GetStatusMessageTest, Texts) {
  struct {
    int code;
    const char* text;
  } const kCases[] = {
      {700,
       "Your session with Velmora gateway has expired.\nPlease go back to your browser and redo "
       "the last activity to establish a valid session."},
      {703, "Failed to contact server.\nPlease check your network connection and try again"},
      {706,
       "Detected incorrect data from server. \n Please retry. If the issue persists, contact "
       "your administrator"},
      {711, "Velmora Application Launcher failed to load Java. Please install correct JRE version."},
      {709, "Information string not defined"},
      {0, "Information string not defined"},
      {-1, "Information string not defined"},
  };
  // Codes 709, 0 and -1 are not in the table and get the fallback text.
  for (const auto& c : kCases) EXPECT_STREQ(c.text, GetStatusMessage(c.code).str()) << c.code;
  // Every defined code has a text of its own.
  const int kDefined[] = {508, 700, 703, 704, 706, 707, 708, 710, 711};
  // Every ordered pair of distinct codes is compared, so two codes sharing a text fail the test.
  for (int a : kDefined) {
    for (int b : kDefined) {
      if (a != b) {
        EXPECT_STRNE(GetStatusMessage(a).str(), GetStatusMessage(b).str());
      }
    }
  }
}

TEST(ComputeMD5HashTest, ThumbprintIsLowerCaseHex) {
  LogCapture log;
  GWStr out("old");
  // 14 is the length of "message digest", so no terminator is hashed.
  EXPECT_TRUE(ComputeMD5Hash("message digest", 14, &out));
  EXPECT_STREQ("f96b697d7cb7938d525a2f31aaf161d0", out.str());
  // One info line, with the hash in lower case.
  EXPECT_EQ(std::vector<std::string>{"Tavo::Utils.info MD5: Computed hash = "
                                     "f96b697d7cb7938d525a2f31aaf161d0. (tavoutils)"},
            log.Lines());
  // Zero bytes still give a digest, the one for empty input.
  EXPECT_TRUE(ComputeMD5Hash("", 0, &out));
  EXPECT_STREQ("d41d8cd98f00b204e9800998ecf8427e", out.str());
}

TEST(DecodeCommandLineTest, Cases) {
  struct {
    const char* encoded;
    std::string decoded;
  } const kCases[] = {
      {"LUFwcElkICJhYiI=", "-AppId \"ab\""},
      {"", ""},
      {"YQ==YWJj", "a"},       // stops at the first padded group
      {"YQ", ""},              // rejected at once
      {"Y!==", "o"},           // garbled, not refused
  };
  // Every case logs a decode line, even one whose result is empty.
  for (const auto& c : kCases) {
    LogCapture log;
    GWStr decoded = DecodeCommandLine(GWStr(c.encoded));
    EXPECT_EQ(c.decoded, std::string(decoded.str(), decoded.length())) << c.encoded;
    EXPECT_TRUE(log.Contains("Tavo::Utils.info decode commandline= ")) << c.encoded;
  }
}

TEST(DecodeCommandLineTest, LogsTheRequestMasked) {
  LogCapture log;
  // -ServerTokens "s3cr3t" -Host "h"
  GWStr decoded = DecodeCommandLine(GWStr("LVNlcnZlclRva2VucyAiczNjcjN0IiAtSG9zdCAiaCI="));
  EXPECT_STREQ("-ServerTokens \"s3cr3t\" -Host \"h\"", decoded.str());
  // The token's value is masked, while the logged length, 32, is that of the unmasked decoded
  // text.
  EXPECT_TRUE(log.Contains("decode commandline= -ServerTokens \"xxxx\" -Host \"h\"   32"))
      << log.Text();
  EXPECT_FALSE(log.Contains("s3cr3t"));
}

// Builds a line as the capture records it: module, level, text and the source tag in parentheses.
std::string Line(const std::string& level, const std::string& text) {
  return "Tavo::Utils." + level + " " + text + " (tavoutils)";
}

const std::string kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// One million times "a", read in many chunks.
const std::string kMillionASha256 =
    "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";

// Covers empty and short content, an upper-case expected digest, one million bytes read in 31
// chunks of up to 32,768 bytes, mismatching digests, and an expected text of the right length that
// starts with non-hex characters.
TEST(VerifyFileSHA256CheckSumTest, ComparesTheFilesDigest) {
  struct {
    std::string content;
    std::string computed;  // the content's digest
    std::string expected;
    bool matches;
  } const kCases[] = {
      {"", kEmptySha256, kEmptySha256, true},
      {"abc", kAbcSha256, kAbcSha256, true},
      {"abc", kAbcSha256, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", true},
      {std::string(1000000, 'a'), kMillionASha256, kMillionASha256, true},
      {"abc", kAbcSha256, kEmptySha256, false},
      {"", kEmptySha256, kAbcSha256, false},
      {"abc", kAbcSha256, "zz" + kAbcSha256.substr(2), false},
  };
  ScratchDir dir;
  std::string path = dir.File("download");
  // The same file is rewritten for each case.
  for (const auto& c : kCases) {
    WriteFile(path, c.content);
    LogCapture log;
    EXPECT_EQ(c.matches, VerifyFileSHA256CheckSum(path, c.expected)) << c.expected;
    // Every call, matching or not, logs the expected text at debug level and the computed digest
    // at info level, and nothing else.
    EXPECT_EQ((std::vector<std::string>{
                  Line("debug", "VerifyFileSHA256CheckSum: File path = " + path +
                                    ", Expected hash = " + c.expected),
                  Line("info", "VerifyFileSHA256CheckSum: Computed hash = " + c.computed + "."),
              }),
              log.Lines());
  }
}

// Refused arguments are logged with one line; a digest text of the wrong
// length is refused before the file is opened, even one that is missing.
TEST(VerifyFileSHA256CheckSumTest, RefusesBadArguments) {
  struct {
    std::string path;
    std::string expected;
    std::string line;
  } const kCases[] = {
      {"", kAbcSha256, Line("error", "VerifyFileSHA256CheckSum: Invalid file path.")},
      {"/no/such/file", kAbcSha256.substr(1),
       Line("error", "VerifyFileSHA256CheckSum: Invalid input hash length.")},
      {"/no/such/file", kAbcSha256 + "0",
       Line("error", "VerifyFileSHA256CheckSum: Invalid input hash length.")},
      {"/no/such/file", "", Line("error", "VerifyFileSHA256CheckSum: Invalid input hash length.")},
      {"/no/such/file", kAbcSha256,
       Line("error",
            "VerifyFileSHA256CheckSum: Error opening file = /no/such/file with errno = 2.")},
  };
  // Only the last line is compared, the one that refused the call; errno 2 is ENOENT, the
  // missing-file error on Linux.
  for (const auto& c : kCases) {
    LogCapture log;
    EXPECT_FALSE(VerifyFileSHA256CheckSum(c.path, c.expected)) << c.line;
    ASSERT_FALSE(log.Lines().empty()) << c.line;
    EXPECT_EQ(c.line, log.Lines().back());
  }
}

// The file comes first here, the certificate second.
TEST(VerifyFileiSignatureTest, ChecksTheFileAgainstTheCertificate) {
  ScratchDir dir;
  auto signer = codesign_test::MakeSigner(dir, "signer", "/CN=Velmora", KeyType::kRsa);
  ASSERT_FALSE(signer.cert.empty());
  // Signs a copy of the running test binary, leaving the binary itself unsigned.
  auto signing = codesign_test::SignElf(signer.key, "/proc/self/exe", dir.File("signed"));
  ASSERT_EQ(0, signing.status) << signing.err;

  LogCapture log;
  EXPECT_TRUE(VerifyFileiSignature(dir.File("signed"), signer.cert));
  std::vector<std::string> lines = log.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(Line("info", "VerifyFileiSignature."), lines.front());
  // The last line comes from the signature verifier's own module.
  EXPECT_EQ("TAVO_CODESIGN.info signature successfully verified (tavosign)", lines.back());

  // Swapped arguments make the certificate the program to check, so the check fails.
  EXPECT_FALSE(VerifyFileiSignature(signer.cert, dir.File("signed")));
  EXPECT_FALSE(VerifyFileiSignature("/proc/self/exe", signer.cert));  // Not signed.
}

}  // namespace
