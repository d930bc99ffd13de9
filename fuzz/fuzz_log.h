// The log of a fuzz target: a default logger that writes every line, without
// time stamp or tag, into a memory file, so that a target can check what its
// run logged.
#ifndef FUZZ_FUZZ_LOG_H_
#define FUZZ_FUZZ_LOG_H_

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "support/check.h"
#include "support/gwlog.h"

class FuzzLog {
 public:
  FuzzLog() : fd_(memfd_create("fuzz-log", 0)) {
    GW_CHECK(fd_ >= 0);
    GWLog* log = GWLogCreate("Velmora", "TAVOLinux", "tavo");
    GW_CHECK(log != nullptr);
    log->formatFlags = 0;
    log->fd = fd_;
    GWLogSetLevel(log, 100);
    GWLogSetDefault(log);
  }

  // The lines written since the last call, which are then forgotten.
  std::string Take() {
    std::string text(lseek(fd_, 0, SEEK_END), '\0');
    GW_CHECK(pread(fd_, &text[0], text.size(), 0) == static_cast<ssize_t>(text.size()));
    GW_CHECK(ftruncate(fd_, 0) == 0 && lseek(fd_, 0, SEEK_SET) == 0);
    return text;
  }

 private:
  int fd_;
};

#endif  // FUZZ_FUZZ_LOG_H_
