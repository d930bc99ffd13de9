// Decodes any text as Base64; what decodes must encode and decode back to the
// same bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/base64.h"
#include "support/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  // Room for 3 bytes per full group of 4 characters, plus one; for example, 8 characters give
  // 3*2+1 = 7 bytes.
  std::vector<unsigned char> bytes(3 * (size / 4) + 1);
  int decoded = 0;
  if (GWUtilDecode64ToBuffer(text, static_cast<int>(size), bytes.data(),
                             static_cast<int>(bytes.size()), &decoded) != 0) {
    return 0;
  }
  // Encoding gives 4 characters for each started group of 3 bytes, plus one for the terminating
  // NUL; 5 bytes need 4*2+1 = 9.
  std::vector<char> encoded(4 * ((decoded + 2) / 3) + 1);
  GW_CHECK(GWUtilEncode64ToBuffer(bytes.data(), decoded, encoded.data(),
                                  static_cast<int>(encoded.size())) == 0);
  std::vector<unsigned char> again(bytes.size());
  int length = 0;
  // strlen counts only up to the NUL that the encoder wrote into the buffer.
  GW_CHECK(GWUtilDecode64ToBuffer(encoded.data(), static_cast<int>(strlen(encoded.data())),
                                  again.data(), static_cast<int>(again.size()), &length) == 0);
  // Both the length and the bytes must match; an equal prefix with a different length fails.
  GW_CHECK(length == decoded && memcmp(again.data(), bytes.data(), decoded) == 0);
  return 0;
}
