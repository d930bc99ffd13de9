// The entry of tavolinux: the request loop that reads the extension's
// messages and the fixed sequence that carries one launch request through.
#ifndef LAUNCHER_TAVO_H_
#define LAUNCHER_TAVO_H_

class GWStr;
class LinuxAppLaucher;

// Reads messages from standard input until one is usable, answers the hello
// or runs the launch sequence on it, and returns the exit status: 0 or -1.
// Returns -1 when standard input ends before a usable message arrives.
int RunRequestLoop();

// Header step, Base64 check, decoding, splitting, validation, certificate
// check, upgrade decision, token rule and the action, in this order. Returns
// 0 on success and -1 at the first failure, after its dialog.
int RunLaunchSequence(LinuxAppLaucher* launcher, const GWStr& message);

#endif  // LAUNCHER_TAVO_H_
