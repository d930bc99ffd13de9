/*
 * Splits a URL text into scheme, host, port and path, using plain string searches instead of a URL
 * library. The port is read by ReadPort, which caps it so that an oversized number marks the URL
 * invalid instead of wrapping into 16 bits.
 */
#include "launching/parsedurl.h"

#include <strings.h>

#include <string>

#include "support/ascii.h"

namespace {

constexpr uint32_t kPortMax = 65535;
constexpr uint32_t kPortTooBig = kPortMax + 1;

// The decimal number at the start of `digits` (0 when there is none), or
// kPortTooBig once it passes 65535.
uint32_t ReadPort(const std::string& digits) {
  uint32_t port = 0;
  for (char c : digits) {
    if (!IsAsciiDigit(c)) break;
    port = port * 10 + (c - '0');
    // Stopping at 65536 keeps even a twenty-digit port from overflowing 32 bits; "0000443" still
    // reads as 443.
    if (port > kPortMax) return kPortTooBig;
  }
  return port;
}

}  // namespace

void ParsedUrl::set(const char* url) {
  std::string all = url ? url : "";
  text.set(all.c_str());
  size_t separator = all.find("://");
  std::string schemeText = separator == std::string::npos ? "" : all.substr(0, separator);
  // Without "://" the host starts at 0, so "h:8443" yields host "h" and port 8443.
  size_t hostStart = separator == std::string::npos ? 0 : separator + 3;
  size_t slash = all.find('/', hostStart);
  // When no slash follows, slash is npos and the length runs to the end of the text.
  std::string hostPart = all.substr(hostStart, slash - hostStart);
  path.set(slash == std::string::npos ? "/" : all.substr(slash).c_str());
  scheme = strcasecmp(schemeText.c_str(), "http") == 0 ? kSchemeHttp : kSchemeOther;

  uint32_t number = 0;
  if (!hostPart.empty() && hostPart[0] == '[') {
    size_t close = hostPart.rfind(']');
    std::string after = close == std::string::npos ? "" : hostPart.substr(close + 1);
    size_t colon = after.find(':');
    // A port is read only if something follows the colon, so "[::1]:" keeps the default 443.
    if (colon != std::string::npos && colon + 1 < after.size()) {
      number = ReadPort(after.substr(colon + 1));
    }
    // Without a "]" everything after "[" is kept, so "[fe80::1" gives "fe80::1".
    hostPart = hostPart.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    size_t colon = hostPart.find(':');
    if (colon != std::string::npos && colon + 1 < hostPart.size()) {
      number = ReadPort(hostPart.substr(colon + 1));
      // The colon is dropped only when text follows it; "h:" keeps its colon in the host.
      hostPart.erase(colon);
    }
  }
  host.set(hostPart.c_str());
  // A port of 0, whether written or absent, is valid and gets the scheme's default below.
  valid = number <= kPortMax;
  if (!valid) {
    port = 0;
    return;
  }
  port = static_cast<uint16_t>(number);
  if (port == 0) port = scheme == kSchemeHttp ? 80 : 443;
}
