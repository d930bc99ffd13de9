/*
 * Filesystem steps for installing a package: choosing the package family from marker files,
 * finding the home directory, running program and its certificate, vetting member names and types
 * from listings, putting the home path into a JSON manifest and checking the manifest's program,
 * and reading, replacing and removing files. InstallBackup saves each target before it changes, as
 * a copy or as absent, and Restore undoes them newest first through ReplaceFile or unlink.
 */
#include "trust/installer.h"

#include <fcntl.h>
#include <ftw.h>
#include <jansson.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>

#include "support/gwlog.h"

namespace {

constexpr char kModule[] = "installer";
constexpr char kHomePlaceholder[] = "USR_PATH";

bool Exists(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0;
}

// Splits `text` into its lines, without line ends; a last empty line is not
// one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops each newline; text ending in one yields no empty last entry, but a blank line
  // inside counts: "a\n\nb\n" gives a, empty, b.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// True when any slash-separated part is exactly "..": for "a/../b" the second part matches, while
// "..x" or "a.." do not.
bool HasDotDotPart(const std::string& name) {
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") ==
        0) {
      return true;
    }
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

void AppendJsonEscaped(const std::string& text, std::string* out) {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      *out += '\\';
      *out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      *out += escaped;
    } else {
      *out += c;
    }
  }
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried; a zero-byte write counts as failure so the loop cannot
    // spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  if (remove(path) == 0) return 0;
  GW_LOG(GWLOG_ERROR, kModule, "Unable to remove %s, errno = %d", path, errno);
  return -1;
}

}  // namespace

// Weak, so a strong definition linked into the same program takes its place.
[[gnu::weak]] FamilyMarkers MachineFamilyMarkers() {
  return FamilyMarkers{"/etc/debian_version", "/etc/redhat-release"};
}

PackageFamily FamilyOf(const FamilyMarkers& markers) {
  // Debian is tested first, so a machine with both markers counts as Debian.
  if (Exists(markers.debian)) return PackageFamily::kDebian;
  if (Exists(markers.redHat)) return PackageFamily::kRedHat;
  return PackageFamily::kUnknown;
}

std::string UserHome() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  struct passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

std::string RunningProgramPath() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length < 0) {
    GW_LOG(GWLOG_ERROR, kModule, "Unable to read the program's path, errno = %d", errno);
    return "";
  }
  return std::string(path, static_cast<size_t>(length));
}

std::string InstalledCertificateFor(const std::string& programPath) {
  size_t slash = programPath.rfind('/');
  if (slash == std::string::npos) return "";
  std::string dir = programPath.substr(0, slash);
  // For /opt/a/bin/prog this tries /opt/a/bin/cert/domain.crt, then /opt/a/bin/../cert/domain.crt;
  // stat follows links, and only a regular file is taken.
  for (const char* relative : {"/cert/domain.crt", "/../cert/domain.crt"}) {
    struct stat st;
    std::string candidate = dir + relative;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
  }
  return "";
}

bool MemberNamesAreSafe(const std::string& names) {
  for (const std::string& name : Lines(names)) {
    if (name.empty()) continue;
    // An absolute name or a ".." part could land outside the extraction directory; empty lines are
    // skipped.
    if (name[0] == '/' || HasDotDotPart(name)) {
      GW_LOG(GWLOG_ERROR, kModule, "The package holds a path outside its tree: %s", name.c_str());
      return false;
    }
  }
  return true;
}

bool MemberTypesAreSafe(const std::string& listing) {
  for (const std::string& line : Lines(listing)) {
    // Each non-empty line must start with '-' or 'd'; one line with any other first character
    // fails the whole package.
    if (line.empty() || line[0] == '-' || line[0] == 'd') continue;
    GW_LOG(GWLOG_ERROR, kModule, "The package holds more than files and directories: %s",
           line.c_str());
    return false;
  }
  return true;
}

std::string PlaceHome(const std::string& manifest, const std::string& home) {
  std::string out;
  size_t start = 0;
  while (start < manifest.size()) {
    size_t end = manifest.find('\n', start);
    end = end == std::string::npos ? manifest.size() : end + 1;
    std::string line = manifest.substr(start, end - start);
    // Only the first placeholder in a line is replaced, and the home is JSON-escaped so a quote or
    // backslash in it cannot end the string it lands in.
    size_t at = line.find(kHomePlaceholder);
    if (at == std::string::npos) {
      out += line;
    } else {
      out += line.substr(0, at);
      AppendJsonEscaped(home, &out);
      out += line.substr(at + strlen(kHomePlaceholder));
    }
    start = end;
  }
  return out;
}

bool ManifestNamesProgram(const std::string& manifest, const std::string& program) {
  json_error_t error;
  std::unique_ptr<json_t, void (*)(json_t*)> root(
      json_loadb(manifest.data(), manifest.size(), 0, &error), json_decref);
  if (!root) {
    GW_LOG(GWLOG_ERROR, kModule, "The manifest is not JSON: %s", error.text);
    return false;
  }
  json_t* path = json_is_object(root.get()) ? json_object_get(root.get(), "path") : nullptr;
  // The length form compares the whole JSON string, even past an embedded NUL.
  if (json_is_string(path) &&
      std::string(json_string_value(path), json_string_length(path)) == program) {
    return true;
  }
  GW_LOG(GWLOG_ERROR, kModule, "The manifest does not name %s as its program", program.c_str());
  return false;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadWholeFile(const std::string& path, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string bytes;
  ssize_t n = -1;
  if (fd >= 0) {
    char chunk[65536];
    while ((n = read(fd, chunk, sizeof chunk)) != 0) {
      if (n > 0) bytes.append(chunk, static_cast<size_t>(n));
      if (n < 0 && errno != EINTR) break;
    }
    close(fd);
  }
  // n ends at 0 only after a clean end of file; a failed open leaves -1 and a read error leaves a
  // negative value, both reported.
  if (n != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "Unable to read %s, errno = %d", path.c_str(), errno);
    return false;
  }
  *out = std::move(bytes);
  return true;
}

bool ReplaceFile(const std::string& path, const std::string& bytes, mode_t mode) {
  std::string temporary = path + ".tavo-XXXXXX";
  // mkostemp fills in the Xs; the file sits beside the target so the rename below replaces it in
  // one step within the same filesystem.
  int fd = mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0) {
    GW_LOG(GWLOG_ERROR, kModule, "Unable to create a file beside %s, errno = %d", path.c_str(),
           errno);
    return false;
  }
  bool written = WriteAll(fd, bytes) && fchmod(fd, mode) == 0;
  // close is checked too, since a write error may only show when the file is closed.
  written = close(fd) == 0 && written;
  if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
  GW_LOG(GWLOG_ERROR, kModule, "Unable to write %s, errno = %d", path.c_str(), errno);
  unlink(temporary.c_str());
  return false;
}

bool RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
  // Depth-first, so a directory's contents go before it; FTW_PHYS removes links themselves instead
  // of following them.
  return nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

bool InstallBackup::Keep(const std::string& target) {
  for (const Entry& entry : entries_) {
    // A target kept twice keeps its first state, so Restore returns it to how it was before the
    // first change.
    if (entry.target == target) return true;
  }
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      GW_LOG(GWLOG_ERROR, kModule, "Unable to look at %s, errno = %d", target.c_str(), errno);
      return false;
    }
    // A missing target is recorded with no copy; Restore then deletes whatever was created there.
    entries_.push_back(Entry{target, "", 0});
    return true;
  }
  if (!S_ISREG(st.st_mode)) {
    GW_LOG(GWLOG_ERROR, kModule, "%s is not a regular file", target.c_str());
    return false;
  }
  if (mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST) {
    GW_LOG(GWLOG_ERROR, kModule, "Unable to create %s, errno = %d", dir_.c_str(), errno);
    return false;
  }
  // Copies are named by entry index; absent targets take an index too, so names stay unique until
  // Restore clears the list.
  std::string copy = dir_ + "/" + std::to_string(entries_.size());
  std::string bytes;
  if (!ReadWholeFile(target, &bytes) || !ReplaceFile(copy, bytes, 0600)) return false;
  entries_.push_back(Entry{target, copy, st.st_mode & 07777});
  return true;
}

bool InstallBackup::Restore() {
  bool restored = true;
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    bool back = false;
    if (entry->copy.empty()) {
      back = unlink(entry->target.c_str()) == 0 || errno == ENOENT;
    } else {
      std::string bytes;
      back = ReadWholeFile(entry->copy, &bytes) && ReplaceFile(entry->target, bytes, entry->mode);
    }
    if (back) {
      GW_LOG(GWLOG_INFO, kModule, "Put back %s", entry->target.c_str());
    } else {
      GW_LOG(GWLOG_ERROR, kModule, "Unable to put back %s", entry->target.c_str());
    }
    // A failure does not stop the loop; every entry is tried and the list is cleared either way.
    restored = restored && back;
  }
  entries_.clear();
  return restored;
}
