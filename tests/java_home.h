// A Java home for the tests and the demo. The launcher looks for the VM
// library only where older runtimes kept it (lib/amd64/server), while the
// JDK of this machine keeps it in lib/server; this home links the one place
// to the other. The VM still finds its modules, through the link.
#ifndef TESTS_JAVA_HOME_H_
#define TESTS_JAVA_HOME_H_

#include <string>

#include "tests/test.h"

class JavaHome {
 public:
  // Makes the directory with lib/amd64/server/libjvm.so linked to
  // `jvmLibrary`, the system JDK's library by default.
  explicit JavaHome(const std::string& jvmLibrary = SystemJvmLibrary());

  const std::string& path() const { return dir_.path(); }

  // The VM library of the JDK that built the project.
  static std::string SystemJvmLibrary();

 private:
  ScratchDir dir_;
};

// Sets an environment variable for the lifetime of the object, or unsets it
// when `value` is null, and puts the previous state back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string previous_;
  bool hadPrevious_;
};

#endif  // TESTS_JAVA_HOME_H_
