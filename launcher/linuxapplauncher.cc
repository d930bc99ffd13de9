/*
 * Implements the Linux launcher's side of the work. It reads the request from the command line,
 * points the HTTP client at the gateway and checks the gateway's leaf certificate against the MD5
 * thumbprint the request carries. It downloads files through a temporary name with an optional
 * SHA-256 check, and hosts the applet in a Java VM loaded from the local Java home on a thread of
 * its own. An upgrade saves the request, downloads a deb or rpm zip into a fresh temporary
 * directory, lists the package before unpacking it and requires the new program to be signed for
 * the certificate installed with the running one. It then runs a fixed list of install steps,
 * handing every target to a backup first so that a failing step can call Restore. Initialize must
 * run before anything builds paths from the working directory, and two file-wide values,
 * certificateChainSeen and appletThreadParams, pass state from a call to the callback or thread it
 * starts.
 */
#include "launcher/linuxapplauncher.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/messagedialog.h"
#include "launcher/requesttext.h"
#include "launcher/tavocmd.h"
#include "launcher/tavoutils.h"
#include "support/gwlog.h"
#include "support/sessionmask.h"
#include "transport/file_sink.h"
#include "trust/certificate.h"
#include "trust/command.h"
#include "trust/installer.h"
#include "trust/version.h"

namespace {

constexpr char kModule[] = "Tavo::LinuxAppLaucher";
constexpr char kSavedRequestFile[] = "tavoautoupgrade.params";
// Longest saved request read back; the buffer holds one more byte for the terminator, and the
// width 10239 in ReadSavedCmdLine's fscanf format must equal this value.
constexpr int kSavedRequestMax = 10239;
// Resolved through its symlinks to find the Java home when JAVA_HOME is not set.
constexpr char kJavaProgram[] = "/usr/bin/java";
// Where a Java home keeps its VM library, in the order looked at.
constexpr const char* kJvmLibraries[] = {"/jre/lib/amd64/server/libjvm.so",
                                         "/lib/amd64/server/libjvm.so"};

// Set once the gateway's chain arrived during the last certificate check: a
// failed check without it could not reach the gateway at all.
bool certificateChainSeen = false;

// The applet parameters, handed from LaunchVelmoraApplet to the applet thread.
GWHash* appletThreadParams = nullptr;

// Where a download waits for its check, in the current directory: a name of
// its own, so that no gateway file lands on "version.ini", the saved request
// or the program itself.
constexpr char kDownloadPrefix[] = ".tavo-download-";

const char* DlErrorText() {
  const char* text = dlerror();
  return text ? text : "";
}

}  // namespace

// gtk_init runs for every launcher, even one built with dialogs disabled.
LinuxAppLaucher::LinuxAppLaucher(bool dialogsEnabled, CmdLine* cmdLine)
    : AppLauncher(cmdLine), dialogsEnabled_(dialogsEnabled) {
  gtk_init(nullptr, nullptr);
}

// CloseJavaVM clears jvmLibrary_ after dlclose, so a library loaded once is closed at most once,
// however often CloseJavaVM runs.
LinuxAppLaucher::~LinuxAppLaucher() { CloseJavaVM(); }

void LinuxAppLaucher::CloseJavaVM() {
  TearDownJavaVM();  // The VM runs on the library's code: it goes first.
  if (jvmLibrary_) dlclose(jvmLibrary_);
  jvmLibrary_ = nullptr;
}

// Reads the current directory through /proc/self/cwd. readlink writes no terminator, so the
// zero-filled buffer and the byte kept back supply one. The copy takes one byte less than
// workingDirectory_ holds.
bool LinuxAppLaucher::Initialize() {
  GW_LOG(GWLOG_DEBUG, kModule, "Initilizing %s", "Initialize");
  char path[4096] = {};
  if (readlink("/proc/self/cwd", path, sizeof path - 1) < 0) {
    GW_LOG(GWLOG_ERROR, kModule, "Unable to read the working directory, errno = %d", errno);
    return false;
  }
  memcpy(workingDirectory_, path, sizeof workingDirectory_ - 1);
  return true;
}

// Turns each backslash into a slash and makes sure of one trailing slash, e.g. "/home/u/w" becomes
// "/home/u/w/", so callers append names straight after it.
bool LinuxAppLaucher::GetWorkingDirectory(GWStr* out) {
  out->set(workingDirectory_);
  for (int i = 0; i < out->length(); ++i) {
    if (out->charAt(i) == '\\') out->replace(i, 1, "/", 1);
  }
  if (out->charAt(out->length() - 1) != '/') out->appendChar('/');
  return true;
}

// A null text fails; any other text is split into the launcher's command line, and the result is
// then always true.
bool LinuxAppLaucher::SplitCommandLine(const GWStr* decoded) {
  if (!decoded) {
    GW_LOG(GWLOG_ERROR, kModule, "Decoded msg is NULL");
    return false;
  }
  SplitRequest(*decoded, cmdLine());
  return true;
}

// With dialogs off nothing is shown and the result is still true, so callers never wait on a user.
// The text comes from the status code, and messageType is not used.
bool LinuxAppLaucher::ShowMessageDialog(int code, int /*messageType*/, int buttons) {
  if (!dialogsEnabled_) return true;
  GWStr text = GetStatusMessage(code);
  RunMessageDialog(text.str(), buttons);
  return true;
}

void LinuxAppLaucher::ReportError(int, unsigned int) {}

bool LinuxAppLaucher::ParseCommandLine() {
  GW_LOG(GWLOG_DEBUG, kModule, "Parsing command line %s", "ParseCommandLine");
  return true;
}

bool LinuxAppLaucher::IsHostAllowed() {
  GW_LOG(GWLOG_DEBUG, kModule, "Validate host name %s", "IsHostAllowed");
  return true;
}

bool LinuxAppLaucher::IsTokenFresh() { return true; }

// out is cleared first, so a missing version.ini in the current directory leaves it empty and
// returns false.
bool LinuxAppLaucher::ReadClientVersion(GWStr* out) {
  out->clear();
  FILE* file = fopen("version.ini", "r");
  if (!file) return false;
  bool read = ReadVersionFile(file, out);
  fclose(file);
  return read;
}

// Reads each required value through its CmdLine getter in table order. The first missing value
// logs its own message and stops the loop, so the fields after it in out are left unread.
bool LinuxAppLaucher::ReadGatewayParams(GatewayParams* out) {
  struct Required {
    bool (CmdLine::*get)(GWStr*) const;
    GWStr* value;
    const char* absent;
  };
  const Required kRequired[] = {
      {&CmdLine::GetHost, &out->host, "Host is not present in the input"},
      {&CmdLine::GetSrvCertMd5, &out->thumbprint, "MD5 is not present in the input"},
      {&CmdLine::GetServerTokens, &out->tokens, "token is not present in the input"},
      {&CmdLine::GetAppAction, &out->action, "Appaction is not present in the input"},
      {&CmdLine::GetLaunchParamsURL, &out->page, "launchparamsurl is not present in the input"},
      {&CmdLine::GetAppId, &out->app, "appId is not present in the input"},
      {&CmdLine::GetUserAgent, &out->agent, "useragent is not present in the input"},
  };
  for (const Required& required : kRequired) {
    if (!(cmdLine()->*required.get)(required.value)) {
      GW_LOG(GWLOG_ERROR, kModule, "%s", required.absent);
      return false;
    }
  }
  return true;
}

bool LinuxAppLaucher::PointAtGateway(int certificateMode) {
  GatewayParams params;
  if (!ReadGatewayParams(&params)) return false;
  GW_LOG(GWLOG_INFO, kModule, "HttpDownload inside");
  GWStr gateway("https://");
  gateway.append(params.host.str());
  setUrl(gateway.str());
  setUserAgent(params.agent.str());
  setCookies("velmora");
  setCertificateMode(certificateMode);
  setServerCertMd5(params.thumbprint.str());
  return true;
}

// certificateChainSeen is cleared before the probe so OnServerCertificateChain, called during it,
// can mark that a chain arrived. Dialog 703 appears only when the probe failed without any chain;
// a failure after the chain arrived shows no 703.
bool LinuxAppLaucher::VerifyServerCertificate() {
  GW_LOG(GWLOG_INFO, kModule, "Cerificate verification");
  if (!PointAtGateway(kCertificateExternalToo)) return false;
  certificateChainSeen = false;
  if (probeConnection() != kGWClientOk) {
    GW_LOG(GWLOG_ERROR, kModule, "Unable to make a secure connection with server");
    if (!certificateChainSeen) ShowMessageDialog(703, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK);
    return false;
  }
  GW_LOG(GWLOG_INFO, kModule, "Cerificate verification");
  return true;
}

// Only the first entry of the chain, the leaf, is checked: its DER bytes are hashed with MD5 and
// must equal the request's SrvCertMd5, or the connection is refused. An empty chain shows dialog
// 704, and subject and issuer reach the log only when the certificate decoded.
bool LinuxAppLaucher::OnServerCertificateChain(GWSSLCertEntry* certs, int count) {
  GW_LOG(GWLOG_INFO, kModule, "Got response from server , certicate numbers = %d", count);
  certificateChainSeen = true;
  if (count <= 0) {
    ShowMessageDialog(704, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK_CANCEL);
    GW_LOG(GWLOG_ERROR, kModule, "Certificate chain empty");
    return false;
  }
  int length = static_cast<int>(certs[0].length);
  CertificateDer cert = ReadCertificateDer(certs[0].der, length);
  if (!cert.buffered) {
    GW_LOG(GWLOG_ERROR, kModule, "BIO object is NULL");
    return false;
  }
  const char* subject = cert.decoded ? cert.subject.c_str() : "(not decoded)";
  const char* issuer = cert.decoded ? cert.issuer.c_str() : "(not decoded)";
  GW_LOG(GWLOG_INFO, kModule, "Certificate info %s , %s %d %d", subject, issuer, length,
         cert.bufferedBytes);
  GW_LOG(GWLOG_INFO, kModule, "Certificate in x509 format %s ,%d", "DER", length);
  GWStr expected;
  cmdLine()->GetSrvCertMd5(&expected);
  if (cert.der.empty()) {
    GW_LOG(GWLOG_ERROR, kModule, "i2d_x509 failed");
    return false;
  }
  GWStr computed;
  ComputeMD5Hash(cert.der.data(), static_cast<int>(cert.der.size()), &computed);
  GW_LOG(GWLOG_INFO, kModule, "MD5 Hash from server%s ,Computed locally %s", expected.str(),
         computed.str());
  if (expected.compare(computed) != 0) {
    GW_LOG(GWLOG_ERROR, kModule,
           "Cert-hash from browser is not                 matching with actual hash");
    return false;
  }
  GW_LOG(GWLOG_INFO, kModule, "MD5 verified");
  return true;
}

bool LinuxAppLaucher::onProxyCredentialsNeeded(GWStr*, GWStr*, GWStr*, GWStr*, int*) {
  return true;
}

// The client is pointed at the gateway in thumbprint mode before every download, so each download
// needs the full set of request values; session values are masked in the logged path.
bool LinuxAppLaucher::HttpDownload(const char* gatewayPath, const char* localPath) {
  if (!PointAtGateway(kCertificateThumbprint)) return false;
  GW_LOG(GWLOG_INFO, kModule, "HttpDownload inside =  %s", MaskSessionValues(gatewayPath).str());
  return FetchToFile(gatewayPath, localPath);
}

// The body streams into a temporary file beside `localPath` that takes its
// name only when the body is whole, so memory stays flat whatever the size
// and a download cut short leaves nothing behind. The file is opened first:
// a download that cannot be kept is not fetched.
bool LinuxAppLaucher::FetchToFile(const char* gatewayPath, const char* localPath) {
  GWFileSink file;
  if (file.open(localPath) != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "File open failed to write downloaded file");
    return false;
  }
  const int rc = getUrlContent(gatewayPath, &file);
  if (rc == kGWClientOk) file.commit();
  // A sink error is reported ahead of the transfer result, so a failed write or commit is logged
  // as such even when the fetch also failed.
  if (file.error() != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "write downloaded file failed");
    return false;
  }
  if (rc != kGWClientOk) {
    GW_LOG(GWLOG_ERROR, kModule, "getResponse failed from %s",
           MaskSessionValues(gatewayPath).str());
    return false;
  }
  const int length = static_cast<int>(file.written());
  GW_LOG(GWLOG_INFO, kModule, "File  len %d(%d)written to %s", length, length, localPath);
  return true;
}

// Built from workingDirectory_, so it is meaningful only after Initialize; readlink's text has no
// trailing slash, hence the "/" added here.
GWStr LinuxAppLaucher::SavedCmdLinePath() const {
  GWStr path(workingDirectory_);
  path.append("/");
  path.append(kSavedRequestFile);
  return path;
}

bool LinuxAppLaucher::ReadSavedCmdLine(GWStr* out) {
  GWStr path = SavedCmdLinePath();
  FILE* file = fopen(path.str(), "r");
  if (!file) {
    GW_LOG(GWLOG_ERROR, kModule, "Unable to open file %s.", path.str());
    return false;
  }
  char text[kSavedRequestMax + 1] = {};
  // %10239s stops at the first whitespace, so only the first whitespace-free run of the file is
  // read back.
  if (fscanf(file, "%10239s", text) != 1) {
    GW_LOG(GWLOG_ERROR, kModule, "Failed to read data from %s.", path.str());
  }
  fclose(file);
  out->set(text);
  return true;
}

void LinuxAppLaucher::DeleteSavedCmdLine() {
  GWStr path = SavedCmdLinePath();
  unlink(path.str());
  GW_LOG(GWLOG_INFO, kModule, "Deleted file %s.", path.str());
}

// Reads the request saved before an upgrade, passes it to ValidateCmdLineHeader and deletes the
// file, so the saved request is read back at most once.
bool LinuxAppLaucher::RestoreCmdLine(GWStr* text) {
  if (!ReadSavedCmdLine(text)) {
    GW_LOG(GWLOG_PANIC, kModule, "Unable to read parameters from file");
    return false;
  }
  ValidateCmdLineHeader(*text);
  GW_LOG(GWLOG_DEBUG, kModule, "Successfully validated the signature");
  DeleteSavedCmdLine();
  return true;
}

const char* LinuxAppLaucher::JavaProgramPath() const { return kJavaProgram; }

// JAVA_HOME wins when set. Otherwise /usr/bin/java is resolved, and the home is the text before
// the first "/jre/", or else before the first "/bin": /usr/lib/jvm/j11/bin/java gives
// /usr/lib/jvm/j11.
bool LinuxAppLaucher::FindJavaHome(GWStr* home) {
  if (const char* configured = getenv("JAVA_HOME")) {
    home->set(configured);
    return true;
  }
  char resolved[PATH_MAX];
  if (!realpath(JavaProgramPath(), resolved)) {
    GW_LOG(GWLOG_ERROR, kModule, "java path is not found = %s", JavaProgramPath());
    return false;
  }
  GW_LOG(GWLOG_INFO, kModule, "java path is found = %s", resolved);
  GWStr program(resolved);
  int end = program.find("/jre/", 0);
  if (end < 0) end = program.find("/bin", 0);
  if (end < 0) {
    GW_LOG(GWLOG_INFO, kModule, "java path is not found");
    return false;
  }
  program.substr(0, end, home);
  return true;
}

// Tries each kJvmLibraries suffix below the home in order, and the first one that stat finds
// becomes the result.
bool LinuxAppLaucher::getJVMPath(GWStr* out) {
  GWStr home;
  if (!FindJavaHome(&home)) return false;
  for (const char* library : kJvmLibraries) {
    GWStr path(home);
    path.append(library);
    struct stat st;
    if (stat(path.str(), &st) != 0) continue;
    out->set(path.str());
    GW_LOG(GWLOG_INFO, kModule, "jvm path  = %s", out->str());
    return true;
  }
  GW_LOG(GWLOG_INFO, kModule, "java path is not found");
  return false;
}

// Returns 0 with createJavaVM set, and 1 otherwise; a loaded library stays in jvmLibrary_ until
// CloseJavaVM, even when the symbol lookup fails.
int LinuxAppLaucher::LoadJVMCreateFunc() {
  GWStr path;
  if (!getJVMPath(&path)) {
    GW_LOG(GWLOG_INFO, kModule, "getJVMPath failed");
    return 1;
  }
  GW_LOG(GWLOG_INFO, kModule, "jvm path  = %s", path.str());
  jvmLibrary_ = dlopen(path.str(), RTLD_LAZY);
  if (!jvmLibrary_) {
    GW_LOG(GWLOG_ERROR, kModule, "Loading of JVM dll failed with error %d, path = %s", errno,
           path.str());
    return 1;
  }
  GW_LOG(GWLOG_INFO, kModule, "Loading of JVM dll succeeded from path %s.", path.str());
  createJavaVM = reinterpret_cast<CreateJavaVMFunc>(dlsym(jvmLibrary_, "JNI_CreateJavaVM"));
  if (!createJavaVM) {
    GW_LOG(GWLOG_ERROR, kModule, "Loading of CreateJavaVM method failed with error %d..... %s",
           errno, DlErrorText());
    return 1;
  }
  return 0;
}

namespace {

// Only the last path component is kept, so "tavo/a.jar" waits as ".tavo-download-a.jar" in the
// current directory.
GWStr TemporaryDownloadName(const char* localPath) {
  const char* slash = strrchr(localPath, '/');
  GWStr name(kDownloadPrefix);
  name.append(slash ? slash + 1 : localPath);
  return name;
}

// Makes every directory that `path` names before its last "/"; failures (an
// existing directory among them) are left to the move to show.
void MakeParentDirectories(const char* path) {
  std::string text(path);
  // The search starts at index 1 so a leading slash never yields mkdir(""); "a/b/c.jar" makes "a",
  // then "a/b".
  for (size_t slash = text.find('/', 1); slash != std::string::npos;
       slash = text.find('/', slash + 1)) {
    mkdir(text.substr(0, slash).c_str(), 0777);
  }
}

}  // namespace

// checkDigest works both ways. When it is set, a local file already matching expectedDigest is
// kept without any request. Otherwise the body lands under the temporary name and is checked
// before it is moved over localPath, so a mismatching body never replaces the file. A mismatch
// clears *checkDigest, so a false return with the flag cleared marks a checksum failure.
bool LinuxAppLaucher::DownloadFile(const char* gatewayPath, const char* localPath,
                                   bool* checkDigest, const char* expectedDigest) {
  if (*checkDigest && !expectedDigest) {
    GW_LOG(GWLOG_ERROR, kModule, "DownloadFile failed due to incorrect parameters.");
    return false;
  }
  if (*checkDigest && VerifyFileSHA256CheckSum(localPath, expectedDigest)) {
    GW_LOG(GWLOG_ERROR, kModule,
           "DownloadFile , Skipping download of file %s since its checksum already matches.",
           MaskSessionValues(localPath).str());
    return true;
  }
  GWStr host;
  if (!cmdLine()->GetHost(&host)) {
    GW_LOG(GWLOG_ERROR, kModule, "Host is not present");
    return false;
  }
  GWStr temporary = TemporaryDownloadName(localPath);
  if (!HttpDownload(gatewayPath, temporary.str())) {
    GW_LOG(GWLOG_ERROR, kModule, "HttpDownload failed for %s ",
           MaskSessionValues(gatewayPath).str());
    return false;
  }
  GW_LOG(GWLOG_INFO, kModule, "HttpDownload success for %s at %s",
         MaskSessionValues(gatewayPath).str(), MaskSessionValues(temporary.str()).str());
  if (*checkDigest && !VerifyFileSHA256CheckSum(temporary.str(), expectedDigest)) {
    GW_LOG(GWLOG_ERROR, kModule,
           "DownloadFile , verification of SHA256 checksum failed due to checksum mismatch.");
    unlink(temporary.str());
    *checkDigest = false;
    return false;
  }
  MakeParentDirectories(localPath);
  if (!MoveFile(temporary.str(), localPath)) {
    unlink(temporary.str());
    return false;
  }
  return true;
}

bool LinuxAppLaucher::MoveFile(const char* from, const char* to) {
  // rename replaces an existing file at `to` in a single step, so a reader sees either the old
  // file or the whole new one.
  if (rename(from, to) != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "MoveFile failed in copying  file %s to %s.%s",
           MaskSessionValues(from).str(), MaskSessionValues(to).str(), strerror(errno));
    return false;  // An older file at `to` must not pass for the new one.
  }
  GW_LOG(GWLOG_INFO, kModule, "MoveFile succeeded in copying  file %s to %s.",
         MaskSessionValues(from).str(), MaskSessionValues(to).str());
  return true;
}

// Parameters reach the thread through appletThreadParams, and the caller blocks in pthread_join.
// startupJava ends the process with exit(0), so on that path the process ends inside the thread
// instead of returning here.
bool LinuxAppLaucher::LaunchVelmoraApplet(GWHash* params) {
  if (!params) {
    GW_LOG(GWLOG_ERROR, kModule, "LaunchVelmoraApplet failed because of invalid inputs");
    return false;
  }
  appletThreadParams = params;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, &LinuxAppLaucher::startupJava, this) != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "Create thread failed during launch velmora applet");
    ReportError(710, 16);
    return false;
  }
  pthread_join(thread, nullptr);
  GW_LOG(GWLOG_INFO, kModule, "thread join successful");
  return true;
}

void* LinuxAppLaucher::startupJava(void* launcher) {
  auto* self = static_cast<LinuxAppLaucher*>(launcher);
  // The parameters come from the file-wide slot that was set just before this thread was created.
  self->RunAppletInJavaVM(appletThreadParams);
  // The launcher object lives on the waiting main thread's stack: this
  // thread runs its teardown, which waits for the applet's windows to close.
  self->CloseJavaVM();
  // The process ends here with status 0, whatever RunAppletInJavaVM did.
  exit(0);
}

// Each failure shows a dialog and returns: 711 when no usable Java runtime was found, 710 for any
// other VM failure, a failed verification list or a negative launcher result. The launcher
// receives the working directory twice, then its parent as that directory plus "../".
void LinuxAppLaucher::RunAppletInJavaVM(GWHash* params) {
  GW_LOG(GWLOG_DEBUG, kModule, "Creating JVM instance  %s", "startupJava");
  GWStr classPath(classPathOption);
  bool noRuntime = false;
  bool otherFailure = false;
  if (!CreateJVMInstance(classPath.str(), &noRuntime, &otherFailure)) {
    if (noRuntime) {
      GW_LOG(GWLOG_ERROR, kModule, "Failed to launch applets as proper JRE was not available.");
      ShowMessageDialog(711, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK_CANCEL);
    } else {
      GW_LOG(GWLOG_ERROR, kModule, "Failed to invoke Velmora Java Launcher to host applet.");
      ShowMessageDialog(710, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK_CANCEL);
    }
    return;
  }
  if (!ConstructAppletSignatureVerificationList()) {
    GW_LOG(GWLOG_ERROR, kModule, "Failed to queue applet for signature verification. Exiting.");
    ShowMessageDialog(710, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK_CANCEL);
    return;
  }
  GWStr directory;
  GetWorkingDirectory(&directory);
  GWStr parent(directory);
  parent.append("../");
  GW_LOG(GWLOG_INFO, kModule, "Calling InvokeVelmoraAppletLauncher =%s.", directory.str());
  int result =
      InvokeVelmoraAppletLauncher(params, gwidValue.str(), gwdidValue.str(), appletClassName.str(),
                                  directory.str(), directory.str(), parent.str());
  if (result < 0) {
    GW_LOG(GWLOG_ERROR, kModule,
           "Failed to invoke Velmora Java Launcher to host applet with retVal=%d.", result);
    ShowMessageDialog(710, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK_CANCEL);
    return;
  }
  GW_LOG(GWLOG_INFO, kModule, "Velmora Java Launcher sucessfully launched applet.");
}

namespace {

constexpr char kDebianPackage[] = "VelmoraAppLauncher.deb";
constexpr char kRedHatPackage[] = "VelmoraAppLauncher.rpm";
// A printf format with one %s for a command's text, used in logs and as one InstallStep format.
constexpr char kCommandLine[] = "command %s";
constexpr char kInstallerLine[] = "Launching installer %s";

// Where one upgrade reads and writes.
struct UpgradePlan {
  std::string installer;  // the downloaded zip
  // The installer's directory, into which the package is unzipped.
  std::string work;
  std::string package;  // the package unzipped from it
  std::string out;      // where the package is unpacked
  std::string tree;     // the package's tree below `out`
  // The user's home, root of every installed path below.
  std::string home;
  std::string binDir, certDir, manifest;
  std::string trustedCert;  // installed with the running program; empty when none
};

// Derives every path from the installer's directory and the home. For
// /tmp/tavo-upgrade-X/VelmoraAppLauncher.deb.zip the package is
// /tmp/tavo-upgrade-X/VelmoraAppLauncher.deb and the tree is
// /tmp/tavo-upgrade-X/out/opt/tavolinux; an rpm's tree is out/tavolinux.
UpgradePlan PlanUpgrade(const std::string& installer, bool debian) {
  UpgradePlan plan;
  plan.installer = installer;
  plan.work = installer.substr(0, installer.rfind('/'));
  plan.package = plan.work + "/" + (debian ? kDebianPackage : kRedHatPackage);
  plan.out = plan.work + "/out";
  plan.tree = plan.out + (debian ? "/opt/tavolinux" : "/tavolinux");
  plan.home = UserHome();
  plan.binDir = plan.home + "/tavolinux/bin";
  plan.certDir = plan.binDir + "/cert";
  plan.manifest = plan.home + "/.mozilla/native-messaging-hosts/tavolinux.json";
  plan.trustedCert = InstalledCertificateFor(RunningProgramPath());
  return plan;
}

// Lists the package before anything is unpacked: a member outside the tree
// or anything but a file or directory could write outside it.
bool PackageIsSafe(const std::string& package, bool debian) {
  if (!IsRegularFile(package)) {
    GW_LOG(GWLOG_ERROR, kModule, "The download holds no package file %s", package.c_str());
    return false;
  }
  // The package reaches tar or cpio as a stream: dpkg-deb --fsys-tarfile for a deb, rpm2cpio for
  // an rpm.
  Command stream =
      debian ? Command{"dpkg-deb", "--fsys-tarfile", package} : Command{"rpm2cpio", package};
  Command names = debian ? Command{"tar", "-t", "-f", "-"} : Command{"cpio", "-i", "-t", "--quiet"};
  // The same listing with -v added, whose long form shows each member's type.
  Command types = names;
  types.push_back("-v");
  std::string listed;
  std::string listedLong;
  // Names are checked before the long listing is made, and the chain stops at the first failure;
  // the log shows only the long listing's pipeline.
  bool safe = RunPipe(stream, names, &listed) && MemberNamesAreSafe(listed) &&
              RunPipe(stream, types, &listedLong) && MemberTypesAreSafe(listedLong);
  GW_LOG(GWLOG_INFO, kModule, kCommandLine, CommandText({stream, types}, " | ").c_str());
  return safe;
}

bool UnpackDebian(const UpgradePlan& plan) {
  // Only the .deb member is unzipped into the work directory, with paths dropped (-j) and
  // overwriting (-o); dpkg -x writes the tree below out only after PackageIsSafe passes.
  Command unzip = {"unzip", "-j", "-q", "-o", plan.installer, kDebianPackage, "-d", plan.work};
  GW_LOG(GWLOG_INFO, kModule, kCommandLine, CommandText(unzip).c_str());
  if (!RunCommand(unzip) || !PackageIsSafe(plan.package, true)) return false;
  Command extract = {"dpkg", "-x", plan.package, plan.out};
  bool extracted = RunCommand(extract);
  GW_LOG(GWLOG_INFO, kModule, kCommandLine, CommandText(extract).c_str());
  return extracted;
}

bool UnpackRedHat(const UpgradePlan& plan) {
  std::vector<Command> unzip = {
      {"mkdir", "-p", "--", plan.out},
      {"unzip", "-j", "-q", "-o", plan.installer, kRedHatPackage, "-d", plan.work}};
  bool unzipped = RunCommand(unzip[0]) && RunCommand(unzip[1]);
  GW_LOG(GWLOG_INFO, kModule, kCommandLine, CommandText(unzip, " && ").c_str());
  if (!unzipped || !PackageIsSafe(plan.package, false)) return false;
  Command stream = {"rpm2cpio", plan.package};
  // out is created beforehand for -D; -d makes the member directories, -m keeps modification
  // times, and --no-absolute-filenames keeps members below out.
  Command extract = {"cpio", "-i", "-d", "-m", "-v", "--no-absolute-filenames", "-D", plan.out};
  bool extracted = RunPipe(stream, extract);
  GW_LOG(GWLOG_INFO, kModule, kCommandLine, CommandText({stream, extract}, " | ").c_str());
  return extracted;
}

// The new program must be signed for the certificate installed with the
// running one: a certificate that came with the download proves nothing.
bool VerifyNewProgram(const UpgradePlan& plan) {
  if (plan.trustedCert.empty()) {
    GW_LOG(GWLOG_ERROR, kModule, "No certificate is installed with the running launcher");
    return false;
  }
  return VerifyFileiSignature(plan.tree + "/bin/tavolinux", plan.trustedCert);
}

// What the installation takes from the checked package.
struct PackageFiles {
  std::vector<std::string> certs;  // to copy into the certificate directory
  bool addTrustedCert = false;     // no domain.crt is installed there yet
  std::string manifest;            // with HOME in place
};

// addTrustedCert is set from whether domain.crt exists in the installed certificate directory,
// before the listing starts. Any entry other than "." or ".." that is not a regular file fails the
// whole read. The unique_ptr's closedir runs on every return.
bool ReadCertificateFiles(const UpgradePlan& plan, PackageFiles* files) {
  std::string dir = plan.tree + "/cert";
  std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(dir.c_str()), closedir);
  if (!listing) {
    GW_LOG(GWLOG_ERROR, kModule, "The package has no certificate directory");
    return false;
  }
  bool installedCert = access((plan.certDir + "/domain.crt").c_str(), F_OK) == 0;
  files->addTrustedCert = !installedCert;
  while (struct dirent* entry = readdir(listing.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!IsRegularFile(dir + "/" + name)) {
      GW_LOG(GWLOG_ERROR, kModule, "The package's %s/%s is not a regular file", dir.c_str(),
             name.c_str());
      return false;
    }
    // The signer certificate is never replaced by the package's.
    if (name != "domain.crt") files->certs.push_back(dir + "/" + name);
  }
  return true;
}

// The three files the steps copy or move must be regular files. The manifest read from the tree
// gets HOME put in through PlaceHome, and it must name binDir/tavolinux before the certificates
// are read.
bool ReadPackageFiles(const UpgradePlan& plan, PackageFiles* files) {
  for (const char* part : {"/bin/tavolinux", "/bin/version.ini", "/doc/tavolinux.json"}) {
    if (!IsRegularFile(plan.tree + part)) {
      GW_LOG(GWLOG_ERROR, kModule, "The package's %s%s is not a regular file", plan.tree.c_str(),
             part);
      return false;
    }
  }
  std::string manifest;
  if (!ReadWholeFile(plan.tree + "/doc/tavolinux.json", &manifest)) return false;
  files->manifest = PlaceHome(manifest, plan.home);
  return ManifestNamesProgram(files->manifest, plan.binDir + "/tavolinux") &&
         ReadCertificateFiles(plan, files);
}

// One value per kind of change; WorkOf maps each value to its targets and commands.
enum class InstallPart {
  kCertificates,
  kManifest,
  kManifestHome,
  kVersionFile,
  kProgram,
  kVersion
};

struct InstallStep {
  InstallPart part;
  // A printf format with one %s, filled with the step's command text.
  const char* format;
  bool logFirst;  // the line comes before the step runs, else after
};

// Debian logs the certificate copy after it runs, with the command format; every other step logs
// first with the installer format. In both lists kManifest precedes kManifestHome, which rewrites
// the copied manifest, and kVersionFile precedes kVersion, whose sed edits the copied file.
const std::vector<InstallStep> kDebianSteps = {
    {InstallPart::kCertificates, kCommandLine, false},
    {InstallPart::kManifest, kInstallerLine, true},
    {InstallPart::kManifestHome, kInstallerLine, true},
    {InstallPart::kVersionFile, kInstallerLine, true},
    {InstallPart::kProgram, kInstallerLine, true},
    {InstallPart::kVersion, kInstallerLine, true},
};

const std::vector<InstallStep> kRedHatSteps = {
    {InstallPart::kManifest, kInstallerLine, true},
    {InstallPart::kCertificates, kInstallerLine, true},
    {InstallPart::kVersionFile, kInstallerLine, true},
    {InstallPart::kManifestHome, kInstallerLine, true},
    {InstallPart::kProgram, kInstallerLine, true},
    {InstallPart::kVersion, kInstallerLine, true},
};

// What one step changes and how.
struct StepWork {
  std::vector<std::string> targets;  // the files it may replace
  std::vector<Command> commands;     // run in order; or, when empty:
  std::string rewrite;               // the manifest's new content
};

// Builds a step's targets and commands from the plan. With certs [tree/cert/a.crt], the target is
// certDir/a.crt, because the substring from the last '/' keeps its slash, and the copy is "cp --
// tree/cert/a.crt certDir/". An empty list adds no cp, and domain.crt gets its own copy from
// trustedCert only when addTrustedCert is set.
StepWork WorkOf(InstallPart part, const UpgradePlan& plan, const PackageFiles& files) {
  StepWork work;
  switch (part) {
    case InstallPart::kCertificates: {
      work.commands.push_back({"mkdir", "-p", "--", plan.certDir});
      Command copy = {"cp", "--"};
      for (const std::string& cert : files.certs) {
        copy.push_back(cert);
        work.targets.push_back(plan.certDir + cert.substr(cert.rfind('/')));
      }
      copy.push_back(plan.certDir + "/");
      if (!files.certs.empty()) work.commands.push_back(copy);
      if (files.addTrustedCert) {
        work.targets.push_back(plan.certDir + "/domain.crt");
        work.commands.push_back({"cp", "--", plan.trustedCert, work.targets.back()});
      }
      break;
    }
    case InstallPart::kManifest:
      work.targets = {plan.manifest};
      work.commands = {{"mkdir", "-p", "--", plan.manifest.substr(0, plan.manifest.rfind('/'))},
                       {"cp", "--", plan.tree + "/doc/tavolinux.json", plan.manifest}};
      break;
    case InstallPart::kManifestHome:
      work.targets = {plan.manifest};
      work.rewrite = files.manifest;
      break;
    case InstallPart::kVersionFile:
      work.targets = {plan.binDir + "/version.ini"};
      work.commands = {{"cp", "--", plan.tree + "/bin/version.ini", work.targets[0]}};
      break;
    case InstallPart::kProgram:
      work.targets = {plan.binDir + "/tavolinux"};
      // -T makes mv treat the target as a file to replace, never as a directory to move into.
      work.commands = {{"mv", "-T", "--", plan.tree + "/bin/tavolinux", work.targets[0]}};
      break;
    case InstallPart::kVersion:
      work.targets = {plan.binDir + "/version.ini"};
      work.commands = {{"sed", "-i", "-e", "s/9.1.1/9.1.1812/", "--", work.targets[0]}};
      break;
  }
  return work;
}

// Every target is handed to the backup before anything changes, and a refused Keep stops the step
// before it runs. Commands run in order and stop at the first failure because the &&
// short-circuits. A step without commands writes the rewritten manifest with mode 0644 instead.
bool RunInstallStep(const InstallStep& step, const UpgradePlan& plan, const PackageFiles& files,
                    InstallBackup* backup) {
  StepWork work = WorkOf(step.part, plan, files);
  for (const std::string& target : work.targets) {
    if (!backup->Keep(target)) return false;
  }
  // The log text for a rewrite names the home and the manifest it goes into; for commands it joins
  // them with " && ".
  std::string text = work.commands.empty() ? "USR_PATH -> " + plan.home + " in " + plan.manifest
                                           : CommandText(work.commands, " && ");
  if (step.logFirst) GW_LOG(GWLOG_INFO, kModule, step.format, text.c_str());
  bool done = true;
  for (const Command& command : work.commands) done = done && RunCommand(command);
  if (work.commands.empty()) done = ReplaceFile(plan.manifest, work.rewrite, 0644);
  if (!step.logFirst) GW_LOG(GWLOG_INFO, kModule, step.format, text.c_str());
  return done;
}

std::string FileNameOf(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

// open's 0600 applies only when it creates the file, so fchmod brings an existing regular file to
// 0600 too. A short write or a failing close removes the file, so no partial request is left
// behind.
bool LinuxAppLaucher::SaveCmdLine(const GWStr& request) {
  GWStr path = SavedCmdLinePath();
  int fd = open(path.str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    GW_LOG(GWLOG_ERROR, kModule, "Sock connection failed to open file %s.", path.str());
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, 0600);  // an older file too
  ssize_t written = write(fd, request.str(), static_cast<size_t>(request.length()));
  bool saved = close(fd) == 0 && written == request.length();
  if (!saved) {
    // A cut request would fail after the upgrade; the old version runs it now.
    GW_LOG(GWLOG_ERROR, kModule, "Sock connection failed write data to %s.", path.str());
    unlink(path.str());
    return false;
  }
  GW_LOG(GWLOG_INFO, kModule, "parameters are written to = %s.", path.str());
  return true;
}

// The request is saved first, so a failure to save stops before any download. From then on
// RemoveWorkDirectory runs on every path, whether the upgrade succeeded or not.
bool LinuxAppLaucher::UpgradeImpl(GWStr request) {
  GW_LOG(GWLOG_DEBUG, kModule, "Upgading %s", "UpgradeImpl");
  if (!SaveCmdLine(request)) {
    GW_LOG(GWLOG_ERROR, kModule, "SaveCmdLine() failed. strCmdLine = %s", MaskedMessage(request));
    return false;
  }
  bool upgraded = false;
  if (!DownloadInstaller()) {
    GW_LOG(GWLOG_ERROR, kModule, "DownloadInstaller() failed. Error code = %d", 0);
  } else if (!LaunchInstaller()) {
    GW_LOG(GWLOG_ERROR, kModule, "LaunchInstaller() failed. Error code = %d", 0);
  } else {
    upgraded = true;
  }
  RemoveWorkDirectory();
  return upgraded;
}

// Does nothing when no work directory was made, and clears the path afterwards, so a second call
// also does nothing.
void LinuxAppLaucher::RemoveWorkDirectory() {
  if (workDirectory_.isEmpty()) return;
  RemoveTree(workDirectory_.str());
  workDirectory_.clear();
}

// Host and server version are only required to be present. The download goes into a fresh mkdtemp
// directory under TMPDIR, or /tmp when TMPDIR is unset or empty, and the path is kept in
// workDirectory_ for RemoveWorkDirectory.
bool LinuxAppLaucher::DownloadInstaller() {
  GW_LOG(GWLOG_DEBUG, kModule, "Downloading installer %s", "DownloadInstaller");
  GWStr value;
  if (!cmdLine()->GetHost(&value)) {
    GW_LOG(GWLOG_ERROR, kModule, "Host is not present in the input");
    return false;
  }
  if (!cmdLine()->GetServerVersion(&value)) {
    GW_LOG(GWLOG_ERROR, kModule, "server Version is not present in the input");
    return false;
  }
  const char* tmp = getenv("TMPDIR");
  std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavo-upgrade-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, hence the writable &work[0].
  if (!mkdtemp(&work[0])) {
    GW_LOG(GWLOG_ERROR, kModule, "Unable to create %s, errno = %d", work.c_str(), errno);
    return false;
  }
  workDirectory_.set(work.c_str());
  installerPath_.set(work.c_str());
  installerPath_.append("/");
  struct utsname kernel;
  // A failing uname returns after the work directory exists; UpgradeImpl still removes it.
  if (uname(&kernel) != 0) return false;
  GW_LOG(GWLOG_INFO, kModule, "version  = %s", kernel.version);
  PackageFamily family = FamilyOf(MachineFamilyMarkers());
  const char* gatewayPath = "";
  if (family == PackageFamily::kDebian) {
    gatewayPath = "/vexa-cached/tavo/VelmoraAppLauncher.deb.zip";
    installerPath_.append("VelmoraAppLauncher.deb.zip");
    GW_LOG(GWLOG_INFO, kModule, "Installer file to be downloaded: deb file");
  } else if (family == PackageFamily::kRedHat) {
    gatewayPath = "/vexa-cached/tavo/VelmoraAppLauncher.rpm.zip";
    installerPath_.append("VelmoraAppLauncher.rpm.zip");
    GW_LOG(GWLOG_INFO, kModule, "Installer file to be downloaded: rpm file");
  } else {
    GW_LOG(GWLOG_INFO, kModule, "Unknown type");
  }
  GW_LOG(GWLOG_INFO, kModule, "TAVO Installer Path = %s", installerPath_.str());
  GW_LOG(GWLOG_INFO, kModule, "TAVO Installer Path = %s", gatewayPath);
  // Without a family there is nothing to ask the gateway for.
  if (family == PackageFamily::kUnknown || !HttpDownload(gatewayPath, installerPath_.str())) {
    GW_LOG(GWLOG_ERROR, kModule, "HttpDownload failed for %s ", gatewayPath);
    return false;
  }
  return true;
}

bool LinuxAppLaucher::LaunchInstaller() {
  GW_LOG(GWLOG_DEBUG, kModule, "Launching installer %s", "LaunchInstaller");
  // The package kind comes back from the installer's file name: any "deb" in it selects the Debian
  // path.
  bool debian = FileNameOf(installerPath_.str()).find("deb") != std::string::npos;
  UpgradePlan plan = PlanUpgrade(installerPath_.str(), debian);
  if (!(debian ? UnpackDebian(plan) : UnpackRedHat(plan))) return false;
  if (debian) GW_LOG(GWLOG_INFO, kModule, "Launching installer ");
  // A program that fails the signature check causes the downloaded zip to be deleted at once.
  if (!VerifyNewProgram(plan)) {
    unlink(plan.installer.c_str());
    GW_LOG(GWLOG_ERROR, kModule, "Unable to verify signature and hence deleted.File name = %s",
           plan.installer.c_str());
    return false;
  }
  if (!debian) GW_LOG(GWLOG_INFO, kModule, "TAVO signature verification successful");
  PackageFiles files;
  if (!ReadPackageFiles(plan, &files)) return false;
  // The backup lives under the work directory, which RemoveWorkDirectory deletes after this
  // returns, whichever way it ends.
  InstallBackup backup(plan.work + "/backup");
  for (const InstallStep& step : debian ? kDebianSteps : kRedHatSteps) {
    // The first failing step calls the backup's Restore for the targets kept so far, and the steps
    // after it never run.
    if (!RunInstallStep(step, plan, files, &backup)) {
      backup.Restore();
      return false;
    }
  }
  return true;
}
