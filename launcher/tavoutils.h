// The launcher's checks of the files it downloads and installs: the code
// signature of a program and the SHA-256 checksum of a download. Both log in
// module "Tavo::Utils".
#ifndef LAUNCHER_TAVOUTILS_H_
#define LAUNCHER_TAVOUTILS_H_

#include <string>

// True when the ELF program `filePath` carries a valid code signature by the
// signer certificate `certPath` (see TavoSignVerifier::verifyLib, which
// takes the two in the other order). False, logged, otherwise.
bool VerifyFileiSignature(const std::string& filePath, const std::string& certPath);

// True when the SHA-256 digest of the file `filePath` equals `expectedHash`,
// 64 hexadecimal characters in either case. False, logged, when it differs,
// the path is empty, the text is not 64 characters long (the file is then not
// opened) or the file cannot be opened or hashed.
bool VerifyFileSHA256CheckSum(const std::string& filePath, const std::string& expectedHash);

#endif  // LAUNCHER_TAVOUTILS_H_
