// Decodes, splits and validates a launch request as the launch sequence does.
// An input with "\xff" separators is a template: its parts p0 to p4 make the
// decoded request p0 -ServerTokens p1 "p2 MARKER p3" p4, whose session tokens
// hold the marker; no log line and no other parameter may show it.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_log.h"
#include "launcher/paramvalidator.h"
#include "launcher/requesttext.h"
#include "launcher/tavocmd.h"
#include "launcher/tavoutils.h"
#include "support/base64.h"
#include "support/check.h"
#include "support/str.h"

namespace {

const char kMarker[] = "Q7LEAKZ";

// The request of a template, or empty when `parts` is none.
std::string FromTemplate(const std::vector<std::string>& parts) {
  for (size_t i = 1; i <= 3 && i < parts.size(); ++i) {
    if (parts[i].find('"') != std::string::npos) return "";
  }
  auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
  return part(0) + " -ServerTokens" + part(1) + "\"" + part(2) + kMarker + part(3) + "\"" +
         part(4);
}

std::vector<std::string> Split(const std::string& data, char separator) {
  std::vector<std::string> parts(1);
  for (char c : data) {
    if (c == separator && parts.size() < 5) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

GWStr Encode(const std::string& bytes) {
  std::vector<char> text(4 * ((bytes.size() + 2) / 3) + 1);
  GW_CHECK(GWUtilEncode64ToBuffer(bytes.data(), static_cast<int>(bytes.size()), text.data(),
                                  static_cast<int>(text.size())) == 0);
  return GWStr(text.data());
}

void Validate(CmdLine* cmd) {
  ParamValidator base(cmd);
  bool (ParamValidator::*const kChecks[])() = {
      &ParamValidator::ValidateAppId,        &ParamValidator::ValidateAppAction,
      &ParamValidator::ValidateLaunchParamsURL, &ParamValidator::ValidateHost,
      &ParamValidator::ValidateSrvCertMd5,   &ParamValidator::ValidateServerTokens,
      &ParamValidator::ValidateUserAgent,    &ParamValidator::ValidateLocale,
      &ParamValidator::ValidateServerVersion, &ParamValidator::ValidateTimestamp,
  };
  for (auto check : kChecks) (base.*check)();
  GWStr action;
  cmd->GetAppAction(&action);
  std::unique_ptr<ParamValidator> validator(CreateValidator(cmd, action));
  if (validator) validator->Validate();
  uint64_t seconds = 0;
  cmd->GetTimeStampSeconds(&seconds);
  GWStr browser;
  cmd->GetBrowserType(&browser);
  cmd->IsStart() || cmd->IsStop() || cmd->IsUninstall() || cmd->IsSetPVCookie() ||
      cmd->IsPostureVerifier();
}

// No parameter but ServerTokens holds the marker.
void CheckOtherKeys(const CmdLine& cmd) {
  bool (CmdLine::*const kOthers[])(GWStr*) const = {
      &CmdLine::GetAppId,  &CmdLine::GetAppAction,  &CmdLine::GetLaunchParamsURL,
      &CmdLine::GetHost,   &CmdLine::GetSrvCertMd5, &CmdLine::GetUserAgent,
      &CmdLine::GetLocale, &CmdLine::GetServerVersion, &CmdLine::GetTimeStamp,
  };
  for (auto get : kOthers) {
    GWStr value;
    (cmd.*get)(&value);
    GW_CHECK(strstr(value.str(), kMarker) == nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzLog log;
  if (size > 1 << 16) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  bool templated = input.find('\xff') != std::string::npos;
  if (templated && input.find("LEAK") != std::string::npos) return 0;
  std::string decoded = templated ? FromTemplate(Split(input, '\xff')) : input;
  if (templated && decoded.empty()) return 0;

  GWStr request = DecodeCommandLine(Encode(decoded));
  GW_CHECK(std::string(request.str(), request.length()) == decoded);
  CmdLine cmd;
  SplitRequest(request, &cmd);
  Validate(&cmd);
  std::string logged = log.Take();
  if (!templated) return 0;
  GW_CHECK(logged.find(kMarker) == std::string::npos);
  CheckOtherKeys(cmd);
  return 0;
}
