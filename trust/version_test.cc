#include "trust/version.h"

#include <gtest/gtest.h>

#include "tests/test.h"

namespace {

TEST(GwCompareVersionTest, Cases) {
  struct {
    const char* client;
    const char* server;
    int result;
  } const kCases[] = {
      {"9.1.1812", "9.1.1812", 0},
      {"9.1.1812", "9.1.1900", -1},
      {"9.1.1812", "9.1.1", 1},
      {"9.1.1812", "9.1.1812.1", -1},  // field counts differ
      {"9.1.0", "9.1", -1},
      {"9.1", "9.2.5", -1},
      {"10.0", "9.9", 1},  // numbers, not text
      {"09.1", "9.1", 0},
      {"9,1 2", "9.1.2", 0},   // every separator counts
      {"9..1", "9.1", 0},      // a run of separators is one
      {"", "9.1", -1},
      {"", "", -1},
      {"9.1", "", 1},
      {nullptr, "1", -1},
      {"1", nullptr, 1},
      {"9.1b", "9.1", 0},      // a stray character ends the field like a separator
      {"9-1", "9.1", 0},
      {"abc", "1", -1},        // no digits: one field of 0
      {"18446744073709551615", "18446744073709551614", 1},
      {"18446744073709551617", "1", 1},  // past 64 bits, never wrapped
      {"1", "18446744073709551616", -1},
      {"9.99999999999999999999999", "9.99999999999999999999998", 1},
      {"0000000000000000000000001", "1", 0},
      {"00", "0", 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.result, gwCompareVersion(c.client, c.server))
        << (c.client ? c.client : "(null)") << " vs " << (c.server ? c.server : "(null)");
  }
}

TEST(GwCompareVersionTest, LogsEachFieldAsWritten) {
  LogCapture log;
  gwCompareVersion("9.018446744073709551617", "9.1");
  EXPECT_TRUE(log.Contains("gwCompareVersion().info Client: 18446744073709551617 Server: 1"))
      << log.Text();
}

}  // namespace
