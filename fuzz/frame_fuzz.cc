// Reads native-messaging frames as the request loop does, until the input
// ends, and logs each message text as the loop logs it. No "@" may reach the
// log: it cannot stand in the hello or a marker, the only texts and bodies
// that the log may show.
#include <jansson.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_log.h"
#include "launcher/requesttext.h"
#include "launcher/tavoExtensionUtils.h"
#include "support/check.h"
#include "support/gwlog.h"
#include "support/str.h"

namespace {

constexpr int kMaxFrames = 64;

// The "message" text of a frame's value, as the launcher takes it.
void LogMessage(const json_t* value) {
  json_t* message = json_is_object(value) ? json_object_get(value, "message") : nullptr;
  if (!json_is_string(message)) return;
  GWStr text;
  text.set(json_string_value(message), static_cast<int>(json_string_length(message)));
  GW_LOG(GWLOG_INFO, "Tavo", "Message from Extension = %s", MaskedMessage(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzLog log;
  if (size == 0 || size > 1 << 20) return 0;
  FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  GW_CHECK(in != nullptr);
  for (int i = 0; i < kMaxFrames && !feof(in) && !ferror(in); ++i) {
    json_t* value = ReadNativeMessage(in);
    LogMessage(value);
    json_decref(value);
  }
  fclose(in);
  GW_CHECK(log.Take().find('@') == std::string::npos);
  return 0;
}
