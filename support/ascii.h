// ASCII character classes. The C library's classes follow the locale, which
// gtk_init sets from the user's environment: in a single-byte locale such as
// Latin-1, isalpha accepts bytes above 0x7F. Checks of outside input use
// these instead, so that they answer the same in every locale.
#ifndef SUPPORT_ASCII_H_
#define SUPPORT_ASCII_H_

// Each takes a byte value (or any int) and is true only for the ASCII
// characters named.
constexpr bool IsAsciiDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsAsciiLetterOrDigit(int c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }
constexpr bool IsAsciiHexDigit(int c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool IsAsciiSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

#endif  // SUPPORT_ASCII_H_
