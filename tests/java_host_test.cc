// The Java VM host and the Java launcher together: a real VM in a child
// process (java_host_driver) verifies the demo applet's jars and runs the
// applet in a window, found and closed on the test display.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/applet_window.h"
#include "tests/java_home.h"
#include "tests/test.h"

// posix_spawn passes on this process's environment, so the driver sees JAVA_HOME as the ScopedEnv
// objects have set it.
extern char** environ;

namespace {

// This regular expression is given to WaitForWindow to find the applet's window.
const char kWindowName[] = "^velmora\\.demo\\.DemoApplet$";

// The driver running in the background, its output kept in files.
class Driver {
 public:
  // The driver starts at once. Its standard input is /dev/null, and its output and error go to
  // files in scratch, so they can be read after it ends.
  Driver(const ScratchDir& scratch, const std::vector<std::string>& args)
      : out_(scratch.File("driver.out")), err_(scratch.File("driver.err")) {
    std::vector<std::string> argv = {JAVA_HOST_DRIVER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // posix_spawn wants non-const char pointers. The strings' data() serves, since argv lives
    // until the spawn call returns.
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT, 0600);
    // On failure pid_ is -1, so Wait returns -1 at once and the destructor does nothing.
    if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Driver() {
    if (pid_ > 0) {
      // A driver still running, for example after a failed assertion, is killed here and reaped so
      // no zombie is left.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The exit status, or -1 after killing it when it did not end in time.
  int Wait(int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Polling every 50 ms with WNOHANG instead of blocking means a hung VM cannot hang the test.
    // Wait itself never kills, so after a timeout the driver runs on until the destructor.
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Clearing pid_ once the child is reaped stops the destructor from signalling a process id
        // that may have been reused.
        pid_ = -1;
        // A death by signal maps to 128 plus the signal number, so it cannot be mistaken for the
        // driver's own exit codes, which are all below 128.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }

 private:
  std::string out_;
  std::string err_;
  pid_t pid_ = -1;
};

class JavaHostTest : public ::testing::Test {
 protected:
  // Each test's install directory has the signer certificate as cert/domain.crt next to a README
  // that is not a certificate, and verification must still pass.
  JavaHostTest() {
    std::filesystem::create_directories(install_.File("cert"));
    std::filesystem::copy_file(TAVO_TEST_SIGNER_CERT, install_.File("cert/domain.crt"));
    WriteFile(install_.File("cert/README"), "not a certificate\n");
  }

  std::unique_ptr<Driver> Run(const std::vector<std::string>& jars,
                              const char* className = TAVO_DEMO_APPLET_CLASS,
                              const char* launcherJar = TAVO_LAUNCHER_JAR) {
    std::vector<std::string> args = {launcherJar, install_.path(), className};
    args.insert(args.end(), jars.begin(), jars.end());
    return std::make_unique<Driver>(scratch_, args);
  }

  // home_ is declared before javaHome_, so its path exists when JAVA_HOME is set. Members are
  // destroyed in reverse, so the variable is restored before home_ is removed.
  JavaHome home_;
  ScopedEnv javaHome_{"JAVA_HOME", home_.path().c_str()};
  ScratchDir install_;
  ScratchDir scratch_;
};

TEST_F(JavaHostTest, SignedAppletRunsInItsWindowUntilItIsClosed) {
  // Pages write the class by its binary name or with "/" separators.
  for (const char* className : {TAVO_DEMO_APPLET_CLASS, "velmora/demo/DemoApplet"}) {
    auto driver = Run({TAVO_DEMO_SIGNED_JAR}, className);
    std::string window = WaitForWindow(kWindowName, 60);
    ASSERT_NE("", window) << className << "\n" << driver->Err();
    // -1 here means the driver was still running a second later, while the window was open.
    EXPECT_EQ(-1, driver->Wait(1)) << "the VM lives while the window is open";
    ASSERT_TRUE(CloseWindow(window));
    // Status 0 needs both a successful launch and a VM that ended once the window closed.
    ASSERT_EQ(0, driver->Wait(60)) << driver->Err();
    std::string err = driver->Err();
    EXPECT_NE(
        std::string::npos,
        err.find("DemoApplet greeting=Hello "
                 "codeBase=https://gateway.example/codebase,GWID=SeSsIoN4711,GWDID=DeViCe4711+/ "
                 "resource=Hello from a signed jar"))
        << err << "\nparameters ignore case; the resource comes from the verified jar";
    EXPECT_NE(std::string::npos, err.find("invokeVelmoraApplet method succeeded."));
    EXPECT_NE(std::string::npos, err.find("JNIClient exiting post DestroyJavaVM."));
    EXPECT_EQ("", driver->Out()) << "the VM writes nothing on standard output";
  }
}

TEST_F(JavaHostTest, RefusedJarsStopEverythingBeforeAnyAppletCode) {
  // className has a default, so only the class-lookup cases set it. refusal is a substring that
  // must appear on standard error.
  struct {
    std::vector<std::string> jars;
    const char* refusal;
    const char* className = TAVO_DEMO_APPLET_CLASS;
  } const kCases[] = {
      {{TAVO_DEMO_UNSIGNED_JAR},
       "VelmoraDemoApplet.jar: entry velmora/demo/greeting.txt is not signed"},
      {{TAVO_DEMO_TAMPERED_JAR}, "entry velmora/demo/greeting.txt does not match its signature"},
      {{TAVO_DEMO_OTHER_SIGNER_JAR}, "is not signed by a trusted signer"},
      {{TAVO_DEMO_SIGNED_JAR, TAVO_DEMO_OTHER_SIGNER_JAR}, "has another signer"},
      {{TAVO_DEMO_SIGNED_JAR, TAVO_DEMO_UNSIGNED_JAR}, "is not signed"},
      {{TAVO_DEMO_SIGNED_JAR}, "ClassNotFoundException: velmora.demo.Missing",
       "velmora.demo.Missing"},
      // On the VM's class path, but in no verified jar.
      {{TAVO_DEMO_SIGNED_JAR}, "ClassNotFoundException: VelmoraJavaLauncher.AppletHost",
       "VelmoraJavaLauncher.AppletHost"},
      {{TAVO_DEMO_SIGNED_JAR, "/nonexistent/a.jar"}, "/nonexistent/a.jar: no such applet jar"},
      {{}, "no applet jar to verify"},
  };
  // Each case must end with status 1 and with no greeting line, which shows the refusal came
  // before any applet code ran.
  for (const auto& c : kCases) {
    auto driver = Run(c.jars, c.className);
    EXPECT_EQ(1, driver->Wait(60)) << c.refusal << "\n" << driver->Err();
    std::string err = driver->Err();
    EXPECT_NE(std::string::npos, err.find("VelmoraJavaLauncher: ")) << err;
    EXPECT_NE(std::string::npos, err.find(c.refusal)) << err;
    EXPECT_EQ(std::string::npos, err.find("DemoApplet greeting")) << "applet code ran: " << err;
    EXPECT_NE(std::string::npos, err.find("invokeVelmoraApplet method failed with code")) << err;
  }
}

TEST_F(JavaHostTest, NoAppletRunsWithoutATrustedCertificate) {
  // Only the README is left in cert, so the install directory holds no certificate at all.
  std::filesystem::remove(install_.File("cert/domain.crt"));
  auto driver = Run({TAVO_DEMO_SIGNED_JAR});
  EXPECT_EQ(1, driver->Wait(60));
  EXPECT_NE(std::string::npos,
            driver->Err().find("no trusted signer certificate in " + install_.path() + "/cert"))
      << driver->Err();
}

TEST_F(JavaHostTest, VmSetUpFailuresAreToldApart) {
  // An empty Java home gives no runtime, status 11. Using the demo jar as the launcher jar gives a
  // working VM without the launcher class, status 10.
  ScratchDir emptyHome;
  struct {
    const char* javaHome;
    const char* launcherJar;
    int status;
    const char* logged;
  } const kCases[] = {
      {emptyHome.path().c_str(), TAVO_LAUNCHER_JAR, 11, "java path is not found"},
      {home_.path().c_str(), TAVO_DEMO_SIGNED_JAR, 10,
       "Loading of Velmora Java Launcher class failed. "
       "java.lang.NoClassDefFoundError: VelmoraJavaLauncher/VelmoraJavaLauncher"},
  };
  for (const auto& c : kCases) {
    // This overrides the fixture's JAVA_HOME for one case only. Its destructor puts the fixture's
    // value back before the next case.
    ScopedEnv javaHome("JAVA_HOME", c.javaHome);
    auto driver = Run({TAVO_DEMO_SIGNED_JAR}, TAVO_DEMO_APPLET_CLASS, c.launcherJar);
    EXPECT_EQ(c.status, driver->Wait(60)) << driver->Err();
    EXPECT_NE(std::string::npos, driver->Err().find(c.logged)) << driver->Err();
  }
}

}  // namespace
