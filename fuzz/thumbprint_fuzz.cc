// Reads bytes as the gateway's certificate and takes the MD5 thumbprint of
// what decoded, as the certificate check does. A decoded certificate must
// encode again to bytes that decode to the same bytes.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_log.h"
#include "launcher/tavoutils.h"
#include "support/check.h"
#include "support/str.h"
#include "trust/certificate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzLog log;
  if (size > 1 << 16) return 0;
  CertificateDer cert = ReadCertificateDer(data, static_cast<int>(size));
  log.Take();
  if (!cert.decoded) return 0;
  GW_CHECK(!cert.der.empty());
  CertificateDer again = ReadCertificateDer(
      reinterpret_cast<const unsigned char*>(cert.der.data()), static_cast<int>(cert.der.size()));
  GW_CHECK(again.decoded && again.der == cert.der);
  GWStr thumbprint;
  ComputeMD5Hash(cert.der.data(), static_cast<int>(cert.der.size()), &thumbprint);
  GW_CHECK(thumbprint.length() == 32 && strspn(thumbprint.str(), "0123456789abcdef") == 32);
  log.Take();
  return 0;
}
