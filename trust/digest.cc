/*
 * Wraps one OpenSSL EVP digest context whose presence is the only state: Start creates it, Update
 * needs it, and Finish or a failed CopyFrom drops it.
 */
#include "trust/digest.h"

#include <openssl/evp.h>

void Digest::ContextFree::operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }

Digest::Digest() = default;
Digest::~Digest() = default;

bool Digest::Start(Algorithm algorithm) {
  ctx_.reset(EVP_MD_CTX_new());
  if (!ctx_) return false;
  // Any value other than kMd5 and kSha1 selects SHA-256.
  const EVP_MD* md = algorithm == kMd5 ? EVP_md5() : algorithm == kSha1 ? EVP_sha1() : EVP_sha256();
  if (EVP_DigestInit_ex(ctx_.get(), md, nullptr) == 1) return true;
  ctx_.reset();
  return false;
}

bool Digest::Update(const void* bytes, size_t n) {
  return ctx_ && EVP_DigestUpdate(ctx_.get(), bytes, n) == 1;
}

std::string Digest::Finish() {
  // Moving the context out first leaves this object idle on every path and frees the context on
  // return.
  auto ctx = std::move(ctx_);
  if (!ctx) return std::string();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return std::string();
  return std::string(reinterpret_cast<const char*>(md), len);
}

bool Digest::CopyFrom(const Digest& other) {
  if (!other.ctx_) {
    ctx_.reset();
    return false;
  }
  // An existing context is reused as the copy target; only an idle object gets a new one.
  if (!ctx_) ctx_.reset(EVP_MD_CTX_new());
  if (ctx_ && EVP_MD_CTX_copy_ex(ctx_.get(), other.ctx_.get()) == 1) return true;
  ctx_.reset();
  return false;
}

std::string LowerHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    // High nibble first: byte 0xa0 gives "a0".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0f];
  }
  return hex;
}
