// AppLauncher, the platform-independent launch logic: the header step and the
// Base64 check of a request, validation, the token rule, the upgrade decision,
// the extension's hello, and the dispatch of the requested action. The
// launcher object is at once the gateway client and the Java VM host.
#ifndef LAUNCHER_APPLAUNCHER_H_
#define LAUNCHER_APPLAUNCHER_H_

#include "launching/gwclient.h"
#include "launching/jniclient.h"
#include "support/str.h"

class CmdLine;
class GWHash;

class AppLauncher : public GWClient, public JNIClient {
 public:
  // `cmdLine` is not owned and must outlive the launcher.
  explicit AppLauncher(CmdLine* cmdLine) : cmdLine_(cmdLine) {}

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
  // Fetches the launch parameters of the application into `out`.
  virtual bool queryAppLaunchParams(GWStr* out);
  // Fetches and completes the applet parameters; 0 on success.
  virtual int queryJavaAppLaunchParams(GWHash* params);
  virtual bool StartApp();
  virtual bool StopApp();
  virtual bool UnInstallApp();
  virtual bool SetCookieApp();
  // The installed version; false when it cannot be read.
  virtual bool ReadClientVersion(GWStr* out) = 0;
  // The working directory as a path ending in "/".
  virtual bool GetWorkingDirectory(GWStr* out) = 0;
  virtual bool IsTokenFresh() = 0;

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

 protected:
  CmdLine* cmdLine() const { return cmdLine_; }

 private:
  CmdLine* cmdLine_;
  bool connectAfterUpgrade_ = false;
  bool installFinished_ = false;
  bool browserExtensionMode_ = false;
};

#endif  // LAUNCHER_APPLAUNCHER_H_
