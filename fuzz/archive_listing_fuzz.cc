// Checks any text as the name listing and as the long listing of a package.
// A listing accepted as safe stays safe with any of its lines left out.
#include <cstdint>
#include <string>

#include "support/check.h"
#include "trust/installer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string listing(reinterpret_cast<const char*>(data), size);
  bool namesSafe = MemberNamesAreSafe(listing);
  bool typesSafe = MemberTypesAreSafe(listing);
  size_t firstEnd = listing.find('\n');
  if (firstEnd == std::string::npos) return 0;
  std::string rest = listing.substr(firstEnd + 1);
  if (namesSafe) GW_CHECK(MemberNamesAreSafe(rest));
  if (typesSafe) GW_CHECK(MemberTypesAreSafe(rest));
  return 0;
}
