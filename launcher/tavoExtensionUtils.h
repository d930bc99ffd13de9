// The native-messaging channel to the browser extension: frames of a 4-byte
// length in the machine's byte order followed by that many bytes of JSON.
// Standard output carries nothing but such frames.
#ifndef LAUNCHER_TAVOEXTENSIONUTILS_H_
#define LAUNCHER_TAVOEXTENSIONUTILS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct json_t;

// Frames longer than this are refused like a failed read; their bytes are
// skipped so that the next frame is read in step.
constexpr uint32_t kMaxFrameLength = 1024 * 1024;

// Reads one frame from `in` and parses its body. Returns the JSON value,
// owned by the caller (json_decref), or null for a short read, a zero or
// oversized length, or a body that is not JSON.
json_t* ReadNativeMessage(FILE* in);

// Writes `length` bytes as one frame to `out` and flushes it. Failures are
// logged and otherwise ignored.
void WriteNativeMessage(FILE* out, const char* bytes, uint32_t length);

// The JSON text of `value` in the library's default formatting and its length,
// owned by the caller (free), or null after logging when it cannot be made.
char* SerializeJson(const json_t* value, size_t* length);

#endif  // LAUNCHER_TAVOEXTENSIONUTILS_H_
