/*
 * Builds a scratch Java home whose lib/amd64/server/libjvm.so links to a given VM library. Also
 * sets or unsets an environment variable for one object's lifetime, and on destruction restores
 * the earlier value or its absence.
 */
#include "tests/java_home.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/check.h"

JavaHome::JavaHome(const std::string& jvmLibrary) {
  std::filesystem::create_directories(dir_.File("lib/amd64/server"));
  GW_CHECK(symlink(jvmLibrary.c_str(), dir_.File("lib/amd64/server/libjvm.so").c_str()) == 0);
}

std::string JavaHome::SystemJvmLibrary() { return TAVO_JDK_HOME "/lib/server/libjvm.so"; }

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* previous = getenv(name);
  hadPrevious_ = previous != nullptr;
  // The value is copied at once, because a later setenv on the same name may make the pointer from
  // getenv invalid.
  if (hadPrevious_) previous_ = previous;
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (hadPrevious_) {
    setenv(name_.c_str(), previous_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}
