/*
 * Tests ReadNativeMessage, WriteNativeMessage and SerializeJson on temporary streams, checking
 * both their results and their log lines. Input turns raw bytes into a readable stream, and
 * Contents reads back what was written. Each case wraps one call in its own log capture, so what
 * gets logged, and what stays hidden, can be checked.
 */
#include "launcher/tavoExtensionUtils.h"

#include <jansson.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/gwlog.h"
#include "tests/test.h"

namespace {

// A stream that reads `bytes`.
FILE* Input(const std::string& bytes) {
  // The bytes are written and then rewound, so reading starts at the first byte; the caller closes
  // the stream.
  FILE* in = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), in);
  rewind(in);
  return in;
}

std::string Contents(FILE* f) {
  // Rewinds first, since after writing the position is at the end.
  rewind(f);
  std::string text;
  char chunk[256];
  while (size_t n = fread(chunk, 1, sizeof chunk, f)) text.append(chunk, n);
  return text;
}

TEST(ReadNativeMessageTest, UnusableFramesYieldNone) {
  struct {
    std::string bytes;
    const char* logged;  // null: no error line
  } const kCases[] = {
      {"", "fread error"},
      {std::string("\x02\x00", 2), "fread error"},
      {Frame(""), nullptr},
      {Frame("{\"message\"").substr(0, 9), "fread error"},
      {Frame("{oops"), "Error = "},
      {std::string("\x01\x00\x10\x00", 4), "exceeds the limit"},
  };
  // The cases are an empty stream, a 2-byte length prefix, a zero length (refused with no error
  // line), a frame cut to 9 bytes (4 of length, 5 of body), a body that is not JSON, and a prefix
  // that a little-endian machine reads as 0x00100001, one over kMaxFrameLength.
  for (const auto& c : kCases) {
    LogCapture log(GWLOG_ERROR);
    FILE* in = Input(c.bytes);
    EXPECT_EQ(nullptr, ReadNativeMessage(in));
    fclose(in);
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    } else {
      EXPECT_EQ("", log.Text());
    }
  }
}

TEST(ReadNativeMessageTest, OversizedFrameIsSkippedWhole) {
  std::string big(kMaxFrameLength + 1, 'x');
  FILE* in = Input(Frame(big) + Frame("{\"message\": \"next\"}"));
  EXPECT_EQ(nullptr, ReadNativeMessage(in));
  // This frame parses only if the refused frame's body was skipped in full; a partial skip would
  // leave the stream in the middle of that body.
  json_t* value = ReadNativeMessage(in);
  ASSERT_NE(nullptr, value);
  EXPECT_STREQ("next", json_string_value(json_object_get(value, "message")));
  json_decref(value);
  fclose(in);
}

TEST(ReadNativeMessageTest, ReadsFramesInStepAndMasksBodies) {
  LogCapture log;
  FILE* in = Input(Frame("{\"message\": \"WEBPAGE_HELLO_TAVO\"}") +
                   Frame("{\"message\": \"c2VjcmV0\", \"x\": 1}"));
  // Both frames share one stream, so the second read works only if the first consumed exactly its
  // own frame.
  for (int i = 0; i < 2; ++i) {
    json_t* value = ReadNativeMessage(in);
    ASSERT_NE(nullptr, value);
    EXPECT_TRUE(json_is_object(value));
    json_decref(value);
  }
  fclose(in);
  // Only the bare hello is logged as it stands; the other body is logged as xxxx.
  EXPECT_TRUE(log.Contains("Message = {\"message\": \"WEBPAGE_HELLO_TAVO\"}"));
  EXPECT_TRUE(log.Contains("Message = xxxx"));
  EXPECT_FALSE(log.Contains("c2VjcmV0"));
}

// The parser keeps the last of repeated keys, so a hello after the request
// must not let the body, request and all, into the debug lines.
TEST(ReadNativeMessageTest, BodiesWithMoreThanTheHelloAreMasked) {
  const std::string kBodies[] = {
      "{\"message\": \"c2VjcmV0\", \"message\": \"WEBPAGE_HELLO_TAVO\"}",
      "{\"message\": \"TAVOInstallFinished\", \"other\": \"c2VjcmV0\"}",
      "{\"message\": \"WEBPAGE_HELLO_TAVO\", \"m\": {\"message\": \"c2VjcmV0\"}}",
  };
  for (const std::string& body : kBodies) {
    LogCapture log;
    FILE* in = Input(Frame(body));
    json_t* value = ReadNativeMessage(in);
    fclose(in);
    EXPECT_NE(nullptr, value) << body;
    json_decref(value);
    EXPECT_TRUE(log.Contains("Tavo::ExtensionUtils.debug Message = xxxx")) << log.Text();
    EXPECT_FALSE(log.Contains("c2VjcmV0")) << log.Text();
  }
}

TEST(ReadNativeMessageTest, ParserErrorDoesNotQuoteTheInput) {
  LogCapture log;
  FILE* in = Input(Frame("{\"message\": \"c2VjcmV0\" junk"));
  EXPECT_EQ(nullptr, ReadNativeMessage(in));
  fclose(in);
  EXPECT_TRUE(log.Contains("Error = ")) << log.Text();
  EXPECT_FALSE(log.Contains("c2VjcmV0")) << log.Text();
  EXPECT_FALSE(log.Contains("junk")) << log.Text();
}

TEST(WriteNativeMessageTest, FrameBytes) {
  struct {
    std::string body;
    bool empty;
  } const kCases[] = {{"{\"message\": \"TAVO_HELLO_WEBPAGE\"}", false}, {"", true}};
  for (const auto& c : kCases) {
    LogCapture log;
    FILE* out = tmpfile();
    // The empty body still yields a frame holding a zero length, plus an error line.
    WriteNativeMessage(out, c.body.data(), static_cast<uint32_t>(c.body.size()));
    EXPECT_EQ(Frame(c.body), Contents(out));
    fclose(out);
    EXPECT_EQ(c.empty, log.Contains("Tavo::ExtensionUtils.error Message is empty"));
  }
}

TEST(SerializeJsonTest, DefaultFormatting) {
  json_t* object = json_object();
  json_object_set_new(object, "message", json_string("TAVO_HELLO_WEBPAGE"));
  size_t length = 0;
  char* text = SerializeJson(object, &length);
  ASSERT_NE(nullptr, text);
  EXPECT_STREQ("{\"message\": \"TAVO_HELLO_WEBPAGE\"}", text);
  // 33 counts every character, including the space that the default formatting puts after the
  // colon.
  EXPECT_EQ(33u, length);
  free(text);
  json_decref(object);
}

}  // namespace
