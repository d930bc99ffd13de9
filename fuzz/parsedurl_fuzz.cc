// Parses any text as the gateway URL. A URL is bad exactly when it has no
// port to connect to; the path always begins with "/".
#include <cstdint>
#include <string>

#include "launching/parsedurl.h"
#include "support/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  ParsedUrl url;
  url.set(text.c_str());
  GW_CHECK(url.valid == (url.port != 0));
  GW_CHECK(url.path.charAt(0) == '/');
  GW_CHECK(url.scheme == kSchemeHttp || url.scheme == kSchemeOther);
  return 0;
}
