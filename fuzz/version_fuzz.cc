// Reads a version file and compares versions: the input is the file, and the
// text after its first line break the server version. The comparison must be
// antisymmetric and equal a version to itself.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_log.h"
#include "support/check.h"
#include "support/str.h"
#include "trust/version.h"

namespace {

void CheckCompare(const char* a, const char* b) {
  if (!*a || !*b) return;
  int forward = gwCompareVersion(a, b);
  int backward = gwCompareVersion(b, a);
  GW_CHECK(forward >= -1 && forward <= 1);
  GW_CHECK(forward != 1 || backward == -1);
  GW_CHECK(forward != 0 || backward == 0);
  GW_CHECK(gwCompareVersion(a, a) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzLog log;
  if (size == 0 || size > 1 << 14) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  FILE* file = fmemopen(&input[0], size, "rb");
  GW_CHECK(file != nullptr);
  GWStr client;
  bool read = ReadVersionFile(file, &client);
  fclose(file);
  GW_CHECK(!read || !client.isEmpty());
  size_t newline = input.find('\n');
  std::string server = newline == std::string::npos ? "" : input.substr(newline + 1);
  CheckCompare(client.str(), server.c_str());
  log.Take();
  return 0;
}
