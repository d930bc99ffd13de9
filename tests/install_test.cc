// Runs scripts/install against a temporary HOME: the installed layout, the
// native-messaging manifests of Firefox, Chrome and Chromium, installs that
// it refuses, installing from a Debian package, and --remove, which must
// leave HOME as the install found it.
#include <gtest/gtest.h>
#include <jansson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/codesign_fixture.h"
#include "tests/test.h"

namespace {

// TAVO_SOURCE_DIR has to expand to a string literal, because it is joined to the script path by
// literal concatenation. The tests therefore run the script from the source tree.
const std::string kScript = TAVO_SOURCE_DIR "/scripts/install";
// These paths are relative to HOME and are joined through Home(). Every successful install in
// ManifestsNameTheInstalledProgramAndTheAllowedExtensions must leave this manifest and both Chrome
// manifests in place.
const char kFirefoxManifest[] = ".mozilla/native-messaging-hosts/tavolinux.json";
const char* const kChromeManifests[] = {
    ".config/google-chrome/NativeMessagingHosts/tavolinux.json",
    ".config/chromium/NativeMessagingHosts/tavolinux.json",
};
// These are the values the manifests must allow when no --firefox-id or --chrome-origin is given,
// as the first case of the manifest test checks.
const char kDefaultFirefoxId[] = "tavolinux@velmora.com";
const char kDefaultChromeOrigin[] = "chrome-extension://jdkbeeaiajbnpnffhgbmdelhkhbdfhfa/";

// Every path below `dir`, relative to it; directories end with "/".
std::set<std::string> Tree(const std::string& dir) {
  std::set<std::string> paths;
  // recursive_directory_iterator does not follow directory symlinks by default, so a link is
  // listed as one entry and its target is not walked. An empty directory gives an empty set, which
  // the refusal tests compare against.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    std::string path = entry.path().lexically_relative(dir).string();
    // A symlink to a directory gets no trailing slash, so a link and a real directory of the same
    // name compare as different trees.
    paths.insert(entry.is_directory() && !entry.is_symlink() ? path + "/" : path);
  }
  return paths;
}

// What a host manifest holds, as far as the browsers read it.
struct Manifest {
  std::string name;
  std::string type;
  std::string path;
  std::vector<std::string> allowedExtensions;
  std::vector<std::string> allowedOrigins;
  // This stays false when the file is missing or its top level is not a JSON object, so callers
  // assert on it before they compare any field.
  bool parsed = false;
};

// For a missing key, json_object_get gives null and json_array_foreach runs no iterations, so the
// list comes back empty. A non-string item becomes "?" so it still counts and makes an equality
// check fail.
std::vector<std::string> Strings(json_t* array) {
  std::vector<std::string> items;
  size_t i;
  json_t* item;
  json_array_foreach(array, i, item)
      items.push_back(json_is_string(item) ? json_string_value(item) : "?");
  return items;
}

Manifest ReadManifest(const std::string& file) {
  Manifest m;
  json_t* root = json_load_file(file.c_str(), 0, nullptr);
  // json_load_file gives null for a missing or malformed file, and json_is_object(null) is false.
  // m is then returned with parsed still false.
  if (!json_is_object(root)) return m;
  // json_string_value points into root, so each value is copied into a std::string before root is
  // released.
  auto text = [root](const char* key) {
    json_t* value = json_object_get(root, key);
    return std::string(json_is_string(value) ? json_string_value(value) : "");
  };
  m.name = text("name");
  m.type = text("type");
  m.path = text("path");
  m.allowedExtensions = Strings(json_object_get(root, "allowed_extensions"));
  m.allowedOrigins = Strings(json_object_get(root, "allowed_origins"));
  m.parsed = true;
  // This runs only after every field and list has been copied out of root.
  json_decref(root);
  return m;
}

// Each test gets its own scratch directory. It holds the program to install, one or more HOME
// directories and, on first use, a signer certificate. Every script run sees only the current
// HOME.
class InstallTest : public ::testing::Test {
 protected:
  // The program to install: any executable will do.
  InstallTest() : program_(scratch_.File("program")) {
    // program_ may use scratch_ in the initializer list only because scratch_ is declared first.
    // Mode 0755 makes the file executable, and the layout tests check that the installed copy
    // stays so.
    WriteFile(program_, "#!/bin/sh\necho launcher\n");
    chmod(program_.c_str(), 0755);
    // This is the default HOME. UseHome switches to another directory beside it and leaves the old
    // one in place.
    UseHome("home");
  }

  // Makes the directory `name` in the scratch directory HOME.
  void UseHome(const std::string& name) {
    home_ = scratch_.File(name);
    // The result is not checked, so naming an existing directory reuses it as it is.
    mkdir(home_.c_str(), 0700);
  }

  std::string Home(const std::string& relative) const { return home_ + "/" + relative; }

  RunResult Install(const std::vector<std::string>& args) {
    // env replaces HOME for the script alone, so the test process's own HOME is never touched.
    std::vector<std::string> argv = {"env", "HOME=" + home_, kScript};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
  }

  // Installs the program with `args` added, expecting success.
  void InstallProgram(std::vector<std::string> args) {
    // --program goes first so a case can add options after it. args is taken by value, so the
    // caller's list is not changed.
    args.insert(args.begin(), {"--program", program_});
    RunResult r = Install(args);
    // An ASSERT in a void helper returns only from the helper. Callers therefore wrap
    // InstallProgram in ASSERT_NO_FATAL_FAILURE to stop the test.
    ASSERT_EQ(0, r.status) << r.out << r.err;
  }

  std::string Cert() {
    // The signer is made once per test, on the first call, and cached in signer_. Every later call
    // returns the same file, so ReadFile(Cert()) always yields the same bytes to compare.
    if (signer_.cert.empty()) {
      signer_ = codesign_test::MakeSigner(scratch_, "signer", "/O=Velmora/CN=Velmora",
                                          codesign_test::KeyType::kRsa);
    }
    return signer_.cert;
  }

  // A Debian package in the layout of scripts/package, changed by `edit`
  // (which gets the package tree's opt/tavolinux) before it is built.
  template <typename Edit>
  std::string Package(const std::string& name, Edit edit) {
    // The tree and the .deb are named after name, so each case in BadPackagesInstallNothing needs
    // its own name to avoid building over another.
    std::string tree = scratch_.File(name + "-tree");
    std::string top = tree + "/opt/tavolinux";
    // Parents are listed before their children because mkdir makes one level at a time. The empty
    // string makes the tree root itself.
    for (const char* dir : {"", "/DEBIAN", "/opt", "/opt/tavolinux", "/opt/tavolinux/bin",
                            "/opt/tavolinux/cert", "/opt/tavolinux/doc"}) {
      mkdir((tree + dir).c_str(), 0755);
    }
    WriteFile(tree + "/DEBIAN/control",
              "Package: tavolinux\nVersion: 9.1.1\nArchitecture: amd64\n"
              "Maintainer: Tests <tests@tavolinux.invalid>\nDescription: test package\n");
    WriteFile(top + "/bin/tavolinux", ReadFile(program_));
    chmod((top + "/bin/tavolinux").c_str(), 0755);
    WriteFile(top + "/bin/version.ini", "TAVO version=9.1.1\n");
    // Both certificates are copies of the one signer certificate.
    // FromPackageTakesProgramVersionAndCertificates expects each under bin/cert with the name it
    // has here.
    WriteFile(top + "/cert/domain.crt", ReadFile(Cert()));
    WriteFile(top + "/cert/extra.crt", ReadFile(Cert()));
    // The packaged manifest names a path that is not where the program ends up.
    // FromPackageTakesProgramVersionAndCertificates checks that the written manifest names the
    // installed path instead.
    WriteFile(top + "/doc/tavolinux.json", "{\"path\": \"USR_PATH/tavolinux/bin/tavolinux\"}\n");
    // edit runs once the default layout is complete and before the build, so it can delete,
    // rewrite or replace any part of it with links.
    edit(top);
    std::string deb = scratch_.File(name + ".deb");
    // --root-owner-group records root ownership without running as root, and -Znone leaves the
    // archive uncompressed.
    RunResult built = RunProgram({"dpkg-deb", "--root-owner-group", "-Znone", "-b", tree, deb});
    // This is an EXPECT rather than an ASSERT, so the path is still returned. After a failed build
    // the .deb is missing and the install that follows fails too.
    EXPECT_EQ(0, built.status) << built.err;
    return deb;
  }

  // scratch_ is declared first, so it is constructed before program_ and home_, which hold paths
  // inside it, and destroyed after them.
  ScratchDir scratch_;
  std::string program_;
  std::string home_;
  codesign_test::Signer signer_;
};

TEST_F(InstallTest, LaysOutProgramVersionAndCertificate) {
  // The installed version.ini must hold exactly one line built from --version. The certificate is
  // saved as domain.crt whatever the source file is called.
  ASSERT_NO_FATAL_FAILURE(InstallProgram({"--cert", Cert(), "--version", "9.2.7"}));
  EXPECT_EQ(ReadFile(program_), ReadFile(Home("tavolinux/bin/tavolinux")));
  // The copy must stay executable, not just equal in content.
  EXPECT_EQ(0, access(Home("tavolinux/bin/tavolinux").c_str(), X_OK));
  EXPECT_EQ("TAVO version=9.2.7\n", ReadFile(Home("tavolinux/bin/version.ini")));
  EXPECT_EQ(ReadFile(Cert()), ReadFile(Home("tavolinux/bin/cert/domain.crt")));
}

TEST_F(InstallTest, WithoutCertificateItSaysSoAndKeepsAnInstalledOne) {
  RunResult r = Install({"--program", program_});
  ASSERT_EQ(0, r.status) << r.err;
  // The version that the self-upgrade gives the package of this tree.
  EXPECT_EQ("TAVO version=9.1.1812\n", ReadFile(Home("tavolinux/bin/version.ini")));
  // Without --cert, not even an empty cert directory may be created.
  EXPECT_FALSE(std::filesystem::exists(Home("tavolinux/bin/cert")));
  EXPECT_NE(std::string::npos, r.out.find("No signer certificate given")) << r.out;

  // Installing again without one keeps the certificate installed before.
  ASSERT_NO_FATAL_FAILURE(InstallProgram({"--cert", Cert()}));
  // The first install put a certificate in place. This run gives none, so it must keep that
  // certificate and say so on standard output.
  r = Install({"--program", program_});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(ReadFile(Cert()), ReadFile(Home("tavolinux/bin/cert/domain.crt")));
  EXPECT_NE(std::string::npos, r.out.find("kept the installed")) << r.out;
}

TEST_F(InstallTest, ManifestsNameTheInstalledProgramAndTheAllowedExtensions) {
  // Each case lists the extra options and then, in order, the ids and origins the manifests must
  // hold.
  struct {
    std::vector<std::string> args;
    std::vector<std::string> firefoxIds;
    std::vector<std::string> chromeOrigins;
  } const kCases[] = {
      {{}, {kDefaultFirefoxId}, {kDefaultChromeOrigin}},
      {{"--firefox-id", "a@example.org", "--firefox-id", "{0b8a2f2e-5d52-4a8e-9b1c-3a4d5e6f7a8b}",
        "--chrome-origin", "chrome-extension://abcdefghijklmnopabcdefghijklmnop/",
        "--chrome-origin", "chrome-extension://ponmlkjihgfedcbaponmlkjihgfedcba/"},
       {"a@example.org", "{0b8a2f2e-5d52-4a8e-9b1c-3a4d5e6f7a8b}"},
       {"chrome-extension://abcdefghijklmnopabcdefghijklmnop/",
        "chrome-extension://ponmlkjihgfedcbaponmlkjihgfedcba/"}},
  };
  // A HOME with blanks, quotes, a backslash and shell characters must come
  // out of the JSON as it is.
  UseHome("home with \"quotes\", a \\ and ;$(x) `y`");
  // Both cases install into the same HOME. The second must replace the lists written by the first,
  // not add to them.
  for (const auto& c : kCases) {
    ASSERT_NO_FATAL_FAILURE(InstallProgram(c.args));
    // The manifests must name the copy in HOME, not program_, which the install was given.
    std::string program = Home("tavolinux/bin/tavolinux");
    Manifest firefox = ReadManifest(Home(kFirefoxManifest));
    ASSERT_TRUE(firefox.parsed) << ReadFile(Home(kFirefoxManifest));
    EXPECT_EQ("tavolinux", firefox.name);
    EXPECT_EQ("stdio", firefox.type);
    EXPECT_EQ(program, firefox.path);
    EXPECT_EQ(c.firefoxIds, firefox.allowedExtensions);
    // Firefox manifests carry only allowed_extensions and Chrome manifests only allowed_origins.
    // The other key must be absent or empty.
    EXPECT_TRUE(firefox.allowedOrigins.empty());
    for (const char* file : kChromeManifests) {
      Manifest chrome = ReadManifest(Home(file));
      ASSERT_TRUE(chrome.parsed) << file;
      EXPECT_EQ("tavolinux", chrome.name) << file;
      EXPECT_EQ("stdio", chrome.type) << file;
      EXPECT_EQ(program, chrome.path) << file;
      EXPECT_EQ(c.chromeOrigins, chrome.allowedOrigins) << file;
      EXPECT_TRUE(chrome.allowedExtensions.empty()) << file;
    }
  }
}

TEST_F(InstallTest, RemoveLeavesHomeAsTheInstallFoundIt) {
  // The lived-in case already has .mozilla and tavolinux before the install. --remove must keep
  // directories it did not create while deleting everything it added under them.
  struct {
    const char* home;
    std::vector<std::string> dirsBefore;  // made before the install
  } const kCases[] = {
      {"empty", {}},
      {"lived in", {".config", ".config/other", ".mozilla", "tavolinux"}},
      {"odd \"home\" \\ ;$(x)", {".config"}},
  };
  for (const auto& c : kCases) {
    UseHome(c.home);
    for (const std::string& dir : c.dirsBefore) mkdir(Home(dir).c_str(), 0700);
    // Only the lived-in case has .config/other, and this file there must survive the removal.
    if (std::filesystem::is_directory(Home(".config/other"))) {
      WriteFile(Home(".config/other/settings"), "kept\n");
    }
    // This snapshot is taken before either install. Both removals must restore exactly this set of
    // paths.
    std::set<std::string> before = Tree(home_);
    // A second install over the first, and what the launcher leaves behind
    // when it runs in its directory.
    ASSERT_NO_FATAL_FAILURE(InstallProgram({"--cert", Cert()}));
    ASSERT_NO_FATAL_FAILURE(InstallProgram({"--cert", Cert()}));
    // These files are not made by the install but sit in directories it made. --remove must take
    // them too, including a second certificate.
    WriteFile(Home("tavolinux/bin/tavoautoupgrade.params"), "request");
    WriteFile(Home("tavolinux/bin/VelmoraJavaLauncher.jar"), "jar");
    std::filesystem::create_directories(Home("tavolinux/bin/applets/x/y"));
    WriteFile(Home("tavolinux/bin/applets/x/y/a.jar"), "jar");
    WriteFile(Home("tavolinux/bin/cert/other.crt"), "cert");

    RunResult removed = Install({"--remove"});
    EXPECT_EQ(0, removed.status) << removed.err;
    EXPECT_EQ(before, Tree(home_)) << c.home;
    // Removing again from an already clean HOME must succeed and change nothing.
    removed = Install({"--remove"});
    EXPECT_EQ(0, removed.status) << "removing twice: " << removed.err;
    EXPECT_EQ(before, Tree(home_)) << c.home;
  }
}

TEST_F(InstallTest, RefusedInstallsWriteNothing) {
  // The file has a certificate header but no valid certificate after it.
  WriteFile(scratch_.File("not-a-cert.pem"), "-----BEGIN CERTIFICATE-----\nxyz\n");
  WriteFile(scratch_.File("package.rpm"), "rpm");
  WriteFile(scratch_.File("text.deb"), "not a package");
  // program is also passed as a file that is not a certificate, for --cert in the cases below.
  const std::string program = program_;
  struct {
    std::vector<std::string> args;
    const char* why;
  } const kCases[] = {
      {{"--program", program, "--firefox-id", "x\"y@example.org"}, "a quote in a Firefox id"},
      {{"--program", program, "--firefox-id", "no-at-sign"}, "not an id"},
      {{"--program", program, "--chrome-origin", "chrome-extension://abc/"}, "short origin"},
      {{"--program", program, "--chrome-origin", "https://abcdefghijklmnopabcdefghijklmnop/"},
       "not an extension origin"},
      {{"--program", program, "--version", "9.1a"}, "not a version"},
      {{"--program", program, "--version", "9.1.1\nTAVO version=1"}, "two lines"},
      {{"--program", program, "--cert", scratch_.File("not-a-cert.pem")}, "not a certificate"},
      {{"--program", program, "--cert", scratch_.File("missing.pem")}, "no certificate file"},
      {{"--program", scratch_.File("missing")}, "no program"},
      {{"--from-package", scratch_.File("package.rpm")}, "not a Debian package"},
      {{"--from-package", scratch_.File("text.deb")}, "a .deb that is none"},
      {{"--from-package", scratch_.File("text.deb"), "--cert", program}, "package and certificate"},
      {{"--program", program, "--from-package", scratch_.File("text.deb")}, "package and program"},
      {{"--remove", "--cert", program}, "remove takes no options"},
      {{"--program"}, "option without value"},
      {{"--frobnicate"}, "unknown option"},
  };
  // Every case runs against the same HOME. A case that wrote anything would also fail each case
  // after it, since the tree must stay empty.
  for (const auto& c : kCases) {
    RunResult r = Install(c.args);
    EXPECT_NE(0, r.status) << c.why;
    // A refusal must explain itself on standard error, not only exit with a nonzero status.
    EXPECT_FALSE(r.err.empty()) << c.why;
    EXPECT_TRUE(Tree(home_).empty()) << c.why;
  }
  // HOME=home is relative, so the script must refuse it. The tree is not checked here, since such
  // a HOME would resolve against whatever directory the test runs in.
  RunResult relative = RunProgram({"env", "HOME=home", kScript, "--program", program});
  EXPECT_NE(0, relative.status) << "a relative HOME";
}

TEST_F(InstallTest, FromPackageTakesProgramVersionAndCertificates) {
  // An edit that does nothing builds the default layout from Package.
  std::string deb = Package("good", [](const std::string&) {});
  RunResult r = Install({"--from-package", deb});
  ASSERT_EQ(0, r.status) << r.out << r.err;
  EXPECT_EQ(ReadFile(program_), ReadFile(Home("tavolinux/bin/tavolinux")));
  EXPECT_EQ(0, access(Home("tavolinux/bin/tavolinux").c_str(), X_OK));
  // The version file reads as the self-upgrade leaves that of the package.
  EXPECT_EQ("TAVO version=9.1.1812\n", ReadFile(Home("tavolinux/bin/version.ini")));
  EXPECT_EQ(ReadFile(Cert()), ReadFile(Home("tavolinux/bin/cert/domain.crt")));
  // Every certificate in the package's cert directory is installed, each under its own name.
  EXPECT_EQ(ReadFile(Cert()), ReadFile(Home("tavolinux/bin/cert/extra.crt")));
  // The manifest must point at the program in HOME, not at the path written in the package's own
  // doc/tavolinux.json.
  EXPECT_EQ(Home("tavolinux/bin/tavolinux"), ReadManifest(Home(kFirefoxManifest)).path);
}

TEST_F(InstallTest, BadPackagesInstallNothing) {
  struct {
    const char* name;
    // The lambdas capture nothing, so they convert to this function pointer, and Package takes it
    // as its Edit type.
    void (*edit)(const std::string& top);
  } const kCases[] = {
      {"no-program", [](const std::string& top) { unlink((top + "/bin/tavolinux").c_str()); }},
      {"no-version", [](const std::string& top) { unlink((top + "/bin/version.ini").c_str()); }},
      {"bad-version",
       [](const std::string& top) { WriteFile(top + "/bin/version.ini", "9.1.1\n"); }},
      {"no-cert", [](const std::string& top) { unlink((top + "/cert/domain.crt").c_str()); }},
      {"linked-cert",
       [](const std::string& top) {
         unlink((top + "/cert/domain.crt").c_str());
         // These links point at readable files outside the package, yet the install must still
         // refuse them.
         EXPECT_EQ(
             0, symlink("/etc/ssl/certs/ca-certificates.crt", (top + "/cert/domain.crt").c_str()));
       }},
      {"linked-extra-cert",
       [](const std::string& top) {
         unlink((top + "/cert/extra.crt").c_str());
         EXPECT_EQ(0, symlink("/etc/passwd", (top + "/cert/extra.crt").c_str()));
       }},
      {"linked-cert-directory",
       [](const std::string& top) {
         // top + "/../elsewhere" is the tree's opt/elsewhere. The relative link made in its place
         // reaches that same directory, so the certificates can be reached only through a link.
         EXPECT_EQ(0, rename((top + "/cert").c_str(), (top + "/../elsewhere").c_str()));
         EXPECT_EQ(0, symlink("../elsewhere", (top + "/cert").c_str()));
       }},
      {"linked-program",
       [](const std::string& top) {
         unlink((top + "/bin/tavolinux").c_str());
         EXPECT_EQ(0, symlink("/bin/sh", (top + "/bin/tavolinux").c_str()));
       }},
  };
  for (const auto& c : kCases) {
    std::string deb = Package(c.name, c.edit);
    RunResult r = Install({"--from-package", deb});
    EXPECT_NE(0, r.status) << c.name;
    // HOME must still be empty after each refused package, including every earlier case.
    EXPECT_TRUE(Tree(home_).empty()) << c.name;
  }
}

}  // namespace
