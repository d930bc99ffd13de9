#include "launcher/tavoutils.h"

#include <vector>

#include "launcher/requesttext.h"
#include "support/base64.h"
#include "support/gwlog.h"

namespace {

constexpr char kModule[] = "Tavo::Utils";

struct StatusText {
  int code;
  const char* text;
};

const StatusText kStatusTexts[] = {
    {508,
     "Server is not allowed. \nThe server that you are trying to connect to has not been "
     "authorized by your system administrator. Contact them for more information"},
    {700,
     "Your session with Velmora gateway has expired.\nPlease go back to your browser and redo "
     "the last activity to establish a valid session."},
    {703, "Failed to contact server.\nPlease check your network connection and try again"},
    {704,
     "Detected an internal error.\nPlease retry. If the issue persists, contact your "
     "administrator"},
    {706,
     "Detected incorrect data from server. \n Please retry. If the issue persists, contact your "
     "administrator"},
    {707,
     "Operation cancelled.\nYou have chosen not to continue, so the Velmora Application "
     "Launcher will exit without completing the requested operation. If you wish to restart the "
     "operation, please go back to your web browser and try again."},
    {708, "Server has configured a self signed certificate.\nDo you want to connect?."},
    {710, "Velmora Application Launcher failed to launch Java applets."},
    {711, "Velmora Application Launcher failed to load Java. Please install correct JRE version."},
};

}  // namespace

void SetUpLogging() {
  GWLog* log = GWLogCreate("Velmora", "TAVOLinux", "tavo");
  GWLogSetDefault(log);
  GWLogSetEnabled(log, 1);
  GWLogSetLogDir(log, "");
  GWLogSetLevel(log, GWLOG_INFO);
  if (GWLogOpenFile(log) < 0) GW_LOG(GWLOG_ERROR, kModule, "Failed to open file");
}

GWStr DecodeCommandLine(const GWStr& text) {
  std::vector<char> buffer((text.length() + 3) / 4 * 3, 0);
  int length = 0;
  GWUtilDecode64ToBuffer(text.str(), text.length(), buffer.data(),
                         static_cast<int>(buffer.size()), &length);
  GWStr decoded;
  decoded.set(buffer.data(), length);
  GWStr masked;
  MaskDecodedRequest(decoded, &masked);
  GW_LOG(GWLOG_INFO, kModule, "decode commandline= %s   %d", masked.str(), length);
  return decoded;
}

GWStr GetStatusMessage(int code) {
  for (const StatusText& status : kStatusTexts) {
    if (status.code == code) return GWStr(status.text);
  }
  return GWStr("Information string not defined");
}
