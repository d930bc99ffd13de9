// tavosign: checks the code signature of an ELF file against a signer
// certificate. Usage: tavosign CERTIFICATE-FILE ELF-FILE
//
// Writes its result on standard output and exits with 0 when the signature is
// valid, 255 otherwise. It installs no logger, so the verifier's log lines
// are dropped.
#include <cstdio>

#include "trust/tavosign.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("Wrong number of arguments", stdout);
    return -1;
  }
  puts("Running TAVO binary codesign Veification....");
  fflush(stdout);
  TavoSignVerifier verifier;
  if (!verifier.verifyLib(argv[1], argv[2])) {
    puts("verification failed");
    return -1;
  }
  puts("Finished");
  return 0;
}
