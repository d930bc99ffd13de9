// Runs the tavosign program on files signed with the signing script and
// checks its exact output and exit status.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/codesign_fixture.h"

namespace {

using codesign_test::KeyType;
using codesign_test::Signer;

// Must match the program's first output line byte for byte.
constexpr char kRunning[] = "Running TAVO binary codesign Veification....\n";

// The tavosign program itself, a real ELF program of this build, signed.
class TavoSignProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An RSA signer is made and the tavosign binary is signed into "signed". A failing ASSERT here
    // stops the test before its body runs.
    signer_ = codesign_test::MakeSigner(dir_, "signer", "/CN=Velmora", KeyType::kRsa);
    ASSERT_FALSE(signer_.cert.empty());
    auto signing = codesign_test::SignElf(signer_.key, TAVOSIGN_PATH, File("signed"));
    ASSERT_EQ(0, signing.status) << signing.err;
  }

  std::string File(const std::string& name) const { return dir_.File(name); }

  ScratchDir dir_;
  Signer signer_;
};

TEST_F(TavoSignProgramTest, OutputAndExitStatus) {
  codesign_test::Span text{};
  std::string elf = ReadFile(File("signed"));
  ASSERT_TRUE(codesign_test::FindSection(elf, ".text", &text));
  // Flips the low bit of the middle byte of .text. For example, with .text at offset 0x1000 and
  // size 0x200, byte 0x1100 changes. The file is still ELF, but its content no longer matches the
  // signature.
  elf[text.offset + text.size / 2] ^= 0x01;
  WriteFile(File("changed"), elf);

  struct {
    std::vector<std::string> args;
    std::string out;
    int status;
  } const kCases[] = {
      {{}, "Wrong number of arguments", 255},
      {{signer_.cert}, "Wrong number of arguments", 255},
      {{signer_.cert, File("signed"), File("signed")}, "Wrong number of arguments", 255},
      {{signer_.cert, File("signed")}, std::string(kRunning) + "Finished\n", 0},
      {{signer_.cert, File("changed")}, std::string(kRunning) + "verification failed\n", 255},
      {{File("signed"), signer_.cert}, std::string(kRunning) + "verification failed\n", 255},
      {{signer_.cert, TAVOSIGN_PATH}, std::string(kRunning) + "verification failed\n", 255},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> argv = {TAVOSIGN_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto run = RunProgram(argv);
    EXPECT_EQ(c.out, run.out) << c.args.size() << " arguments";
    EXPECT_EQ(c.status, run.status) << c.out;
    // Standard error stays empty in every case.
    EXPECT_EQ("", run.err) << c.out;
  }
}

// Signing a signed file again replaces its signature.
TEST_F(TavoSignProgramTest, SigningAgainReplacesTheSignature) {
  // Same subject, new key. The re-signed file verifies with the new certificate but not the old
  // one, so the old signature was replaced and not kept.
  Signer next = codesign_test::MakeSigner(dir_, "next", "/CN=Velmora", KeyType::kRsa);
  ASSERT_FALSE(next.cert.empty());
  auto signing = codesign_test::SignElf(next.key, File("signed"), File("resigned"));
  ASSERT_EQ(0, signing.status) << signing.err;
  EXPECT_EQ(0, RunProgram({TAVOSIGN_PATH, next.cert, File("resigned")}).status);
  EXPECT_EQ(255, RunProgram({TAVOSIGN_PATH, signer_.cert, File("resigned")}).status);
}

TEST_F(TavoSignProgramTest, SigningScriptRefusesWhatItCannotSign) {
  Signer ec = codesign_test::MakeSigner(dir_, "ec", "/CN=Velmora", KeyType::kEc);
  ASSERT_FALSE(ec.cert.empty());
  // An EC key is refused, and so is an input that is not ELF, here a certificate file.
  EXPECT_NE(0, codesign_test::SignElf(ec.key, TAVOSIGN_PATH, File("ec-signed")).status);
  EXPECT_NE(0, codesign_test::SignElf(signer_.key, signer_.cert, File("not-elf")).status);
}

}  // namespace
