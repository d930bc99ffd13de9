// Utilities of the launcher: the log set-up, the decoding of a launch request
// and the texts of the status codes shown to the user.
#ifndef LAUNCHER_TAVOUTILS_H_
#define LAUNCHER_TAVOUTILS_H_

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

#endif  // LAUNCHER_TAVOUTILS_H_
