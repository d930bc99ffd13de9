// The self-upgrade's view of packages and of the installed files: which
// package family the machine takes, which certificate a new program must be
// signed for, what an unpacked archive may hold, the browser's manifest, and
// putting back what a failed upgrade replaced.
#ifndef TRUST_INSTALLER_H_
#define TRUST_INSTALLER_H_

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

enum class PackageFamily { kUnknown, kDebian, kRedHat };

// The files whose presence names the machine's package family.
struct FamilyMarkers {
  const char* debian;
  const char* redHat;
};

// "/etc/debian_version" and "/etc/redhat-release". The definition is weak: a
// test build of the program defines its own with other paths, so that the
// Red Hat road runs on any machine.
FamilyMarkers MachineFamilyMarkers();

// Debian when the Debian marker exists, else Red Hat when the Red Hat marker
// exists, else unknown.
PackageFamily FamilyOf(const FamilyMarkers& markers);

// HOME, or the user database's home of the real user when HOME is unset or
// empty. Empty when neither is known.
std::string UserHome();

// The path of the running program; empty when it cannot be read.
std::string RunningProgramPath();

// The signer certificate installed with the program at `programPath`:
// "<dir>/cert/domain.crt", else "<dir>/../cert/domain.crt", the first that
// is a regular file. Empty when neither is.
std::string InstalledCertificateFor(const std::string& programPath);

// True when every line of `names`, an archive's member names one a line, is
// a relative path without a ".." part. Logs the first refused name.
bool MemberNamesAreSafe(const std::string& names);

// True when every line of `listing`, an archive's long listing (the type
// letter of "ls -l" first), is a regular file or a directory. Logs the first
// refused line.
bool MemberTypesAreSafe(const std::string& listing);

// `manifest` with the first "USR_PATH" of each line replaced by `home`,
// escaped as the inside of a JSON string.
std::string PlaceHome(const std::string& manifest, const std::string& home);

// True when `manifest` is a JSON object whose "path" is `program`.
bool ManifestNamesProgram(const std::string& manifest, const std::string& program);

// True when `path` itself (a symbolic link is not followed) is a regular file.
bool IsRegularFile(const std::string& path);

// Reads the whole file at `path` into `out`; false, logged, when it cannot.
bool ReadWholeFile(const std::string& path, std::string* out);

// Writes `bytes` with `mode` into a new file beside `path` and renames it to
// `path`, so that `path` holds either the old or the new content. False,
// logged, on failure; the new file is then removed.
bool ReplaceFile(const std::string& path, const std::string& bytes, mode_t mode);

// Removes `path` and everything below it, following no symbolic link. True
// when nothing is left; a missing path counts as removed.
bool RemoveTree(const std::string& path);

// Keeps copies of the files that an upgrade is about to replace, in the
// directory `dir` (made on the first Keep), so that a failed upgrade can put
// the installation back as it was.
class InstallBackup {
 public:
  explicit InstallBackup(std::string dir) : dir_(std::move(dir)) {}

  // Records `target` as it is now: its content and mode, or that it does not
  // exist. A target recorded already is left alone. False, logged, when it
  // exists but is not a regular file or cannot be copied.
  bool Keep(const std::string& target);

  // Puts every recorded target back, the last recorded first: a copy is
  // written back, a target that did not exist is removed. False, logged,
  // when one could not be put back; the others are still tried.
  bool Restore();

 private:
  struct Entry {
    std::string target;
    std::string copy;  // empty when the target did not exist
    mode_t mode;
  };
  std::string dir_;
  std::vector<Entry> entries_;
};

#endif  // TRUST_INSTALLER_H_
