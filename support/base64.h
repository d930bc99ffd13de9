// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks) into
// buffers that the caller supplies. Nothing is ever written past `capacity`.
#ifndef SUPPORT_BASE64_H_
#define SUPPORT_BASE64_H_

// Encodes `length` bytes and a terminating zero into `out`. Returns 0, or -1
// (writing nothing) when an argument is null or negative or `capacity` is
// less than 4 * ((length + 2) / 3) + 1.
int GWUtilEncode64ToBuffer(const void* in, int length, char* out, int capacity);

// Decodes `length` characters into `out` without a terminator and stores the
// number of bytes produced in `*outLength`, even on failure. Decoding stops
// after the first group with padding. Returns 0, or -1 when the length is not
// a multiple of 4, `capacity` is less than 3 * (length / 4), an argument is
// null, or a character is outside the alphabet (the output then holds
// whatever was decoded).
int GWUtilDecode64ToBuffer(const char* in, int length, void* out, int capacity, int* outLength);

#endif  // SUPPORT_BASE64_H_
