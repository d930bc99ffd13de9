// The shapes of a launch request's text: the markers that the extension sends
// instead of a request, the tokens of a decoded request and their splitting
// into a command line, and the masking that keeps the browser's session
// tokens out of every log line.
#ifndef LAUNCHER_REQUESTTEXT_H_
#define LAUNCHER_REQUESTTEXT_H_

#include <vector>

class CmdLine;
class GWStr;

extern const char kExtensionHello[];        // "WEBPAGE_HELLO_TAVO"
extern const char kConnectAfterUpgrade[];   // "TAVOConnectAfterUpgrade"
extern const char kInstallFinished[];       // "TAVOInstallFinished"

// True when `text`, trimmed of white space, equals `marker` ignoring case.
bool IsMarker(const GWStr& text, const char* marker);

// The text to log for a message text, a still-encoded request or a frame
// body: the text itself for the hello and the two markers, else "xxxx".
const char* MaskedMessage(const GWStr& text);

// One token of a decoded request: `length` bytes at `start`. A secret token
// holds part of the session tokens' text (TokenizeRequest).
struct RequestToken {
  int start;
  int length;
  bool secret;
};

// Splits a decoded request into tokens. A blank followed by a double quote or
// "-" ends a token and is dropped; every other byte belongs to the token.
//
// The session tokens' text is, for each "-ServerTokens" that begins a token
// (at the start of the request or after a blank, wherever the token stands),
// the text between the two double quotes that follow it, quotes
// included (to the end of the request when the closing quote is missing, and
// all that follows "-ServerTokens" when no quote does); and the value token
// that follows a key token that the command line reads as -ServerTokens (up
// to a NUL byte). A token that holds any byte of that text is secret.
std::vector<RequestToken> TokenizeRequest(const GWStr& decoded);

// Copies `decoded` into `out` with the session tokens' text and the secret
// tokens replaced by "xxxx" in double quotes, one for each run of such text.
void MaskDecodedRequest(const GWStr& decoded, GWStr* out);

// Hands the tokens of `decoded` to `cmdLine` as keys and values in turn,
// logging each as the launcher's splitting step does (secret tokens as
// "xxxx"); stops at a key that does not begin with "-".
void SplitRequest(const GWStr& decoded, CmdLine* cmdLine);

#endif  // LAUNCHER_REQUESTTEXT_H_
