/*
 * Checks the request text helpers against tables of decoded requests. The tables cover how
 * TokenizeRequest cuts tokens and which tokens it marks secret, what MaskDecodedRequest writes,
 * and what MaskedMessage lets through. The SplitRequest tests run the whole splitting with a log
 * capture and a real CmdLine. They require that no log line, and no getter other than the server
 * tokens' getter, ever holds the marker text, and they fix the exact sequence of log lines for one
 * request. Requests holding NUL bytes are built with Bytes and Text so that the bytes after a NUL
 * still reach the code.
 */
#include "launcher/requesttext.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/tavocmd.h"
#include "support/str.h"
#include "tests/test.h"

namespace {

// Turns each token's range back into its text, so that cases compare strings instead of offsets;
// the explicit length keeps NUL bytes and trailing blanks.
std::vector<std::string> Tokens(const std::string& decoded) {
  GWStr text;
  text.set(decoded.data(), static_cast<int>(decoded.size()));
  std::vector<std::string> out;
  for (const RequestToken& t : TokenizeRequest(text)) out.push_back(decoded.substr(t.start, t.length));
  return out;
}

// A boundary is a blank followed by a double quote or "-". In `-AppId  "ab"` the first of the two
// blanks is followed by a blank, so it stays in the key "-AppId ". A leading blank ends an empty
// token, which is not kept. A quote inside a value, as in `"a"b"`, splits nothing.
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

// The bytes of a literal, NUL bytes included.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  // N - 1 drops only the literal's terminating NUL; building the string from a pointer would stop
  // at the first embedded NUL and lose the rest of the request.
  return std::string(text, N - 1);
}

GWStr Text(const std::string& bytes) {
  GWStr text;
  text.set(bytes.data(), static_cast<int>(bytes.size()));
  return text;
}

// The session tokens' text: the quoted text after each -ServerTokens that
// begins a token, and the value after a key that reads as -ServerTokens.
TEST(TokenizeRequestTest, MarksTheTokensThatHoldTheSessionTokens) {
  // In `-ServerTokens "GWID=abc -LEAKED1 x"` the blank before "-" splits the quoted text into two
  // tokens, and both are secret because each holds a byte between the quotes. In `-ServerTokens
  // -Host h` no quote follows the key, so everything after it is secret, which here is the single
  // token "-Host h".
  struct {
    std::string decoded;
    std::vector<std::string> secret;
  } const kCases[] = {
      {R"(-AppId "ab" -ServerTokens "GWID=1; X=2" -Host "h")", {"\"GWID=1; X=2\""}},
      {R"(-ServerTokens "GWID=abc -LEAKED1 x" -Host "h")", {"\"GWID=abc", "-LEAKED1 x\""}},
      {R"(-AppId -ServerTokens "LEAKED2")", {"\"LEAKED2\""}},  // a key without its value
      {Bytes("-ServerTokens\0 \"LEAKED3\""), {"\"LEAKED3\""}},
      {Bytes("-Host \"h\" -ServerTokens\0\"L4\" \"L5\""),
       {Bytes("-ServerTokens\0\"L4\""), "\"L5\""}},
      {R"(-ServerTokens "a" -ServerTokens "b")", {"\"a\"", "\"b\""}},
      {R"(-ServerTokens "unclosed -Host "h")", {"\"unclosed", "-Host", "\"h\""}},
      {R"(-ServerTokens -Host h)", {"-Host h"}},  // no quote: all that follows
      {R"(-Host -ServerTokens"L6")", {"-ServerTokens\"L6\""}},
      {R"(-AppId "-ServerTokens" -Host "h")", {}},  // inside a value: not a key
      {R"(-UserAgent "x-ServerTokens y" -Host "h")", {}},
      {"-ServerTokens", {}},
      {"", {}},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> secret;
    for (const RequestToken& t : TokenizeRequest(Text(c.decoded))) {
      if (t.secret) secret.push_back(c.decoded.substr(t.start, t.length));
    }
    EXPECT_EQ(c.secret, secret) << c.decoded;
  }
}

// Blanks between secret tokens stay unmarked, so each run gets its own "xxxx". In `-ServerTokens
// -Host "h"`, -Host is secret as the value after the key and "h" as quoted text, which gives two.
// `"s -t"` is one quoted span, blank included, so a single "xxxx" stands for both of its tokens.
TEST(MaskDecodedRequestTest, Cases) {
  struct {
    std::string decoded;
    std::string masked;
  } const kCases[] = {
      {R"(-AppId "ab" -ServerTokens "GWID=1; X=2" -Host "h")",
       R"(-AppId "ab" -ServerTokens "xxxx" -Host "h")"},
      {R"(-ServerTokens "a" -ServerTokens "b")", R"(-ServerTokens "xxxx" -ServerTokens "xxxx")"},
      {R"(-ServerTokens "s -t")", R"(-ServerTokens "xxxx")"},
      {R"(-ServerTokens "GWID=abc -LEAKED1 x" -Host "h")", R"(-ServerTokens "xxxx" -Host "h")"},
      {R"(-AppId -ServerTokens "LEAKED2")", R"(-AppId -ServerTokens "xxxx")"},
      {Bytes("-ServerTokens\0 \"LEAKED3\""), Bytes("-ServerTokens\0 \"xxxx\"")},
      {R"(-ServerTokens -Host "h")", R"(-ServerTokens "xxxx" "xxxx")"},
      {R"(-AppId "-ServerTokens" -Host "secret")", R"(-AppId "-ServerTokens" -Host "secret")"},
      {"-ServerTokens", "-ServerTokens"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    GWStr masked;
    MaskDecodedRequest(Text(c.decoded), &masked);
    EXPECT_EQ(c.masked, std::string(masked.str(), masked.length())) << c.decoded;
  }
}

// Requests, garbled ones among them, whose session tokens' text holds the
// marker "LEAKED". No line of the splitting may show it, and no other key may
// keep it.
TEST(SplitRequestTest, TheSessionTokensNeverReachTheLogOrAnotherKey) {
  // The last case shows why splitting stops at a key without "-". Here -LEAKED is taken as the
  // server tokens' value, and the next token, "x", sits in key position but begins with a double
  // quote, so no key is ever made from the marker.
  const std::string kCases[] = {
      R"(-AppId "ab" -ServerTokens "GWID=LEAKED" -Host "h")",
      R"(-ServerTokens "GWID=abc -LEAKED x" -Host "h")",
      R"(-AppId -ServerTokens "LEAKED")",
      Bytes("-ServerTokens\0 \"LEAKED\""),
      Bytes("-Host \"h\" -ServerTokens\0\"LEAKED\" \"LEAKED\""),
      R"(-ServerTokens "a -Host -b LEAKED" -AppId "x")",
      R"(-ServerTokens "a -Host "LEAKED"")",
      R"(-Host -ServerTokens"LEAKED")",
      R"(-ServerTokens "a -ServerTokens "LEAKED" c" -Host "h")",
      R"(-ServerTokens -LEAKED "x")",
  };
  // Pointers to the const getters of every key except the server tokens; each must come back
  // without the marker.
  bool (CmdLine::*const kOthers[])(GWStr*) const = {
      &CmdLine::GetAppId,    &CmdLine::GetAppAction, &CmdLine::GetLaunchParamsURL,
      &CmdLine::GetHost,     &CmdLine::GetSrvCertMd5, &CmdLine::GetUserAgent,
      &CmdLine::GetLocale,   &CmdLine::GetServerVersion, &CmdLine::GetTimeStamp,
  };
  for (const std::string& decoded : kCases) {
    LogCapture log;
    CmdLine cmd;
    SplitRequest(Text(decoded), &cmd);
    EXPECT_FALSE(log.Contains("LEAKED")) << log.Text();
    for (auto get : kOthers) {
      GWStr value;
      (cmd.*get)(&value);
      EXPECT_EQ(nullptr, strstr(value.str(), "LEAKED")) << decoded;
    }
  }
}

TEST(SplitRequestTest, LogsEachTokenAndHandsItOn) {
  LogCapture log;
  CmdLine cmd;
  SplitRequest(Text(R"(-AppId "ab" -ServerTokens "GWID=s" -Bogus "-y")"), &cmd);
  // For each token the splitting logs the raw token at error level, then the stripped one at info,
  // then CmdLine's own line. The secret value shows as xxxx in both of its lines, and "-y" keeps
  // its "-" because it sits in value position.
  EXPECT_EQ((std::vector<std::string>{
                "Tavo::LinuxAppLaucher.info Decoded msg = -AppId \"ab\" -ServerTokens \"xxxx\" "
                "-Bogus \"-y\" (linuxapplauncher)",
                "Tavo::LinuxAppLaucher.error bExpectKey = -AppId (linuxapplauncher)",
                "Tavo::LinuxAppLaucher.info command line = AppId (linuxapplauncher)",
                "Tavo::CmdParser.info Key = AppId (tavocmd)",
                "Tavo::LinuxAppLaucher.error not bExpectKey = \"ab\" (linuxapplauncher)",
                "Tavo::LinuxAppLaucher.info command line = ab (linuxapplauncher)",
                "Tavo::CmdParser.info Key = AppId, Value = ab (tavocmd)",
                "Tavo::LinuxAppLaucher.error bExpectKey = -ServerTokens (linuxapplauncher)",
                "Tavo::LinuxAppLaucher.info command line = ServerTokens (linuxapplauncher)",
                "Tavo::CmdParser.info Key = ServerTokens (tavocmd)",
                "Tavo::LinuxAppLaucher.error not bExpectKey = xxxx (linuxapplauncher)",
                "Tavo::LinuxAppLaucher.info command line = xxxx (linuxapplauncher)",
                "Tavo::CmdParser.info Key = ServerTokens, Value = xxxx (tavocmd)",
                "Tavo::LinuxAppLaucher.error bExpectKey = -Bogus (linuxapplauncher)",
                "Tavo::LinuxAppLaucher.info command line = Bogus (linuxapplauncher)",
                "Tavo::CmdParser.info Key = Bogus (tavocmd)",
                "Tavo::LinuxAppLaucher.error not bExpectKey = \"-y\" (linuxapplauncher)",
                "Tavo::LinuxAppLaucher.info command line = -y (linuxapplauncher)",
                "Tavo::CmdParser.info Unknown key. Ignoring (tavocmd)",
            }),
            log.Lines());
  GWStr tokens;
  // CmdLine receives the stripped value without its quotes; only the log lines are masked.
  EXPECT_TRUE(cmd.GetServerTokens(&tokens));
  EXPECT_STREQ("GWID=s", tokens.str());
}

// The hello is matched exactly, so its lower-case form is masked. The markers are trimmed and
// compared ignoring case. A trailing "X" changes the length and masks the text, and so does an
// empty message.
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
