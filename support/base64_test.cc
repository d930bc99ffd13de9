/*
 * Tests Base64 against the RFC vectors, a round trip of all 256 byte values, refused sizes, and
 * decoding failures together with the byte counts they report.
 */
#include "support/base64.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Vector {
  const char* plain;
  const char* encoded;
};

// RFC 4648, section 10.
const Vector kRfcVectors[] = {
    {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

TEST(Base64Test, EncodesRfcVectors) {
  for (const Vector& v : kRfcVectors) {
    char out[16];
    ASSERT_EQ(0, GWUtilEncode64ToBuffer(v.plain, strlen(v.plain), out, sizeof out)) << v.plain;
    EXPECT_STREQ(v.encoded, out);
  }
}

TEST(Base64Test, DecodesRfcVectors) {
  for (const Vector& v : kRfcVectors) {
    char out[16];
    int n = -1;
    ASSERT_EQ(0, GWUtilDecode64ToBuffer(v.encoded, strlen(v.encoded), out, sizeof out, &n))
        << v.encoded;
    EXPECT_EQ(std::string(v.plain), std::string(out, n));
  }
}

TEST(Base64Test, RoundTripsEveryByteValue) {
  unsigned char all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  // 256 bytes form 86 groups of three, the last one partial: 344 characters and a terminator, well
  // under 400.
  char encoded[400];
  ASSERT_EQ(0, GWUtilEncode64ToBuffer(all, 256, encoded, sizeof encoded));
  // The decoder asks for 3 * 86 = 258 bytes of capacity, though only 256 are produced.
  unsigned char decoded[258];  // 3 bytes a group of 4, padding included
  int n = 0;
  ASSERT_EQ(0, GWUtilDecode64ToBuffer(encoded, strlen(encoded), decoded, sizeof decoded, &n));
  ASSERT_EQ(256, n);
  EXPECT_EQ(0, memcmp(all, decoded, 256));
}

TEST(Base64Test, EncodingNeedsRoomForTheTerminator) {
  char out[8];
  memset(out, 'x', sizeof out);
  // Four places hold "YWJj" but not its terminator, so the call is refused.
  EXPECT_EQ(-1, GWUtilEncode64ToBuffer("abc", 3, out, 4));
  EXPECT_EQ('x', out[0]) << "a refused encoding writes nothing";
  EXPECT_EQ(0, GWUtilEncode64ToBuffer("abc", 3, out, 5));
  EXPECT_STREQ("YWJj", out);
  EXPECT_EQ(-1, GWUtilEncode64ToBuffer(nullptr, 3, out, sizeof out));
  EXPECT_EQ(-1, GWUtilEncode64ToBuffer("abc", -1, out, sizeof out));
}

struct DecodeCase {
  const char* in;
  int capacity;
  int result;
  int length;  // reported even on failure
  const char* why;
};

// The counts show bytes written before a failure was known: "Y!==" gives 1 byte before the break
// at "=", and "=QID" gives 3 bytes because "=" in the first place is just a bad character.
const DecodeCase kDecodeCases[] = {
    {"YQ==", 3, 0, 1, "one byte from two padding characters"},
    {"YQ==YWJj", 6, 0, 1, "everything after a padded group is ignored"},
    {"YWI=", 3, 0, 2, "two bytes from one padding character"},
    {"YQ", 3, -1, 0, "length not a multiple of 4"},
    {"Y!==", 3, -1, 1, "character outside the alphabet still counts"},
    {"=QID", 3, -1, 3, "padding in the first position"},
    {"Y=ID", 3, -1, 3, "padding in the second position"},
    {"YWJjYWJj", 5, -1, 0, "capacity below 3 per group"},
    {"YWJj\nWJj", 6, -1, 6, "line break inside the text"},
};

TEST(Base64Test, DecodingCases) {
  for (const DecodeCase& c : kDecodeCases) {
    unsigned char out[16];
    int n = -1;
    EXPECT_EQ(c.result, GWUtilDecode64ToBuffer(c.in, strlen(c.in), out, c.capacity, &n)) << c.why;
    EXPECT_EQ(c.length, n) << c.why;
  }
}

// Every input is 8 characters, two groups needing exactly capacity 6, so these calls are not
// refused for size and actually decode into the buffer.
TEST(Base64Test, DecodingNeverWritesPastCapacity) {
  // Garbage of every shape, decoded into a buffer with guard bytes after the
  // capacity: the guard must survive.
  const char* inputs[] = {"////////", "========", "\xff\xff\xff\xff", "AAAA====", "Zm9vYmFy"};
  for (const char* in : inputs) {
    unsigned char out[6 + 4];
    memset(out, 0xAB, sizeof out);
    int n = 0;
    GWUtilDecode64ToBuffer(in, strlen(in), out, 6, &n);
    EXPECT_LE(n, 6) << in;
    for (int i = 6; i < 10; ++i) EXPECT_EQ(0xAB, out[i]) << in;
  }
}

TEST(Base64Test, DecodingEmptyInputAndNulls) {
  int n = -1;
  // A zero length needs no buffer, so a null output is accepted and the count is 0.
  EXPECT_EQ(0, GWUtilDecode64ToBuffer("", 0, nullptr, 0, &n));
  EXPECT_EQ(0, n);
  unsigned char out[3];
  EXPECT_EQ(-1, GWUtilDecode64ToBuffer(nullptr, 4, out, 3, &n));
  EXPECT_EQ(-1, GWUtilDecode64ToBuffer("YWJj", 4, out, 3, nullptr));
}

}  // namespace
