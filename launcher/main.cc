// tavolinux: started by the browser as the extension's native-messaging host.
// The command-line arguments are not read; the request comes on standard
// input.
#include "launcher/tavo.h"
#include "launcher/tavoutils.h"

int main() {
  SetUpLogging();
  return RunRequestLoop();
}
