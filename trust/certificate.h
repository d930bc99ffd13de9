// Reading one X.509 certificate that the gateway sent, as DER bytes, for the
// thumbprint check. OpenSSL stays behind this header.
#ifndef TRUST_CERTIFICATE_H_
#define TRUST_CERTIFICATE_H_

#include <string>

// What was learnt from the bytes. `der` is the certificate encoded again,
// empty when the bytes did not decode.
struct CertificateDer {
  bool buffered = false;  // a memory buffer for the bytes could be made
  int bufferedBytes = 0;
  bool decoded = false;
  std::string subject;  // one-line names, empty when not decoded
  std::string issuer;
  std::string der;
};

// Decodes `length` DER bytes at `der` as one certificate.
CertificateDer ReadCertificateDer(const unsigned char* der, int length);

#endif  // TRUST_CERTIFICATE_H_
