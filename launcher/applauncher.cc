/*
 * Runs a launch request through its checks and then its action: header markers, Base64 form,
 * per-action parameter validation, token freshness, and the version comparison that decides on a
 * self-upgrade. Dispatch is then on start, stop, uninstall or cookie. Starting a Java app queries
 * the applet page's parameters from the gateway and adds request values to them. It then downloads
 * the Java launcher jar against the SHA-256 digest taken from those parameters, downloads each
 * allowed archive piece into the applet directory, and builds the class path from the same pieces.
 * Extension messages travel as native-messaging frames on stdin and stdout.
 */
#include "launcher/applauncher.h"

#include <jansson.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/paramvalidator.h"
#include "launcher/requesttext.h"
#include "launcher/tavoExtensionUtils.h"
#include "launcher/tavocmd.h"
#include "launching/appletarchive.h"
#include "launching/parammap.h"
#include "support/gwlog.h"
#include "support/hash.h"
#include "support/sessionmask.h"
#include "trust/version.h"

namespace {

// Module tag passed with every log line of this file.
constexpr char kModule[] = "Tavo::AppLauncher";
// The applet parameter that carries the Java launcher's SHA-256 digest.
constexpr char kJavaLauncherParam[] = "VelmoraJavaLauncher";
// Gateway path of the launcher jar; it is saved under kJavaLauncherFile in the working directory
// and checked against javaLauncherSha256.
constexpr char kJavaLauncherGatewayPath[] = "/vexa-cached/tavo/VelmoraJavaLauncher.jar";
constexpr char kJavaLauncherFile[] = "VelmoraJavaLauncher.jar";
// The gateway's placeholder jar: no applet code, nothing to verify.
constexpr char kPlaceholderJar[] = "dummyDMZ.jar";

// Lets JsonPtr drop its reference with json_decref when it goes out of scope, as in
// GetExtensionMessage and SendExtensionMessage.
struct JsonDeleter {
  void operator()(json_t* value) const { json_decref(value); }
};
using JsonPtr = std::unique_ptr<json_t, JsonDeleter>;

// The cast to unsigned char keeps isalnum defined for bytes above 0x7f; '=' is accepted at any
// position.
bool IsBase64Char(char c) {
  return isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '+' || c == '=';
}

// Keeps a value the page already gave; the lookup also tries the upper-case name through
// GetParamValue.
void PutParamIfAbsent(GWHash* map, const char* name, const char* value) {
  if (!AppLauncher::GetParamValue(map, name)) PutParamValue(map, name, value);
}

// The code base with the session id in the place that the page marks with
// ",+": the text up to that ",", then "GWID=<id>+/". A code base without the
// mark is kept whole, as the path the gateway serves, with ",GWID=<id>+/"
// behind it.
void RefillCodeBase(GWStr* base, const GWStr& gwid) {
  // For "/applets,+/" the mark is at 8, so the first 9 characters "/applets," are kept and the
  // result is "/applets,GWID=<id>+/"; without the mark, "/applets/" becomes
  // "/applets/,GWID=<id>+/".
  int mark = base->find(",+", 0);
  if (mark >= 0) {
    // Keeping mark + 1 characters keeps the comma and drops the '+' and everything after it.
    base->set(base->str(), mark + 1);
  } else {
    base->appendChar(',');
  }
  base->append("GWID=");
  base->append(gwid.str());
  base->append("+/");
}

// A path for a log line: session values masked, control bytes as "?".
GWStr ShownPath(const char* path) {
  GWStr shown = MaskSessionValues(path);
  for (int i = 0; i < shown.length(); ++i) {
    // Each byte below 0x20 becomes one '?', so the length and the loop index stay in step.
    if (static_cast<unsigned char>(shown.charAt(i)) < 0x20) shown.replace(i, 1, "?");
  }
  return shown;
}

}  // namespace

// Deletes each GWStr that DownloadApplets allocated with new; the list holds only pointers to
// them.
AppLauncher::~AppLauncher() {
  for (GWListNode* node = downloadedApplets.head(); node; node = GWList::next(node)) {
    delete static_cast<GWStr*>(GWList::data(node));
  }
}

// Takes the header by value, so trim leaves the caller's text alone. Always returns true: it
// clears connectAfterUpgrade_ on each call, while installFinished_, once set, stays set.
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

// A length not divisible by 4 fails before any character is checked; an empty text passes both
// tests.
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

// The validator is chosen from the request's app action; an action without a validator counts as
// invalid.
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

// True means the request may go on: always for actions other than start and uninstall, otherwise
// only when IsTokenFresh holds.
bool AppLauncher::IsAppLaunchTokenExpired() {
  GW_LOG(GWLOG_PARA, kModule, "Checking validity of token %s", "IsAppLaunchTokenExpired");
  if (!cmdLine_->IsStart() && !cmdLine_->IsUninstall()) return true;
  bool fresh = IsTokenFresh();
  if (!fresh) GW_LOG(GWLOG_ERROR, kModule, "Too late to proceeed");
  return fresh;
}

// An upgrade is needed when the version file cannot be read or when the client version compares
// below the server's; an equal or newer client needs none.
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

// Extension messages bracket the upgrade only in browser-extension mode: STARTED before it, then
// FINISHED or FAILED by the result.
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

// The first matching action wins; any other action reports error 706 and fails.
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

// App ids compare case-insensitively: JAPX and RDG are always Java apps, and logsend only when the
// user agent contains "Macintosh".
bool AppLauncher::IsJavaApp() {
  GWStr app;
  cmdLine_->GetAppId(&app);
  if (strcasecmp(app.str(), "JAPX") == 0 || strcasecmp(app.str(), "RDG") == 0) return true;
  GWStr agent;
  cmdLine_->GetUserAgent(&agent);
  return strcasecmp(app.str(), "logsend") == 0 && agent.find("Macintosh", 0) >= 0;
}

// Non-Java apps need no work here and succeed at once. A parse failure of the applet page maps to
// error 710, and any other non-zero result to 703.
bool AppLauncher::StartApp() {
  GW_LOG(GWLOG_PARA, kModule, "Starting app %s", "StartApp");
  if (!IsJavaApp()) return true;
  GWHash* params = nullptr;
  int result = queryJavaAppLaunchParams(&params);
  if (result == kGWClientParseFailed) {
    GW_LOG(GWLOG_ERROR, kModule, "Failed to parse parameters to invoke Velmora Java Launcher.");
    ReportError(710, 16);
    return false;
  }
  if (result != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "Failed to get parameters to invoke Velmora Java Launcher.");
    ReportError(703, 16);
    return false;
  }
  return DownloadAndLaunchApplet(params);
}

// The launcher jar comes first, then the applet paths, then the applets. A failed applet download
// is only logged, and the launch still goes ahead.
bool AppLauncher::DownloadAndLaunchApplet(GWHash* params) {
  if (!DownloadVelmoraJavaLauncher()) {
    GW_LOG(GWLOG_ERROR, kModule, "Failed to download VelmoraJavaLauncher. Exiting.");
    ReportError(710, 16);
    return false;
  }
  GWStr installPath;
  GetWorkingDirectory(&installPath);
  GW_LOG(GWLOG_PARA, kModule, "Installation Path = %s", installPath.str());
  if (!ConstructAppletsPaths(installPath.str())) {
    GW_LOG(GWLOG_ERROR, kModule, "Failed to construct applet paths. Exiting.");
    ReportError(710, 16);
    return false;
  }
  if (!DownloadApplets()) {
    GW_LOG(GWLOG_ERROR, kModule, "Failed to download one or more applets from server.");
  }
  return LaunchVelmoraApplet(params);
}

// checked starts true; if DownloadFile leaves it false, the checksum message is logged instead of
// the download one. The return value is the download result alone.
bool AppLauncher::DownloadVelmoraJavaLauncher() {
  GWStr local;
  GetWorkingDirectory(&local);
  local.append(kJavaLauncherFile);
  bool checked = true;
  bool downloaded =
      DownloadFile(kJavaLauncherGatewayPath, local.str(), &checked, javaLauncherSha256.str());
  if (!checked) {
    GW_LOG(GWLOG_ERROR, kModule,
           "DownloadVelmoraJavaLauncher() failed to verify  SHA-256 checksum.");
  } else if (!downloaded) {
    GW_LOG(GWLOG_ERROR, kModule, "DownloadVelmoraJavaLauncher() failed to download java launcher.");
  }
  return downloaded;
}

// Plain concatenation: install path "/w/" and code base path "/a/" give "/w/applets/a/".
GWStr AppLauncher::AppletDirectory(const char* installPath) const {
  GWStr directory(installPath);
  directory.append("applets");
  directory.append(codeBasePath.str());
  return directory;
}

// Both the code base path and the piece must pass StaysInAppletDirectory; the same test guards
// both downloads and class path entries.
bool AppLauncher::IsAppletPieceAllowed(const char* piece) const {
  return StaysInAppletDirectory(codeBasePath.str()) && StaysInAppletDirectory(piece);
}

// Each piece is fetched from codeBase plus the piece and saved as directory plus the piece. A
// refused or failed piece makes the result false, but the loop goes on.
bool AppLauncher::DownloadApplets() {
  GW_LOG(GWLOG_PARA, kModule, "Downloading applets  %s", "DownloadApplets");
  GWStr installPath;
  GetWorkingDirectory(&installPath);
  GWStr directory = AppletDirectory(installPath.str());
  bool all = true;
  for (const std::string& piece : SplitArchiveList(archive.str())) {
    GWStr local(directory);
    local.append(piece.c_str());
    if (!IsAppletPieceAllowed(piece.c_str())) {
      GW_LOG(GWLOG_ERROR, kModule,
             "DownloadApplets()  refused file %s: it would leave the applet directory or its "
             "name holds a control character",
             ShownPath(local.str()).str());
      all = false;
      continue;
    }
    GWStr remote(codeBase);
    remote.append(piece.c_str());
    bool checked = false;
    if (DownloadFile(remote.str(), local.str(), &checked, nullptr)) {
      GW_LOG(GWLOG_INFO, kModule, "DownloadApplets()  downloaded file %s",
             MaskSessionValues(local.str()).str());
    } else {
      GW_LOG(GWLOG_ERROR, kModule, "DownloadApplets()  failed to download file %s",
             MaskSessionValues(local.str()).str());
      all = false;
    }
    // Every attempted piece except the placeholder jar is kept for signature verification, whether
    // or not its download succeeded; refused pieces never reach this line.
    if (piece != kPlaceholderJar) downloadedApplets.pushBack(new GWStr(local));
  }
  return all;
}

// Rebuilds classPathOption from scratch: the launcher jar, then each allowed piece, each entry
// followed by ':'. Always returns true.
bool AppLauncher::ConstructAppletsPaths(const char* installPath) {
  classPathOption.set("-Djava.class.path=");
  classPathOption.append(installPath);
  classPathOption.append(kJavaLauncherFile);
  classPathOption.appendChar(':');
  GWStr directory = AppletDirectory(installPath);
  for (const std::string& piece : SplitArchiveList(archive.str())) {
    // DownloadApplets logs the refusal.
    if (IsAppletPieceAllowed(piece.c_str())) AppendAppletClassPath(directory.str(), piece.c_str());
  }
  GW_LOG(GWLOG_INFO, kModule, "ConstructAppletsPaths constructed path  %s",
         MaskSessionValues(classPathOption.str()).str());
  return true;
}

bool AppLauncher::AppendAppletClassPath(const char* directory, const char* piece) {
  // Drops a leading '/' so that a piece like "/x.jar" after a directory ending in '/' gives a
  // single slash.
  if (piece[0] == '/') ++piece;
  classPathOption.append(directory);
  classPathOption.append(piece);
  classPathOption.appendChar(':');
  return true;
}

// Sizes the list from the count of downloaded applets first, then adds each path in list order;
// any failure stops at once.
bool AppLauncher::ConstructAppletSignatureVerificationList() {
  if (!InitializeAppletPaths(downloadedApplets.count())) {
    GW_LOG(GWLOG_ERROR, kModule,
           "ConstructAppletSignatureVerificationList InitializeAppletPaths() failed.");
    return false;
  }
  for (GWListNode* node = downloadedApplets.head(); node; node = GWList::next(node)) {
    if (!AddDownloadedAppletPath(static_cast<GWStr*>(GWList::data(node))->str())) {
      GW_LOG(GWLOG_ERROR, kModule,
             "ConstructAppletSignatureVerificationList  Failed to add downloaded applet to "
             "signature verification list.");
      return false;
    }
  }
  return true;
}

// Reads one request value through a CmdLine getter; the getter's bool result is ignored.
GWStr AppLauncher::RequestValue(bool (CmdLine::*get)(GWStr*) const) const {
  GWStr value;
  (cmdLine_->*get)(&value);
  return value;
}

void AppLauncher::ConfigureParamQuery() {
  GWStr gateway("https://");
  gateway.append(RequestValue(&CmdLine::GetHost).str());
  setUrl(gateway.str());
  setUserAgent(RequestValue(&CmdLine::GetUserAgent).str());
  setCookies(RequestValue(&CmdLine::GetServerTokens).str());
  setCertificateMode(kCertificateThumbprint);
  setServerCertMd5(RequestValue(&CmdLine::GetSrvCertMd5).str());
}

// Tries the name as given, then upper-cased; a null name returns the first lookup's result without
// trying the second.
const char* AppLauncher::GetParamValue(const GWHash* map, const char* name) {
  const char* value = FindParamValue(map, name);
  if (value || !name) return value;
  GWStr upper(name);
  upper.toUpper();
  return FindParamValue(map, upper.str());
}

// Must run before DownloadVelmoraJavaLauncher, because it sets javaLauncherSha256. A failed page
// query returns the getAppletParams result; a missing digest parameter returns
// kGWClientParseFailed.
int AppLauncher::queryJavaAppLaunchParams(GWHash** out) {
  ConfigureParamQuery();
  int result = getAppletParams(RequestValue(&CmdLine::GetLaunchParamsURL).str(), out);
  if (result != 0) {
    GW_LOG(GWLOG_ERROR, kModule,
           "queryJavaAppLaunchParams failed to parse redirected server applet page parameters.");
    return result;
  }
  GW_LOG(GWLOG_INFO, kModule,
         "queryJavaAppLaunchParams parsed redirected server applet page parameters.");
  AddAdditionalQuenarisAppletParams(*out);
  const char* digest = GetParamValue(*out, kJavaLauncherParam);
  if (!digest) {
    GW_LOG(GWLOG_ERROR, kModule,
           "queryJavaAppLaunchParams failed to get Java Launcher SHA 256 param %s.",
           kJavaLauncherParam);
    return kGWClientParseFailed;
  }
  javaLauncherSha256.set(digest);
  return 0;
}

// User agent and browser type always overwrite. Archive, host, certificate MD5 and cookie are
// filled only when absent. The gwid entry is removed first, so the value from gwidValue replaces
// any from the page.
void AppLauncher::AddAdditionalQuenarisAppletParams(GWHash* map) {
  PutParamValue(map, "quenaris-useragent", RequestValue(&CmdLine::GetUserAgent).str());
  PutParamValue(map, "BrowserType", RequestValue(&CmdLine::GetBrowserType).str());
  PutParamIfAbsent(map, "quenaris-archive", archive.str());
  PutParamIfAbsent(map, "quenaris-hvxhost", RequestValue(&CmdLine::GetHost).str());
  GWStr gwid("GWID=");
  gwid.append(gwidValue.str());
  RemoveParamValue(map, "quenaris-gwid");
  PutParamValue(map, "quenaris-gwid", gwid.str());
  PutParamIfAbsent(map, "quenaris-cert-md5", RequestValue(&CmdLine::GetSrvCertMd5).str());
  PutParamIfAbsent(map, "quenaris-tavo-cookie", lastCookies.str());
  AddCodeBaseParams(map);
}

void AppLauncher::AddCodeBaseParams(GWHash* map) {
  const char* found = GetParamValue(map, "codebase");
  if (!found) {
    GW_LOG(GWLOG_ERROR, kModule,
           "AddAdditionalQuenarisAppletParams failed to find codebase in parameters.");
    return;
  }
  GWStr base(found);  // A copy: the entry it came from may be replaced.
  if (base.find(",GWID=", 0) < 0) {
    RefillCodeBase(&base, gwidValue);
    PutParamValue(map, "CODEBASE", base.str());
    // Removing the entry first makes the lower-case key hold the refilled value.
    RemoveParamValue(map, "codebase");
    PutParamValue(map, "codebase", base.str());
    GW_LOG(GWLOG_INFO, kModule, "Codebase parameter re-filled");
  }
  if (GetParamValue(map, "quenaris-code-base")) return;
  GWStr full("https://");
  full.append(RequestValue(&CmdLine::GetHost).str());
  if (base.charAt(0) != '/') full.appendChar('/');
  full.append(base.str());
  PutParamValue(map, "quenaris-code-base", full.str());
}

// Queries the page with the request's locale; the resulting map, with the added values, is
// serialized into out.
bool AppLauncher::queryAppLaunchParams(GWStr* out) {
  GWStr requestLocale = RequestValue(&CmdLine::GetLocale);
  GW_LOG(GWLOG_PARA, kModule, "strLocale = %s ", requestLocale.str());
  ConfigureParamQuery();
  setLocale(requestLocale.str());
  GWHash* map = nullptr;
  if (getLaunchParams(RequestValue(&CmdLine::GetLaunchParamsURL).str(),
                      RequestValue(&CmdLine::GetHost).str(), &map) != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "queryAppLaunchParams failed");
    return false;
  }
  AddAdditionalLaunchParams(map);
  SerializeParams(map, out);
  return true;
}

// User agent and browser type overwrite the page's values; BrowserExt=true is added only in
// browser-extension mode.
void AppLauncher::AddAdditionalLaunchParams(GWHash* map) {
  PutParamValue(map, "UserAgent", RequestValue(&CmdLine::GetUserAgent).str());
  PutParamValue(map, "BrowserType", RequestValue(&CmdLine::GetBrowserType).str());
  if (!browserExtensionMode_) {
    GW_LOG(GWLOG_INFO, kModule, "ORSA launched with browser extension mode disable");
    return;
  }
  GW_LOG(GWLOG_INFO, kModule, "ORSA launched with browser extension mode enable");
  PutParamValue(map, "BrowserExt", "true");
}

// Writes one name=value line per entry, in the map's iteration order, then an empty line; an empty
// map gives just "\n".
void AppLauncher::SerializeParams(GWHash* map, GWStr* out) {
  out->clear();
  for (GWHashNode* node = map->first(); node; node = map->next(node)) {
    out->append(GWHash::key(node));
    out->appendChar('=');
    out->append(static_cast<const char*>(GWHash::value(node)));
    out->appendChar('\n');
  }
  out->appendChar('\n');
}

void AppLauncher::BuildUrlHostText(GWStr* out) { BuildUrlHostCookiesText(out, false); }

void AppLauncher::BuildUrlHostCookiesText(GWStr* out, bool withCookies) {
  GWStr host = RequestValue(&CmdLine::GetHost);
  out->clear();
  for (const char* part : {"Url=https://", host.str(), "\nHost=", host.str(), "\n"}) {
    out->append(part);
  }
  if (withCookies) {
    out->append("Cookies=");
    out->append(RequestValue(&CmdLine::GetServerTokens).str());
    out->appendChar('\n');
  }
  out->appendChar('\n');
}

// Stop needs no work here and always succeeds.
bool AppLauncher::StopApp() {
  GW_LOG(GWLOG_PARA, kModule, "Stoping app %s", "StopApp");
  return true;
}

// Uninstall only fetches the launch parameters and then drops the serialized text; a failure
// reports error 703.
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

// Returns false on an unreadable frame, on a value that is not an object, or on a message that is
// not a string. Passing the JSON length lets the copy run past any embedded NUL.
bool AppLauncher::GetExtensionMessage(GWStr* out) {
  JsonPtr value(ReadNativeMessage(stdin));
  if (!value) return false;
  json_t* message = json_is_object(value.get()) ? json_object_get(value.get(), "message") : nullptr;
  if (!json_is_string(message)) return false;
  out->set(json_string_value(message), static_cast<int>(json_string_length(message)));
  return true;
}

// Builds {"message": name} and sends it as one native-messaging frame on stdout; if serialization
// fails, nothing is sent.
void AppLauncher::SendExtensionMessage(const char* name) {
  JsonPtr object(json_object());
  json_object_set_new(object.get(), "message", json_string(name));
  size_t length = 0;
  char* text = SerializeJson(object.get(), &length);
  if (!text) return;  // Nothing that the extension could read.
  WriteNativeMessage(stdout, text, static_cast<uint32_t>(length));
  free(text);
}

// Compares against kExtensionHello over that constant's length; only a match is answered with the
// hello reply.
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
