/*
 * Exercises the installer helpers and InstallBackup against real files: each test builds its own
 * files in scratch directories, calls one helper, and checks the result, file contents, modes and
 * the captured log lines. Marker paths, certificate layouts and backups all live under scratch
 * directories, so only the running program's path, HOME and the user database come from the
 * machine. The InstallBackup fixture keeps its copies in a directory apart from the files it
 * restores.
 */
#include "trust/installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "tests/test.h"

namespace {

// Masks to permission, set-id and sticky bits; stat follows links, and a failed stat gives 0, so a
// missing file compares as mode 0.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// access follows symbolic links, so a dangling link counts as missing here.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Markers are scratch files, so each case is decided by which of them exist, not by the machine
// running the test.
TEST(InstallerTest, FamilyOfTheMachine) {
  ScratchDir dir;
  WriteFile(dir.File("debian_version"), "12.5\n");
  WriteFile(dir.File("redhat-release"), "Red Hat\n");
  std::string debian = dir.File("debian_version");
  std::string redHat = dir.File("redhat-release");
  std::string none = dir.File("none");
  struct {
    std::string debian, redHat;
    PackageFamily family;
  } const kCases[] = {
      {debian, redHat, PackageFamily::kDebian},  // Debian is asked first
      {debian, none, PackageFamily::kDebian},
      {none, redHat, PackageFamily::kRedHat},
      {none, none, PackageFamily::kUnknown},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.family, FamilyOf({c.debian.c_str(), c.redHat.c_str()}))
        << c.debian << " " << c.redHat;
  }
  // These two checks pin the marker paths this build's MachineFamilyMarkers returns.
  EXPECT_STREQ("/etc/debian_version", MachineFamilyMarkers().debian);
  EXPECT_STREQ("/etc/redhat-release", MachineFamilyMarkers().redHat);
}

TEST(InstallerTest, CertificateInstalledWithTheProgram) {
  struct {
    const char* why;
    bool beside, above, besideIsDirectory;
    const char* found;  // below the layout's top, or "" for none
  } const kCases[] = {
      {"per-user layout: bin/cert", true, false, false, "/bin/cert/domain.crt"},
      {"package layout: cert beside bin", false, true, false, "/bin/../cert/domain.crt"},
      {"both: the one beside the program", true, true, false, "/bin/cert/domain.crt"},
      {"none", false, false, false, ""},
      {"a directory is no certificate", false, false, true, ""},
  };
  for (const auto& c : kCases) {
    ScratchDir top;
    mkdir(top.File("bin").c_str(), 0700);
    mkdir(top.File("bin/cert").c_str(), 0700);
    mkdir(top.File("cert").c_str(), 0700);
    if (c.beside) WriteFile(top.File("bin/cert/domain.crt"), "pem");
    if (c.above) WriteFile(top.File("cert/domain.crt"), "pem");
    // Here bin/cert/domain.crt is a directory and cert/domain.crt is absent, so neither candidate
    // is a regular file and the result is empty.
    if (c.besideIsDirectory) mkdir(top.File("bin/cert/domain.crt").c_str(), 0700);
    // The path is not normalised: with a top of /t and the package layout the expectation is
    // "/t/bin/../cert/domain.crt".
    std::string expected = *c.found ? top.path() + c.found : "";
    EXPECT_EQ(expected, InstalledCertificateFor(top.File("bin/tavolinux"))) << c.why;
  }
  // A bare name with no directory part must give an empty result.
  EXPECT_EQ("", InstalledCertificateFor("tavolinux")) << "no directory";
}

// Absolute means the first slash is at index 0; the name check holds only while the test binary's
// name contains "trust_test".
TEST(InstallerTest, RunningProgramIsThisTest) {
  std::string path = RunningProgramPath();
  EXPECT_EQ(0, path.find('/'));
  EXPECT_NE(std::string::npos, path.find("trust_test"));
}

// HOME is copied into `before` because setenv may overwrite the string getenv pointed to. If HOME
// was unset at the start it stays unset afterwards.
TEST(InstallerTest, UserHome) {
  const char* saved = getenv("HOME");
  std::string before = saved ? saved : "";
  setenv("HOME", "/home/a b;'c'", 1);
  EXPECT_EQ("/home/a b;'c'", UserHome());
  // An empty HOME and an unset HOME must both fall through to the user database and agree; this
  // needs the real user to have a home entry there.
  setenv("HOME", "", 1);
  std::string fromDatabase = UserHome();
  unsetenv("HOME");
  EXPECT_EQ(fromDatabase, UserHome());
  EXPECT_FALSE(fromDatabase.empty());
  if (saved) setenv("HOME", before.c_str(), 1);
}

// Only a whole path part equal to ".." is refused, so "..b", "b.." and "..." pass; an empty
// listing has no lines and passes.
TEST(InstallerTest, MemberNames) {
  const char* const kSafe[] = {
      "./\n./opt/\n./opt/tavolinux/bin/tavolinux\n",
      "./tavolinux/cert/domain.crt\n",
      "a/..b/c\n",  // a name that begins with two dots is not ".."
      "a/b..\n...\n",
      "",
  };
  for (const char* names : kSafe) EXPECT_TRUE(MemberNamesAreSafe(names)) << names;
  struct {
    const char* names;
    const char* why;
  } const kRefused[] = {
      {"./opt/\n/etc/passwd\n", "absolute"},
      {"../x\n", "leading .."},
      {"./opt/../../x\n", ".. inside"},
      {"./a/..\n", ".. at the end"},
      {"..\n", "only .."},
      {"./ok\n..", "last line without a line end"},
  };
  // Each refused listing must log the same message, including a final ".." that has no line end.
  for (const auto& c : kRefused) {
    LogCapture log;
    EXPECT_FALSE(MemberNamesAreSafe(c.names)) << c.why;
    EXPECT_TRUE(log.Contains("The package holds a path outside its tree")) << c.why;
  }
}

// Both owner/group tar listings and ls -l listings with link counts pass, since only each line's
// first letter decides.
TEST(InstallerTest, MemberTypes) {
  EXPECT_TRUE(MemberTypesAreSafe(
      "drwxr-xr-x root/root 0 2024-01-01 00:00 ./opt/\n"
      "-rwxr-xr-x root/root 9 2024-01-01 00:00 ./opt/tavolinux/bin/tavolinux\n"
      "-rw-r--r--   1 root     root   19 Dec 15 09:21 ./tavolinux/bin/version.ini\n"));
  struct {
    const char* line;
    const char* why;
  } const kRefused[] = {
      {"lrwxrwxrwx root/root 0 2024-01-01 00:00 ./a -> /etc\n", "symbolic link"},
      {"hrw-r--r-- root/root 0 2024-01-01 00:00 ./a link to ./b\n", "hard link"},
      {"crw-r--r-- root/root 1,3 2024-01-01 00:00 ./null\n", "character device"},
      {"brw-r--r-- root/root 8,0 2024-01-01 00:00 ./disk\n", "block device"},
      {"prw-r--r-- root/root 0 2024-01-01 00:00 ./fifo\n", "named pipe"},
      {"-rw-r--r-- root/root 1 2024-01-01 00:00 ./a\nline\n", "a name's second line"},
  };
  // The last case shows why names with line ends matter: the second line "line" starts with 'l',
  // which is neither '-' nor 'd'.
  for (const auto& c : kRefused) {
    LogCapture log;
    EXPECT_FALSE(MemberTypesAreSafe(c.line)) << c.why;
    EXPECT_TRUE(log.Contains("The package holds more than files and directories")) << c.why;
  }
}

TEST(InstallerTest, HomeTakesThePlaceholder) {
  struct {
    const char* manifest;
    const char* home;
    const char* placed;
  } const kCases[] = {
      {"{\n  \"path\": \"USR_PATH/tavolinux/bin/tavolinux\",\n}\n", "/home/u",
       "{\n  \"path\": \"/home/u/tavolinux/bin/tavolinux\",\n}\n"},
      {"USR_PATH USR_PATH\nUSR_PATH", "/h", "/h USR_PATH\n/h"},  // the first of each line
      {"\"USR_PATH\"", "/a \"b\" \\c;", "\"/a \\\"b\\\" \\\\c;\""},
      {"\"USR_PATH\"", "/a\tb", "\"/a\\u0009b\""},
      {"no placeholder\n", "/h", "no placeholder\n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.placed, PlaceHome(c.manifest, c.home)) << c.manifest;
}

// The program path holds quotes, so the check passes only when PlaceHome's escaping parses back to
// exactly `program`.
TEST(InstallerTest, ManifestMustNameTheInstalledProgram) {
  const std::string program = "/home/a \"b\"/tavolinux/bin/tavolinux";
  const std::string manifest =
      "{\n  \"name\": \"tavolinux\",\n  \"path\": \"USR_PATH/tavolinux/bin/tavolinux\"\n}\n";
  EXPECT_TRUE(ManifestNamesProgram(PlaceHome(manifest, "/home/a \"b\""), program));
  struct {
    const char* manifest;
    const char* why;
  } const kRefused[] = {
      {"{\"path\": \"/usr/bin/other\"}", "another program"},
      {"{\"name\": \"tavolinux\"}", "no path"},
      {"{\"path\": 7}", "path not a text"},
      {"[\"/home/a \\\"b\\\"/tavolinux/bin/tavolinux\"]", "not an object"},
      {"{\"path\": \"/home/a \"b\"/tavolinux/bin/tavolinux\"}", "not JSON"},
  };
  // Every refusal, from a wrong path to unparsable JSON, must log exactly one line.
  for (const auto& c : kRefused) {
    LogCapture log;
    EXPECT_FALSE(ManifestNamesProgram(c.manifest, program)) << c.why;
    EXPECT_EQ(1u, log.Lines().size()) << c.why;
  }
}

// The mode must come out as given, 0640, not as whatever the old file had.
TEST(InstallerTest, ReplaceFileWritesWholeOrNothing) {
  ScratchDir dir;
  std::string path = dir.File("version.ini");
  WriteFile(path, "old");
  EXPECT_TRUE(ReplaceFile(path, "new", 0640));
  EXPECT_EQ("new", ReadFile(path));
  EXPECT_EQ(0640u, ModeOf(path));
  LogCapture log;
  EXPECT_FALSE(ReplaceFile(dir.File("missing/version.ini"), "new", 0644));
  EXPECT_TRUE(log.Contains("Unable to create a file beside")) << log.Text();
  // A non-empty directory cannot be renamed over, so the replace fails; the scratch directory must
  // then hold only version.ini and taken.
  mkdir(dir.File("taken").c_str(), 0700);
  WriteFile(dir.File("taken/inside"), "x");
  EXPECT_FALSE(ReplaceFile(dir.File("taken"), "new", 0644)) << "a directory is not replaced";
  auto entries = std::distance(std::filesystem::directory_iterator(dir.path()),
                               std::filesystem::directory_iterator());
  EXPECT_EQ(2, entries) << "no new file is left behind";
}

// The embedded NUL checks that the length is kept (3 bytes), and reusing `out` checks that an
// empty file clears stale content.
TEST(InstallerTest, ReadWholeFile) {
  ScratchDir dir;
  std::string bytes("a\0b", 3);
  WriteFile(dir.File("a"), bytes);
  WriteFile(dir.File("empty"), "");
  std::string out = "stale";
  EXPECT_TRUE(ReadWholeFile(dir.File("a"), &out));
  EXPECT_EQ(bytes, out);
  EXPECT_TRUE(ReadWholeFile(dir.File("empty"), &out));
  EXPECT_EQ("", out);
  // A missing file and a directory must each log exactly one line.
  LogCapture log;
  EXPECT_FALSE(ReadWholeFile(dir.File("missing"), &out));
  EXPECT_FALSE(ReadWholeFile(dir.path(), &out)) << "a directory";
  EXPECT_EQ(2u, log.Lines().size());
  EXPECT_EQ(1, log.Find("installer.error Unable to read " + dir.path(), 1));
}

// The link inside the tree points at `outside`; removing the tree must remove only the link,
// leaving outside/keep intact.
TEST(InstallerTest, RemoveTreeFollowsNoLink) {
  ScratchDir dir;
  std::string outside = dir.File("outside");
  mkdir(outside.c_str(), 0700);
  WriteFile(outside + "/keep", "x");
  std::string tree = dir.File("work");
  mkdir(tree.c_str(), 0700);
  mkdir((tree + "/out").c_str(), 0700);
  WriteFile(tree + "/out/file", "x");
  ASSERT_EQ(0, symlink(outside.c_str(), (tree + "/out/link").c_str()));
  EXPECT_TRUE(RemoveTree(tree));
  EXPECT_FALSE(Exists(tree));
  EXPECT_EQ("x", ReadFile(outside + "/keep"));
  EXPECT_TRUE(RemoveTree(tree)) << "gone already";
}

// home_ and work_ are declared before backup_, so they exist when backup_'s constructor takes
// work_.File; reordering the members would break this.
class InstallBackupTest : public ::testing::Test {
 protected:
  InstallBackupTest() : backup_(work_.File("backup")) {}

  ScratchDir home_;
  ScratchDir work_;
  InstallBackup backup_;
};

// version is kept, changed, then kept again; the second Keep returns true but leaves the first
// copy, so Restore gives back 9.1.1. The program is unlinked and rewritten, so only Restore can
// bring back 0751.
TEST_F(InstallBackupTest, RestorePutsBackWhatWasThere) {
  std::string program = home_.File("tavolinux");
  std::string version = home_.File("version.ini");
  std::string added = home_.File("extra.crt");
  WriteFile(program, "old program");
  chmod(program.c_str(), 0751);
  WriteFile(version, "TAVO version=9.1.1\n");
  ASSERT_TRUE(backup_.Keep(program));
  ASSERT_TRUE(backup_.Keep(version));
  ASSERT_TRUE(backup_.Keep(added));
  WriteFile(version, "TAVO version=9.1.1812\n");
  ASSERT_TRUE(backup_.Keep(version)) << "kept already: the first state counts";
  unlink(program.c_str());
  WriteFile(program, "new program");
  WriteFile(added, "new certificate");
  LogCapture log;
  EXPECT_TRUE(backup_.Restore());
  EXPECT_EQ("old program", ReadFile(program));
  EXPECT_EQ(0751u, ModeOf(program));
  EXPECT_EQ("TAVO version=9.1.1\n", ReadFile(version));
  EXPECT_FALSE(Exists(added)) << "it was not there before";
  // Three entries give three log lines; recorded as program, version, added, they are restored in
  // reverse, so added comes first.
  EXPECT_EQ(3u, log.Lines().size()) << log.Text();
  EXPECT_EQ(0, log.Find("installer.info Put back " + added)) << "the last kept goes first";
}

// The link is refused even though its target is a regular file, since Keep does not follow it.
TEST_F(InstallBackupTest, OnlyRegularFilesAreKept) {
  mkdir(home_.File("dir").c_str(), 0700);
  ASSERT_EQ(0, symlink("/etc/passwd", home_.File("link").c_str()));
  LogCapture log;
  EXPECT_FALSE(backup_.Keep(home_.File("dir")));
  EXPECT_FALSE(backup_.Keep(home_.File("link")));
  EXPECT_EQ(2u, log.Lines().size()) << log.Text();
  EXPECT_TRUE(log.Contains("is not a regular file"));
}

// gone was kept last, so it is restored first and fails because sub is removed; kept must still
// return to "b", and Restore reports false.
TEST_F(InstallBackupTest, RestoreGoesOnPastAFailure) {
  std::string gone = home_.File("sub/file");
  std::string kept = home_.File("file");
  mkdir(home_.File("sub").c_str(), 0700);
  WriteFile(gone, "a");
  WriteFile(kept, "b");
  ASSERT_TRUE(backup_.Keep(kept));
  ASSERT_TRUE(backup_.Keep(gone));
  WriteFile(kept, "changed");
  unlink(gone.c_str());
  rmdir(home_.File("sub").c_str());  // nowhere to put it back
  LogCapture log;
  EXPECT_FALSE(backup_.Restore());
  EXPECT_TRUE(log.Contains("Unable to put back " + gone)) << log.Text();
  EXPECT_EQ("b", ReadFile(kept));
}

}  // namespace
