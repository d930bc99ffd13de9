#include "launcher/applauncher.h"

#include <jansson.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "launcher/paramvalidator.h"
#include "launcher/requesttext.h"
#include "launcher/tavoExtensionUtils.h"
#include "launcher/tavocmd.h"
#include "support/ascii.h"
#include "support/hash.h"
#include "support/gwlog.h"
#include "trust/version.h"

namespace {

constexpr char kModule[] = "Tavo::AppLauncher";

struct JsonDeleter {
  void operator()(json_t* value) const { json_decref(value); }
};
using JsonPtr = std::unique_ptr<json_t, JsonDeleter>;

bool IsBase64Char(char c) {
  return IsAsciiLetterOrDigit(static_cast<unsigned char>(c)) || c == '/' || c == '+' || c == '=';
}

}  // namespace

bool AppLauncher::ValidateCmdLineHeader(GWStr text) {
  text.trim();
  GW_LOG(GWLOG_INFO, kModule, "Header = %s", MaskedMessage(text));
  connectAfterUpgrade_ = false;
  if (IsMarker(text, kConnectAfterUpgrade)) {
    connectAfterUpgrade_ = true;
    GW_LOG(GWLOG_INFO, kModule, "connect after upgrade");
  } else if (IsMarker(text, kInstallFinished)) {
    installFinished_ = true;
  }
  return true;
}

bool AppLauncher::IsBase64Compliant(const GWStr& text) {
  if (text.length() % 4 != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "Base64 encoded message should be multiple of 4 bytes");
    return false;
  }
  for (int i = 0; i < text.length(); ++i) {
    if (!IsBase64Char(static_cast<char>(text.charAt(i)))) {
      GW_LOG(GWLOG_ERROR, kModule, "Contains non-base64 character");
      return false;
    }
  }
  return true;
}

bool AppLauncher::ValidateParameters() {
  GWStr action;
  cmdLine_->GetAppAction(&action);
  std::unique_ptr<ParamValidator> validator(CreateValidator(cmdLine_, action));
  if (!validator) {
    GW_LOG(GWLOG_PARA, kModule, "Unable to create validator");
    return false;
  }
  return validator->Validate();
}

bool AppLauncher::IsAppLaunchTokenExpired() {
  GW_LOG(GWLOG_PARA, kModule, "Checking validity of token %s", "IsAppLaunchTokenExpired");
  if (!cmdLine_->IsStart() && !cmdLine_->IsUninstall()) return true;
  bool fresh = IsTokenFresh();
  if (!fresh) GW_LOG(GWLOG_ERROR, kModule, "Too late to proceeed");
  return fresh;
}

bool AppLauncher::NeedUpgrade() {
  GW_LOG(GWLOG_PARA, kModule, "Check the need for upgrade %s", "NeedUpgrade");
  GWStr server;
  cmdLine_->GetServerVersion(&server);
  GWStr client;
  if (!ReadClientVersion(&client)) {
    GW_LOG(GWLOG_ERROR, kModule,
           "Version file not found or corrupted.So upgrade to fix this this issue.Server version "
           "= %s",
           server.str());
    return true;
  }
  if (gwCompareVersion(client.str(), server.str()) < 0) {
    GW_LOG(GWLOG_ERROR, kModule, "Upgrade needed. client version = %s, server version = %s",
           client.str(), server.str());
    return true;
  }
  GW_LOG(GWLOG_ERROR, kModule, "Upgrade not needed. client version = %s, server version = %s",
         client.str(), server.str());
  return false;
}

bool AppLauncher::RunSelfUpgrade(GWStr request) {
  if (browserExtensionMode_) {
    SendExtensionMessage("TAVO_UPGRADE_STARTED");
    GW_LOG(GWLOG_PARA, kModule, "Upgrade message sent to extension");
  }
  bool upgraded = UpgradeImpl(request);
  if (browserExtensionMode_ && upgraded) {
    SendExtensionMessage("TAVO_UPGRADE_FINISHED");
    GW_LOG(GWLOG_PARA, kModule, "Upgrade success message sent to extension");
  } else if (browserExtensionMode_) {
    SendExtensionMessage("TAVO_UPGRADE_FAILED");
    GW_LOG(GWLOG_PARA, kModule, "Upgrade failed message sent to extension");
  }
  return upgraded;
}

bool AppLauncher::LaunchApp() {
  GW_LOG(GWLOG_PARA, kModule, "Launching app %s", "LaunchApp");
  if (cmdLine_->IsStart()) return StartApp();
  if (cmdLine_->IsStop()) return StopApp();
  if (cmdLine_->IsUninstall()) return UnInstallApp();
  if (cmdLine_->IsSetPVCookie()) return SetCookieApp();
  ReportError(706, 16);
  GWStr action;
  cmdLine_->GetAppAction(&action);
  GW_LOG(GWLOG_PANIC, kModule, "Unexpected action. Action: %s", action.str());
  return false;
}

bool AppLauncher::IsJavaApp() {
  GWStr app;
  cmdLine_->GetAppId(&app);
  if (strcasecmp(app.str(), "JAPX") == 0 || strcasecmp(app.str(), "RDG") == 0) return true;
  GWStr agent;
  cmdLine_->GetUserAgent(&agent);
  return strcasecmp(app.str(), "logsend") == 0 && agent.find("Macintosh", 0) >= 0;
}

bool AppLauncher::StartApp() {
  GW_LOG(GWLOG_PARA, kModule, "Starting app %s", "StartApp");
  if (!IsJavaApp()) return true;
  GWHash params;
  int result = queryJavaAppLaunchParams(&params);
  if (result == 17) {
    GW_LOG(GWLOG_ERROR, kModule, "Failed to parse parameters to invoke Velmora Java Launcher.");
    ReportError(710, 16);
    return false;
  }
  if (result != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "Failed to get parameters to invoke Velmora Java Launcher.");
    ReportError(703, 16);
    return false;
  }
  GW_LOG(GWLOG_ERROR, kModule, "StartApp: running applets is not supported");
  return false;
}

int AppLauncher::queryJavaAppLaunchParams(GWHash*) {
  GW_LOG(GWLOG_ERROR, kModule, "queryJavaAppLaunchParams: applet launches are not supported");
  return 2;
}

bool AppLauncher::queryAppLaunchParams(GWStr*) {
  GW_LOG(GWLOG_ERROR, kModule, "queryAppLaunchParams: the launch-parameter query is not supported");
  return false;
}

bool AppLauncher::StopApp() {
  GW_LOG(GWLOG_PARA, kModule, "Stoping app %s", "StopApp");
  return true;
}

bool AppLauncher::UnInstallApp() {
  GW_LOG(GWLOG_PARA, kModule, "Uninstall app %s", "UnInstallApp");
  GWStr params;
  if (!queryAppLaunchParams(&params)) {
    GW_LOG(GWLOG_ERROR, kModule, "Failed to get params for UnInstall");
    ReportError(703, 16);
    return false;
  }
  return true;
}

bool AppLauncher::SetCookieApp() { return true; }

bool AppLauncher::GetExtensionMessage(GWStr* out) {
  JsonPtr value(ReadNativeMessage(stdin));
  if (!value) return false;
  json_t* message = json_is_object(value.get()) ? json_object_get(value.get(), "message") : nullptr;
  if (!json_is_string(message)) return false;
  out->set(json_string_value(message), static_cast<int>(json_string_length(message)));
  return true;
}

void AppLauncher::SendExtensionMessage(const char* name) {
  JsonPtr object(json_object());
  json_object_set_new(object.get(), "message", json_string(name));
  size_t length = 0;
  char* text = SerializeJson(object.get(), &length);
  if (!text) return;  // Nothing that the extension could read.
  WriteNativeMessage(stdout, text, static_cast<uint32_t>(length));
  free(text);
}

bool AppLauncher::HandleExtensionHelloMessage(const GWStr& text) {
  GW_LOG(GWLOG_PARA, kModule, "HandleExtensionHelloMessage Message from Extension = %s",
         MaskedMessage(text));
  if (text.compare(kExtensionHello, static_cast<int>(strlen(kExtensionHello))) != 0) {
    GW_LOG(GWLOG_PARA, kModule, "No Hello message from extension");
    return false;
  }
  GW_LOG(GWLOG_INFO, kModule, "Got Hello message from extension");
  SendExtensionMessage("TAVO_HELLO_WEBPAGE");
  GW_LOG(GWLOG_PARA, kModule, "Sent message to extension");
  return true;
}
