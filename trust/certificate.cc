/*
 * Decodes one DER certificate through an OpenSSL memory BIO and reports how far it got: buffered,
 * then decoded, with subject and issuer as one-line text and the certificate encoded again as DER.
 */
#include "trust/certificate.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <memory>

namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};

std::string OneLine(const X509_NAME* name) {
  char text[256] = "";
  X509_NAME_oneline(name, text, sizeof text);
  return text;
}

}  // namespace

CertificateDer ReadCertificateDer(const unsigned char* der, int length) {
  CertificateDer result;
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio) return result;
  result.buffered = true;
  // A length of zero or less writes nothing, so the decode below fails and only buffered is set.
  result.bufferedBytes = length > 0 ? BIO_write(bio.get(), der, length) : 0;
  std::unique_ptr<X509, X509Free> cert(d2i_X509_bio(bio.get(), nullptr));
  if (!cert) return result;
  result.decoded = true;
  result.subject = OneLine(X509_get_subject_name(cert.get()));
  result.issuer = OneLine(X509_get_issuer_name(cert.get()));
  unsigned char* encoded = nullptr;
  // i2d_X509 allocates the output buffer itself; it is freed below whether or not encoding
  // succeeded.
  int encodedLength = i2d_X509(cert.get(), &encoded);
  if (encodedLength > 0) result.der.assign(reinterpret_cast<char*>(encoded), encodedLength);
  OPENSSL_free(encoded);
  return result;
}
