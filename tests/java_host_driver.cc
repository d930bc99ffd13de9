// java_host_driver: hosts a Java VM as the launcher's applet thread does and
// runs one applet through the Java launcher, for the tests of the Java host.
//
//   JAVA_HOME=<home> java_host_driver <launcher jar> <install dir> <class> [<applet jar>...]
//
// The VM's class path holds the launcher jar and the applet jars; the applet
// jars are also the list to verify. The applet parameters are fixed: a
// greeting, the gateway host and a code base with session values. Log lines
// go to standard error. Exit status: 0 when the Java launcher returned 1 and
// the VM has ended (after the applet's windows closed), 1 when it returned
// anything else, 10 when the VM or the launcher class could not be set up,
// 11 when no Java runtime was found.
#include <string>
#include <thread>

#include "launcher/linuxapplauncher.h"
#include "launcher/tavocmd.h"
#include "support/gwlog.h"
#include "support/hash.h"

namespace {

int HostApplet(int argc, char** argv) {
  std::string classPath = std::string("-Djava.class.path=") + argv[1] + ":";
  for (int i = 4; i < argc; ++i) classPath += std::string(argv[i]) + ":";
  CmdLine cmdLine;
  LinuxAppLaucher launcher(false, &cmdLine);
  bool noRuntime = false;
  bool otherFailure = false;
  if (!launcher.CreateJVMInstance(classPath.c_str(), &noRuntime, &otherFailure)) {
    return noRuntime ? 11 : 10;
  }
  if (!launcher.InitializeAppletPaths(argc - 4)) return 10;
  for (int i = 4; i < argc; ++i) {
    if (!launcher.AddDownloadedAppletPath(argv[i])) return 10;
  }
  char greeting[] = "Hello";
  char host[] = "gateway.example";
  char codeBase[] = "https://gateway.example/codebase,GWID=SeSsIoN4711,GWDID=DeViCe4711+/";
  GWHash params;
  params.put("greeting", greeting);
  params.put("quenaris-hvxhost", host);
  params.put("quenaris-code-base", codeBase);
  std::string installDir = std::string(argv[2]) + "/";
  int result = launcher.InvokeVelmoraAppletLauncher(&params, "SeSsIoN4711", "DeViCe4711", argv[3],
                                                    installDir.c_str(), installDir.c_str(),
                                                    (installDir + "../").c_str());
  return result == 1 ? 0 : 1;  // The launcher's destructor waits for the VM to end.
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  GWLog* log = GWLogCreate("Velmora", "TAVOLinux", argv[0]);
  GWLogSetEnabled(log, 1);
  GWLogSetLevel(log, GWLOG_PARA);
  GWLogSetDefault(log);
  int status = 2;
  // The VM is created off the process's first thread, as the launcher does.
  std::thread host([&] { status = HostApplet(argc, argv); });
  host.join();
  return status;
}
