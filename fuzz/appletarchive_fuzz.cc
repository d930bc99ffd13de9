// Splits any text as an applet page's archive list; every piece that is let
// through must keep its local path below the applet directory.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "launching/appletarchive.h"
#include "support/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string_view archive(reinterpret_cast<const char*>(data), size);
  for (const std::string& piece : SplitArchiveList(archive)) {
    GW_CHECK(piece.find(',') == std::string::npos);
    if (!StaysInAppletDirectory(piece)) continue;
    std::string local = std::filesystem::path("/w/applets/" + piece).lexically_normal().string();
    GW_CHECK(local.rfind("/w/applets/", 0) == 0);
  }
  return 0;
}
