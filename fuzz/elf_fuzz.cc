// Reads the bytes as a program's ELF section table and hashes its signed
// sections, as the signature check does before it verifies the signature.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_log.h"
#include "support/check.h"
#include "trust/tavosign.h"

namespace {

// A file of our own below /dev/shm (memory), rewritten by every run and
// removed at exit.
class ScratchFile {
 public:
  ScratchFile() {
    char dir[] = "/dev/shm/elf-fuzz-XXXXXX";
    GW_CHECK(mkdtemp(dir) != nullptr);
    dir_ = dir;
    path_ = dir_ + "/program";
  }
  ~ScratchFile() {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzLog log;
  static const ScratchFile scratch;
  const std::string& path = scratch.path();
  if (size > 1 << 20) return 0;
  FILE* file = fopen(path.c_str(), "wb");
  GW_CHECK(file != nullptr);
  GW_CHECK(fwrite(data, 1, size, file) == size);
  GW_CHECK(fclose(file) == 0);
  TavoSignVerifier verifier;
  std::string digest = verifier.hashLib(path);
  GW_CHECK(digest.empty() || digest.size() == 20);
  verifier.readSection(".lsesig", path);
  log.Take();
  return 0;
}
