#include "launcher/tavoutils.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/test.h"

namespace {

TEST(GetStatusMessageTest, Texts) {
  struct {
    int code;
    const char* text;
  } const kCases[] = {
      {700,
       "Your session with Velmora gateway has expired.\nPlease go back to your browser and redo "
       "the last activity to establish a valid session."},
      {703, "Failed to contact server.\nPlease check your network connection and try again"},
      {706,
       "Detected incorrect data from server. \n Please retry. If the issue persists, contact "
       "your administrator"},
      {711, "Velmora Application Launcher failed to load Java. Please install correct JRE version."},
      {709, "Information string not defined"},
      {0, "Information string not defined"},
      {-1, "Information string not defined"},
  };
  for (const auto& c : kCases) EXPECT_STREQ(c.text, GetStatusMessage(c.code).str()) << c.code;
  // Every defined code has a text of its own.
  const int kDefined[] = {508, 700, 703, 704, 706, 707, 708, 710, 711};
  for (int a : kDefined) {
    for (int b : kDefined) {
      if (a != b) EXPECT_STRNE(GetStatusMessage(a).str(), GetStatusMessage(b).str());
    }
  }
}

TEST(DecodeCommandLineTest, Cases) {
  struct {
    const char* encoded;
    std::string decoded;
  } const kCases[] = {
      {"LUFwcElkICJhYiI=", "-AppId \"ab\""},
      {"", ""},
      {"YQ==YWJj", "a"},       // stops at the first padded group
      {"YQ", ""},              // rejected at once
      {"Y!==", "o"},           // garbled, not refused
  };
  for (const auto& c : kCases) {
    LogCapture log;
    GWStr decoded = DecodeCommandLine(GWStr(c.encoded));
    EXPECT_EQ(c.decoded, std::string(decoded.str(), decoded.length())) << c.encoded;
    EXPECT_TRUE(log.Contains("Tavo::Utils.info decode commandline= ")) << c.encoded;
  }
}

TEST(DecodeCommandLineTest, LogsTheRequestMasked) {
  LogCapture log;
  // -ServerTokens "s3cr3t" -Host "h"
  GWStr decoded = DecodeCommandLine(GWStr("LVNlcnZlclRva2VucyAiczNjcjN0IiAtSG9zdCAiaCI="));
  EXPECT_STREQ("-ServerTokens \"s3cr3t\" -Host \"h\"", decoded.str());
  EXPECT_TRUE(log.Contains("decode commandline= -ServerTokens \"xxxx\" -Host \"h\"   32"))
      << log.Text();
  EXPECT_FALSE(log.Contains("s3cr3t"));
}

}  // namespace
