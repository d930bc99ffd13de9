/*
 * Gathers the key and value tokens of one launch request and answers questions about them.
 * AddToken keeps one pending key: a key token selects it by name and empties its value, and the
 * next value token is stored under it and clears it. The getters copy stored values out, and the
 * predicates compare without regard to case.
 */
#include "launcher/tavocmd.h"

#include <strings.h>

#include <cstring>

#include "support/ascii.h"
#include "support/gwlog.h"
#include "support/sessionmask.h"

namespace {

constexpr char kModule[] = "Tavo::CmdParser";

// Indexed by key id minus one, since CmdKey starts at 1; the order must follow the enum.
const char* const kKeyNames[] = {
    "AppId", "AppAction", "LaunchParamsURL", "ServerTokens", "Host",   "SrvCertMd5",
    "UserAgent", "Locale", "ServerVersion", "TimeStamp", "TAVOSwitchTrue",
};

}  // namespace

CmdLine::CmdLine() {
  for (int32_t id = kKeyAppId; id <= kKeyTAVOSwitchTrue; ++id) {
    keyNames_[id].set(kKeyNames[id - 1]);
  }
}

void CmdLine::AddToken(const char* token, bool isKey, bool secret) {
  if (!token) {
    GW_LOG(GWLOG_ERROR, kModule, "Invalid parameter");
    return;
  }
  // A secret key token is logged masked and never becomes pending, so a key that is already
  // pending stays pending.
  const char* shown = secret ? kMaskedValue : token;
  if (isKey) {
    GW_LOG(GWLOG_INFO, kModule, "Key = %s", shown);
    if (!secret) SetPendingKey(token);
    return;
  }
  if (pendingKey_ == 0) {
    GW_LOG(GWLOG_INFO, kModule, "Unknown key. Ignoring");
    return;
  }
  const char* key = keyNames_[pendingKey_].str();
  int32_t target = pendingKey_;
  // Cleared before the secret check, so even a dropped value ends the pending key.
  pendingKey_ = 0;
  if (secret && target != kKeyServerTokens) {
    GW_LOG(GWLOG_ERROR, kModule, "Value of %s is part of the session tokens. Ignoring", key);
    return;
  }
  values_[target].set(token);
  GW_LOG(GWLOG_INFO, kModule, "Key = %s, Value = %s", key,
         target == kKeyServerTokens ? kMaskedValue : token);
}

void CmdLine::SetPendingKey(const char* name) {
  for (auto& [id, keyName] : keyNames_) {
    if (strcmp(keyName.str(), name) != 0) continue;
    pendingKey_ = id;
    // Emptying the value makes a key given no value present as an empty string, and a repeated key
    // starts over, so its last value wins.
    values_[id].clear();
    return;
  }
}

bool CmdLine::Get(CmdKey key, GWStr* out) const {
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  out->set(it->second.str(), it->second.length());
  return true;
}

bool CmdLine::GetAppId(GWStr* out) const { return Get(kKeyAppId, out); }
bool CmdLine::GetAppAction(GWStr* out) const { return Get(kKeyAppAction, out); }
bool CmdLine::GetLaunchParamsURL(GWStr* out) const { return Get(kKeyLaunchParamsURL, out); }
bool CmdLine::GetServerTokens(GWStr* out) const { return Get(kKeyServerTokens, out); }
bool CmdLine::GetHost(GWStr* out) const { return Get(kKeyHost, out); }
bool CmdLine::GetSrvCertMd5(GWStr* out) const { return Get(kKeySrvCertMd5, out); }
bool CmdLine::GetUserAgent(GWStr* out) const { return Get(kKeyUserAgent, out); }
bool CmdLine::GetServerVersion(GWStr* out) const { return Get(kKeyServerVersion, out); }
bool CmdLine::GetLocale(GWStr* out) const { return Get(kKeyLocale, out); }

bool CmdLine::GetTimeStamp(GWStr* out) const {
  out->clear();
  return Get(kKeyTimeStamp, out);
}

bool CmdLine::GetTimeStampSeconds(uint64_t* out) const {
  *out = 0;
  GWStr stamp;
  if (!Get(kKeyTimeStamp, &stamp)) return false;
  stamp.trim();
  // At most ten leading digits count after trimming: "1700000000123" gives 1700000000 and "-5"
  // gives 0; ten digits always fit in uint64_t.
  for (int i = 0; i < 10 && IsAsciiDigit(stamp.charAt(i)); ++i) {
    *out = *out * 10 + (stamp.charAt(i) - '0');
  }
  return true;
}

bool CmdLine::GetBrowserType(GWStr* out) const {
  GWStr agent;
  if (!Get(kKeyUserAgent, &agent)) return false;
  // The search is case-sensitive, and Firefox is checked before Edge; any other agent, an empty
  // one too, gives chrome.
  if (agent.find("Firefox", 0) >= 0) {
    out->set("firefox");
  } else if (agent.find("Edge", 0) >= 0) {
    out->set("ie");
  } else {
    out->set("chrome");
  }
  return true;
}

bool CmdLine::ValueIs(CmdKey key, const char* text) const {
  GWStr value;
  Get(key, &value);
  return strcasecmp(value.str(), text) == 0;
}

bool CmdLine::IsStart() const { return ValueIs(kKeyAppAction, "Start"); }
bool CmdLine::IsStop() const { return ValueIs(kKeyAppAction, "Stop"); }
bool CmdLine::IsUninstall() const { return ValueIs(kKeyAppAction, "Uninstall"); }
bool CmdLine::IsSetPVCookie() const { return ValueIs(kKeyAppAction, "SetPVCookie"); }
bool CmdLine::IsPostureVerifier() const { return ValueIs(kKeyAppId, "pv"); }
