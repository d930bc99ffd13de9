/*
 * Drives CmdLine through sequences of AddToken calls and checks the getters, the predicates and
 * the log afterwards. Value calls one getter through a member pointer and returns "(absent)" when
 * the getter reports false, so presence and content are checked in one comparison.
 */
#include "launcher/tavocmd.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test.h"

namespace {

std::string Value(bool (CmdLine::*get)(GWStr*) const, const CmdLine& cmd) {
  // Preset so that a getter which leaves its output alone shows differently from one that copies
  // an empty value.
  GWStr out("untouched");
  return (cmd.*get)(&out) ? std::string(out.str()) : std::string("(absent)");
}

TEST(CmdLineTest, KeysAndValues) {
  CmdLine cmd;
  cmd.AddToken("AppId", true);
  cmd.AddToken("ab", false);
  cmd.AddToken("Host", true);  // a key without a value is present, empty
  cmd.AddToken("AppAction", true);
  cmd.AddToken("Stop", false);
  // Naming AppId again empties "ab" before "cd" is stored.
  cmd.AddToken("AppId", true);
  cmd.AddToken("cd", false);  // the last occurrence wins
  EXPECT_EQ("cd", Value(&CmdLine::GetAppId, cmd));
  EXPECT_EQ("", Value(&CmdLine::GetHost, cmd));
  EXPECT_EQ("Stop", Value(&CmdLine::GetAppAction, cmd));
  EXPECT_EQ("(absent)", Value(&CmdLine::GetLocale, cmd));
  GWStr kept("kept");
  EXPECT_FALSE(cmd.GetLocale(&kept));
  EXPECT_STREQ("kept", kept.str()) << "an absent key leaves the output alone";
}

TEST(CmdLineTest, UnknownKeysAndStrayValues) {
  LogCapture log;
  CmdLine cmd;
  cmd.AddToken("Host", true);
  cmd.AddToken("Bogus", true);  // unknown: the pending key stays Host
  cmd.AddToken("h1", false);
  cmd.AddToken("Bogus", true);
  cmd.AddToken("stray", false);  // no pending key any more
  cmd.AddToken("appid", true);   // case counts
  // A null token is refused with an error line and changes no state.
  cmd.AddToken(nullptr, false);
  EXPECT_EQ("h1", Value(&CmdLine::GetHost, cmd));
  EXPECT_EQ("(absent)", Value(&CmdLine::GetAppId, cmd));
  EXPECT_TRUE(log.Contains("Tavo::CmdParser.info Unknown key. Ignoring"));
  EXPECT_TRUE(log.Contains("Tavo::CmdParser.error Invalid parameter"));
}

TEST(CmdLineTest, ServerTokensValueIsNeverLogged) {
  LogCapture log;
  CmdLine cmd;
  cmd.AddToken("ServerTokens", true);
  cmd.AddToken("GWID=secret", false);
  EXPECT_EQ("GWID=secret", Value(&CmdLine::GetServerTokens, cmd));
  EXPECT_TRUE(log.Contains("Key = ServerTokens, Value = xxxx"));
  EXPECT_FALSE(log.Contains("secret"));
}

// A secret token holds part of the session tokens' text that the splitting
// found where another key or value should stand.
TEST(CmdLineTest, SecretTokensAreMaskedAndKeptOnlyAsServerTokens) {
  LogCapture log;
  CmdLine cmd;
  cmd.AddToken("Host", true);
  // Host is pending; the secret value is dropped but still ends the pending key, so Host stays
  // empty.
  cmd.AddToken("s3cr3t1", false, true);  // dropped: the value of another key
  cmd.AddToken("AppId", true, true);    // names no key
  // Ignored as a value with no pending key, since the secret key token named nothing.
  cmd.AddToken("s3cr3t2", false);
  cmd.AddToken("ServerTokens", true);
  cmd.AddToken("s3cr3t3", false, true);
  EXPECT_EQ("", Value(&CmdLine::GetHost, cmd));
  EXPECT_EQ("(absent)", Value(&CmdLine::GetAppId, cmd));
  EXPECT_EQ("s3cr3t3", Value(&CmdLine::GetServerTokens, cmd));
  // The exact lines show that neither the secret values nor the secret key name reach the log.
  EXPECT_EQ((std::vector<std::string>{
                "Tavo::CmdParser.info Key = Host (tavocmd)",
                "Tavo::CmdParser.error Value of Host is part of the session tokens. Ignoring "
                "(tavocmd)",
                "Tavo::CmdParser.info Key = xxxx (tavocmd)",
                "Tavo::CmdParser.info Unknown key. Ignoring (tavocmd)",
                "Tavo::CmdParser.info Key = ServerTokens (tavocmd)",
                "Tavo::CmdParser.info Key = ServerTokens, Value = xxxx (tavocmd)",
            }),
            log.Lines());
}

TEST(CmdLineTest, BrowserType) {
  struct {
    const char* agent;  // null: absent
    const char* type;   // null: false
  } const kCases[] = {
      {"Mozilla/5.0 (X11) Gecko Firefox/120", "firefox"},
      {"Mozilla/5.0 Chrome/120 Edge/18", "ie"},
      {"Mozilla/5.0 Chrome/120 Safari", "chrome"},
      {"firefox lower case", "chrome"},
      {"", "chrome"},
      {nullptr, nullptr},
  };
  // "Edge" counts only when "Firefox" is absent, and matching is case-sensitive, so a lower-case
  // "firefox" gives chrome.
  for (const auto& c : kCases) {
    CmdLine cmd;
    if (c.agent) {
      cmd.AddToken("UserAgent", true);
      cmd.AddToken(c.agent, false);
    }
    // Preset so that the absent case shows the output unchanged.
    GWStr type("untouched");
    EXPECT_EQ(c.type != nullptr, cmd.GetBrowserType(&type));
    EXPECT_STREQ(c.type ? c.type : "untouched", type.str());
  }
}

TEST(CmdLineTest, TimeStamp) {
  struct {
    const char* value;
    uint64_t seconds;
  } const kCases[] = {
      {"1700000000123", 1700000000},
      {"  42  ", 42},
      {"12ab", 12},
      {"-5", 0},
      {"", 0},
  };
  // Spaces are trimmed and the digits stop at the first other character, so "12ab" gives 12.
  for (const auto& c : kCases) {
    CmdLine cmd;
    cmd.AddToken("TimeStamp", true);
    cmd.AddToken(c.value, false);
    // Preset to 99 to show that 0 is written first, even when the key is absent.
    uint64_t seconds = 99;
    EXPECT_TRUE(cmd.GetTimeStampSeconds(&seconds));
    EXPECT_EQ(c.seconds, seconds) << c.value;
  }
  CmdLine empty;
  uint64_t seconds = 99;
  EXPECT_FALSE(empty.GetTimeStampSeconds(&seconds));
  EXPECT_EQ(0u, seconds);
  GWStr stamp("old");
  EXPECT_FALSE(empty.GetTimeStamp(&stamp));
  EXPECT_STREQ("", stamp.str()) << "GetTimeStamp empties its output first";
}

TEST(CmdLineTest, ActionPredicatesIgnoreCase) {
  struct {
    const char* action;
    bool start, stop, uninstall, cookie;
  } const kCases[] = {
      {"Start", true, false, false, false},    {"start", true, false, false, false},
      {"STOP", false, true, false, false},     {"uninstall", false, false, true, false},
      {"setpvcookie", false, false, false, true}, {"Restart", false, false, false, false},
  };
  // Case is ignored but the whole word must match, so "Restart" matches no action.
  for (const auto& c : kCases) {
    CmdLine cmd;
    cmd.AddToken("AppAction", true);
    cmd.AddToken(c.action, false);
    EXPECT_EQ(c.start, cmd.IsStart()) << c.action;
    EXPECT_EQ(c.stop, cmd.IsStop()) << c.action;
    EXPECT_EQ(c.uninstall, cmd.IsUninstall()) << c.action;
    EXPECT_EQ(c.cookie, cmd.IsSetPVCookie()) << c.action;
  }
  CmdLine none;
  EXPECT_FALSE(none.IsStart());
  // With no AppId, IsPostureVerifier is false as well.
  EXPECT_FALSE(none.IsPostureVerifier());
  none.AddToken("AppId", true);
  // Upper-case "PV" still counts as the posture verifier.
  none.AddToken("PV", false);
  EXPECT_TRUE(none.IsPostureVerifier());
}

}  // namespace
