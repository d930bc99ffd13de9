#include "launcher/tavoutils.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "support/gwlog.h"
#include "trust/digest.h"
#include "trust/tavosign.h"

namespace {

constexpr char kModule[] = "Tavo::Utils";
constexpr size_t kSha256HexLength = 64;
constexpr size_t kChunkSize = 0x8000;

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
  for (size_t n; (n = fread(chunk.data(), 1, chunk.size(), file)) > 0;) {
    if (!digest->Update(chunk.data(), n)) {
      GW_LOG(GWLOG_ERROR, kModule, "SHA256_Update Failed.");
      return false;
    }
  }
  return true;
}

}  // namespace

bool VerifyFileiSignature(const std::string& filePath, const std::string& certPath) {
  GW_LOG(GWLOG_INFO, kModule, "VerifyFileiSignature.");
  return TavoSignVerifier().verifyLib(certPath, filePath);
}

bool VerifyFileSHA256CheckSum(const std::string& filePath, const std::string& expectedHash) {
  if (filePath.empty()) {
    GW_LOG(GWLOG_ERROR, kModule, "VerifyFileSHA256CheckSum: Invalid file path.");
    return false;
  }
  if (expectedHash.size() != kSha256HexLength) {
    GW_LOG(GWLOG_ERROR, kModule, "VerifyFileSHA256CheckSum: Invalid input hash length.");
    return false;
  }
  GW_LOG(GWLOG_DEBUG, kModule, "VerifyFileSHA256CheckSum: File path = %s, Expected hash = %s",
         filePath.c_str(), expectedHash.c_str());
  std::unique_ptr<FILE, FileClose> file(fopen(filePath.c_str(), "rb"));
  if (!file) {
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
  return computedHex == Lower(expectedHash);
}
