// Helpers shared by the code-signature tests: scratch directories, signer
// keys and certificates made with the openssl command, the signing script,
// runs of other programs, a look into ELF images, and a captured log.
#ifndef TESTS_CODESIGN_FIXTURE_H_
#define TESTS_CODESIGN_FIXTURE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace codesign_test {

// What a program wrote and how it ended: its exit status, or -1 when it could
// not be started or did not exit normally.
struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// Runs `argv` (the program is looked up in PATH) with standard input from
// /dev/null and waits for it.
RunResult RunProgram(const std::vector<std::string>& argv);

// A fresh directory below /tmp, removed with its contents on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The path of `name` in the directory.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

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

// Installs, for as long as it lives, a default logger that writes every line
// as "<module>.<level> <text> (<source>)" into a file of its own.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines written so far, without line ends or line numbers.
  std::vector<std::string> Lines() const;

 private:
  ScratchDir dir_;
  int fd_;
};

}  // namespace codesign_test

#endif  // TESTS_CODESIGN_FIXTURE_H_
