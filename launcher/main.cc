// tavolinux: started by the browser as the extension's native-messaging host.
// The command-line arguments are not read; the request comes on standard
// input.
#include <csignal>

#include "launcher/tavo.h"
#include "launcher/tavoutils.h"

int main() {
  // A gateway or browser that drops its end of a socket or pipe must fail
  // the write, not end the process.
  signal(SIGPIPE, SIG_IGN);
  SetUpLogging();
  return RunRequestLoop();
}
