/*
 * Copies the text to a GWStr in runs, where copied marks the first byte not yet written: at each
 * session key the run through the key goes out, then "xxxx", and the value's bytes are skipped up
 * to their end.
 */
#include "support/sessionmask.h"

#include <strings.h>

#include <cstring>

#include "support/ascii.h"

const char kMaskedValue[] = "xxxx";

namespace {

const char* const kSessionKeys[] = {"GWID=", "GWDID="};

// Length of the session key that starts at `text`, or 0.
size_t SessionKeyAt(const char* text) {
  for (const char* key : kSessionKeys) {
    size_t n = strlen(key);
    if (strncasecmp(text, key, n) == 0) return n;
  }
  return 0;
}

bool EndsValue(const char* text) {
  unsigned char c = static_cast<unsigned char>(*text);
  return c == 0 || c == ',' || c == ';' || c == '&' || c == '"' || IsAsciiSpace(c) ||
         (c == '+' && text[1] == '/');
}

}  // namespace

GWStr MaskSessionValues(const char* text) {
  GWStr out;
  if (!text) return out;
  const char* copied = text;
  for (const char* p = text; *p;) {
    size_t key = SessionKeyAt(p);
    if (!key) {
      ++p;
      continue;
    }
    p += key;
    out.append(copied, static_cast<int>(p - copied));
    out.append(kMaskedValue);
    while (!EndsValue(p)) ++p;
    copied = p;
  }
  out.append(copied);
  return out;
}
