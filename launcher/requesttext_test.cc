#include "launcher/requesttext.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/str.h"

namespace {

std::vector<std::string> Tokens(const std::string& decoded) {
  GWStr text;
  text.set(decoded.data(), static_cast<int>(decoded.size()));
  std::vector<std::string> out;
  for (const RequestToken& t : TokenizeRequest(text)) out.push_back(decoded.substr(t.start, t.length));
  return out;
}

TEST(TokenizeRequestTest, Cases) {
  struct {
    std::string decoded;
    std::vector<std::string> tokens;
  } const kCases[] = {
      {"", {}},
      {R"(-AppId "ab" -AppAction "Start")", {"-AppId", "\"ab\"", "-AppAction", "\"Start\""}},
      {R"(-Host "a b")", {"-Host", "\"a b\""}},
      // A blank before "-" ends the value.
      {R"(-Host "a b" -Locale "x -y")", {"-Host", "\"a b\"", "-Locale", "\"x", "-y\""}},
      {R"(-AppId  "ab")", {"-AppId ", "\"ab\""}},
      {R"( -AppId "ab")", {"-AppId", "\"ab\""}},
      {R"(AppId "ab")", {"AppId", "\"ab\""}},
      {R"(-AppId "a"b")", {"-AppId", "\"a\"b\""}},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.tokens, Tokens(c.decoded)) << c.decoded;
}

TEST(MaskDecodedRequestTest, Cases) {
  struct {
    std::string decoded;
    std::string masked;
  } const kCases[] = {
      {R"(-AppId "ab" -ServerTokens "GWID=1; X=2" -Host "h")",
       R"(-AppId "ab" -ServerTokens "xxxx" -Host "h")"},
      {R"(-ServerTokens "a" -ServerTokens "b")", R"(-ServerTokens "xxxx" -ServerTokens "xxxx")"},
      {R"(-ServerTokens "s -t")", R"(-ServerTokens "xxxx" -t")"},
      {R"(-ServerTokens -Host "h")", R"(-ServerTokens "xxxx" "h")"},
      {R"(-AppId "-ServerTokens" -Host "secret")", R"(-AppId "-ServerTokens" -Host "secret")"},
      {"-ServerTokens", "-ServerTokens"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    GWStr decoded;
    decoded.set(c.decoded.c_str());
    GWStr masked;
    MaskDecodedRequest(decoded, &masked);
    EXPECT_EQ(c.masked, masked.str()) << c.decoded;
  }
}

TEST(MaskedMessageTest, OnlyHelloAndMarkersAreShown) {
  struct {
    const char* text;
    bool shown;
  } const kCases[] = {
      {"WEBPAGE_HELLO_TAVO", true},
      {"webpage_hello_tavo", false},  // the hello counts only as sent
      {" TAVOConnectAfterUpgrade", true},
      {"tavoinstallfinished \n", true},
      {"TAVOInstallFinishedX", false},
      {"LUFwcElk", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    GWStr text(c.text);
    EXPECT_STREQ(c.shown ? c.text : "xxxx", MaskedMessage(text)) << c.text;
  }
}

}  // namespace
