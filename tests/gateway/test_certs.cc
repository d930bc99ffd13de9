/*
 * Uses OpenSSL to make a three-level chain: a self-signed root, an intermediate signed by the
 * root, and a "localhost" leaf signed by the intermediate. The chain is turned into PEM and DER
 * strings. SharedCertChain caches one chain per key kind behind a mutex, so key generation runs
 * once per kind in a process and every caller gets the same reference. HexDigest hex-encodes any
 * digest OpenSSL knows by name. MakeClientCredentials wraps a fresh self-signed certificate and
 * its key in a TLS object.
 */
#include "tests/gateway/test_certs.h"

#include <map>
#include <memory>
#include <mutex>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tavotest {
namespace {

// Deleters so that unique_ptr frees each OpenSSL object with its own free function.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

KeyPtr MakeKey(KeyKind kind) {
  // RSA keys are 2048 bits; EC keys use the P-256 curve.
  return KeyPtr(kind == KeyKind::kRsa ? EVP_RSA_gen(2048) : EVP_EC_gen("prime256v1"));
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Issues a certificate for `key` named `name`, signed by `issuerKey` (and
// named after `issuer`, or self-signed when it is null).
CertPtr Issue(const char* name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool ca) {
  // Each certificate gets the next serial number, so the root, intermediate and leaf of a chain
  // never share one.
  static long serial = 1;
  CertPtr cert(X509_new());
  // The version field counts from zero, so 2 means X.509 v3, which the extensions below need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Valid from one hour before now to seven days after, so a verifier whose clock lags a little
  // still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  // For a self-signed certificate the issuer name is its own subject, and the extension context
  // points at the certificate itself.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  AddExtension(cert.get(), signer, NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
  if (!ca) AddExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  X509_sign(cert.get(), issuerKey, EVP_sha256());
  return cert;
}

std::string FromBio(BIO* bio) {
  char* data = nullptr;
  // The pointer aims into the BIO's own buffer, so the bytes are copied into the string before the
  // caller frees the BIO.
  long len = BIO_get_mem_data(bio, &data);
  return std::string(data, len);
}

std::string PemOf(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  return FromBio(bio.get());
}

std::string KeyPemOf(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  return FromBio(bio.get());
}

std::string DerOf(X509* cert) {
  unsigned char* der = nullptr;
  int len = i2d_X509(cert, &der);
  // A negative length from a failed encoding gives an empty string rather than a bad size.
  std::string bytes(reinterpret_cast<char*>(der), len > 0 ? len : 0);
  OPENSSL_free(der);
  return bytes;
}

CertChain MakeChain(KeyKind kind) {
  KeyPtr rootKey = MakeKey(kind);
  KeyPtr midKey = MakeKey(kind);
  KeyPtr leafKey = MakeKey(kind);
  CertPtr root = Issue("Tavo Test Root", rootKey.get(), nullptr, rootKey.get(), true);
  CertPtr mid = Issue("Tavo Test Intermediate", midKey.get(), root.get(), rootKey.get(), true);
  CertPtr leaf = Issue("localhost", leafKey.get(), mid.get(), midKey.get(), false);
  // The brace order must follow CertChain's fields: root, intermediate and leaf PEM, the leaf key,
  // then the leaf DER and the intermediate DER.
  return {PemOf(root.get()),       PemOf(mid.get()),  PemOf(leaf.get()),
          KeyPemOf(leafKey.get()), DerOf(leaf.get()), DerOf(mid.get())};
}

}  // namespace

const CertChain& SharedCertChain(KeyKind kind) {
  static std::mutex lock;
  static std::map<KeyKind, CertChain> chains;
  std::lock_guard<std::mutex> hold(lock);
  auto found = chains.find(kind);
  // A chain is made only on the first call for a kind. std::map keeps references to its values
  // valid across later inserts, so the returned reference outlives the lock.
  if (found == chains.end()) found = chains.emplace(kind, MakeChain(kind)).first;
  return found->second;
}

std::string HexDigest(const std::string& bytes, const char* digest) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // The digest is looked up by name. "SHA256" yields 32 bytes (64 hex characters) and "MD5" 16
  // bytes (32 hex characters).
  EVP_Digest(bytes.data(), bytes.size(), out, &len, EVP_get_digestbyname(digest), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    // High nibble first, so a byte 0xa5 becomes "a5".
    hex += kHex[out[i] >> 4];
    hex += kHex[out[i] & 0xf];
  }
  return hex;
}

SSL* MakeClientCredentials(std::string* der) {
  KeyPtr key = MakeKey(KeyKind::kEc);
  // Self-signed and not a CA, so it also gets the localhost subject-alternative names.
  CertPtr cert = Issue("Tavo Test Client", key.get(), nullptr, key.get(), false);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* credentials = SSL_new(ctx);
  SSL_CTX_free(ctx);  // The TLS object keeps its own reference.
  // The TLS object takes its own references to the certificate and key, so the local owners can
  // free theirs on return.
  SSL_use_certificate(credentials, cert.get());
  SSL_use_PrivateKey(credentials, key.get());
  if (der) *der = DerOf(cert.get());
  return credentials;
}

void FreeClientCredentials(SSL* credentials) { SSL_free(credentials); }

}  // namespace tavotest
