// ParsedUrl: a gateway URL held as its text and as scheme, host, port and
// path, parsed again whenever the text is set.
#ifndef LAUNCHING_PARSEDURL_H_
#define LAUNCHING_PARSEDURL_H_

#include <cstdint>

#include "support/str.h"

constexpr int32_t kSchemeHttp = 1;
constexpr int32_t kSchemeOther = 2;  // https, any other scheme, or none

struct ParsedUrl {
  // Parses the empty text: scheme 2, port 443, path "/".
  ParsedUrl() { set(""); }

  // Takes `url` (null counts as empty) and parses it. The host drops the
  // brackets of an IPv6 address; a missing or zero port becomes 80 for http
  // and 443 otherwise; the path runs from the first "/" after the host, "/"
  // when there is none. A port past 65535 makes the URL bad: `valid` false
  // and `port` 0, so that nothing connects to a wrapped port.
  void set(const char* url);

  GWStr text;
  int32_t scheme = kSchemeOther;
  GWStr host;
  uint16_t port = 443;
  GWStr path;
  bool valid = true;
};

#endif  // LAUNCHING_PARSEDURL_H_
