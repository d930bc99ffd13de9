/*
 * Checks Digest against fixed digests, its idle state before Start and after Finish, the
 * independence of a copy from its source, and the hex rendering.
 */
#include "trust/digest.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(DigestTest, KnownAnswers) {
  struct {
    Digest::Algorithm algorithm;
    std::vector<std::string> pieces;
    const char* hex;
  } const kCases[] = {
      // RFC 1321, appendix A.5.
      {Digest::kMd5, {}, "d41d8cd98f00b204e9800998ecf8427e"},
      {Digest::kMd5, {"message ", "digest"}, "f96b697d7cb7938d525a2f31aaf161d0"},
      {Digest::kSha1, {}, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {Digest::kSha1, {"a", "bc"}, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {Digest::kSha256, {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {Digest::kSha256,
       {"ab", "", "c"},
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& c : kCases) {
    Digest digest;
    ASSERT_TRUE(digest.Start(c.algorithm));
    // Input arrives in pieces, one of them empty, to show that the split does not change the
    // result; an empty list digests nothing.
    for (const auto& piece : c.pieces) EXPECT_TRUE(digest.Update(piece.data(), piece.size()));
    EXPECT_EQ(c.hex, LowerHex(digest.Finish()));
  }
}

TEST(DigestTest, NeedsStartBeforeUseAndAfterFinish) {
  Digest digest;
  // A fresh Digest has no context, so Update fails and Finish yields an empty string.
  EXPECT_FALSE(digest.Update("x", 1));
  EXPECT_EQ("", digest.Finish());
  ASSERT_TRUE(digest.Start(Digest::kSha1));
  ASSERT_TRUE(digest.Update("abandoned", 9));
  ASSERT_TRUE(digest.Start(Digest::kSha1));  // Starts over.
  // The result equals the digest of empty input, so the second Start dropped the abandoned bytes;
  // Finish then leaves it idle again.
  EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", LowerHex(digest.Finish()));
  EXPECT_FALSE(digest.Update("x", 1));
  EXPECT_EQ("", digest.Finish());
}

// A copy goes on alone: what it is fed does not reach the original.
TEST(DigestTest, CopyGoesOnAlone) {
  Digest original;
  ASSERT_TRUE(original.Start(Digest::kSha1));
  ASSERT_TRUE(original.Update("a", 1));
  Digest copy;
  ASSERT_TRUE(copy.CopyFrom(original));
  ASSERT_TRUE(copy.Update("bc", 2));
  ASSERT_TRUE(original.Update("x", 1));
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", LowerHex(copy.Finish()));  // "abc"
  EXPECT_EQ("2a2e1206b4222b0d7cc8c8a1d8b302ee70cfe817", LowerHex(original.Finish()));  // "ax"

  Digest idle;
  // copy is running again so the failed CopyFrom below is seen to stop it.
  ASSERT_TRUE(copy.Start(Digest::kSha1));
  EXPECT_FALSE(copy.CopyFrom(idle));  // Nothing running to copy: nothing runs here either.
  EXPECT_FALSE(copy.Update("x", 1));
}

TEST(DigestTest, LowerHex) {
  EXPECT_EQ("", LowerHex(""));
  // The bytes put both nibble edges, 0 and f, in each position, plus bytes with the top bit set.
  EXPECT_EQ("00090a0f10a0ff7f", LowerHex(std::string("\x00\x09\x0a\x0f\x10\xa0\xff\x7f", 8)));
}

}  // namespace
