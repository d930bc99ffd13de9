#include "trust/version.h"

#include <cctype>
#include <cstdint>

#include "support/gwlog.h"

namespace {

// The comparison logs as part of the upgrade decision.
constexpr char kModule[] = "gwCompareVersion()";
constexpr char kSource[] = "applauncher";

uint64_t ReadField(const char** text) {
  uint64_t value = 0;
  for (; isdigit(static_cast<unsigned char>(**text)); ++*text) value = value * 10 + (**text - '0');
  return value;
}

// Skips the separators; any character but a digit counts as one, so that the
// comparison always moves on.
void SkipSeparators(const char** text) {
  while (**text && !isdigit(static_cast<unsigned char>(**text))) ++*text;
}

}  // namespace

int gwCompareVersion(const char* client, const char* server) {
  client = client ? client : "";
  server = server ? server : "";
  GW_LOG_AS(kSource, GWLOG_INFO, kModule, "ClientVersion: \"%s\" ServerVersion: \"%s\"", client,
            server);
  if (!*client) {
    GW_LOG_AS(kSource, GWLOG_INFO, kModule, "ClientVersion is empty, need upgrade");
    return -1;
  }
  if (!*server) {
    GW_LOG_AS(kSource, GWLOG_INFO, kModule, "ServerVersion is empty, no upgrade");
    return 1;
  }
  while (*client && *server) {
    GW_LOG_AS(kSource, GWLOG_INFO, kModule, "ClientVersion: \"%s\" ServerVersion: \"%s\"",
              client, server);
    uint64_t c = ReadField(&client);
    uint64_t s = ReadField(&server);
    GW_LOG_AS(kSource, GWLOG_INFO, kModule, "Client: %llu Server: %llu",
              static_cast<unsigned long long>(c), static_cast<unsigned long long>(s));
    if (c > s) {
      GW_LOG_AS(kSource, GWLOG_INFO, kModule, "ClientVersion is greater, return 1");
      return 1;
    }
    if (c < s) {
      GW_LOG_AS(kSource, GWLOG_INFO, kModule, "ClientVersion is smaller, return -1");
      return -1;
    }
    SkipSeparators(&client);
    SkipSeparators(&server);
    if (!*client != !*server) {
      GW_LOG_AS(kSource, GWLOG_INFO, kModule, "ERROR: Client/Server version mismatch, return -1");
      return -1;
    }
  }
  GW_LOG_AS(kSource, GWLOG_INFO, kModule, "Versions are identical");
  return 0;
}
