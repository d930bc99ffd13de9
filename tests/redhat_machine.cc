// Makes a test build of tavolinux see a machine of the Red Hat family, whatever
// the machine really is: its Debian marker is never there and its Red Hat
// marker is a file of the source tree. This strong definition takes the place
// of the program's weak one.
#include "trust/installer.h"

FamilyMarkers MachineFamilyMarkers() {
  return FamilyMarkers{"/nonexistent/debian_version", TAVO_REDHAT_RELEASE};
}
