/*
 * Validates the parameters of a launch request read through CmdLine getters. Each ValidateX builds
 * a Rule (getter, maximum length, allowed-character test, three messages) and hands it to Check,
 * which tests presence, length and characters in that order and logs one error line at the first
 * failure. The action subclasses fill checks_ with key ids in their constructors, and RunChecks
 * maps each id through CheckOf to its ValidateX, stopping at the first failure. CreateValidator
 * picks the subclass from the action text.
 */
#include "launcher/paramvalidator.h"

#include <cstring>

#include "launcher/tavocmd.h"
#include "support/ascii.h"
#include "support/gwlog.h"
#include "support/str.h"

namespace {

constexpr char kModule[] = "Tavo::CmdParser";
constexpr char kSource[] = "tavocmd";

// Character classes of the checks: ASCII only, whatever the locale.
bool IsLetter(int c) { return IsAsciiLetter(c); }
bool IsDigit(int c) { return IsAsciiDigit(c); }
bool IsHexDigit(int c) { return IsAsciiHexDigit(c); }
// Letters and the hyphen, as in "en-US".
bool IsLocaleChar(int c) { return IsAsciiLetter(c) || c == '-'; }
// Digits and dots, as in "9.1.18.12345".
bool IsVersionChar(int c) { return IsAsciiDigit(c) || c == '.'; }

// The comparison is case-sensitive, so "start" and "Welcome.cgi" do not match "Start" and
// "welcome.cgi".
bool Equals(const GWStr& text, const char* literal) {
  return text.compare(literal, static_cast<int>(strlen(literal))) == 0;
}

// The only page names that ValidateLaunchParamsURL accepts, matched case-sensitively.
const char* const kParameterPages[] = {"tavoparams.cgi", "welcome.cgi", "mtgpleasewait.cgi",
                                       "rdremediate.cgi"};

}  // namespace

// What one check asks of its parameter.
struct ParamValidator::Rule {
  // Fills the value and returns false when the parameter is absent.
  bool (CmdLine::*get)(GWStr*) const;
  // Inclusive upper bound; the lower bound is 1, since Check refuses an empty value.
  int maxLength;
  bool (*allowed)(int);  // null: any byte
  // The three messages are logged as they stand; badChar is never used when allowed is null.
  const char* absent;
  const char* badLength;
  const char* badChar;
};

bool ParamValidator::Validate() { return true; }

bool ParamValidator::Check(const Rule& rule) {
  GWStr value;
  if (!(cmdLine_->*rule.get)(&value)) {
    GW_LOG_AS(kSource, GWLOG_ERROR, kModule, "%s", rule.absent);
    return false;
  }
  // An empty value fails as a bad length, so the accepted range is 1 to maxLength.
  if (value.isEmpty() || value.length() > rule.maxLength) {
    GW_LOG_AS(kSource, GWLOG_ERROR, kModule, "%s", rule.badLength);
    return false;
  }
  if (!rule.allowed) return true;
  for (int i = 0; i < value.length(); ++i) {
    // Bytes go in as unsigned char, so a byte of 0x80 or above arrives as 128 to 255 rather than
    // as a negative int.
    if (!rule.allowed(static_cast<unsigned char>(value.charAt(i)))) {
      GW_LOG_AS(kSource, GWLOG_ERROR, kModule, "%s", rule.badChar);
      return false;
    }
  }
  return true;
}

bool ParamValidator::ValidateAppId() {
  return Check({&CmdLine::GetAppId, 10, IsLetter, "'AppId' is not present in the input",
                "Invalid 'AppId' present in the input", "'AppId' conatins unexpected character"});
}

bool ParamValidator::ValidateAppAction() {
  return Check({&CmdLine::GetAppAction, 12, IsLetter, "'AppAction' is not present in the input",
                "Invalid 'AppAction' present in the input",
                "'AppAction' conatins unexpected character"});
}

bool ParamValidator::ValidateHost() {
  return Check({&CmdLine::GetHost, 255, nullptr, "'Host' is not present in the input",
                "Invalid 'Host' present in the input", nullptr});
}

// Any length up to 32 hex digits passes, so a short value such as "ab" is accepted.
bool ParamValidator::ValidateSrvCertMd5() {
  return Check({&CmdLine::GetSrvCertMd5, 32, IsHexDigit, "'SrvCertMd5' is not present in the input",
                "Invalid 'SrvCertMd5' present in the input",
                "'SrvCertMd5' conatins unexpected character"});
}

bool ParamValidator::ValidateServerTokens() {
  return Check({&CmdLine::GetServerTokens, 3072, nullptr,
                "'ServerTokens' is not present in the input",
                "Invalid 'ServerTokens' present in the input", nullptr});
}

bool ParamValidator::ValidateUserAgent() {
  return Check({&CmdLine::GetUserAgent, 4096, nullptr, "'UserAgent' is not present in the input",
                "Invalid 'UserAgent' present in the input", nullptr});
}

bool ParamValidator::ValidateLocale() {
  return Check({&CmdLine::GetLocale, 10, IsLocaleChar, "'Locale' is not present in the input",
                "Invalid 'Locale' present in the input",
                "'Locale' conatins unexpected character"});
}

bool ParamValidator::ValidateServerVersion() {
  return Check({&CmdLine::GetServerVersion, 15, IsVersionChar,
                "'ServerVersion' is not present in the input",
                "Invalid 'ServerVersion' present in the input",
                "'ServerVersion' conatins unexpected character"});
}

// Up to 13 digits, for example "1700000000000".
bool ParamValidator::ValidateTimestamp() {
  return Check({&CmdLine::GetTimeStamp, 13, IsDigit, "'Timestamp' is not present in the input",
                "Invalid 'Timestamp' present in the input",
                "'Timestamp' conatins unexpected character"});
}

bool ParamValidator::ValidateLaunchParamsURL() {
  // The generic rule runs first, so an absent, empty or overlong address is refused before any
  // search for the page name.
  if (!Check({&CmdLine::GetLaunchParamsURL, 3072, nullptr,
              "'LaunchParamsURL' is not present in the input",
              "Invalid 'LaunchParamsURL' present in the input", nullptr})) {
    return false;
  }
  GWStr url;
  // Read again because Check keeps its copy of the value local.
  cmdLine_->GetLaunchParamsURL(&url);
  int query = url.findChar('?', 0);
  if (query < 0) {
    int cgi = url.find(".cgi", 0);
    if (cgi < 0) {
      GW_LOG_AS(kSource, GWLOG_ERROR, kModule,
                "Invalid 'LaunchParamsURL'. NO Qmark and No Cgi in LaunchURL");
      return false;
    }
    // For "/a/b/rdremediate.cgi", ".cgi" starts at 16, so query becomes 20. Because the first
    // ".cgi" is used, "/x/welcome.cgi.bak" yields the name "welcome.cgi".
    query = cgi + 4;  // as if a "?" followed the page name
  }
  // The slash searched for is the last one before the '?', so slashes in the query string, as in
  // "?next=/a/b", do not count.
  int slash = url.findLastChar('/', query);
  if (slash < 0) {
    GW_LOG_AS(kSource, GWLOG_ERROR, kModule, "Invalid 'LaunchParamsURL'. NO slash in LaunchURL");
    return false;
  }
  // Refuses a page name shorter than two characters. For "/a?b", query 2 and slash 0 give 1 >= 1.
  if (slash + 1 >= query - 1) {
    GW_LOG_AS(kSource, GWLOG_ERROR, kModule, "Invalid 'LaunchParamsURL' Invalid start position");
    return false;
  }
  // These are the indexes of the name's last and first characters. For "/x/welcome.cgi?p=1", query
  // 14 and slash 2 log 13 and 3.
  GW_LOG_AS(kSource, GWLOG_DEBUG, kModule, "Index of ? = %d", query - 1);
  GW_LOG_AS(kSource, GWLOG_DEBUG, kModule, "Index of slash = %d", slash + 1);
  GWStr page;
  // The length is query - slash - 1, which is 14 - 2 - 1 = 11 for "welcome.cgi".
  url.substr(slash + 1, query - slash - 1, &page);
  GW_LOG_AS(kSource, GWLOG_INFO, kModule, "strCGIFile = %s", page.str());
  for (const char* known : kParameterPages) {
    if (Equals(page, known)) return true;
  }
  GW_LOG_AS(kSource, GWLOG_ERROR, kModule, "Invalid 'LaunchParamsURL' present in the input");
  return false;
}

// Calls go through the virtual ValidateX methods. A key id with no case passes.
bool ParamValidator::CheckOf(int32_t key) {
  switch (key) {
    case kKeyAppId: return ValidateAppId();
    case kKeyAppAction: return ValidateAppAction();
    case kKeyLaunchParamsURL: return ValidateLaunchParamsURL();
    case kKeyServerTokens: return ValidateServerTokens();
    case kKeyHost: return ValidateHost();
    case kKeySrvCertMd5: return ValidateSrvCertMd5();
    case kKeyUserAgent: return ValidateUserAgent();
    case kKeyLocale: return ValidateLocale();
    case kKeyServerVersion: return ValidateServerVersion();
    case kKeyTimeStamp: return ValidateTimestamp();
    default: return true;
  }
}

// Stops at the first failure, so at most one error line is logged and the order of checks_ decides
// which one.
bool ParamValidator::RunChecks() {
  for (int32_t key : checks_) {
    if (!CheckOf(key)) return false;
  }
  return true;
}

namespace {

// Shared by Start and Uninstall, which therefore require the same ten parameters.
const std::vector<int32_t> kStartChecks = {
    kKeyAppId,  kKeyAppAction, kKeyLaunchParamsURL, kKeyServerTokens,  kKeyHost,
    kKeySrvCertMd5, kKeyUserAgent, kKeyLocale,      kKeyServerVersion, kKeyTimeStamp};

}  // namespace

StartParamValidator::StartParamValidator(const CmdLine* cmdLine) : ParamValidator(cmdLine) {
  checks_ = kStartChecks;
}

StopParamValidator::StopParamValidator(const CmdLine* cmdLine) : ParamValidator(cmdLine) {
  // Stop does not require LaunchParamsURL, ServerTokens, UserAgent or ServerVersion.
  checks_ = {kKeyAppId, kKeyAppAction, kKeyHost, kKeySrvCertMd5, kKeyLocale, kKeyTimeStamp};
}

UnInstallParamValidator::UnInstallParamValidator(const CmdLine* cmdLine)
    : ParamValidator(cmdLine) {
  checks_ = kStartChecks;
}

SetCookieParamValidator::SetCookieParamValidator(const CmdLine* cmdLine)
    : ParamValidator(cmdLine) {
  // ServerTokens comes last, so a request that passes everything else and lacks it logs only the
  // tokens line.
  checks_ = {kKeyAppId,  kKeyAppAction, kKeyHost,        kKeySrvCertMd5,
             kKeyLocale, kKeyTimeStamp, kKeyServerTokens};
}

// An unknown, empty or lower-case action logs its value and returns null.
ParamValidator* CreateValidator(const CmdLine* cmdLine, const GWStr& action) {
  if (Equals(action, "Start")) return new StartParamValidator(cmdLine);
  if (Equals(action, "Stop")) return new StopParamValidator(cmdLine);
  if (Equals(action, "Uninstall")) return new UnInstallParamValidator(cmdLine);
  if (Equals(action, "SetPVCookie")) return new SetCookieParamValidator(cmdLine);
  GW_LOG_AS(kSource, GWLOG_ERROR, kModule, "Invalid 'AppAction' present in the input = %s",
            action.str());
  return nullptr;
}
