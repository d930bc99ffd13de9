// Parses any text as an applet page. What the parser derives from a code base
// must keep its form: a path that begins and ends with "/", and a code base
// that ends with "/".
#include <cstdint>
#include <string>

#include "launching/gwclient.h"
#include "support/check.h"

namespace {

class Client : public GWClient {
 public:
  void Check() const {
    if (codeBasePath.isEmpty()) return;
    GW_CHECK(codeBasePath.charAt(0) == '/');
    GW_CHECK(codeBasePath.charAt(codeBasePath.length() - 1) == '/');
    GW_CHECK(codeBase.charAt(codeBase.length() - 1) == '/');
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  std::string page(reinterpret_cast<const char*>(data), size);
  Client client;
  GWHash* out = nullptr;
  if (client.parseAppletTags(page.c_str(), &out) == 0) client.Check();
  return 0;
}
