#include "launcher/requesttext.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "launcher/tavocmd.h"
#include "support/gwlog.h"
#include "support/sessionmask.h"
#include "support/str.h"

const char kExtensionHello[] = "WEBPAGE_HELLO_TAVO";
const char kConnectAfterUpgrade[] = "TAVOConnectAfterUpgrade";
const char kInstallFinished[] = "TAVOInstallFinished";

namespace {

constexpr char kServerTokensKey[] = "-ServerTokens";
constexpr int kKeyLength = sizeof kServerTokensKey - 1;

// The splitting logs as the launcher's step.
constexpr char kModule[] = "Tavo::LinuxAppLaucher";
constexpr char kSource[] = "linuxapplauncher";

// One mark per byte of `text`: set for the text between the two double
// quotes that follow each "-ServerTokens" that begins a token (at the start or
// after a blank). Linear in the length, however many keys and quotes the text
// holds.
std::vector<char> QuotedTokenBytes(const char* text, int n) {
  std::vector<int> nextQuote(n + 1, n);
  for (int i = n - 1; i >= 0; --i) nextQuote[i] = text[i] == '"' ? i : nextQuote[i + 1];
  std::vector<int> edges(n + 1, 0);  // +1 where a span starts, -1 where it ends
  for (int at = 0; at + kKeyLength <= n; ++at) {
    bool tokenStart = at == 0 || text[at - 1] == ' ';
    if (!tokenStart || memcmp(text + at, kServerTokensKey, kKeyLength) != 0) continue;
    int open = nextQuote[at + kKeyLength];
    int close = open < n ? nextQuote[open + 1] : n;
    ++edges[open < n ? open : at + kKeyLength];
    --edges[close < n ? close + 1 : n];
  }
  std::vector<char> marks(n);
  for (int i = 0, depth = 0; i < n; ++i) marks[i] = (depth += edges[i]) > 0;
  return marks;
}

// True when the command line reads the key token as -ServerTokens: it
// compares up to the first NUL byte.
bool ReadsAsServerTokens(const char* text, const RequestToken& token) {
  if (token.length < kKeyLength) return false;
  if (memcmp(text + token.start, kServerTokensKey, kKeyLength) != 0) return false;
  return token.length == kKeyLength || text[token.start + kKeyLength] == 0;
}

bool AnyMarked(const std::vector<char>& marks, const RequestToken& token) {
  for (int i = token.start; i < token.start + token.length; ++i) {
    if (marks[i]) return true;
  }
  return false;
}

// The ranges of a request's tokens, before any is marked secret.
std::vector<RequestToken> TokenRanges(const char* text, int n) {
  std::vector<RequestToken> tokens;
  // The request as if followed by a blank and a double quote, so that the
  // last real token ends like every other one.
  auto at = [&](int i) { return i < n ? text[i] : i == n ? ' ' : '"'; };
  int start = 0;
  for (int i = 0; i <= n; ++i) {
    char next = at(i + 1);
    if (at(i) != ' ' || (next != '"' && next != '-')) continue;
    if (i > start) tokens.push_back({start, i - start, false});
    start = i + 1;
  }
  return tokens;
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
  return kMaskedValue;
}

std::vector<RequestToken> TokenizeRequest(const GWStr& decoded) {
  const char* text = decoded.str();
  std::vector<RequestToken> tokens = TokenRanges(text, decoded.length());
  std::vector<char> quoted = QuotedTokenBytes(text, decoded.length());
  for (size_t i = 0; i < tokens.size(); ++i) {
    bool afterServerTokensKey = i % 2 == 1 && ReadsAsServerTokens(text, tokens[i - 1]);
    tokens[i].secret = afterServerTokensKey || AnyMarked(quoted, tokens[i]);
  }
  return tokens;
}

void MaskDecodedRequest(const GWStr& decoded, GWStr* out) {
  const char* text = decoded.str();
  std::vector<char> marks = QuotedTokenBytes(text, decoded.length());
  for (const RequestToken& token : TokenizeRequest(decoded)) {
    if (token.secret) std::fill(&marks[token.start], &marks[token.start] + token.length, 1);
  }
  out->clear();
  for (int i = 0; i < decoded.length(); ++i) {
    if (!marks[i]) {
      out->appendChar(text[i]);
    } else if (i == 0 || !marks[i - 1]) {
      out->append("\"xxxx\"");
    }
  }
}

void SplitRequest(const GWStr& decoded, CmdLine* cmdLine) {
  GWStr masked;
  MaskDecodedRequest(decoded, &masked);
  GW_LOG_AS(kSource, GWLOG_INFO, kModule, "Decoded msg = %s", masked.str());
  std::vector<RequestToken> tokens = TokenizeRequest(decoded);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const RequestToken& token = tokens[i];
    bool isKey = i % 2 == 0;
    const char* text = decoded.str() + token.start;
    if (isKey && text[0] != '-') break;
    GWStr whole;
    whole.set(text, token.length);
    GW_LOG_AS(kSource, GWLOG_ERROR, kModule, isKey ? "bExpectKey = %s" : "not bExpectKey = %s",
              token.secret ? kMaskedValue : whole.str());
    // A key loses its "-", a value its quotes.
    GWStr stripped;
    whole.substr(1, isKey ? token.length - 1 : token.length - 2, &stripped);
    GW_LOG_AS(kSource, GWLOG_INFO, kModule, "command line = %s",
              token.secret ? kMaskedValue : stripped.str());
    cmdLine->AddToken(stripped.str(), isKey, token.secret);
  }
}
