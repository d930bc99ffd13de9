/*
 * Exercises GWStr through its public methods with table-driven gtest cases: the growth steps of
 * reallocate and of appending, slack when constructed from text, null and negative-length edge
 * cases, comparison, replace with padding and clipping, searches, substr, case and trim, format,
 * and the sharing rules of pooled and heap copies. Each test builds its own strings. The pooled
 * test must initialise its GWUtilMemPool before the strings use it and release it only after they
 * are gone, which is why those strings live in an inner block.
 */
#include "support/str.h"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "support/mempool.h"

namespace {

// Builds from str() and length() rather than from the zero-terminated text, so the zero bytes that
// replace pads in, and any bytes after them, are compared too.
std::string Bytes(const GWStr& s) { return std::string(s.str(), s.length()); }

TEST(GWStrTest, GrowthSteps) {
  // The table shows the steps: asks up to 63 round to multiples of 64 (63 → 64, 64 → 128), 1,023 →
  // 1,024 and 1,024 → 2,048 step by 1,024, and 5,000 → 8,192 steps by 4,096; the capacity always
  // exceeds the ask, leaving room for the terminator.
  struct {
    int ask;
    int capacity;
  } const kCases[] = {
      {0, 64}, {63, 64}, {64, 128}, {1023, 1024}, {1024, 2048}, {4095, 4096}, {5000, 8192},
  };
  for (const auto& c : kCases) {
    GWStr s;
    s.reallocate(c.ask);
    EXPECT_EQ(c.capacity, s.capacity()) << c.ask;
    // Reserving storage alone must leave the text empty and still terminated.
    EXPECT_STREQ("", s.str());
  }
}

// The text constructor reserves the length plus 100 bytes, so "abc" gets 103; a null text still
// gets a 100-byte buffer, unlike set(nullptr) on a default string below.
TEST(GWStrTest, ConstructedFromTextHasSlack) {
  GWStr s("abc");
  EXPECT_EQ(3, s.length());
  EXPECT_EQ(103, s.capacity());
  GWStr empty(static_cast<const char*>(nullptr));
  EXPECT_EQ(0, empty.length());
  EXPECT_EQ(100, empty.capacity());
}

TEST(GWStrTest, SetAndAppendKeepTheTerminator) {
  GWStr s;
  s.set(nullptr);
  EXPECT_EQ(0, s.capacity()) << "nothing was stored for a null text";
  EXPECT_STREQ("", s.str());
  s.set("hello");
  s.append(", world");
  s.appendChar('!');
  s.append(nullptr);
  s.append("xyz", -3);
  EXPECT_STREQ("hello, world!", s.str());
  EXPECT_EQ(13, s.length());
  s.set("hi", -1);
  EXPECT_STREQ("hello, world!", s.str()) << "a negative length sets nothing";
  // The source lies inside this string's own buffer, at offset 7 of "hello, world!", so set has to
  // cope with overlapping bytes.
  s.set(s.str() + 7, 5);
  EXPECT_STREQ("world", s.str()) << "set from its own bytes";
  s.clear();
  EXPECT_TRUE(s.isEmpty());
  EXPECT_STREQ("", s.str());
}

TEST(GWStrTest, AppendingManyBytesGrowsInSteps) {
  GWStr s;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    s.appendChar(static_cast<char>('a' + i % 26));
    expected += static_cast<char>('a' + i % 26);
    // Capacity must stay strictly above length at every step, so the terminator always has room
    // while growth crosses each boundary up to 5,000 bytes.
    ASSERT_GT(s.capacity(), s.length());
  }
  EXPECT_EQ(expected, Bytes(s));
}

TEST(GWStrTest, AppendingGrowsTheStorageGeometrically) {
  // 4 MiB in pieces of one TLS record: growth by a fixed step would move the
  // text about a thousand times; doubling moves it about twenty times.
  const std::string piece(16384, 'r');
  GWStr s;
  int growths = 0;
  for (int i = 0; i < 256; ++i) {
    const int before = s.capacity();
    s.append(piece.data(), static_cast<int>(piece.size()));
    // Counts only the appends that changed the capacity; 256 pieces of 16,384 bytes make 4 MiB.
    growths += s.capacity() != before;
  }
  EXPECT_EQ(4 << 20, s.length());
  EXPECT_LE(growths, 20);
  // Doubling may overshoot the text; the bound allows twice the length plus 8,192 bytes.
  EXPECT_LT(s.capacity(), 2 * s.length() + 8192) << "at most about twice the text";
  EXPECT_EQ(std::string(4 << 20, 'r'), Bytes(s));
}

TEST(GWStrTest, CharAt) {
  // 0xE9 is above 127, so charAt returns it sign-extended as a negative int; position 2 is the
  // terminator and -1 is outside, and both give 0.
  GWStr s("a\xe9");
  EXPECT_EQ('a', s.charAt(0));
  EXPECT_EQ(static_cast<signed char>('\xe9'), s.charAt(1)) << "bytes are signed";
  EXPECT_EQ(0, s.charAt(2));
  EXPECT_EQ(0, s.charAt(-1));
}

TEST(GWStrTest, Compare) {
  struct {
    const char* a;
    const char* b;
    int result;
  } const kCases[] = {
      {"abc", "abcd", -1}, {"abcd", "abc", 1}, {"abc", "abc", 0},
      {"abd", "abcd", 1},  {"", "", 0},        {"", "a", -1},
  };
  // Equal prefixes are decided by length ("abc" < "abcd"); a differing byte decides on its own
  // ("abd" > "abcd" although it is shorter).
  for (const auto& c : kCases) {
    GWStr a(c.a);
    GWStr b(c.b);
    EXPECT_EQ(c.result, a.compare(b)) << c.a << " vs " << c.b;
  }
}

TEST(GWStrTest, Replace) {
  struct {
    const char* start;
    int pos;
    int count;
    const char* with;
    std::string result;
    const char* why;
  } const kCases[] = {
      {"abc", 10, 0, "x", std::string("abc\0\0\0\0\0\0\0x", 11), "past the end pads with zeros"},
      {"hello", 1, 3, "EY", "hEYo", "shorter replacement"},
      {"hello", 1, 1, "EEE", "hEEEllo", "longer replacement"},
      {"hello", 5, 0, "!", "hello!", "at the end appends"},
      {"hello", 0, 5, "bye", "bye", "whole text assigns"},
      {"hello", 3, 100, "P", "helP", "count clipped to the end"},
      {"", 0, 0, "", "", "empty on empty"},
  };
  // Every case starts from a fresh heap string; in the first, "abc" is padded with seven zero
  // bytes up to position 10, and the x makes 11 bytes in all.
  for (const auto& c : kCases) {
    GWStr s(c.start);
    s.replace(c.pos, c.count, c.with);
    EXPECT_EQ(c.result, Bytes(s)) << c.why;
    // Checks the terminator directly, because Bytes() never reads past length().
    EXPECT_EQ(0, s.str()[s.length()]) << c.why;
  }
  GWStr s("abc");
  s.replace(0, 1, "x", -1);
  EXPECT_STREQ("abc", s.str()) << "a negative length replaces nothing";
}

// A never-stored string points at a shared zero byte; after an empty replace on one, another
// never-stored string must still read as empty.
TEST(GWStrTest, ReplaceOnNeverStoredStringWritesNothingShared) {
  GWStr s;
  s.replace(0, 0, "", 0);
  GWStr other;
  EXPECT_STREQ("", other.str());
  EXPECT_EQ(0, s.length());
}

TEST(GWStrTest, Searches) {
  GWStr s("a,b,c;d");
  // In "a,b,c;d" the commas are at 1 and 3 and the ';' at 5; a start past the end gives -1.
  EXPECT_EQ(1, s.findChar(',', 0));
  EXPECT_EQ(3, s.findChar(',', 2));
  EXPECT_EQ(-1, s.findChar(',', 4));
  EXPECT_EQ(-1, s.findChar(',', 99));
  // A negative start makes findLastChar search from the end; ';' at 5 lies after 4, so the search
  // from 4 gives -1.
  EXPECT_EQ(3, s.findLastChar(',', -1));
  EXPECT_EQ(1, s.findLastChar(',', 2));
  EXPECT_EQ(-1, s.findLastChar(';', 4));
  EXPECT_EQ(2, s.find("b,c", 0));
  EXPECT_EQ(-1, s.find("b,c", 3));
  EXPECT_EQ(-1, s.find("x", 0));
  GWStr needle("c;d");
  EXPECT_EQ(4, s.findStr(needle, 0));
  EXPECT_EQ(-1, s.findStr(needle, 5));
  GWStr tooLong("a,b,c;d;e");
  // A needle longer than the whole text gives -1.
  EXPECT_EQ(-1, s.findStr(tooLong, 0));
}

TEST(GWStrTest, Substr) {
  GWStr s("hello world");
  GWStr out;
  // A count past the end is clipped (6 with 100 gives "world"); a start equal to the length or a
  // negative count gives an empty result, and out is overwritten by each call.
  EXPECT_STREQ("world", s.substr(6, 100, &out));
  EXPECT_STREQ("hello", s.substr(0, 5, &out));
  EXPECT_STREQ("", s.substr(11, 1, &out));
  EXPECT_STREQ("", s.substr(3, -1, &out));
  EXPECT_EQ(0, out.length());
}

TEST(GWStrTest, CaseAndTrim) {
  // Fixes the C locale so that the classification used by trim, toUpper and toLower does not
  // depend on the environment.
  setlocale(LC_CTYPE, "C");
  GWStr s(" \t Mixed Case \r\n");
  // Three leading bytes (space, tab, space) and three trailing bytes (space, CR, LF) make 6
  // removed.
  EXPECT_EQ(6, s.trim());
  EXPECT_STREQ("Mixed Case", s.str());
  s.toUpper();
  EXPECT_STREQ("MIXED CASE", s.str());
  s.toLower();
  EXPECT_STREQ("mixed case", s.str());
  GWStr blank("   ");
  EXPECT_EQ(3, blank.trim());
  EXPECT_STREQ("", blank.str());
}

TEST(GWStrTest, FormatGrowsUntilTheTextFits) {
  GWStr s;
  // Returns the printed length as snprintf counts it: "42-ab" is 5.
  EXPECT_EQ(5, s.format("%d-%s", 42, "ab"));
  EXPECT_STREQ("42-ab", s.str());
  std::string big(3000, 'z');
  // 3,000 bytes plus '!' do not fit in the storage left by the first call, so format must grow and
  // print again; the length returned is 3,001.
  EXPECT_EQ(3001, s.format("%s!", big.c_str()));
  EXPECT_EQ(big + "!", Bytes(s));
  EXPECT_EQ(2, s.format("%s", "ok"));
  EXPECT_STREQ("ok", s.str()) << "format starts again at position 0";
}

// Pooled copies share the original's buffer: in-place changes, and sets that fit, show through
// both until an append grows the copy into storage of its own.
TEST(GWStrTest, PooledCopySharesUntilItGrows) {
  GWUtilMemPool pool;
  pool.poolInit();
  {
    GWStr original(&pool);
    original.set("ABCDEF");
    GWStr copy(original);
    EXPECT_EQ(original.str(), copy.str());
    copy.toLower();
    EXPECT_STREQ("abcdef", original.str()) << "an in-place change shows in the original";
    GWStr second(original);
    second.set("xyz");
    EXPECT_STREQ("xyz", original.str()) << "a set that fits shows in the original";
    GWStr third(original);
    third.append("!");
    EXPECT_NE(original.str(), third.str()) << "growth moves the copy";
    third.set("QQ");
    // After its growth, third writes into its own buffer, so original keeps "xyz".
    EXPECT_STREQ("xyz", original.str());
    EXPECT_STREQ("QQ", third.str());
  }
  pool.poolRelease();
}

// Without a pool the copy owns a heap copy, so changes stay apart, and copying a never-stored
// string allocates nothing.
TEST(GWStrTest, HeapCopyIsIndependent) {
  GWStr original("abc");
  GWStr copy(original);
  copy.toUpper();
  EXPECT_STREQ("abc", original.str());
  EXPECT_STREQ("ABC", copy.str());
  GWStr never;
  GWStr neverCopy(never);
  EXPECT_EQ(0, neverCopy.capacity());
}

}  // namespace
