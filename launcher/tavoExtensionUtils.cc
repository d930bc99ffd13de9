#include "launcher/tavoExtensionUtils.h"

#include <jansson.h>

#include <cstring>
#include <memory>
#include <vector>

#include "launcher/requesttext.h"
#include "support/gwlog.h"
#include "support/sessionmask.h"
#include "support/str.h"

namespace {

constexpr char kModule[] = "Tavo::ExtensionUtils";

struct JsonDeleter {
  void operator()(json_t* value) const { json_decref(value); }
};
using JsonPtr = std::unique_ptr<json_t, JsonDeleter>;

// Reads and drops `length` bytes, so that an oversized frame does not throw
// the next one out of step.
void SkipBytes(FILE* in, uint32_t length) {
  char chunk[4096];
  while (length > 0) {
    size_t want = length < sizeof chunk ? length : sizeof chunk;
    size_t got = fread(chunk, 1, want, in);
    if (got == 0) return;
    length -= static_cast<uint32_t>(got);
  }
}

// The body as it may appear in the log: as is only when it holds nothing but
// a "message" that is the hello or a marker. Read again with repeated keys
// refused, since the parser keeps the last of them: a request under a first
// "message" must not ride along with a hello under a second.
const char* MaskedBody(const GWStr& body) {
  JsonPtr value(json_loadb(body.str(), body.length(), JSON_REJECT_DUPLICATES, nullptr));
  json_t* message = json_object_size(value.get()) == 1 ? json_object_get(value.get(), "message")
                                                       : nullptr;
  if (!json_is_string(message)) return kMaskedValue;
  GWStr text;
  text.set(json_string_value(message), static_cast<int>(json_string_length(message)));
  return MaskedMessage(text) == kMaskedValue ? kMaskedValue : body.str();
}

// The parser's description of an error without the " near '...'" quote of
// the input, which may hold part of a request.
const char* ParserErrorText(json_error_t* error) {
  char* near = strstr(error->text, " near ");
  if (near) *near = 0;
  return error->text;
}

}  // namespace

json_t* ReadNativeMessage(FILE* in) {
  uint32_t length = 0;
  size_t got = fread(&length, 1, sizeof length, in);
  GW_LOG(GWLOG_DEBUG, kModule, "Read result = %d", static_cast<int>(got));
  if (got < sizeof length) {
    GW_LOG(GWLOG_ERROR, kModule, "fread error");
    return nullptr;
  }
  if (length == 0) return nullptr;
  GW_LOG(GWLOG_DEBUG, kModule, "Message length = %d", static_cast<int>(length));
  if (length > kMaxFrameLength) {
    GW_LOG(GWLOG_ERROR, kModule, "Message length %u exceeds the limit of %u bytes; skipped",
           length, kMaxFrameLength);
    SkipBytes(in, length);
    return nullptr;
  }
  std::vector<char> buffer(length);
  got = fread(buffer.data(), 1, length, in);
  if (got < length) {
    GW_LOG(GWLOG_ERROR, kModule, "fread error");
    return nullptr;
  }
  GWStr body;
  body.set(buffer.data(), static_cast<int>(length));
  json_error_t error;
  json_t* value = json_loadb(buffer.data(), length, 0, &error);
  const char* shown = value ? MaskedBody(body) : kMaskedValue;
  GW_LOG(GWLOG_DEBUG, kModule, "Read result = %d, Message = %s", static_cast<int>(got), shown);
  if (!value) {
    GW_LOG(GWLOG_ERROR, kModule, "Error = %s", ParserErrorText(&error));
    return nullptr;
  }
  GW_LOG(GWLOG_DEBUG, kModule, "Message = %s", shown);
  return value;
}

void WriteNativeMessage(FILE* out, const char* bytes, uint32_t length) {
  if (length == 0) GW_LOG(GWLOG_ERROR, kModule, "Message is empty");
  if (fwrite(&length, 1, sizeof length, out) < sizeof length) {
    GW_LOG(GWLOG_ERROR, kModule, "fwrite error");
  }
  if (length > 0 && fwrite(bytes, 1, length, out) < length) {
    GW_LOG(GWLOG_ERROR, kModule, "fwrite error");
  }
  fflush(out);
}

char* SerializeJson(const json_t* value, size_t* length) {
  char* text = json_dumps(value, 0);
  if (!text) {
    GW_LOG(GWLOG_ERROR, kModule, "json_dumps error");
    *length = 0;
    return nullptr;
  }
  *length = strlen(text);
  return text;
}
