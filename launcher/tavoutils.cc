/*
 * Implements the launcher's utility functions: logger set-up, decoding a Base64 launch request and
 * logging it masked, looking up status texts, and hashing or signature-checking files. The file
 * checks go through Digest and TavoSignVerifier. VerifyFileSHA256CheckSum validates its arguments,
 * opens the file, feeds it to a SHA-256 digest chunk by chunk and compares the lower-case hex
 * result with the expected text.
 */
#include "launcher/tavoutils.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "launcher/requesttext.h"
#include "support/base64.h"
#include "support/gwlog.h"
#include "trust/digest.h"
#include "trust/tavosign.h"

namespace {

constexpr char kModule[] = "Tavo::Utils";

struct StatusText {
  int code;
  const char* text;
};

// GetStatusMessage searches this table linearly; any code not listed gets the fallback text.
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

// Two hex characters per byte of the 32-byte SHA-256 digest.
constexpr size_t kSha256HexLength = 64;
constexpr size_t kChunkSize = 0x8000;

// Lets unique_ptr close the file on every return path.
struct FileClose {
  void operator()(FILE* file) const { fclose(file); }
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// Feeds the rest of `file` into `digest` in chunks until a read returns
// nothing. False, logged, when the digest refuses a chunk.
bool HashFile(FILE* file, Digest* digest) {
  std::vector<char> chunk(kChunkSize);
  // Stops at the first read that yields no bytes.
  for (size_t n; (n = fread(chunk.data(), 1, chunk.size(), file)) > 0;) {
    if (!digest->Update(chunk.data(), n)) {
      GW_LOG(GWLOG_ERROR, kModule, "SHA256_Update Failed.");
      return false;
    }
  }
  return true;
}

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
  // Three bytes per four characters, rounded up: 16 characters give a 12-byte buffer and 2 give 3.
  // The zeroed buffer bounds what the decoder may write.
  std::vector<char> buffer((text.length() + 3) / 4 * 3, 0);
  int length = 0;
  GWUtilDecode64ToBuffer(text.str(), text.length(), buffer.data(),
                         static_cast<int>(buffer.size()), &length);
  GWStr decoded;
  // Only the length the decoder reports is kept, so the buffer's unused zeros are dropped.
  decoded.set(buffer.data(), length);
  GWStr masked;
  // The log gets the masked copy, while the caller gets the decoded bytes unchanged.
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


bool ComputeMD5Hash(const void* data, int length, GWStr* out) {
  Digest md5;
  md5.Start(Digest::kMd5);
  // A negative length counts as zero, which gives the hash of no bytes.
  md5.Update(data, length > 0 ? static_cast<size_t>(length) : 0);
  std::string hex = LowerHex(md5.Finish());
  out->set(hex.c_str());
  GW_LOG(GWLOG_INFO, kModule, "MD5: Computed hash = %s.", hex.c_str());
  return true;
}

bool VerifyFileiSignature(const std::string& filePath, const std::string& certPath) {
  GW_LOG(GWLOG_INFO, kModule, "VerifyFileiSignature.");
  // verifyLib takes the certificate first and the file second.
  return TavoSignVerifier().verifyLib(certPath, filePath);
}

bool VerifyFileSHA256CheckSum(const std::string& filePath, const std::string& expectedHash) {
  if (filePath.empty()) {
    GW_LOG(GWLOG_ERROR, kModule, "VerifyFileSHA256CheckSum: Invalid file path.");
    return false;
  }
  // Checked before opening, so a wrong-length text is refused even when the file is missing.
  if (expectedHash.size() != kSha256HexLength) {
    GW_LOG(GWLOG_ERROR, kModule, "VerifyFileSHA256CheckSum: Invalid input hash length.");
    return false;
  }
  GW_LOG(GWLOG_DEBUG, kModule, "VerifyFileSHA256CheckSum: File path = %s, Expected hash = %s",
         filePath.c_str(), expectedHash.c_str());
  std::unique_ptr<FILE, FileClose> file(fopen(filePath.c_str(), "rb"));
  if (!file) {
    // Saved at once, so nothing called while logging can change it.
    int error = errno;
    GW_LOG(GWLOG_ERROR, kModule,
           "VerifyFileSHA256CheckSum: Error opening file = %s with errno = %d.", filePath.c_str(),
           error);
    return false;
  }
  Digest digest;
  if (!digest.Start(Digest::kSha256)) {
    GW_LOG(GWLOG_ERROR, kModule, "SHA256_Init Failed.");
    return false;
  }
  if (!HashFile(file.get(), &digest)) return false;
  std::string computed = digest.Finish();
  if (computed.empty()) {
    // The launcher has always logged a failed finish with this text.
    GW_LOG(GWLOG_ERROR, kModule, "SHA256_Init Failed.");
    return false;
  }
  std::string computedHex = LowerHex(computed);
  GW_LOG(GWLOG_INFO, kModule, "VerifyFileSHA256CheckSum: Computed hash = %s.", computedHex.c_str());
  // LowerHex yields lower case, so only the expected text needs lowering; a 64-character text with
  // non-hex characters simply fails to match.
  return computedHex == Lower(expectedHash);
}
