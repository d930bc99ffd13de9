// Message digests for the trust checks (the code signature, the checksums of
// downloads, the gateway certificate's thumbprint). OpenSSL stays behind this header.
#ifndef TRUST_DIGEST_H_
#define TRUST_DIGEST_H_

#include <cstddef>
#include <memory>
#include <string>

typedef struct evp_md_ctx_st EVP_MD_CTX;

// One running digest computation. Feed it with Update and take the result
// with Finish; Start begins a new computation at any time.
class Digest {
 public:
  enum Algorithm { kMd5, kSha1, kSha256 };

  Digest();
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  // Begins a computation with `algorithm`, dropping any unfinished one.
  // Returns false when the crypto library cannot start it.
  bool Start(Algorithm algorithm);
  // Adds `n` bytes. Returns false when no computation is running or the
  // library fails.
  bool Update(const void* bytes, size_t n);
  // Ends the computation and returns the digest (16 bytes for MD5, 20 for
  // SHA-1, 32 for SHA-256), or an empty string when none is running or the library fails.
  // Either way the next computation needs Start.
  std::string Finish();
  // Makes this computation a copy of `other`'s running one, so that either
  // can go on alone. Returns false, with none running here, when `other`
  // has none or the library fails.
  bool CopyFrom(const Digest& other);

 private:
  struct ContextFree {
    void operator()(EVP_MD_CTX* ctx) const;
  };
  std::unique_ptr<EVP_MD_CTX, ContextFree> ctx_;
};

// `bytes` as lower-case hexadecimal text, two digits a byte.
std::string LowerHex(const std::string& bytes);

#endif  // TRUST_DIGEST_H_
