/*
 * Encodes and decodes standard Base64 between caller buffers. Both functions check sizes before
 * any write. Encoding works in groups of three bytes and pads with "="; decoding works in groups
 * of four characters, stops after a padded group, and keeps going past bad characters only so it
 * can report how far it got.
 */
#include "support/base64.h"

#include <cstdint>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a character. One outside the alphabet counts as 255
// and marks the whole result as failed.
unsigned SextetOf(char c, int* result) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  *result = -1;
  return 255;
}

}  // namespace

int GWUtilEncode64ToBuffer(const void* in, int length, char* out, int capacity) {
  if (!out || length < 0 || (length > 0 && !in)) return -1;
  // int64_t keeps 4 * (length + 2) from overflowing int. Three bytes need 4 * 1 + 1 = 5 places.
  if (capacity < 4 * ((int64_t{length} + 2) / 3) + 1) return -1;
  const auto* bytes = static_cast<const unsigned char*>(in);
  int o = 0;
  for (int i = 0; i < length; i += 3) {
    int left = length - i;
    // `left` below 3 means a final partial group; its missing sextets are written as "=".
    uint32_t group = bytes[i] << 16;
    if (left > 1) group |= bytes[i + 1] << 8;
    if (left > 2) group |= bytes[i + 2];
    out[o++] = kAlphabet[(group >> 18) & 63];
    out[o++] = kAlphabet[(group >> 12) & 63];
    out[o++] = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    out[o++] = left > 2 ? kAlphabet[group & 63] : '=';
  }
  out[o] = 0;
  return 0;
}

int GWUtilDecode64ToBuffer(const char* in, int length, void* out, int capacity, int* outLength) {
  if (outLength) *outLength = 0;
  if (!outLength || length < 0 || (length > 0 && (!in || !out))) return -1;
  // Three bytes per group of four is the most any input can produce, because padding only shortens
  // a group.
  if (length % 4 != 0 || capacity < 3 * (length / 4)) return -1;
  auto* bytes = static_cast<unsigned char*>(out);
  int result = 0;
  int produced = 0;
  for (int i = 0; i < length; i += 4) {
    unsigned s0 = SextetOf(in[i], &result);
    unsigned s1 = SextetOf(in[i + 1], &result);
    bytes[produced++] = static_cast<unsigned char>(s0 << 2 | s1 >> 4);
    // Padding is honoured only in the third and fourth places; in the first two it counts as
    // outside the alphabet.
    if (in[i + 2] == '=') break;
    unsigned s2 = SextetOf(in[i + 2], &result);
    bytes[produced++] = static_cast<unsigned char>(s1 << 4 | s2 >> 2);
    if (in[i + 3] == '=') break;
    unsigned s3 = SextetOf(in[i + 3], &result);
    bytes[produced++] = static_cast<unsigned char>(s2 << 6 | s3);
  }
  *outLength = produced;
  return result;
}
