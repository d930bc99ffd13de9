// Certificate makers for tests: a root, an intermediate and a leaf, made
// fresh in each test process with OpenSSL (nothing is kept on disk), and the
// digests that a client compares with a thumbprint.
#ifndef TESTS_GATEWAY_TEST_CERTS_H_
#define TESTS_GATEWAY_TEST_CERTS_H_

#include <string>

typedef struct ssl_st SSL;

namespace tavotest {

enum class KeyKind { kRsa, kEc };

// PEM texts, except the DER bytes a client sees on the wire.
struct CertChain {
  std::string rootPem;
  std::string intermediatePem;
  std::string leafPem;     // issued by the intermediate for "localhost"
  std::string leafKeyPem;  // unencrypted private key of the leaf
  std::string leafDer;
  std::string intermediateDer;
};

// Makes the chain once per kind and process; later calls return the same one.
const CertChain& SharedCertChain(KeyKind kind);

// Lower-case hexadecimal digest of `bytes`; `digest` is "SHA256" or "MD5".
std::string HexDigest(const std::string& bytes, const char* digest);

// A TLS object that carries a fresh client certificate and its key, as the
// HTTP client hands it to the TLS layer. Free with FreeClientCredentials.
// `der` (may be null) receives the certificate's DER bytes.
SSL* MakeClientCredentials(std::string* der);
void FreeClientCredentials(SSL* credentials);

}  // namespace tavotest

#endif  // TESTS_GATEWAY_TEST_CERTS_H_
