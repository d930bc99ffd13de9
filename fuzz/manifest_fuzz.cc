// Places a home directory (the first line of the input) into a package's
// manifest (the rest) and checks whether the result names the program below
// that home. Without a placeholder the manifest must come back unchanged, and
// any home that JSON can hold must give a manifest naming its program.
#include <cstdint>
#include <string>

#include <jansson.h>

#include "support/check.h"
#include "trust/installer.h"

namespace {

const char kTemplate[] = "{\n  \"path\": \"USR_PATH/tavolinux/bin/tavolinux\"\n}\n";

// True for UTF-8 text without NUL, which a JSON string can hold.
bool JsonCanHold(const std::string& text) {
  json_t* value = json_stringn(text.data(), text.size());
  json_decref(value);
  return value && text.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t end = input.find('\n');
  std::string home = end == std::string::npos ? input : input.substr(0, end);
  std::string manifest = end == std::string::npos ? "" : input.substr(end + 1);
  std::string placed = PlaceHome(manifest, home);
  if (manifest.find("USR_PATH") == std::string::npos) GW_CHECK(placed == manifest);
  std::string program = home + "/tavolinux/bin/tavolinux";
  ManifestNamesProgram(placed, program);
  if (JsonCanHold(home)) GW_CHECK(ManifestNamesProgram(PlaceHome(kTemplate, home), program));
  return 0;
}
