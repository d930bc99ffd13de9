#include "launcher/requesttext.h"

#include <strings.h>

#include <cstring>

#include "support/str.h"

const char kExtensionHello[] = "WEBPAGE_HELLO_TAVO";
const char kConnectAfterUpgrade[] = "TAVOConnectAfterUpgrade";
const char kInstallFinished[] = "TAVOInstallFinished";
const char kMasked[] = "xxxx";

namespace {

constexpr char kServerTokensKey[] = "-ServerTokens";

bool TokenIs(const GWStr& decoded, const RequestToken& token, const char* text) {
  return token.length == static_cast<int>(strlen(text)) &&
         memcmp(decoded.str() + token.start, text, token.length) == 0;
}

}  // namespace

bool IsMarker(const GWStr& text, const char* marker) {
  GWStr trimmed(text);
  trimmed.trim();
  return trimmed.length() == static_cast<int>(strlen(marker)) &&
         strcasecmp(trimmed.str(), marker) == 0;
}

const char* MaskedMessage(const GWStr& text) {
  bool hello = text.compare(kExtensionHello, strlen(kExtensionHello)) == 0;
  if (hello || IsMarker(text, kConnectAfterUpgrade) || IsMarker(text, kInstallFinished)) {
    return text.str();
  }
  return kMasked;
}

std::vector<RequestToken> TokenizeRequest(const GWStr& decoded) {
  std::vector<RequestToken> tokens;
  // The request as if followed by a blank and a double quote, so that the
  // last real token ends like every other one.
  const char* text = decoded.str();
  int n = decoded.length();
  auto at = [&](int i) { return i < n ? text[i] : i == n ? ' ' : '"'; };
  int start = 0;
  for (int i = 0; i <= n; ++i) {
    char next = at(i + 1);
    if (at(i) != ' ' || (next != '"' && next != '-')) continue;
    if (i > start) tokens.push_back({start, i - start});
    start = i + 1;
  }
  return tokens;
}

bool IsServerTokensValue(const GWStr& decoded, const std::vector<RequestToken>& tokens,
                         size_t index) {
  return index % 2 == 1 && TokenIs(decoded, tokens[index - 1], kServerTokensKey);
}

void MaskDecodedRequest(const GWStr& decoded, GWStr* out) {
  std::vector<RequestToken> tokens = TokenizeRequest(decoded);
  out->clear();
  int copied = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!IsServerTokensValue(decoded, tokens, i)) continue;
    out->append(decoded.str() + copied, tokens[i].start - copied);
    out->append("\"xxxx\"");
    copied = tokens[i].start + tokens[i].length;
  }
  out->append(decoded.str() + copied, decoded.length() - copied);
}
