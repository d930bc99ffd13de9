/*
 * Implements GWStr, a growable byte string kept zero-terminated at buf[len], with storage from
 * malloc or from a pool. A string with size 0 owns nothing and points at the shared kEmptyText;
 * terminate writes only when size is positive, so that buffer stays untouched until reallocate
 * gives real room. grow doubles the capacity and reallocate rounds it up; failing to get memory
 * stops the program.
 */
#include "support/str.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/check.h"
#include "support/mempool.h"

namespace {

// The storage of every string that has never held any; never written.
const char kEmptyText[1] = {0};

char* EmptyText() { return const_cast<char*>(kEmptyText); }

int Sign(int n) { return (n > 0) - (n < 0); }

// The largest capacity that doubling asks for: its rounding up to the next
// step of 4,096 bytes stays within a 32-bit size.
constexpr int64_t kLargestDoubling = INT32_MAX - 4096;

}  // namespace

GWStr::GWStr(GWUtilMemPool* pool) : buf(EmptyText()), len(0), size(0), pool(pool) {}

// Even an empty or null text gets a heap buffer, of its length plus 100 bytes.
GWStr::GWStr(const char* text) : buf(EmptyText()), len(0), size(0), pool(nullptr) {
  int n = text ? static_cast<int>(strlen(text)) : 0;
  buf = static_cast<char*>(malloc(n + 100));
  GW_CHECK(buf != nullptr);
  if (n > 0) memcpy(buf, text, n);
  buf[n] = 0;
  len = n;
  size = n + 100;
}

GWStr::GWStr(const GWStr& other)
    : buf(other.buf), len(other.len), size(other.len + 1), pool(other.pool) {
  if (other.size == 0) {
    buf = EmptyText();
    size = 0;
  } else if (!pool) {
    // Without a pool the copy gets its own buffer of exactly len + 1 bytes.
    buf = static_cast<char*>(malloc(size));
    GW_CHECK(buf != nullptr);
    memcpy(buf, other.buf, len + 1);
  }
}

GWStr::~GWStr() {
  // Pool buffers and the shared empty text are never freed here.
  if (!pool && size > 0) free(buf);
}

void GWStr::terminate() {
  if (size > 0) buf[len] = 0;
}

void GWStr::clear() {
  len = 0;
  terminate();
}

void GWStr::set(const char* text) {
  if (!text) {
    clear();
    return;
  }
  set(text, static_cast<int>(strlen(text)));
}

void GWStr::set(const char* bytes, int n) {
  if (n < 0) return;
  // Capacity must exceed n to leave room for the terminator; a negative n leaves the string
  // unchanged.
  if (n >= size) reallocate(n + 1);
  if (n > 0) memmove(buf, bytes, n);
  len = n;
  terminate();
}

void GWStr::append(const char* text) {
  if (text) append(text, static_cast<int>(strlen(text)));
}

void GWStr::append(const char* bytes, int n) {
  if (n < 0) n = 0;
  // grow returns only when its argument is below size, leaving a byte for the terminator: with len
  // 60 and size 64, appending 3 fits, while appending 4 asks for 128 and gets 192.
  grow(int64_t{len} + n);
  if (n > 0) memcpy(buf + len, bytes, n);
  len += n;
  terminate();
}

void GWStr::appendChar(char c) {
  grow(int64_t{len} + 1);
  buf[len++] = c;
  terminate();
}

int GWStr::charAt(int pos) const {
  if (pos < 0 || pos >= len) return 0;
  return static_cast<signed char>(buf[pos]);
}

int GWStr::compare(const GWStr& other) const { return compare(other.buf, other.len); }

int GWStr::compare(const char* bytes, int n) const {
  int common = len < n ? len : n;
  // memcmp decides on the common prefix; if that is equal the shorter string sorts first, e.g.
  // "ab" against "abc" gives -1.
  int prefix = common > 0 ? memcmp(buf, bytes, common) : 0;
  if (prefix != 0) return Sign(prefix);
  return Sign(len - n);
}

void GWStr::replace(int pos, int count, const char* text) {
  replace(pos, count, text, text ? static_cast<int>(strlen(text)) : 0);
}

void GWStr::replace(int pos, int count, const char* bytes, int n) {
  if (n < 0 || pos < 0 || count < 0) return;
  // A count running past the end is cut there: in "abcdef", replace(2, 10, "X") removes "cdef" and
  // gives "abX".
  if (int64_t{pos} + count > len) count = pos > len ? 0 : len - pos;
  // A position past the end pads the gap with zero bytes before the new bytes.
  if (pos > len) {
    grow(int64_t{pos} + n);
    memset(buf + len, 0, pos - len);
    len = pos;
  } else if (n != count) {
    grow(int64_t{len} + n - count);
    memmove(buf + pos + n, buf + pos + count, len - pos - count);
  }
  len = len + n - count;
  terminate();
  if (n > 0) memmove(buf + pos, bytes, n);
}

int GWStr::findChar(char c, int from) const {
  if (from < 0 || from >= len) return -1;
  const void* hit = memchr(buf + from, c, len - from);
  return hit ? static_cast<int>(static_cast<const char*>(hit) - buf) : -1;
}

int GWStr::findLastChar(char c, int from) const {
  // An out-of-range start means searching from the last byte.
  if (from < 0 || from >= len) from = len - 1;
  for (int i = from; i >= 0; --i) {
    if (buf[i] == c) return i;
  }
  return -1;
}

int GWStr::find(const char* text, int from) const {
  if (!text || from < 0 || from > len) return -1;
  // strstr stops at the first zero byte in buf, so embedded zeros end the search, unlike the
  // memcmp in findStr.
  const char* hit = strstr(buf + from, text);
  return hit ? static_cast<int>(hit - buf) : -1;
}

int GWStr::findStr(const GWStr& other, int from) const {
  if (from < 0 || len - other.len < from) return -1;
  for (int i = from; i <= len - other.len; ++i) {
    if (memcmp(buf + i, other.buf, other.len) == 0) return i;
  }
  return -1;
}

const char* GWStr::substr(int pos, int count, GWStr* out) const {
  out->clear();
  if (pos < 0 || pos >= len) return out->str();
  // count is cut to the end; a negative count, like an out-of-range pos, yields an empty result.
  if (count > len - pos) count = len - pos;
  if (count < 0) return out->str();
  out->set(buf + pos, count);
  return out->str();
}

void GWStr::toLower() {
  for (int i = 0; i < len; ++i) buf[i] = static_cast<char>(tolower(static_cast<unsigned char>(buf[i])));
}

void GWStr::toUpper() {
  for (int i = 0; i < len; ++i) buf[i] = static_cast<char>(toupper(static_cast<unsigned char>(buf[i])));
}

int GWStr::trim() {
  int end = len;
  while (end > 0 && isspace(static_cast<unsigned char>(buf[end - 1]))) --end;
  int start = 0;
  while (start < end && isspace(static_cast<unsigned char>(buf[start]))) ++start;
  // Trailing white space goes first, then leading: "  ab \n" gives end 4 and start 2, and returns
  // 4.
  int removed = len - (end - start);
  if (removed == 0) return 0;
  memmove(buf, buf + start, end - start);
  len = end - start;
  terminate();
  return removed;
}

int GWStr::format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list attempt;
  va_copy(attempt, args);
  // With size 0 vsnprintf writes nothing and still returns the length needed.
  int n = vsnprintf(buf, size, fmt, attempt);
  va_end(attempt);
  if (n >= size) {
    // reallocate makes room for more than n bytes, so the second pass fits the text and its
    // terminator; a va_list can be used only once, hence the fresh copy.
    reallocate(n);
    va_copy(attempt, args);
    vsnprintf(buf, size, fmt, attempt);
    va_end(attempt);
  }
  va_end(args);
  // A failed encoding does not get better with more room.
  len = n < 0 ? 0 : n;
  terminate();
  return n < 0 ? -1 : n;
}

// Doubling keeps the cost of a text built from many pieces (a body of a
// gigabyte arrives in 16 KiB reads) at a constant per byte: growing by a
// fixed step would copy the whole text again every few pieces.
void GWStr::grow(int64_t n) {
  if (n < size) return;
  reallocate(std::max(n, std::min(int64_t{size} * 2, kLargestDoubling)));
}

void GWStr::reallocate(int64_t n) {
  if (n < size) return;
  // Capacity is the next multiple of the step strictly above n: 1000 gives 1024, 1024 gives 2048
  // and 5000 gives 8192.
  int64_t step = n < 1024 ? 64 : n < 4096 ? 1024 : 4096;
  int64_t capacity = step * (n / step + 1);
  void* res = nullptr;
  if (capacity <= INT32_MAX) {
    if (size == 0) {
      res = pool ? pool->allocate(static_cast<int>(capacity)) : malloc(capacity);
    } else if (pool) {
      // A pool cannot resize, so the text and its terminator are copied to a new area.
      res = pool->allocateCopy(static_cast<int>(capacity), buf, len + 1);
    } else {
      res = realloc(buf, capacity);
    }
  }
  // A capacity beyond INT32_MAX leaves res null too, which stops the program.
  GW_CHECK(res != 0);
  buf = static_cast<char*>(res);
  size = static_cast<int32_t>(capacity);
  terminate();  // A fresh area holds no text yet.
}
