// Utilities of the launcher: the log set-up, the decoding of a launch
// request, the texts of the status codes shown to the user, and the checks of
// the files it downloads and installs. They log in module "Tavo::Utils".
#ifndef LAUNCHER_TAVOUTILS_H_
#define LAUNCHER_TAVOUTILS_H_

#include <string>

#include "support/str.h"

// Creates, installs and opens the process's logger: "tavo.log" in the real
// user's home directory, lines up to info. When the file cannot be opened,
// lines go to standard error.
void SetUpLogging();

// The bytes that the Base64 `text` decodes to. Input the decoder rejects
// gives an empty or shortened result; decoding itself never fails.
GWStr DecodeCommandLine(const GWStr& text);

// The user's text for a status code; "Information string not defined" for an
// unknown code.
GWStr GetStatusMessage(int code);

// Sets `out` to the MD5 thumbprint of `length` bytes at `data` as 32
// lower-case hexadecimal characters and logs it. Returns true.
bool ComputeMD5Hash(const void* data, int length, GWStr* out);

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
