#include "trust/version.h"

#include <cstring>
#include <string>

#include "support/ascii.h"
#include "support/gwlog.h"

namespace {

// The comparison logs as part of the upgrade decision, the file reading as
// the launcher's step that reads the installed version.
constexpr char kModule[] = "gwCompareVersion()";
constexpr char kSource[] = "applauncher";
constexpr char kReaderModule[] = "Tavo::LinuxAppLaucher";
constexpr char kReaderSource[] = "linuxapplauncher";
constexpr char kVersionKey[] = "TAVO version";

// Reads the leading digits of `*text` as a number written without leading
// zeros ("0" when there are none), so that fields of any length compare
// without wrapping.
std::string ReadField(const char** text) {
  while (**text == '0') ++*text;
  const char* start = *text;
  while (IsAsciiDigit(**text)) ++*text;
  return start == *text ? "0" : std::string(start, *text - start);
}

// -1, 0 or 1 as the number `a` is less than, equal to or greater than `b`.
int CompareFields(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int order = a.compare(b);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Skips the separators; any character but a digit counts as one, so that the
// comparison always moves on.
void SkipSeparators(const char** text) {
  while (**text && !IsAsciiDigit(**text)) ++*text;
}

}  // namespace

bool ReadVersionFile(FILE* file, GWStr* out) {
  char line[4096];
  if (!fgets(line, sizeof line, file)) return false;
  line[strcspn(line, "\r\n")] = 0;
  char* equals = strchr(line, '=');
  if (!equals) {
    GW_LOG_AS(kReaderSource, GWLOG_ERROR, kReaderModule, "Version file format wrong");
    return false;
  }
  *equals = 0;
  out->set(strcmp(line, kVersionKey) == 0 ? equals + 1 : "");
  out->trim();
  if (out->isEmpty()) {
    GW_LOG_AS(kReaderSource, GWLOG_ERROR, kReaderModule, "version is empty");
    return false;
  }
  GW_LOG_AS(kReaderSource, GWLOG_INFO, kReaderModule, "Client Version = %s", out->str());
  return true;
}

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
    std::string c = ReadField(&client);
    std::string s = ReadField(&server);
    GW_LOG_AS(kSource, GWLOG_INFO, kModule, "Client: %s Server: %s", c.c_str(), s.c_str());
    int order = CompareFields(c, s);
    if (order > 0) {
      GW_LOG_AS(kSource, GWLOG_INFO, kModule, "ClientVersion is greater, return 1");
      return 1;
    }
    if (order < 0) {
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
