/*
 * Runs LeakSanitizer's check on demand when the build has AddressSanitizer, found through the GCC
 * macro or the Clang feature test, and does nothing otherwise.
 */
#include "support/leakcheck.h"

#if defined(__SANITIZE_ADDRESS__)
#define TAVO_LEAK_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVO_LEAK_SANITIZER 1
#endif
#endif

#ifdef TAVO_LEAK_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

void RunLeakCheckNow() {
#ifdef TAVO_LEAK_SANITIZER
  __lsan_do_leak_check();
#endif
}
