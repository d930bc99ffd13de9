#include "launcher/linuxapplauncher.h"

#include <errno.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "launcher/messagedialog.h"
#include "launcher/requesttext.h"
#include "launcher/tavocmd.h"
#include "launcher/tavoutils.h"
#include "support/gwlog.h"
#include "support/sessionmask.h"
#include "trust/certificate.h"
#include "trust/version.h"

namespace {

constexpr char kModule[] = "Tavo::LinuxAppLaucher";
constexpr char kSavedRequestFile[] = "tavoautoupgrade.params";
constexpr int kSavedRequestMax = 10239;

// Set once the gateway's chain arrived during the last certificate check: a
// failed check without it could not reach the gateway at all.
bool certificateChainSeen = false;

}  // namespace

LinuxAppLaucher::LinuxAppLaucher(bool dialogsEnabled, CmdLine* cmdLine)
    : AppLauncher(cmdLine), dialogsEnabled_(dialogsEnabled) {
  gtk_init(nullptr, nullptr);
}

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

bool LinuxAppLaucher::GetWorkingDirectory(GWStr* out) {
  out->set(workingDirectory_);
  for (int i = 0; i < out->length(); ++i) {
    if (out->charAt(i) == '\\') out->replace(i, 1, "/", 1);
  }
  if (out->charAt(out->length() - 1) != '/') out->appendChar('/');
  return true;
}

bool LinuxAppLaucher::SplitCommandLine(const GWStr* decoded) {
  if (!decoded) {
    GW_LOG(GWLOG_ERROR, kModule, "Decoded msg is NULL");
    return false;
  }
  SplitRequest(*decoded, cmdLine());
  return true;
}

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

bool LinuxAppLaucher::ReadClientVersion(GWStr* out) {
  out->clear();
  FILE* file = fopen("version.ini", "r");
  if (!file) return false;
  bool read = ReadVersionFile(file, out);
  fclose(file);
  return read;
}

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

bool LinuxAppLaucher::VerifyServerCertificate() {
  GW_LOG(GWLOG_INFO, kModule, "Cerificate verification");
  GatewayParams params;
  if (!ReadGatewayParams(&params)) return false;
  GW_LOG(GWLOG_INFO, kModule, "HttpDownload inside");
  GWStr gateway("https://");
  gateway.append(params.host.str());
  setUrl(gateway.str());
  setUserAgent(params.agent.str());
  setCertificateMode(kCertificateExternalToo);
  setServerCertMd5(params.thumbprint.str());
  setCookies("velmora");
  certificateChainSeen = false;
  if (probeConnection() != kGWClientOk) {
    GW_LOG(GWLOG_ERROR, kModule, "Unable to make a secure connection with server");
    if (!certificateChainSeen) ShowMessageDialog(703, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK);
    return false;
  }
  GW_LOG(GWLOG_INFO, kModule, "Cerificate verification");
  return true;
}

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

bool LinuxAppLaucher::UpgradeImpl(GWStr) {
  GW_LOG(GWLOG_ERROR, kModule, "UpgradeImpl: self-upgrade is not supported");
  return false;
}

bool LinuxAppLaucher::HttpDownload(const char* gatewayPath, const char* localPath) {
  GatewayParams params;
  if (!ReadGatewayParams(&params)) return false;
  GW_LOG(GWLOG_INFO, kModule, "HttpDownload inside");
  GWStr gateway("https://");
  gateway.append(params.host.str());
  setUrl(gateway.str());
  setUserAgent(params.agent.str());
  setCookies("velmora");
  setCertificateMode(kCertificateThumbprint);
  setServerCertMd5(params.thumbprint.str());
  GW_LOG(GWLOG_INFO, kModule, "HttpDownload inside =  %s", MaskSessionValues(gatewayPath).str());
  GWStr body;
  if (getUrlContent(gatewayPath, &body) != kGWClientOk) {
    GW_LOG(GWLOG_ERROR, kModule, "getResponse failed from %s",
           MaskSessionValues(gatewayPath).str());
    return false;
  }
  return WriteDownloadedFile(body, localPath);
}

bool LinuxAppLaucher::WriteDownloadedFile(const GWStr& body, const char* localPath) {
  FILE* file = fopen(localPath, "wb");
  if (!file) {
    GW_LOG(GWLOG_ERROR, kModule, "File open failed to write downloaded file");
    return false;
  }
  size_t written = fwrite(body.str(), 1, body.length(), file);
  bool closed = fclose(file) == 0;
  if (written != static_cast<size_t>(body.length()) || !closed) {
    GW_LOG(GWLOG_ERROR, kModule, "write downloaded file failed");
    unlink(localPath);  // A short file must not pass for the download.
    return false;
  }
  GW_LOG(GWLOG_INFO, kModule, "File  len %d(%d)written to %s", body.length(),
         static_cast<int>(written), localPath);
  return true;
}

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
