// Small helpers shared by tests: capturing the log lines a test provokes, and
// loopback socket addresses.
#ifndef TESTS_TEST_UTIL_H_
#define TESTS_TEST_UTIL_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/gwlog.h"

namespace tavotest {

// Installs a default logger at level 50 that writes to a temporary file, for
// as long as it lives; Text() returns every line written so far.
class LogCapture {
 public:
  LogCapture() {
    char path[] = "/tmp/tavo-logcapture-XXXXXX";
    int fd = mkstemp(path);
    path_ = path;
    GWLog* log = GWLogCreate("Velmora", "TAVOLinux", "/opt/x/tavo");
    GWLogSetLevel(log, GWLOG_PARA);
    log->fd = fd;
    GWLogSetDefault(log);
  }
  ~LogCapture() {
    close(GWLogGetDefault()->fd);
    GWLogSetDefault(nullptr);
    unlink(path_.c_str());
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() const {
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Forgets the lines written so far.
  void Clear() {
    int fd = GWLogGetDefault()->fd;
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) abort();
  }
  bool Has(const std::string& piece) const { return Text().find(piece) != std::string::npos; }

 private:
  std::string path_;
};

inline struct sockaddr_in LoopbackAddress(int port) {
  struct sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return addr;
}

}  // namespace tavotest

#endif  // TESTS_TEST_UTIL_H_
