// Tests of where the launcher looks for the Java VM library and how it loads
// it, and the applet thread's refusal of missing parameters. A real VM is
// created by tests/java_host_test and tests/java_start_e2e_test.
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/linuxapplauncher.h"
#include "launcher/tavocmd.h"
#include "tests/java_home.h"
#include "tests/test.h"

namespace {

// The launcher with its "/usr/bin/java" replaced by a path of the test's.
class RuntimeLauncher : public LinuxAppLaucher {
 public:
  RuntimeLauncher(CmdLine* cmdLine, std::string javaProgram)
      : LinuxAppLaucher(false, cmdLine), javaProgram_(std::move(javaProgram)) {}

 protected:
  const char* JavaProgramPath() const override { return javaProgram_.c_str(); }

 private:
  std::string javaProgram_;
};

// Makes empty files at the paths below `dir`.
void Touch(const ScratchDir& dir, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    std::filesystem::create_directories(std::filesystem::path(dir.File(file)).parent_path());
    WriteFile(dir.File(file), "");
  }
}

TEST(JavaRuntimeTest, VmLibraryIsLookedForInTwoPlacesOnly) {
  struct {
    std::vector<std::string> files;
    const char* javaHome;     // below the scratch directory; null: JAVA_HOME unset
    const char* javaProgram;  // what "/usr/bin/java" links to; null: no link
    const char* found;        // the library found, or null
    const char* logged;
  } const kCases[] = {
      {{"h/jre/lib/amd64/server/libjvm.so", "h/lib/amd64/server/libjvm.so"}, "h", nullptr,
       "h/jre/lib/amd64/server/libjvm.so", "jvm path  = "},
      {{"h/lib/amd64/server/libjvm.so"}, "h", nullptr, "h/lib/amd64/server/libjvm.so",
       "jvm path  = "},
      {{"h/lib/server/libjvm.so"}, "h", nullptr, nullptr, "java path is not found"},
      // JAVA_HOME is the whole answer: the java program is not looked at.
      {{"p/jre/bin/java", "p/jre/lib/amd64/server/libjvm.so"}, "h", "p/jre/bin/java", nullptr,
       "java path is not found"},
      {{"p/jre/bin/java", "p/jre/lib/amd64/server/libjvm.so"}, nullptr, "p/jre/bin/java",
       "p/jre/lib/amd64/server/libjvm.so", "java path is found = "},
      {{"q/bin/java", "q/lib/amd64/server/libjvm.so"}, nullptr, "q/bin/java",
       "q/lib/amd64/server/libjvm.so", "java path is found = "},
      {{"q/bin/java", "q/lib/server/libjvm.so"}, nullptr, "q/bin/java", nullptr,
       "java path is not found"},
      {{"r/java"}, nullptr, "r/java", nullptr, "java path is not found"},
      {{}, nullptr, nullptr, nullptr, "java path is not found = "},
  };
  for (const auto& c : kCases) {
    ScratchDir dir;
    Touch(dir, c.files);
    std::string program = dir.File("usr-bin-java");
    if (c.javaProgram) {
      ASSERT_EQ(0, symlink(dir.File(c.javaProgram).c_str(), program.c_str()));
    }
    std::string home = c.javaHome ? dir.File(c.javaHome) : "";
    ScopedEnv javaHome("JAVA_HOME", c.javaHome ? home.c_str() : nullptr);
    LogCapture log;
    CmdLine cmd;
    RuntimeLauncher launcher(&cmd, program);
    GWStr path;
    std::string where = std::string(c.javaHome ? c.javaHome : "-") + " " +
                        (c.javaProgram ? c.javaProgram : "-");
    EXPECT_EQ(c.found != nullptr, launcher.getJVMPath(&path)) << where << "\n" << log.Text();
    if (c.found) {
      EXPECT_EQ(dir.File(c.found), path.str()) << where;
    }
    EXPECT_TRUE(log.Contains(c.logged)) << where << "\n" << log.Text();
  }
}

TEST(JavaRuntimeTest, EveryLoadFailureCountsAsAMissingRuntime) {
  Dl_info gtk;
  ASSERT_NE(0, dladdr(reinterpret_cast<void*>(&gtk_init), &gtk));
  struct {
    const char* library;  // what the Java home's libjvm.so links to; null: no library
    const char* logged;
  } const kCases[] = {
      {nullptr, "getJVMPath failed"},
      {"/dev/null", "Loading of JVM dll failed with error"},
      {gtk.dli_fname, "Loading of CreateJavaVM method failed with error"},
  };
  for (const auto& c : kCases) {
    ScratchDir empty;
    JavaHome home(c.library ? c.library : empty.File("none"));
    ScopedEnv javaHome("JAVA_HOME", c.library ? home.path().c_str() : empty.path().c_str());
    LogCapture log;
    CmdLine cmd;
    LinuxAppLaucher launcher(false, &cmd);
    EXPECT_EQ(1, launcher.LoadJVMCreateFunc()) << c.logged;
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
  }
}

TEST(JavaRuntimeTest, NoAppletThreadStartsWithoutParameters) {
  LogCapture log;
  CmdLine cmd;
  LinuxAppLaucher launcher(false, &cmd);
  EXPECT_FALSE(launcher.LaunchVelmoraApplet(nullptr));
  EXPECT_TRUE(log.Contains("LaunchVelmoraApplet failed because of invalid inputs")) << log.Text();
  EXPECT_FALSE(log.Contains("Creating JVM instance")) << log.Text();
}

}  // namespace
