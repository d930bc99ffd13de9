// A run-time assertion that stays in every build type: the support library
// stops the program on a broken contract (a negative pool size, a string that
// cannot grow) instead of carrying on with corrupt state.
#ifndef SUPPORT_CHECK_H_
#define SUPPORT_CHECK_H_

// Prints "<file>:<line>: Assertion `<expr>' failed." to standard error and
// aborts when `expr` is false.
#define GW_CHECK(expr) \
  ((expr) ? static_cast<void>(0) : GWCheckFailed(#expr, __FILE__, __LINE__))

[[noreturn]] void GWCheckFailed(const char* expr, const char* file, int line);

#endif  // SUPPORT_CHECK_H_
