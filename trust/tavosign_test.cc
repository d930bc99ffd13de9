/*
 * Tests the ELF signature verifier against a real program: the running test binary, copied once as
 * an unsigned file and once signed by a throwaway RSA signer. Each test changes bytes or header
 * fields of an in-memory copy, writes it to the scratch directory and checks the verifier's result
 * and the exact log lines it captures. A reference digest computed here, all signed sections
 * concatenated and hashed at once, is compared with the verifier's chunked digest. Every test uses
 * the suite's shared files, built once before any test runs.
 */
#include "trust/tavosign.h"

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/codesign_fixture.h"
#include "trust/digest.h"

namespace {

using codesign_test::FindSection;
using codesign_test::GetLE;
using codesign_test::KeyType;
using codesign_test::PutLE;
using codesign_test::Signer;
using codesign_test::Span;

constexpr const char* kSignedSections[] = {
    ".data",  ".text",  ".rodata",  ".init",   ".fini",
    ".ctors", ".dtors", ".dynamic", ".dynsym", ".dynstr",
};

// Builds one captured log line as module, level, text and source tag, so tests compare whole lines
// rather than substrings.
std::string Line(const std::string& level, const std::string& text) {
  return "TAVO_CODESIGN." + level + " " + text + " (tavosign)";
}

// Offsets of the ELF file header fields and section header fields.
constexpr uint64_t kShoff = 0x28, kShentsize = 0x3A, kShnum = 0x3C, kShstrndx = 0x3E;
// Each ELF64 section header is 64 bytes, which is why the tests index the header table as offset
// plus index times 64.
constexpr uint64_t kShName = 0, kShOffset = 24, kShSize = 32;

// The test program itself, a real ELF program of this build, signed with a
// key whose certificate names the signer.
class TavoSignTest : public ::testing::Test {
 protected:
  // The signed copy is made by an external signing step from the unsigned copy, so both files
  // share every section but ".lsesig".
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    signer_ = codesign_test::MakeSigner(*dir_, "signer", "/O=Tavo/CN=Velmora", KeyType::kRsa);
    ASSERT_FALSE(signer_.cert.empty());
    plain_ = ReadFile("/proc/self/exe");
    WriteFile(Path("plain"), plain_);
    auto signing = codesign_test::SignElf(signer_.key, Path("plain"), Path("signed"));
    ASSERT_EQ(0, signing.status) << signing.err;
    signed_ = ReadFile(Path("signed"));
  }

  static void TearDownTestSuite() { delete dir_; }

  static std::string Path(const std::string& name) { return dir_->File(name); }

  // Writes `bytes` as the file `name` and returns its path.
  static std::string Write(const std::string& name, const std::string& bytes) {
    WriteFile(Path(name), bytes);
    return Path(name);
  }

  static Span Section(const std::string& elf, const std::string& name) {
    Span span{};
    EXPECT_TRUE(FindSection(elf, name, &span)) << name;
    return span;
  }

  // The digest of the signed sections of `elf`, as the signing script
  // computes it: their contents concatenated, hashed at once.
  static std::string DigestOfSignedSections(const std::string& elf) {
    std::string content;
    for (const char* name : kSignedSections) {
      Span span{};
      if (FindSection(elf, name, &span)) content += elf.substr(span.offset, span.size);
    }
    Digest digest;
    EXPECT_TRUE(digest.Start(Digest::kSha1));
    EXPECT_TRUE(digest.Update(content.data(), content.size()));
    return digest.Finish();
  }

  static ScratchDir* dir_;
  static Signer signer_;
  static std::string plain_;
  static std::string signed_;
  TavoSignVerifier verifier_;
};

ScratchDir* TavoSignTest::dir_;
Signer TavoSignTest::signer_;
std::string TavoSignTest::plain_;
std::string TavoSignTest::signed_;

TEST_F(TavoSignTest, SignedProgramVerifies) {
  LogCapture log;
  EXPECT_TRUE(verifier_.verifyLib(signer_.cert, Path("signed")));
  EXPECT_EQ((std::vector<std::string>{
                Line("info", "common name = /O=Tavo/CN=Velmora"),
                Line("info", "verify lib = " + Path("signed")),
                Line("error", "elf section"),
                Line("info", "signature section is found"),
                Line("info", "signature successfully verified"),
            }),
            log.Lines());
}

TEST_F(TavoSignTest, DigestCoversOnlyTheSignedSectionsInTheirOrder) {
  // Most toolchains no longer make .ctors and .dtors; such a file is hashed
  // over the other eight.
  Span span{};
  EXPECT_FALSE(FindSection(plain_, ".ctors", &span));
  EXPECT_FALSE(FindSection(plain_, ".dtors", &span));
  std::string digest = verifier_.hashLib(Path("plain"));
  EXPECT_EQ(20u, digest.size());
  EXPECT_EQ(DigestOfSignedSections(plain_), digest);
  // Both files give one digest because ".lsesig" is not among the ten signed sections.
  EXPECT_EQ(digest, verifier_.hashLib(Path("signed")));  // The signature is not signed.
}

// Sections pass through a buffer of fixed size: every size around it, and
// many times it, gives the digest of the whole contents.
TEST_F(TavoSignTest, SectionsLargerThanTheBufferAreHashedWhole) {
  constexpr uint64_t kChunk = TavoSignVerifier::kChunkBytes;
  // The last size makes ".rodata" cover the whole file; the assertion below keeps every other size
  // inside the file, so each section can be read to its end.
  const uint64_t sizes[] = {kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 17, plain_.size()};
  ASSERT_GT(plain_.size(), 3 * kChunk + 17);
  for (uint64_t size : sizes) {
    // .rodata made to cover the file from its start.
    std::string elf = plain_;
    Span rodata = Section(elf, ".rodata");
    // Only the header fields change, so ".rodata" now overlaps other signed sections; the
    // reference digest reads the same overlapping bytes.
    PutLE(&elf, rodata.header + kShOffset, 0, 8);
    PutLE(&elf, rodata.header + kShSize, size, 8);
    EXPECT_EQ(DigestOfSignedSections(elf), verifier_.hashLib(Write("large", elf))) << size;
  }
}

TEST_F(TavoSignTest, ChangesOutsideTheSignedSectionsKeepTheSignature) {
  struct {
    const char* what;
    std::function<void(std::string*)> change;
    bool verifies;
  } const kCases[] = {
      {"a byte of .comment",
       [](std::string* elf) { (*elf)[Section(*elf, ".comment").offset] ^= 0x20; }, true},
      {"section header table moved to the end",
       [](std::string* elf) {
         // The table length is taken as the header count times 64, matching the fixed entry size.
         uint64_t offset = GetLE(*elf, kShoff, 8);
         uint64_t size = GetLE(*elf, kShnum, 2) * 64;
         std::string table = elf->substr(offset, size);
         // Pads the file to a multiple of 8 and then 64 zero bytes, so the table lands at a new
         // offset; for example, a 1001-byte file grows to 1008 + 64 = 1072 bytes, and the table
         // starts at 1072.
         elf->resize((elf->size() + 7) / 8 * 8 + 64, '\0');
         PutLE(elf, kShoff, elf->size(), 8);
         *elf += table;
       },
       true},
      {"signature changed",
       [](std::string* elf) {
         Span signature = Section(*elf, ".lsesig");
         (*elf)[signature.offset + signature.size - 1] ^= 1;
       },
       false},
      {"signature cut short",
       [](std::string* elf) { PutLE(elf, Section(*elf, ".lsesig").header + kShSize, 255, 8); },
       false},
  };
  for (const auto& c : kCases) {
    std::string elf = signed_;
    c.change(&elf);
    // Each case starts from a fresh copy of the signed file, so changes never accumulate.
    EXPECT_EQ(c.verifies, verifier_.verifyLib(signer_.cert, Write("changed", elf))) << c.what;
  }
}

TEST_F(TavoSignTest, EveryByteOfEverySignedSectionCounts) {
  int present = 0;
  for (const char* name : kSignedSections) {
    Span span{};
    if (!FindSection(signed_, name, &span) || span.size == 0) continue;
    ++present;
    // Flipping the first and the last byte of each non-empty section shows that the digest covers
    // every section from its start to its end.
    for (uint64_t at : {span.offset, span.offset + span.size - 1}) {
      std::string elf = signed_;
      elf[at] ^= 0x01;
      LogCapture log;
      EXPECT_FALSE(verifier_.verifyLib(signer_.cert, Write("changed", elf)))
          << name << " at " << at;
      EXPECT_EQ(Line("info", "Signature verification failed"), log.Lines().back()) << name;
    }
  }
  // The eight sections present in this build are the ten signed ones less ".ctors" and ".dtors".
  EXPECT_EQ(8, present);  // All but .ctors and .dtors.
}

TEST_F(TavoSignTest, MissingOrEmptySignatureFails) {
  // Adding an empty ".lsesig" from "/dev/null" gives a signature section of size 0, distinct from
  // the unsigned file, which has no such section at all.
  auto empty = RunProgram(
      {"objcopy", "--add-section", ".lsesig=/dev/null", Path("plain"), Path("empty-signature")});
  ASSERT_EQ(0, empty.status) << empty.err;
  ASSERT_EQ(0u, Section(ReadFile(Path("empty-signature")), ".lsesig").size);
  for (const char* name : {"plain", "empty-signature"}) {
    LogCapture log;
    EXPECT_FALSE(verifier_.verifyLib(signer_.cert, Path(name))) << name;
    std::vector<std::string> lines = log.Lines();
    // Both files fail the same way: the third line is the section error and the fourth the failed
    // verification.
    ASSERT_EQ(4u, lines.size()) << name;
    EXPECT_EQ(Line("error", "elf section"), lines[2]);
    EXPECT_EQ(Line("info", "Signature verification failed"), lines[3]);
  }
}

TEST_F(TavoSignTest, AnotherKeyFails) {
  Signer other = codesign_test::MakeSigner(*dir_, "other", "/CN=Velmora", KeyType::kRsa);
  ASSERT_FALSE(other.cert.empty());
  LogCapture log;
  EXPECT_FALSE(verifier_.verifyLib(other.cert, Path("signed")));
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(6u, lines.size());
  // The line starts with the fixed text and goes on with an error string from the crypto library,
  // so only its start is compared.
  EXPECT_EQ(0u, lines[4].find("TAVO_CODESIGN.error public key read failed = error:")) << lines[4];
  EXPECT_EQ(Line("info", "Signature verification failed"), lines[5]);
}

// Certificates that are refused before the file is read.
TEST_F(TavoSignTest, UnfitCertificatesAreRefused) {
  // The subject contains the required common name only as a prefix and as an organisation, so the
  // check of its subject fails.
  Signer stranger =
      codesign_test::MakeSigner(*dir_, "stranger", "/O=Velmora/CN=Velmor", KeyType::kRsa);
  Signer ec = codesign_test::MakeSigner(*dir_, "ec", "/CN=Velmora", KeyType::kEc);
  ASSERT_FALSE(stranger.cert.empty());
  ASSERT_FALSE(ec.cert.empty());
  struct {
    std::string cert;
    std::string lastLine;
  } const kCases[] = {
      {stranger.cert, Line("error", "Common Name Mismatch")},
      {ec.cert, Line("error", "fetch rsa pub key failed")},
      {Path("no-such-certificate"), Line("error", "file open failed")},
      {Path("signed"), Line("error", "PEM read failed")},  // Arguments swapped.
  };
  for (const auto& c : kCases) {
    LogCapture log;
    EXPECT_FALSE(verifier_.verifyLib(c.cert, Path("signed"))) << c.cert;
    std::vector<std::string> lines = log.Lines();
    ASSERT_FALSE(lines.empty()) << c.cert;
    EXPECT_EQ(c.lastLine, lines.back());
    // No line mentions "verify lib", which shows that each certificate is refused before the
    // signed file is opened.
    for (const auto& line : lines) EXPECT_EQ(std::string::npos, line.find("verify lib")) << c.cert;
  }
}

// Broken files, made from the unsigned program: each fails readElf with one
// log line, and verification and hashing fail with it.
TEST_F(TavoSignTest, BrokenElfFilesFailWithOneLine) {
  // Returns a change that writes `value`, `width` bytes little-endian, at a fixed offset of the
  // ELF file header.
  auto setHeader = [](uint64_t field, uint64_t value, int width) {
    return [=](std::string* elf) { PutLE(elf, field, value, width); };
  };
  // Changes a field of the section name table's header.
  auto setNames = [](uint64_t field, uint64_t value) {
    return [=](std::string* elf) {
      // The name table's header sits at the table offset plus its index times 64; for example,
      // with the table at 0x1000 and index 30, at 0x1000 + 30 * 64 = 0x1780.
      uint64_t header = GetLE(*elf, kShoff, 8) + GetLE(*elf, kShstrndx, 2) * 64;
      PutLE(elf, header + field, value, 8);
    };
  };
  struct {
    const char* what;
    std::function<void(std::string*)> change;
  } const kCases[] = {
      {"empty file", [](std::string* elf) { elf->clear(); }},
      {"shorter than the file header", [](std::string* elf) { elf->resize(63); }},
      {"cut before the end of the header table",
       [](std::string* elf) { elf->resize(elf->size() - 1); }},
      {"header table past the end", setHeader(kShoff, plain_.size() - 63, 8)},
      {"header table offset wraps", setHeader(kShoff, ~uint64_t{0} - 63, 8)},
      {"header size 32", setHeader(kShentsize, 32, 2)},
      {"header size 0", setHeader(kShentsize, 0, 2)},
      {"more headers than the file holds", setHeader(kShnum, 0xffff, 2)},
      {"no headers", setHeader(kShnum, 0, 2)},
      {"name table index out of range",
       [](std::string* elf) { PutLE(elf, kShstrndx, GetLE(*elf, kShnum, 2), 2); }},
      {"name table past the end", setNames(kShOffset, plain_.size())},
      {"name table too large to hold", setNames(kShSize, ~uint64_t{0})},
      {"name table ends past the end", setNames(kShSize, plain_.size())},
      {"name outside the name table",
       [](std::string* elf) {
         // Gives the second section header a name offset equal to the name table's size, one past
         // its last byte.
         uint64_t names = GetLE(*elf, kShoff, 8) + GetLE(*elf, kShstrndx, 2) * 64;
         PutLE(elf, GetLE(*elf, kShoff, 8) + 64 + kShName, GetLE(*elf, names + kShSize, 8), 4);
       }},
      {"name not terminated",
       [](std::string* elf) {
         Span names = Section(*elf, ".shstrtab");
         (*elf)[names.offset + names.size - 1] = 'x';
         // The last byte of ".shstrtab" is no longer a terminator, and the second header's name
         // starts there, so no terminator follows it.
         PutLE(elf, GetLE(*elf, kShoff, 8) + 64 + kShName, names.size - 1, 4);
       }},
      {"garbage",
       [](std::string* elf) {
         elf->resize(4096);
         uint32_t state = 12345;
         // A fixed seed makes the same 4096 bytes on every run, so this case always fails the same
         // way.
         for (char& c : *elf) c = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
       }},
  };
  // The "cut" case depends on this: dropping the file's last byte cuts the last section header.
  ASSERT_EQ(GetLE(plain_, kShoff, 8) + GetLE(plain_, kShnum, 2) * 64, plain_.size())
      << "the header table ends the file";
  for (const auto& c : kCases) {
    std::string elf = plain_;
    c.change(&elf);
    std::string path = Write("broken", elf);
    {
      LogCapture log;
      EXPECT_EQ(1, verifier_.readElf(path)) << c.what;
      EXPECT_EQ(1u, log.Lines().size()) << c.what;
    }
    // Empty even for ".text", because a failed readElf leaves the table empty.
    EXPECT_EQ("", verifier_.readSection(".text", path)) << c.what;  // The table was emptied.
    EXPECT_EQ("", verifier_.hashLib(path)) << c.what;
    EXPECT_FALSE(verifier_.verifyLib(signer_.cert, path)) << c.what;
  }
}

TEST_F(TavoSignTest, UnopenableFileFailsWithoutALine) {
  LogCapture log;
  EXPECT_EQ(-1, verifier_.readElf(Path("no-such-file")));
  // An empty name gives the scratch directory's own path, which opens as a directory and fails
  // like a missing file.
  EXPECT_EQ(-1, verifier_.readElf(Path("")));  // The scratch directory itself.
  EXPECT_TRUE(log.Lines().empty());
}

// A signed section whose place lies outside the file adds nothing to the
// digest, so the signature no longer matches.
TEST_F(TavoSignTest, SectionOutsideTheFileIsNotRead) {
  const uint64_t size = signed_.size();
  struct {
    const char* what;
    uint64_t field;
    uint64_t value;
  } const kCases[] = {
      {"offset past the end", kShOffset, size + 1},
      {"size past the end", kShSize, size},
      {"size too large to hold", kShSize, ~uint64_t{0}},
  };
  for (const auto& c : kCases) {
    std::string elf = signed_;
    PutLE(&elf, Section(elf, ".text").header + c.field, c.value, 8);
    std::string path = Write("outside", elf);
    ASSERT_EQ(0, verifier_.readElf(path)) << c.what;
    LogCapture log;
    EXPECT_EQ("", verifier_.readSection(".text", path)) << c.what;
    ASSERT_EQ(1u, log.Lines().size()) << c.what;
    EXPECT_EQ(0u, log.Lines()[0].find("TAVO_CODESIGN.error .text outside the file"))
        << log.Lines()[0];
    // A full 20-byte digest comes back even though ".text" adds nothing, so only the signature
    // check shows the change.
    EXPECT_EQ(20u, verifier_.hashLib(path).size()) << c.what;
    EXPECT_FALSE(verifier_.verifyLib(signer_.cert, path)) << c.what;
  }
}

TEST_F(TavoSignTest, ReadSectionReadsTheFirstOfAName) {
  ASSERT_EQ(0, verifier_.readElf(Path("signed")));
  Span text = Section(signed_, ".text");
  EXPECT_EQ(signed_.substr(text.offset, text.size), verifier_.readSection(".text", Path("signed")));

  // .init comes before .text in the header table; named ".text" too, it wins.
  std::string elf = signed_;
  Span init = Section(elf, ".init");
  // Copies the 4-byte name offset of ".text" into the ".init" header, so two sections share one
  // name and the earlier header is kept.
  PutLE(&elf, init.header + kShName, GetLE(elf, text.header + kShName, 4), 4);
  ASSERT_EQ(0, verifier_.readElf(Write("twice", elf)));
  EXPECT_EQ(elf.substr(init.offset, init.size), verifier_.readSection(".text", Path("twice")));
}

TEST_F(TavoSignTest, ReadSectionFailures) {
  ASSERT_EQ(0, verifier_.readElf(Write("vanishing", signed_)));
  LogCapture log;
  EXPECT_EQ("", verifier_.readSection(".no-such-section", Path("vanishing")));
  EXPECT_TRUE(log.Lines().empty());
  // The table still names ".text" after the file is removed, so readSection tries to open the file
  // and logs that it cannot.
  ASSERT_EQ(0, unlink(Path("vanishing").c_str()));
  EXPECT_EQ("", verifier_.readSection(".text", Path("vanishing")));
  EXPECT_EQ(std::vector<std::string>{Line("error", "binary file cannot be opened")}, log.Lines());
}

}  // namespace
