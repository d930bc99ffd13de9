#include "trust/tavosign.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "support/gwlog.h"
#include "trust/digest.h"

namespace {

constexpr char kModule[] = "TAVO_CODESIGN";
constexpr char kSignerName[] = "CN=Velmora";
constexpr char kSignatureSection[] = ".lsesig";

// The signed sections, in the order in which their contents enter the digest.
constexpr const char* kSignedSections[] = {
    ".data",  ".text",  ".rodata",  ".init",   ".fini",
    ".ctors", ".dtors", ".dynamic", ".dynsym", ".dynstr",
};

constexpr uint64_t kElfHeaderSize = 64;
constexpr uint64_t kSectionHeaderSize = 64;

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using FilePtr = std::unique_ptr<FILE, Deleter<fclose>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;

// The little-endian number of `width` bytes at `at`; the caller has checked
// that they lie within `bytes`.
uint64_t LoadLE(const std::string& bytes, uint64_t at, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

ElfSection SectionAt(const std::string& table, uint64_t index) {
  uint64_t at = index * kSectionHeaderSize;
  return ElfSection{LoadLE(table, at + 24, 8), LoadLE(table, at + 32, 8)};
}

// The log texts of a read that fails at the seek or at the read itself.
struct ReadFailureTexts {
  const char* seek;
  const char* read;
};

constexpr ReadFailureTexts kHeaderReadTexts = {"seekg failed", "elfFile read failed"};
constexpr ReadFailureTexts kSectionReadTexts = {"file seekg failed",
                                                "binary file cannot be opened"};

// Where the section header table lies and which entry names the sections.
struct SectionTablePlace {
  uint64_t offset;
  uint64_t count;
  uint64_t namesIndex;
};

// Takes the section header table's place from the ELF file header `header`.
// False, logged, when its entries are not 64 bytes or the name table's
// index is not among them.
bool FindSectionTable(const std::string& header, SectionTablePlace* place) {
  uint64_t entrySize = LoadLE(header, 0x3A, 2);
  *place =
      SectionTablePlace{LoadLE(header, 0x28, 8), LoadLE(header, 0x3C, 2), LoadLE(header, 0x3E, 2)};
  if (entrySize != kSectionHeaderSize) {
    GW_LOG(GWLOG_ERROR, kModule, "section header size %llu, not 64",
           static_cast<unsigned long long>(entrySize));
    return false;
  }
  if (place->namesIndex >= place->count) {
    GW_LOG(GWLOG_ERROR, kModule, "section name table index %llu of %llu sections",
           static_cast<unsigned long long>(place->namesIndex),
           static_cast<unsigned long long>(place->count));
    return false;
  }
  return true;
}

// Enters every header of `table` into `sections` under its name from the
// section name table `names`. False, logged, when a name does not lie within
// `names` or is not terminated there.
bool EnterSections(const std::string& table, const std::string& names,
                   std::map<std::string, ElfSection>* sections) {
  uint64_t count = table.size() / kSectionHeaderSize;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t name = LoadLE(table, i * kSectionHeaderSize, 4);
    size_t end = name < names.size() ? names.find('\0', name) : std::string::npos;
    if (end == std::string::npos) {
      GW_LOG(GWLOG_ERROR, kModule, "name of section %llu outside the section name table",
             static_cast<unsigned long long>(i));
      return false;
    }
    sections->emplace(names.substr(name, end - name), SectionAt(table, i));  // The first one wins.
  }
  return true;
}

// The signer's public key: the RSA key of the first certificate in the PEM
// file `certPath`, when the certificate's subject names the signer. Null,
// logged, otherwise.
PkeyPtr LoadSignerKey(const std::string& certPath) {
  FilePtr file(fopen(certPath.c_str(), "r"));
  if (!file) {
    GW_LOG(GWLOG_ERROR, kModule, "file open failed");
    return nullptr;
  }
  X509Ptr cert(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
  if (!cert) {
    GW_LOG(GWLOG_ERROR, kModule, "PEM read failed");
    return nullptr;
  }
  char subject[256];
  if (!X509_NAME_oneline(X509_get_subject_name(cert.get()), subject, sizeof subject)) {
    GW_LOG(GWLOG_ERROR, kModule, "X509_NAME_oneline failed");
    return nullptr;
  }
  GW_LOG(GWLOG_INFO, kModule, "common name = %s", subject);
  if (!strstr(subject, kSignerName)) {
    GW_LOG(GWLOG_ERROR, kModule, "Common Name Mismatch");
    return nullptr;
  }
  PkeyPtr key(X509_get_pubkey(cert.get()));
  if (!key) {
    GW_LOG(GWLOG_ERROR, kModule, "public key read failed");
    return nullptr;
  }
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
    GW_LOG(GWLOG_ERROR, kModule, "fetch rsa pub key failed");
    return nullptr;
  }
  return key;
}

// True when `signature` is an RSASSA-PKCS1-v1_5 signature with SHA-1 of the
// SHA-1 digest `digest` by `key`.
bool SignatureMatches(EVP_PKEY* key, const std::string& signature, const std::string& digest) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
  return ctx && EVP_PKEY_verify_init(ctx.get()) > 0 &&
         EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) > 0 &&
         EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha1()) > 0 &&
         EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(digest.data()),
                         digest.size()) == 1;
}

}  // namespace

// The file under examination, opened once for all the reads of an operation.
// Reads outside the file are refused before anything is allocated or read.
class TavoSignVerifier::File {
 public:
  // Opens `path` for reading and measures it; is_open() is false when it
  // cannot be opened or is not a regular file.
  explicit File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      Close();
      return;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);  // Only a hint: sections go front to back.
  }
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return fd_ >= 0; }

  // Reads `length` bytes at `offset` into `out`. False, with one log line
  // naming `what`, when they lie outside the file or cannot be read.
  bool ReadAt(uint64_t offset, uint64_t length, const char* what, const ReadFailureTexts& texts,
              std::string* out) {
    if (!Place(offset, length, what, texts)) return false;
    out->resize(length);
    if (length > 0 && !Read(&(*out)[0], length)) {
      GW_LOG(GWLOG_ERROR, kModule, "%s", texts.read);
      return false;
    }
    return true;
  }

  // Feeds `length` bytes at `offset` into `digest` through a buffer of
  // kChunkBytes. Bytes that lie outside the file or cannot be read to their
  // end add nothing (logged, true); false, logged, when the digest fails.
  bool FeedAt(uint64_t offset, uint64_t length, const char* what, const ReadFailureTexts& texts,
              Digest* digest) {
    if (!Place(offset, length, what, texts)) return true;
    Digest before;
    if (!before.CopyFrom(*digest)) return DigestFailed();
    if (!chunk_) chunk_.reset(new char[kChunkBytes]);
    for (uint64_t left = length; left > 0;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(left, kChunkBytes));
      if (!Read(chunk_.get(), n)) {
        GW_LOG(GWLOG_ERROR, kModule, "%s", texts.read);
        return digest->CopyFrom(before) || DigestFailed();
      }
      if (!digest->Update(chunk_.get(), n)) return DigestFailed();
      left -= n;
    }
    return true;
  }

 private:
  // Positions the file at `offset` for `length` bytes. False, logged, when
  // they lie outside it or the seek fails.
  bool Place(uint64_t offset, uint64_t length, const char* what, const ReadFailureTexts& texts) {
    if (offset > size_ || length > size_ - offset) {
      GW_LOG(GWLOG_ERROR, kModule, "%s outside the file: offset %llu, size %llu, file size %llu",
             what, static_cast<unsigned long long>(offset), static_cast<unsigned long long>(length),
             static_cast<unsigned long long>(size_));
      return false;
    }
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset)) {
      GW_LOG(GWLOG_ERROR, kModule, "%s", texts.seek);
      return false;
    }
    return true;
  }

  // Reads exactly `n` bytes; false on an error or an early end of the file.
  bool Read(char* out, size_t n) {
    while (n > 0) {
      ssize_t got = read(fd_, out, n);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      out += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }

  static bool DigestFailed() {
    GW_LOG(GWLOG_ERROR, kModule, "SHA1_final failed");
    return false;
  }

  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  int fd_;
  uint64_t size_ = 0;
  std::unique_ptr<char[]> chunk_;  // made on the first section fed
};

bool TavoSignVerifier::verifyLib(const std::string& certPath, const std::string& filePath) {
  ERR_clear_error();  // A failed check below reports its own error, not an older one.
  PkeyPtr key = LoadSignerKey(certPath);
  if (!key) return false;
  GW_LOG(GWLOG_INFO, kModule, "verify lib = %s", filePath.c_str());
  File file(filePath);
  if (readElf(file) != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "Elf section read failed");
    return false;
  }
  std::string signature = readSection(kSignatureSection, file);
  GW_LOG(GWLOG_ERROR, kModule, "elf section");
  if (signature.empty()) {
    GW_LOG(GWLOG_INFO, kModule, "Signature verification failed");
    return false;
  }
  GW_LOG(GWLOG_INFO, kModule, "signature section is found");
  std::string digest = hashSections(file);  // The headers were read above.
  if (digest.empty()) {
    GW_LOG(GWLOG_ERROR, kModule, "hashLib Failed");
    return false;
  }
  if (!SignatureMatches(key.get(), signature, digest)) {
    char error[256];
    ERR_error_string_n(ERR_peek_last_error(), error, sizeof error);
    GW_LOG(GWLOG_ERROR, kModule, "public key read failed = %s", error);
    GW_LOG(GWLOG_INFO, kModule, "Signature verification failed");
    return false;
  }
  GW_LOG(GWLOG_INFO, kModule, "signature successfully verified");
  return true;
}

std::string TavoSignVerifier::hashLib(const std::string& filePath) {
  File file(filePath);
  if (readElf(file) != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "readElf failed");
    return std::string();
  }
  return hashSections(file);
}

std::string TavoSignVerifier::hashSections(File& file) {
  Digest digest;
  if (!digest.Start(Digest::kSha1)) {
    GW_LOG(GWLOG_ERROR, kModule, "SHA1_init failed");
    return std::string();
  }
  for (const char* name : kSignedSections) {
    if (!getHash(name, &digest, file)) {
      GW_LOG(GWLOG_ERROR, kModule, "getHash Failed");
      return std::string();
    }
  }
  std::string result = digest.Finish();
  if (result.empty()) GW_LOG(GWLOG_ERROR, kModule, "SHA1_final failed");
  return result;
}

int TavoSignVerifier::readElf(const std::string& filePath) {
  File file(filePath);
  return readElf(file);
}

int TavoSignVerifier::readElf(File& file) {
  sections_.clear();
  if (!file.is_open()) return -1;
  std::string header;
  if (!file.ReadAt(0, kElfHeaderSize, "ELF header", kHeaderReadTexts, &header)) return 1;
  SectionTablePlace place;
  if (!FindSectionTable(header, &place)) return 1;
  std::string table;
  if (!file.ReadAt(place.offset, place.count * kSectionHeaderSize, "section header table",
                   kHeaderReadTexts, &table)) {
    return 1;
  }
  ElfSection namesSection = SectionAt(table, place.namesIndex);
  std::string names;
  if (!file.ReadAt(namesSection.offset, namesSection.size, "section name table", kHeaderReadTexts,
                   &names)) {
    return 1;
  }
  std::map<std::string, ElfSection> sections;
  if (!EnterSections(table, names, &sections)) return 1;
  sections_ = std::move(sections);
  return 0;
}

std::string TavoSignVerifier::readSection(const std::string& name, const std::string& filePath) {
  File file(filePath);
  return readSection(name, file);
}

std::string TavoSignVerifier::readSection(const std::string& name, File& file) {
  if (!file.is_open()) {
    GW_LOG(GWLOG_ERROR, kModule, "binary file cannot be opened");
    return std::string();
  }
  auto found = sections_.find(name);
  if (found == sections_.end()) return std::string();
  std::string bytes;
  if (!file.ReadAt(found->second.offset, found->second.size, name.c_str(), kSectionReadTexts,
                   &bytes)) {
    return std::string();
  }
  return bytes;
}

bool TavoSignVerifier::getHash(const std::string& name, Digest* state,
                               const std::string& filePath) {
  File file(filePath);
  return getHash(name, state, file);
}

bool TavoSignVerifier::getHash(const std::string& name, Digest* state, File& file) {
  if (!file.is_open()) {
    GW_LOG(GWLOG_ERROR, kModule, "binary file cannot be opened");
    return true;  // An unreadable section adds nothing.
  }
  auto found = sections_.find(name);
  if (found == sections_.end()) return true;
  return file.FeedAt(found->second.offset, found->second.size, name.c_str(), kSectionReadTexts,
                     state);
}
