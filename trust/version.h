// Comparison of dotted version strings, which decides whether the installed
// launcher is older than the one the gateway serves.
#ifndef TRUST_VERSION_H_
#define TRUST_VERSION_H_

// Compares two versions field by field as unsigned numbers of any length;
// fields are runs of digits, and any other character separates them. Returns 1 when the client
// is newer or the server version is empty, 0 when both are equal, and -1 when
// the client is older, its version is empty, or the field counts differ.
// Null counts as empty.
int gwCompareVersion(const char* client, const char* server);

#endif  // TRUST_VERSION_H_
