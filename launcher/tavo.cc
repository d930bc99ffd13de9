/*
 * Drives tavolinux from standard input. RunRequestLoop builds a fresh CmdLine and launcher for
 * each read attempt, retries failed reads while the input lasts, answers a hello, and hands any
 * other message to RunLaunchSequence. RunLaunchSequence runs the launcher's steps in a fixed order
 * and stops at the first failure. Message text reaches the log only through MaskedMessage, so only
 * the hello and the markers appear in full.
 */
#include "launcher/tavo.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>

#include "launcher/linuxapplauncher.h"
#include "launcher/requesttext.h"
#include "launcher/tavocmd.h"
#include "launcher/tavoutils.h"
#include "support/gwlog.h"

namespace {

constexpr char kModule[] = "Tavo";

// Dialog arguments of the launch sequence: an error message with OK and
// Cancel buttons.
constexpr int kErrorMessage = GTK_MESSAGE_ERROR;
constexpr int kOkCancel = GTK_BUTTONS_OK_CANCEL;

// Separates a failed read on input that is still open, which the loop retries, from input that has
// hit end of file or an error, which ends the loop with -1.
bool InputEnded() { return feof(stdin) || ferror(stdin); }

}  // namespace

int RunLaunchSequence(LinuxAppLaucher* launcher, const GWStr& message) {
  // The copy is what RestoreCmdLine may replace after an upgrade; the header is still validated
  // and logged from the original message.
  GWStr request(message);
  launcher->ValidateCmdLineHeader(message);
  GW_LOG(GWLOG_DEBUG, kModule, "Successfully validated the command line header.%s",
         MaskedMessage(message));
  if (launcher->IsConnectAfterUpgrade()) {
    GW_LOG(GWLOG_INFO, kModule, "Connecting after self upgrade");
    launcher->RestoreCmdLine(&request);
  }
  if (!launcher->IsBase64Compliant(request)) {
    GW_LOG(GWLOG_PANIC, kModule, "Input param is not base64 compliant. %s", MaskedMessage(request));
    return -1;
  }
  GW_LOG(GWLOG_INFO, kModule, "Input param is base64 compliant%s", MaskedMessage(request));
  GWStr decoded = DecodeCommandLine(request);
  if (!launcher->SplitCommandLine(&decoded)) {
    launcher->ShowMessageDialog(704, kErrorMessage, kOkCancel);
    GW_LOG(GWLOG_ERROR, kModule, "Failed to parse command line arguments");
    return -1;
  }
  if (!launcher->ValidateParameters()) {
    launcher->ShowMessageDialog(706, kErrorMessage, kOkCancel);
    GW_LOG(GWLOG_ERROR, kModule, "Incorrect parameters from server.");
    return -1;
  }
  // After a self upgrade the certificate step is skipped, and the restored request goes on to the
  // remaining steps.
  if (!launcher->IsConnectAfterUpgrade()) {
    GW_LOG(GWLOG_INFO, kModule, "Certificate Verification");
    if (!launcher->VerifyServerCertificate()) {
      GW_LOG(GWLOG_ERROR, kModule, "Unable to verify server certificate");
      return -1;
    }
  }
  if (launcher->NeedUpgrade()) {
    GW_LOG(GWLOG_INFO, kModule, "Upgrade needed. Download new package");
    // The upgrade gets the still-encoded request. A successful upgrade returns 0 without
    // launching; a failed one falls through to the old version's launch.
    if (launcher->RunSelfUpgrade(request)) {
      GW_LOG(GWLOG_INFO, kModule, "Upgrade succeeded. Exiting");
      return 0;
    }
    GW_LOG(GWLOG_INFO, kModule, "Upgrade failed. Continuing with old version.");
  }
  if (!launcher->IsAppLaunchTokenExpired()) {
    launcher->ShowMessageDialog(700, kErrorMessage, kOkCancel);
    GW_LOG(GWLOG_ERROR, kModule, "App launch token expired. Exiting");
    return -1;
  }
  if (!launcher->LaunchApp()) {
    GW_LOG(GWLOG_ERROR, kModule, "Failed to do the requested operation");
    return -1;
  }
  return 0;
}

int RunRequestLoop() {
  GW_LOG(GWLOG_INFO, kModule, "########TAVO Starting #####");
  for (;;) {
    // cmdLine is declared before the launcher that holds its address, so it is destroyed after the
    // launcher at the end of each pass.
    CmdLine cmdLine;
    LinuxAppLaucher launcher(true, &cmdLine);
    if (!launcher.Initialize()) {
      launcher.ShowMessageDialog(704, kErrorMessage, kOkCancel);
      GW_LOG(GWLOG_PANIC, kModule, "Unable to initialize");
      return -1;
    }
    launcher.SetBrowserExtensionMode(true);
    GWStr message;
    if (!launcher.GetExtensionMessage(&message)) {
      // Only this path repeats the loop; every other path returns after one message.
      if (!InputEnded()) continue;
      GW_LOG(GWLOG_ERROR, kModule, "Standard input has ended without a usable message");
      return -1;
    }
    GW_LOG(GWLOG_INFO, kModule, "Message from Extension = %s", MaskedMessage(message));
    if (launcher.HandleExtensionHelloMessage(message)) {
      GW_LOG(GWLOG_INFO, kModule, "Hello message from extension handled");
      return 0;
    }
    return RunLaunchSequence(&launcher, message);
  }
}
