// LinuxAppLaucher, the launcher of Linux desktops: the working directory, the
// splitting of a decoded request, GTK dialogs, the version file, the
// self-upgrade with the request saved across it, the downloads of a Java
// start, and the applet thread that runs the Java VM.
#ifndef LAUNCHER_LINUXAPPLAUNCHER_H_
#define LAUNCHER_LINUXAPPLAUNCHER_H_

#include "launcher/applauncher.h"
#include "support/str.h"

class LinuxAppLaucher : public AppLauncher {
 public:
  // Initialises GTK, which ends the process when no display can be opened.
  // `cmdLine` is not owned; with `dialogsEnabled` false no dialog is shown.
  LinuxAppLaucher(bool dialogsEnabled, CmdLine* cmdLine);
  // Tears the Java VM down, then closes its library.
  ~LinuxAppLaucher() override;

  // Records the process's working directory; false when it cannot be read.
  virtual bool Initialize();
  bool GetWorkingDirectory(GWStr* out) override;

  // Splits the decoded request into keys and values and hands them to the
  // command line. Stops at a key position without "-", keeping the pairs
  // stored so far; false only when `decoded` is null.
  bool SplitCommandLine(const GWStr* decoded);

  // Shows the text of `code` and waits until the user closes the dialog.
  // `buttons` 1 gives OK alone, anything else OK and Cancel. Always true.
  virtual bool ShowMessageDialog(int code, int messageType, int buttons);
  void ReportError(int code, unsigned int style) override;

  bool ParseCommandLine() override;
  bool IsHostAllowed() override;
  bool IsTokenFresh() override;
  // The version from the first line of "version.ini" in the working
  // directory, which must read "TAVO version=<version>".
  bool ReadClientVersion(GWStr* out) override;
  // Connects to the request's Host and accepts the gateway only when the MD5
  // thumbprint of its own certificate equals SrvCertMd5 exactly. Shows 703
  // when no certificate arrived; needs all seven request parameters it reads.
  bool VerifyServerCertificate() override;
  // Compares the thumbprint of the first certificate with SrvCertMd5; an
  // empty chain shows 704.
  bool OnServerCertificateChain(GWSSLCertEntry* certs, int count) override;
  // Supplies nothing and asks for another try.
  bool onProxyCredentialsNeeded(GWStr* host, GWStr* port, GWStr* user, GWStr* password,
                                int* error) override;
  // Saves the request, downloads the package of the machine's family and
  // installs it below HOME. The work directory is removed whatever the
  // outcome; a failed installation puts back what it had replaced.
  bool UpgradeImpl(GWStr request) override;
  // Fetches `gatewayPath` from the request's Host, checking the gateway's
  // certificate against SrvCertMd5, and streams the body to `localPath`
  // through a temporary file beside it that takes the name only when the body
  // is whole. False when a request value is missing, the fetch fails or the
  // file cannot be written whole; a failed download leaves no file of its
  // own, and a file already at `localPath` as it was.
  virtual bool HttpDownload(const char* gatewayPath, const char* localPath);
  // The fetched file lands in the current directory as ".tavo-download-"
  // followed by the last component of `localPath` (so no fetch can replace
  // the launcher's own files there); it is removed when it fails its check
  // or cannot be moved.
  bool DownloadFile(const char* gatewayPath, const char* localPath, bool* checkDigest,
                    const char* expectedDigest) override;
  bool MoveFile(const char* from, const char* to) override;
  // Starts the applet thread (startupJava) and waits for it; the thread ends
  // the process with status 0, so this returns only on failure.
  bool LaunchVelmoraApplet(GWHash* params) override;

  // The Java VM library of the runtime: below JAVA_HOME when it is set, else
  // below the home of the java program (JavaProgramPath, links followed:
  // the part before its first "/jre/", or else before its first "/bin").
  // Only "jre/lib/amd64/server/libjvm.so" and "lib/amd64/server/libjvm.so"
  // are looked for, in this order. False when neither exists.
  bool getJVMPath(GWStr* out);
  // Loads the library of getJVMPath (lazy binding) and finds its
  // JNI_CreateJavaVM: 0, or 1 on any failure, so that every failure to load
  // Java reaches the user as a missing runtime.
  int LoadJVMCreateFunc() override;

  // Replaces `text` with the request saved before a self-upgrade, clears the
  // after-upgrade flag and deletes the file. False, with `text` unchanged,
  // when no saved request can be read.
  virtual bool RestoreCmdLine(GWStr* text);
  // The first run of non-blank characters of the saved-request file.
  virtual bool ReadSavedCmdLine(GWStr* out);
  virtual void DeleteSavedCmdLine();
  // Writes `request` to the saved-request file, readable by the user only.
  // False when it cannot be written whole; a partly written file is removed.
  virtual bool SaveCmdLine(const GWStr& request);

  // Makes a fresh work directory and downloads into it the package of the
  // machine's family. False when Host or ServerVersion is missing, the family
  // is unknown, or the download fails.
  virtual bool DownloadInstaller();
  // Unpacks the downloaded package, checks it (nothing but files and
  // directories inside its tree; a new program signed for the certificate
  // installed with this one; a manifest naming HOME/tavolinux/bin/tavolinux)
  // and installs the program, its version file, certificates and manifest
  // below HOME. False, with the installation as it was, on any failure.
  virtual bool LaunchInstaller();

 protected:
  // The java program whose runtime is used when JAVA_HOME is not set:
  // "/usr/bin/java".
  virtual const char* JavaProgramPath() const;

 private:
  // The request values that every connection to the gateway needs.
  struct GatewayParams {
    GWStr host, thumbprint, tokens, action, page, app, agent;
  };
  // Reads them in a fixed order; false, with a line naming the first absent
  // one, when one is missing.
  bool ReadGatewayParams(GatewayParams* out);
  // Points the client at the request's gateway: its URL, user agent and
  // thumbprint, checked the `certificateMode` way. False when the request
  // lacks one of its gateway values.
  bool PointAtGateway(int certificateMode);
  // Fetches `gatewayPath` on the configured gateway into `localPath`.
  bool FetchToFile(const char* gatewayPath, const char* localPath);
  // The Java home from JAVA_HOME or the java program; false when neither
  // gives one.
  bool FindJavaHome(GWStr* home);
  // The applet thread: creates the VM, verifies and runs the applet (a
  // dialog tells the user of a failure), tears the VM down and ends the
  // process with status 0, whatever happened. `launcher` is the
  // LinuxAppLaucher; the parameters come from LaunchVelmoraApplet.
  static void* startupJava(void* launcher);
  // Everything of startupJava before the teardown.
  void RunAppletInJavaVM(GWHash* params);
  // Tears the Java VM down, then closes its library.
  void CloseJavaVM();
  GWStr SavedCmdLinePath() const;
  void RemoveWorkDirectory();

  void* jvmLibrary_ = nullptr;  // the loaded Java VM library, or null
  char workingDirectory_[4096] = {};
  GWStr installerPath_;  // the work directory, "/", the package's local file name
  GWStr workDirectory_;  // empty when there is none
  bool dialogsEnabled_;
};

#endif  // LAUNCHER_LINUXAPPLAUNCHER_H_
