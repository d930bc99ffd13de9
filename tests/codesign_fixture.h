// Helpers of the code-signature tests: signer keys and certificates made with
// the openssl command, the signing script, and a look into ELF images.
#ifndef TESTS_CODESIGN_FIXTURE_H_
#define TESTS_CODESIGN_FIXTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/test.h"

namespace codesign_test {

enum class KeyType { kRsa, kEc };

// A private key and a self-signed certificate for it, both PEM files.
struct Signer {
  std::string key;
  std::string cert;
};

// Makes "<name>.key" and "<name>.pem" in `dir` with the openssl command, the
// certificate with `subject` ("/O=x/CN=y"). Paths are empty when that fails.
Signer MakeSigner(const ScratchDir& dir, const std::string& name, const std::string& subject,
                  KeyType type);

// Runs the signing script: signs the ELF file `in` with `key` into `out`.
RunResult SignElf(const std::string& key, const std::string& in, const std::string& out);

// The place of a section in an ELF image, found by a reading of the file
// that does not share the verifier's code.
struct Span {
  uint64_t offset;
  uint64_t size;
  uint64_t header;  // file offset of its section header
};

// Finds the first section called `name` in the 64-bit ELF image `elf`.
bool FindSection(const std::string& elf, const std::string& name, Span* span);

// Reads and writes little-endian numbers of `width` bytes in an image.
uint64_t GetLE(const std::string& bytes, uint64_t at, int width);
void PutLE(std::string* bytes, uint64_t at, uint64_t value, int width);

}  // namespace codesign_test

#endif  // TESTS_CODESIGN_FIXTURE_H_
