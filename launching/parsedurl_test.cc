/*
 * Checks ParsedUrl on a table of URLs and then checks that a second set() discards everything the
 * first one found.
 */
#include "launching/parsedurl.h"

#include <gtest/gtest.h>

namespace {

TEST(ParsedUrlTest, Cases) {
  struct {
    const char* url;
    int scheme;
    const char* host;
    // Zero in this column stands for a rejected port, so the loop expects `valid` to be false
    // exactly there.
    int port;  // 0: a bad URL
    const char* path;
  } const kCases[] = {
      {"h:8443", 2, "h", 8443, "/"},
      {"http://h/x/y", 1, "h", 80, "/x/y"},
      {"HTTP://h", 1, "h", 80, "/"},
      {"https://gw.example.com", 2, "gw.example.com", 443, "/"},
      {"https://[fe80::1]:4443/p", 2, "fe80::1", 4443, "/p"},
      {"https://[::1]", 2, "::1", 443, "/"},
      {"https://[::1]:", 2, "::1", 443, "/"},
      {"https://h:", 2, "h:", 443, "/"},  // a lone ":" stays in the host
      {"https://h:0/x", 2, "h", 443, "/x"},
      {"https://h:65535/", 2, "h", 65535, "/"},
      {"https://h:65536/", 2, "h", 0, "/"},  // never wrapped into 16 bits
      {"https://gw:70000", 2, "gw", 0, "/"},
      {"https://[::1]:65979/p", 2, "::1", 0, "/p"},
      {"https://h:99999999999999999999/", 2, "h", 0, "/"},
      {"https://h:0000443", 2, "h", 443, "/"},
      {"https://h:12ab/", 2, "h", 12, "/"},
      {"ftp://h:21/f", 2, "h", 21, "/f"},
      {"127.0.0.1:4443", 2, "127.0.0.1", 4443, "/"},
      {"", 2, "", 443, "/"},
      {nullptr, 2, "", 443, "/"},
      {"https:///path", 2, "", 443, "/path"},
      {"https://[fe80::1", 2, "fe80::1", 443, "/"},
  };
  for (const auto& c : kCases) {
    ParsedUrl url;
    url.set(c.url);
    const char* label = c.url ? c.url : "(null)";
    EXPECT_STREQ(c.url ? c.url : "", url.text.str()) << label;
    EXPECT_EQ(c.scheme, url.scheme) << label;
    EXPECT_STREQ(c.host, url.host.str()) << label;
    EXPECT_EQ(c.port, url.port) << label;
    EXPECT_EQ(c.port != 0, url.valid) << label;
    EXPECT_STREQ(c.path, url.path.str()) << label;
  }
}

// The 81000 in between marks the URL invalid, and the following set("b") must make it valid again
// with every default restored.
TEST(ParsedUrlTest, SettingAgainParsesAfresh) {
  ParsedUrl url;
  url.set("http://a:81/x");
  url.set("http://a:81000/x");
  url.set("b");
  EXPECT_EQ(2, url.scheme);
  EXPECT_STREQ("b", url.host.str());
  EXPECT_EQ(443, url.port);
  EXPECT_STREQ("/", url.path.str());
  EXPECT_TRUE(url.valid);
}

}  // namespace
