// The shapes of a launch request's text: the markers that the extension sends
// instead of a request, the tokens of a decoded request, and the masking that
// keeps the browser's session tokens out of every log line.
#ifndef LAUNCHER_REQUESTTEXT_H_
#define LAUNCHER_REQUESTTEXT_H_

#include <cstddef>
#include <vector>

class GWStr;

extern const char kExtensionHello[];        // "WEBPAGE_HELLO_TAVO"
extern const char kConnectAfterUpgrade[];   // "TAVOConnectAfterUpgrade"
extern const char kInstallFinished[];       // "TAVOInstallFinished"
extern const char kMasked[];                // "xxxx"

// True when `text`, trimmed of white space, equals `marker` ignoring case.
bool IsMarker(const GWStr& text, const char* marker);

// The text to log for a message text, a still-encoded request or a frame
// body: the text itself for the hello and the two markers, else "xxxx".
const char* MaskedMessage(const GWStr& text);

// One token of a decoded request: `length` bytes at `start`.
struct RequestToken {
  int start;
  int length;
};

// Splits a decoded request into tokens. A blank followed by a double quote or
// "-" ends a token and is dropped; every other byte belongs to the token.
std::vector<RequestToken> TokenizeRequest(const GWStr& decoded);

// True when the token at `index` is the value that follows a -ServerTokens
// key, counting keys and values alternately from the first token.
bool IsServerTokensValue(const GWStr& decoded, const std::vector<RequestToken>& tokens,
                         size_t index);

// Copies `decoded` into `out` with every ServerTokens value replaced by a
// quoted "xxxx".
void MaskDecodedRequest(const GWStr& decoded, GWStr* out);

#endif  // LAUNCHER_REQUESTTEXT_H_
