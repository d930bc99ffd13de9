// GWStr, the growable byte string of the launcher and the transport. The text
// always ends with a zero byte. With a pool the storage comes from the pool
// and is never freed by the string; without one it lives on the heap.
//
// A string that has never held storage points at a shared, read-only zero
// byte and has size 0. Growth that cannot obtain memory stops the program.
#ifndef SUPPORT_STR_H_
#define SUPPORT_STR_H_

#include <cstdint>

struct GWUtilMemPool;

class GWStr {
 public:
  explicit GWStr(GWUtilMemPool* pool = nullptr);
  // Copies `text` (null counts as empty) into a heap buffer with 100 bytes of
  // slack.
  explicit GWStr(const char* text);
  // With a pool the copy shares `other`'s buffer until either grows; without
  // one it gets a heap copy of the text.
  GWStr(const GWStr& other);
  GWStr& operator=(const GWStr&) = delete;
  ~GWStr();

  // Empties the string, keeping its storage.
  void clear();
  // A null text empties the string.
  void set(const char* text);
  // Copies `n` bytes (which may overlap this string); a negative n does
  // nothing.
  void set(const char* bytes, int n);
  // A null text appends nothing.
  void append(const char* text);
  // A negative n appends nothing.
  void append(const char* bytes, int n);
  void appendChar(char c);

  // The byte at `pos`, or 0 outside the text.
  int charAt(int pos) const;
  int length() const { return len; }
  const char* str() const { return buf; }
  bool isEmpty() const { return len == 0; }
  // Bytes of storage; 0 while the string has never held storage.
  int capacity() const { return size; }

  // Compares bytes of the common prefix; on an equal prefix the longer text
  // is greater. Returns -1, 0 or 1.
  int compare(const GWStr& other) const;
  int compare(const char* bytes, int n) const;

  // Replaces `count` bytes at `pos` with `n` bytes. A `pos` beyond the end
  // first pads the text with zero bytes up to `pos`; a count past the end is
  // clipped. A negative n does nothing.
  void replace(int pos, int count, const char* text);
  void replace(int pos, int count, const char* bytes, int n);

  // Index of the first `c` at or after `from`, or -1.
  int findChar(char c, int from) const;
  // Index of the last `c` at or before `from` (negative or past the end: from
  // the end), or -1.
  int findLastChar(char c, int from) const;
  // Index of the first occurrence of the zero-terminated `text` at or after
  // `from`, or -1.
  int find(const char* text, int from) const;
  // Index of the first occurrence of `other`'s bytes at or after `from`, or -1.
  int findStr(const GWStr& other, int from) const;
  // Sets `out` to up to `count` bytes from `pos` (empty when `pos` is past
  // the end) and returns its text.
  const char* substr(int pos, int count, GWStr* out) const;

  // In place, by the current locale's classification.
  void toLower();
  void toUpper();
  // Removes trailing, then leading white space; returns the bytes removed.
  int trim();

  // Prints into the string from position 0 with printf rules, growing as
  // needed. Returns the printed length, or -1 (leaving the string empty) when
  // the C library cannot encode the text.
  int format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // Ensures the capacity exceeds `n`, growing in steps of 64, 1,024 or 4,096
  // bytes by the size asked for. Appending and replacing grow the capacity
  // to at least twice what it was, so a text built piece by piece costs
  // amortised constant time per byte.
  void reallocate(int64_t n);

 private:
  // Ensures the capacity exceeds `n`, at least doubling it when it must grow.
  void grow(int64_t n);
  void terminate();

  char* buf;
  int32_t len;
  int32_t size;
  GWUtilMemPool* pool;
};

#endif  // SUPPORT_STR_H_
