// Comparison of dotted version strings, which decides whether the installed
// launcher is older than the one the gateway serves.
#ifndef TRUST_VERSION_H_
#define TRUST_VERSION_H_

#include <cstdio>

#include "support/str.h"

// Reads the installed version from the first line of a version file, of the
// form "TAVO version=<version>" (the key exactly so, white space around the
// version dropped). Returns true with the version in `out`; false when no
// line can be read, the line has no "=" or the version is empty (these two
// logged, as the launcher's ReadClientVersion). `out` may be changed on
// failure.
bool ReadVersionFile(FILE* file, GWStr* out);

// Compares two versions field by field as unsigned numbers of any length;
// fields are runs of digits, and any other character separates them. Returns 1 when the client
// is newer or the server version is empty, 0 when both are equal, and -1 when
// the client is older, its version is empty, or the field counts differ.
// Null counts as empty.
int gwCompareVersion(const char* client, const char* server);

#endif  // TRUST_VERSION_H_
