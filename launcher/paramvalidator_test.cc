/*
 * Tests the validators through real CmdLine objects filled from key/value pairs. It covers each
 * check of the base validator at its limits together with its exact log line, the ASCII-only
 * character classes under a Latin-1 locale, the page-name rule of LaunchParamsURL with its logged
 * positions, the parameters each action requires, and the refusal of unknown actions. LogCapture
 * gathers the lines written while it exists, in the form "module.level message (source)".
 */
#include "launcher/paramvalidator.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/tavocmd.h"
#include "support/str.h"
#include "tests/request_pairs.h"
#include "tests/test.h"

namespace {

// A Start request that passes every check; other cases derive from it by removing one key or
// changing the action. The key is "TimeStamp" while the messages say "Timestamp".
const Pairs kValidStart = {
    {"AppId", "JAPX"},
    {"AppAction", "Start"},
    {"LaunchParamsURL", "/x/welcome.cgi?p=1"},
    {"ServerTokens", "GWID=1"},
    {"Host", "gw.example"},
    {"SrvCertMd5", "0123456789ABCDEF0123456789abcdef"},
    {"UserAgent", "Mozilla/5.0"},
    {"Locale", "en-US"},
    {"ServerVersion", "9.1.18.12345"},
    {"TimeStamp", "1700000000000"},
};

// Runs one check of the base validator on a command line holding `key` with
// `value` (or not holding it when `value` is null); `logged` receives the
// lines that the check wrote.
bool RunCheck(bool (ParamValidator::*check)(), const char* key, const char* value,
              std::vector<std::string>* logged) {
  // Calls one check on the base validator directly, through a member pointer, so Validate and the
  // action lists play no part.
  CmdLine cmd;
  // When `value` is null the key is never filled, so the getter reports the parameter absent.
  if (value) Fill(&cmd, {{key, value}});
  ParamValidator validator(&cmd);
  // Created just before the check so the captured lines are the check's own.
  LogCapture log;
  bool ok = (validator.*check)();
  *logged = log.Lines();
  return ok;
}


// One call of a check with its expected outcome.
struct CheckCase {
  bool (ParamValidator::*check)();
  const char* key;
  const char* value;  // null: absent
  const char* message;  // null: passes
};

// Each limit and one past it: 3072 for ServerTokens, 4096 for UserAgent and 255 for Host.
const std::string k3072(3072, 'a');
const std::string k3073(3073, 'a');
const std::string k4096(4096, 'u');
const std::string k4097(4097, 'u');
const std::string k255(255, 'h');
const std::string k256(256, 'h');

// Rules with a character set get an absent, a length and a bad-character case. Host, ServerTokens
// and UserAgent accept any byte, so "any thing:443/" passes. Examples at the limits: "abcdefghij"
// (10) passes for AppId while "abcdefghijk" (11) fails; "en-US-abcde" (11) exceeds Locale's 10;
// "17000000000000" (14) exceeds Timestamp's 13.
const CheckCase kChecks[] = {
    {&ParamValidator::ValidateAppId, "AppId", "JAPX", nullptr},
    {&ParamValidator::ValidateAppId, "AppId", nullptr, "'AppId' is not present in the input"},
    {&ParamValidator::ValidateAppId, "AppId", "", "Invalid 'AppId' present in the input"},
    {&ParamValidator::ValidateAppId, "AppId", "abcdefghijk", "Invalid 'AppId' present in the input"},
    {&ParamValidator::ValidateAppId, "AppId", "abcdefghij", nullptr},
    {&ParamValidator::ValidateAppId, "AppId", "ab1", "'AppId' conatins unexpected character"},
    {&ParamValidator::ValidateAppAction, "AppAction", "SetPVCookie", nullptr},
    {&ParamValidator::ValidateAppAction, "AppAction", nullptr,
     "'AppAction' is not present in the input"},
    {&ParamValidator::ValidateAppAction, "AppAction", "abcdefghijklm",
     "Invalid 'AppAction' present in the input"},
    {&ParamValidator::ValidateAppAction, "AppAction", "Set-Cookie",
     "'AppAction' conatins unexpected character"},
    {&ParamValidator::ValidateHost, "Host", "any thing:443/", nullptr},
    {&ParamValidator::ValidateHost, "Host", k255.c_str(), nullptr},
    {&ParamValidator::ValidateHost, "Host", nullptr, "'Host' is not present in the input"},
    {&ParamValidator::ValidateHost, "Host", k256.c_str(), "Invalid 'Host' present in the input"},
    {&ParamValidator::ValidateHost, "Host", "", "Invalid 'Host' present in the input"},
    {&ParamValidator::ValidateSrvCertMd5, "SrvCertMd5", "0123456789ABCDEF0123456789ABCDEF",
     nullptr},
    {&ParamValidator::ValidateSrvCertMd5, "SrvCertMd5", nullptr,
     "'SrvCertMd5' is not present in the input"},
    {&ParamValidator::ValidateSrvCertMd5, "SrvCertMd5", "0123456789ABCDEF0123456789ABCDEF0",
     "Invalid 'SrvCertMd5' present in the input"},
    {&ParamValidator::ValidateSrvCertMd5, "SrvCertMd5", "0g",
     "'SrvCertMd5' conatins unexpected character"},
    {&ParamValidator::ValidateServerTokens, "ServerTokens", k3072.c_str(), nullptr},
    {&ParamValidator::ValidateServerTokens, "ServerTokens", nullptr,
     "'ServerTokens' is not present in the input"},
    {&ParamValidator::ValidateServerTokens, "ServerTokens", k3073.c_str(),
     "Invalid 'ServerTokens' present in the input"},
    {&ParamValidator::ValidateUserAgent, "UserAgent", k4096.c_str(), nullptr},
    {&ParamValidator::ValidateUserAgent, "UserAgent", nullptr,
     "'UserAgent' is not present in the input"},
    {&ParamValidator::ValidateUserAgent, "UserAgent", k4097.c_str(),
     "Invalid 'UserAgent' present in the input"},
    {&ParamValidator::ValidateLocale, "Locale", "en-US", nullptr},
    {&ParamValidator::ValidateLocale, "Locale", nullptr, "'Locale' is not present in the input"},
    {&ParamValidator::ValidateLocale, "Locale", "en-US-abcde",
     "Invalid 'Locale' present in the input"},
    {&ParamValidator::ValidateLocale, "Locale", "en_US", "'Locale' conatins unexpected character"},
    {&ParamValidator::ValidateServerVersion, "ServerVersion", "9.1.18.12345", nullptr},
    {&ParamValidator::ValidateServerVersion, "ServerVersion", nullptr,
     "'ServerVersion' is not present in the input"},
    {&ParamValidator::ValidateServerVersion, "ServerVersion", "9.1.18.123456789",
     "Invalid 'ServerVersion' present in the input"},
    {&ParamValidator::ValidateServerVersion, "ServerVersion", "9.1-2",
     "'ServerVersion' conatins unexpected character"},
    {&ParamValidator::ValidateTimestamp, "TimeStamp", "1700000000000", nullptr},
    {&ParamValidator::ValidateTimestamp, "TimeStamp", nullptr,
     "'Timestamp' is not present in the input"},
    {&ParamValidator::ValidateTimestamp, "TimeStamp", "17000000000000",
     "Invalid 'Timestamp' present in the input"},
    {&ParamValidator::ValidateTimestamp, "TimeStamp", "17000 0",
     "'Timestamp' conatins unexpected character"},
};

TEST(ParamValidatorTest, EveryCheck) {
  for (const CheckCase& c : kChecks) {
    std::vector<std::string> logged;
    std::string label = std::string(c.key) + "=" + (c.value ? c.value : "(absent)");
    // A passing check must log nothing, and a failing one exactly one error line.
    EXPECT_EQ(c.message == nullptr, RunCheck(c.check, c.key, c.value, &logged)) << label;
    std::vector<std::string> expected;
    if (c.message) {
      expected.push_back(std::string("Tavo::CmdParser.error ") + c.message + " (tavocmd)");
    }
    EXPECT_EQ(expected, logged) << label;
  }
}

// gtk_init sets the user's locale; in a Latin-1 one the C library counts
// bytes such as 0xE9 as letters, the checks must not.
TEST(ParamValidatorTest, LettersAreAsciiInEveryLocale) {
  // Asserted active so that the test cannot pass in a locale where those bytes were never letters
  // anyway.
  ScopedLatin1Locale latin1;
  ASSERT_TRUE(latin1.active());
  // Each bad value holds a single byte above 0x7F among ASCII letters; the last case shows that
  // plain letters still pass.
  const CheckCase kCases[] = {
      {&ParamValidator::ValidateAppId, "AppId", "caf\xE9", "'AppId' conatins unexpected character"},
      {&ParamValidator::ValidateAppAction, "AppAction", "St\xE4rt",
       "'AppAction' conatins unexpected character"},
      {&ParamValidator::ValidateLocale, "Locale", "fr-\xC9", "'Locale' conatins unexpected character"},
      {&ParamValidator::ValidateAppId, "AppId", "JAPX", nullptr},
  };
  for (const CheckCase& c : kCases) {
    std::vector<std::string> logged;
    EXPECT_EQ(c.message == nullptr, RunCheck(c.check, c.key, c.value, &logged)) << c.key;
    if (c.message) {
      // FindLine returns -1 when no line matches, so >= 0 means the message was logged.
      EXPECT_GE(FindLine(logged, c.message), 0) << c.key;
    }
  }
}

// Passing cases cover a missing '?', where the name ends after ".cgi", and a slash at index 0.
// "/x/page?welcome.cgi" fails because the name is taken before the '?'. The empty address fails in
// the generic length check, with the same text as an unknown page.
TEST(ParamValidatorTest, LaunchParamsUrlPageRule) {
  struct {
    const char* url;
    const char* message;  // null: passes
  } const kCases[] = {
      {"/x/welcome.cgi?p=1", nullptr},
      {"/x/welcome.cgi", nullptr},
      {"/x/tavoparams.cgi?next=/a/b", nullptr},
      {"/mtgpleasewait.cgi?x", nullptr},
      {"/a/b/rdremediate.cgi", nullptr},
      {"/x/welcome.cgi.bak", nullptr},  // the name ends at the first ".cgi"
      {"welcome.cgi?p=1", "Invalid 'LaunchParamsURL'. NO slash in LaunchURL"},
      {"/a?b", "Invalid 'LaunchParamsURL' Invalid start position"},
      {"/x/?welcome.cgi", "Invalid 'LaunchParamsURL' Invalid start position"},
      {"/x/other.cgi?p=1", "Invalid 'LaunchParamsURL' present in the input"},
      {"/x/page?welcome.cgi", "Invalid 'LaunchParamsURL' present in the input"},
      {"/x/Welcome.cgi", "Invalid 'LaunchParamsURL' present in the input"},
      {"/x/welcome", "Invalid 'LaunchParamsURL'. NO Qmark and No Cgi in LaunchURL"},
      {"", "Invalid 'LaunchParamsURL' present in the input"},
      {nullptr, "'LaunchParamsURL' is not present in the input"},
  };
  // Only requires that the expected message appears among the lines logged.
  for (const auto& c : kCases) {
    std::vector<std::string> logged;
    bool ok = RunCheck(&ParamValidator::ValidateLaunchParamsURL, "LaunchParamsURL", c.url, &logged);
    EXPECT_EQ(c.message == nullptr, ok) << (c.url ? c.url : "(absent)");
    if (c.message) {
      EXPECT_GE(FindLine(logged, c.message), 0) << c.message;
    }
  }
  // 15 characters of "/x/welcome.cgi?" plus 3058 give 3073, one past the 3072 limit.
  std::string tooLong = "/x/welcome.cgi?" + std::string(3058, 'q');
  ASSERT_EQ(3073u, tooLong.size());
  std::vector<std::string> logged;
  EXPECT_FALSE(RunCheck(&ParamValidator::ValidateLaunchParamsURL, "LaunchParamsURL",
                        tooLong.c_str(), &logged));
  // No "strCGIFile" line shows that the page rule was never reached.
  EXPECT_EQ(-1, FindLine(logged, "strCGIFile")) << "refused before any search";
}

TEST(ParamValidatorTest, PageRuleLogsItsPositions) {
  std::vector<std::string> logged;
  EXPECT_TRUE(RunCheck(&ParamValidator::ValidateLaunchParamsURL, "LaunchParamsURL",
                       "/x/welcome.cgi?p=1", &logged));
  // "/x/welcome.cgi?p=1" has its '?' at 14 and its last slash before it at 2, so the logged
  // indexes are 13 and 3 and the name is "welcome.cgi".
  EXPECT_EQ((std::vector<std::string>{"Tavo::CmdParser.debug Index of ? = 13 (tavocmd)",
                                       "Tavo::CmdParser.debug Index of slash = 3 (tavocmd)",
                                       "Tavo::CmdParser.info strCGIFile = welcome.cgi (tavocmd)"}),
            logged);
}

// Runs the validator of the request's own action.
bool ValidateRequest(const Pairs& pairs) {
  CmdLine cmd;
  Fill(&cmd, pairs);
  GWStr action;
  cmd.GetAppAction(&action);
  // A missing or unknown action gives a null validator, which makes the request invalid.
  std::unique_ptr<ParamValidator> validator(CreateValidator(&cmd, action));
  return validator && validator->Validate();
}

// Removes only the first pair with `key`.
Pairs Without(Pairs pairs, const std::string& key) {
  for (auto it = pairs.begin(); it != pairs.end(); ++it) {
    if (it->first == key) {
      pairs.erase(it);
      break;
    }
  }
  return pairs;
}

// Replaces the value of every AppAction pair.
Pairs WithAction(Pairs pairs, const std::string& action) {
  for (auto& pair : pairs) {
    if (pair.first == "AppAction") pair.second = action;
  }
  return pairs;
}

// stopOnly passes with "ab" and "1" because the checks bound only length and characters. It fails
// as SetPVCookie, which also needs ServerTokens, while kValidStart without its address passes as
// SetPVCookie, whose list has no LaunchParamsURL, UserAgent or ServerVersion.
TEST(ParamValidatorTest, EachActionChecksItsOwnList) {
  Pairs stopOnly = {{"AppId", "JAPX"},   {"AppAction", "Stop"},  {"Host", "h"},
                    {"SrvCertMd5", "ab"}, {"Locale", "en"},      {"TimeStamp", "1"}};
  struct {
    Pairs pairs;
    bool valid;
    const char* why;
  } const kCases[] = {
      {kValidStart, true, "a complete Start"},
      {WithAction(kValidStart, "Uninstall"), true, "Uninstall needs what Start needs"},
      {Without(kValidStart, "UserAgent"), false, "Start without UserAgent"},
      {Without(WithAction(kValidStart, "Uninstall"), "ServerVersion"), false,
       "Uninstall without ServerVersion"},
      {stopOnly, true, "Stop needs no URL, tokens, agent or version"},
      {Without(stopOnly, "Locale"), false, "Stop without Locale"},
      {WithAction(stopOnly, "SetPVCookie"), false, "SetPVCookie needs ServerTokens"},
      {WithAction(Without(kValidStart, "LaunchParamsURL"), "SetPVCookie"), true,
       "SetPVCookie with tokens"},
      {WithAction(kValidStart, "start"), false, "no validator for lower case"},
      {Without(kValidStart, "AppAction"), false, "no action at all"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.valid, ValidateRequest(c.pairs)) << c.why;
}

// All six given parameters pass, so the only line logged comes from ServerTokens, last in the
// list.
TEST(ParamValidatorTest, SetCookieChecksTokensLast) {
  CmdLine cmd;
  Fill(&cmd, {{"AppId", "pv"},      {"AppAction", "SetPVCookie"}, {"Host", "h"},
              {"SrvCertMd5", "ab"}, {"Locale", "en"},             {"TimeStamp", "1"}});
  SetCookieParamValidator validator(&cmd);
  LogCapture log;
  EXPECT_FALSE(validator.Validate());
  EXPECT_EQ(std::vector<std::string>{
                "Tavo::CmdParser.error 'ServerTokens' is not present in the input (tavocmd)"},
            log.Lines());
}

TEST(ParamValidatorTest, UnknownActionCreatesNoValidator) {
  LogCapture log;
  CmdLine cmd;
  // Letter case counts, so "start" matches no action.
  EXPECT_EQ(nullptr, CreateValidator(&cmd, GWStr("start")));
  EXPECT_TRUE(log.Contains("Invalid 'AppAction' present in the input = start"));
  ParamValidator base(&cmd);
  // The base class holds an empty check list and its Validate returns true without reading the
  // command line.
  EXPECT_TRUE(base.Validate()) << "the base validator checks nothing";
}

}  // namespace
