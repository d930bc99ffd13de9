// The verifier of the ELF code signature: an RSA signature (PKCS #1 v1.5 with
// SHA-1) over the contents of ten sections of a program, kept in its section
// ".lsesig". The launcher's installer and the tavosign program share it.
#ifndef TRUST_TAVOSIGN_H_
#define TRUST_TAVOSIGN_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class Digest;

// Where one section's contents lie in the file.
struct ElfSection {
  uint64_t offset;
  uint64_t size;
};

// Checks signed files against a signer certificate. The section table
// describes the file of the last readElf; an object serves one thread at a
// time. Every operation logs to the default logger, module "TAVO_CODESIGN".
// Byte strings are returned in std::string. A verification opens the file
// once, reads its headers once and streams each signed section through a
// buffer of kChunkBytes, so memory stays flat whatever the sections' sizes.
class TavoSignVerifier {
 public:
  static constexpr size_t kChunkBytes = 128 * 1024;

  // True when the file `filePath` carries in ".lsesig" a valid signature of
  // hashLib's digest by the RSA key of the first certificate in the PEM file
  // `certPath`, and that certificate's subject contains "CN=Velmora". Nothing
  // else about the certificate is checked. False, logged, on any failure.
  bool verifyLib(const std::string& certPath, const std::string& filePath);

  // The 20-byte SHA-1 digest of the contents of ".data", ".text", ".rodata",
  // ".init", ".fini", ".ctors", ".dtors", ".dynamic", ".dynsym" and ".dynstr",
  // in this order; a section the file lacks, or whose bytes cannot be read,
  // adds nothing. Empty, logged, on failure. Replaces the section table.
  std::string hashLib(const std::string& filePath);

  // Replaces the section table with the section headers of `filePath`, read
  // as a 64-bit little-endian ELF file; of two sections with one name the
  // first is kept. Returns 0 on success; -1, not logged, when the file cannot
  // be opened; 1 with one log line when the headers cannot be read or do not
  // lie within the file. The table is empty after a failure.
  int readElf(const std::string& filePath);

  // The contents of the table's section `name`, read from `filePath`. Empty
  // when the name is not in the table (not logged), and with one log line
  // when the file cannot be opened or read or the section lies outside it.
  std::string readSection(const std::string& name, const std::string& filePath);

  // Feeds the contents of section `name` (as readSection gives them) into
  // `state`; empty contents add nothing, and neither does a section that
  // cannot be read to its end. Returns false, logged, only when the digest
  // refuses the bytes.
  bool getHash(const std::string& name, Digest* state, const std::string& filePath);

 private:
  class File;

  // The operations above on a file opened once.
  int readElf(File& file);
  std::string readSection(const std::string& name, File& file);
  bool getHash(const std::string& name, Digest* state, File& file);
  // hashLib's digest over the section table of `file`, already read.
  std::string hashSections(File& file);

  std::map<std::string, ElfSection> sections_;
};

#endif  // TRUST_TAVOSIGN_H_
