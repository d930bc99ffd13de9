/*
 * Reports a failed GW_CHECK on standard error, then ends the process.
 */
#include "support/check.h"

#include <cstdio>
#include <cstdlib>

void GWCheckFailed(const char* expr, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: Assertion `%s' failed.\n", file, line, expr);
  std::abort();
}
