// Reads any text as a launch-parameter page, and trims it as a Parameter1
// value; the sanitizers judge.
#include <cstdint>
#include <string>

#include "launching/gwclient.h"
#include "support/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  GWClient client;
  client.setLocale("en-US");
  client.readLaunchParams(text.c_str(), "gw.example", "/x/tavoparams.cgi");
  GWStr value(text.c_str());
  client.trimParameter1(&value);
  return 0;
}
