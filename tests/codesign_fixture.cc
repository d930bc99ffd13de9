/*
 * Implements the signature-test helpers: MakeSigner runs openssl req for a self-signed key pair
 * valid two days, RSA-2048 or P-256, and SignElf runs the signing script from the source tree.
 * FindSection reads the ELF64 file header, then finds the section-name table and walks the section
 * headers.
 */
#include "tests/codesign_fixture.h"

#include <elf.h>

#include <cstring>

namespace codesign_test {

Signer MakeSigner(const ScratchDir& dir, const std::string& name, const std::string& subject,
                  KeyType type) {
  Signer signer{dir.File(name + ".key"), dir.File(name + ".pem")};
  std::vector<std::string> argv = {"openssl", "req", "-x509", "-nodes", "-days", "2"};
  argv.insert(argv.end(), {"-subj", subject, "-keyout", signer.key, "-out", signer.cert});
  if (type == KeyType::kRsa) {
    argv.insert(argv.end(), {"-newkey", "rsa:2048"});
  } else {
    argv.insert(argv.end(), {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"});
  }
  if (RunProgram(argv).status != 0) return Signer{};
  return signer;
}

RunResult SignElf(const std::string& key, const std::string& in, const std::string& out) {
  return RunProgram({TAVO_SOURCE_DIR "/scripts/sign-elf", key, in, out});
}

uint64_t GetLE(const std::string& bytes, uint64_t at, int width) {
  uint64_t value = 0;
  // Reads from the last byte down, so the first byte ends up least significant: bytes 01 02 at
  // width 2 give 0x0201.
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

void PutLE(std::string* bytes, uint64_t at, uint64_t value, int width) {
  // Writes the low byte first, the inverse of GetLE.
  for (int i = 0; i < width; ++i) bytes->at(at + i) = static_cast<char>(value >> (8 * i));
}

bool FindSection(const std::string& elf, const std::string& name, Span* span) {
  if (elf.size() < sizeof(Elf64_Ehdr)) return false;
  Elf64_Ehdr header;
  memcpy(&header, elf.data(), sizeof header);
  auto sectionAt = [&](uint64_t index) {
    Elf64_Shdr section;
    memcpy(&section, elf.data() + header.e_shoff + index * sizeof section, sizeof section);
    return section;
  };
  // e_shstrndx is the index of the section whose bytes hold every section's name.
  Elf64_Shdr names = sectionAt(header.e_shstrndx);
  for (uint64_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section = sectionAt(i);
    // sh_name is an offset into that name section; the zero-terminated name found there is
    // compared with `name`, and the first match wins.
    if (elf.c_str() + names.sh_offset + section.sh_name != name) continue;
    *span = Span{section.sh_offset, section.sh_size, header.e_shoff + i * sizeof section};
    return true;
  }
  return false;
}

}  // namespace codesign_test
