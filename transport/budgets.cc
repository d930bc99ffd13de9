#include "transport/budgets.h"

#include <time.h>

#include <climits>

namespace {

constexpr int kSecondMs = 1000;
// A string holds at most 2^31 - 1 bytes with its terminator and its growth
// step; 64 KiB less leaves room for both.
constexpr int64_t kMaxBody = (int64_t{1} << 31) - (int64_t{1} << 16);

int g_secondMs = kSecondMs;
int64_t g_maxBody = kMaxBody;

}  // namespace

int64_t GWBudgetNow() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t ms = int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
  return ms / g_secondMs;
}

int GWBudgetMs(int64_t seconds) {
  if (seconds <= 0) return 0;
  return seconds < INT_MAX / g_secondMs ? static_cast<int>(seconds * g_secondMs) : INT_MAX;
}

int64_t GWBudgetMaxBody() { return g_maxBody; }

void GWBudgetSetForTest(int secondMs, int64_t maxBody) {
  g_secondMs = secondMs > 0 ? secondMs : kSecondMs;
  g_maxBody = maxBody > 0 ? maxBody : kMaxBody;
}
