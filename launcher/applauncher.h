// AppLauncher, the platform-independent launch logic: the header step and the
// Base64 check of a request, validation, the token rule, the upgrade decision,
// the extension's hello, and the dispatch of the requested action. The
// launcher object is at once the gateway client and the Java VM host.
#ifndef LAUNCHER_APPLAUNCHER_H_
#define LAUNCHER_APPLAUNCHER_H_

#include "launching/gwclient.h"
#include "launching/jniclient.h"
#include "support/hash.h"
#include "support/list.h"
#include "support/str.h"

class CmdLine;

class AppLauncher : public GWClient, public JNIClient {
 public:
  // `cmdLine` is not owned and must outlive the launcher.
  explicit AppLauncher(CmdLine* cmdLine) : cmdLine_(cmdLine) {}
  // Frees the paths of `downloadedApplets`.
  ~AppLauncher() override;

  // Logs and returns true; the launch sequence splits the request itself.
  virtual bool ParseCommandLine() = 0;
  // Validates the parameters with the validator of the requested action.
  virtual bool ValidateParameters();
  virtual bool IsHostAllowed() = 0;
  // The token rule: true lets the launch go on. Only Start and Uninstall are
  // held back, when the token is not fresh.
  virtual bool IsAppLaunchTokenExpired();
  // Checks the gateway's certificate against the thumbprint of the request.
  virtual bool VerifyServerCertificate() = 0;
  // True when the installed version is missing, unreadable or older than the
  // gateway's, or has a different number of fields.
  virtual bool NeedUpgrade();
  // Saves the request, then downloads and installs the gateway's package.
  virtual bool UpgradeImpl(GWStr request) = 0;
  // Performs the requested action; false when it failed or is unknown.
  virtual bool LaunchApp();
  virtual void ReportError(int code, unsigned int style) = 0;
  // True for a text whose length is a multiple of 4 and whose characters are
  // all letters, digits, "/", "+" or "=".
  virtual bool IsBase64Compliant(const GWStr& text);
  // The launch-parameter query: fetches the LaunchParamsURL page with the
  // session tokens, completes its parameters (AddAdditionalLaunchParams) and
  // serialises them into `out`. False when the query failed or the page held
  // no parameter.
  virtual bool queryAppLaunchParams(GWStr* out);
  // The applet-page query: fetches and parses the LaunchParamsURL page with
  // the session tokens, completes its parameters
  // (AddAdditionalQuenarisAppletParams) and takes the Java launcher's digest
  // into `javaLauncherSha256`. On 0 `*out` is the parameter map `params`.
  // Returns a result of getAppletParams, or 17 when the page names no
  // "VelmoraJavaLauncher".
  virtual int queryJavaAppLaunchParams(GWHash** out);
  // "Url=https://<Host>\nHost=<Host>\n\n".
  virtual void BuildUrlHostText(GWStr* out);
  // As BuildUrlHostText, with a line "Cookies=<ServerTokens>" before the
  // last line end when `withCookies`.
  virtual void BuildUrlHostCookiesText(GWStr* out, bool withCookies);
  // Adds "UserAgent", "BrowserType" and, in browser-extension mode,
  // "BrowserExt" = "true".
  virtual void AddAdditionalLaunchParams(GWHash* map);
  // Completes an applet parameter map with the "quenaris-…" entries the
  // Java launcher reads: the user agent, browser type and session cookie id
  // always; the archive, host, thumbprint and cookie text where the page gave
  // none; and a code base with the session id. A "codebase" without
  // ",GWID=" is re-filled: up to the "," of its ",+" mark (or whole, with a
  // "," added, when it has none), then "GWID=<id>+/".
  virtual void AddAdditionalQuenarisAppletParams(GWHash* map);
  // `out` := "name=value\n" for every entry in the map's order, then "\n".
  virtual void SerializeParams(GWHash* map, GWStr* out);
  // Start: nothing for an application that is not a Java applet (true);
  // otherwise the applet-page query, the downloads of the Java launcher and
  // the applets, and the applet launch, which ends the process. False when a
  // step before the launch fails (a failed applet download is not one).
  virtual bool StartApp();
  virtual bool StopApp();
  // Uninstall: succeeds when the gateway answers with launch parameters.
  virtual bool UnInstallApp();
  virtual bool SetCookieApp();
  // Runs the applet in the Java VM on a thread of its own, with `params` as
  // its parameters; that thread ends the process. False when `params` is
  // null or the thread cannot be started.
  virtual bool LaunchVelmoraApplet(GWHash* params) = 0;
  // Renames `from` to `to`; false, logged, when the rename fails.
  virtual bool MoveFile(const char* from, const char* to) = 0;
  // The installed version; false when it cannot be read.
  virtual bool ReadClientVersion(GWStr* out) = 0;
  // The working directory as a path ending in "/".
  virtual bool GetWorkingDirectory(GWStr* out) = 0;
  // Fetches `gatewayPath` into the current directory under a name of its
  // own and moves it to `localPath`, making the directories on the way.
  // With `*checkDigest` true, `expectedDigest` (SHA-256, hex) is required: a
  // file already at `localPath` with that digest is kept (no fetch), and a
  // fetched file with another digest is deleted. On return `*checkDigest`
  // is false only when the digest check of the fetched file failed.
  virtual bool DownloadFile(const char* gatewayPath, const char* localPath, bool* checkDigest,
                            const char* expectedDigest) = 0;
  virtual bool IsTokenFresh() = 0;

  // Fetches the Java launcher into W, checked against `javaLauncherSha256`.
  bool DownloadVelmoraJavaLauncher();
  // Fetches every jar of the archive list from the code base into the applet
  // directory and lists its local path for verification ("dummyDMZ.jar"
  // excepted), also when the fetch failed. A piece or code base path that
  // would leave the applet directory (a ".." component) or holds a control
  // byte is refused: not fetched, not listed. True when every jar came.
  bool DownloadApplets();
  // `classPathOption` := "-Djava.class.path=" with the Java launcher in
  // `installPath` and every jar of the archive list in the applet directory
  // below it, each entry followed by ":". Refused pieces are left out.
  bool ConstructAppletsPaths(const char* installPath);
  // Appends `directory` + `piece` (without a leading "/") and ":" to
  // `classPathOption`. True.
  bool AppendAppletClassPath(const char* directory, const char* piece);
  // Hands the paths of `downloadedApplets` to the Java VM host, in order;
  // false, logged, when the VM host's list cannot take them. Needs the VM.
  bool ConstructAppletSignatureVerificationList();

  // Recognises the two markers (trimmed, ignoring case): the after-upgrade
  // marker sets the connect-after-upgrade flag, which every other text
  // clears; the install-finished marker sets its flag. Always true.
  bool ValidateCmdLineHeader(GWStr text);
  bool IsConnectAfterUpgrade() const { return connectAfterUpgrade_; }
  bool IsInstallFinished() const { return installFinished_; }
  void SetBrowserExtensionMode(bool on) { browserExtensionMode_ = on; }
  bool IsBrowserExtensionMode() const { return browserExtensionMode_; }

  // Reads the next frame from standard input into `out`: the string value of
  // its member "message". False, with `out` unchanged, when there is none.
  bool GetExtensionMessage(GWStr* out);
  // Writes {"message": name} as one frame to standard output.
  void SendExtensionMessage(const char* name);
  // Answers the extension's hello; true when `text` was the hello.
  bool HandleExtensionHelloMessage(const GWStr& text);
  // Reports the self-upgrade to the extension around UpgradeImpl; true means
  // the new version is installed.
  bool RunSelfUpgrade(GWStr request);
  // True for the applications that run as Java applets.
  bool IsJavaApp();
  // The value stored under `name`, else under `name` in upper case, or null.
  static const char* GetParamValue(const GWHash* map, const char* name);

 protected:
  CmdLine* cmdLine() const { return cmdLine_; }

  // The SHA-256 digest (hex text) that the downloaded Java launcher must
  // match, from the applet page.
  GWStr javaLauncherSha256;
  // Heap-held GWStr local paths of the applet jars to verify, in archive order.
  GWList downloadedApplets;
  // The Java VM's class path option, built by ConstructAppletsPaths.
  GWStr classPathOption;

 private:
  // A request value, empty when absent.
  GWStr RequestValue(bool (CmdLine::*get)(GWStr*) const) const;
  // Sets up the gateway client for a parameter page: the request's Host,
  // user agent, session tokens and thumbprint, checked by the transport.
  void ConfigureParamQuery();
  // The code-base entries of AddAdditionalQuenarisAppletParams.
  void AddCodeBaseParams(GWHash* map);
  // StartApp from the downloads on.
  bool DownloadAndLaunchApplet(GWHash* params);
  // W + "applets" + `codeBasePath`.
  GWStr AppletDirectory(const char* installPath) const;
  // False for an archive piece that is refused, with the code base path.
  bool IsAppletPieceAllowed(const char* piece) const;

  CmdLine* cmdLine_;
  bool connectAfterUpgrade_ = false;
  bool installFinished_ = false;
  bool browserExtensionMode_ = false;
};

#endif  // LAUNCHER_APPLAUNCHER_H_
