// The cost of building texts with GWStr.
#include <benchmark/benchmark.h>

#include "support/mempool.h"
#include "support/str.h"

namespace {

// A fresh pool for each iteration, so the timing includes pool setup and release along with the
// appends.
void BM_StrAppendPooled(benchmark::State& state) {
  for (auto _ : state) {
    GWUtilMemPool pool;
    pool.poolInit();
    {
      // The inner block destroys the string before poolRelease runs.
      GWStr s(&pool);
      for (int i = 0; i < state.range(0); ++i) s.append("header: value\r\n");
      benchmark::DoNotOptimize(s.str());
    }
    pool.poolRelease();
  }
}
BENCHMARK(BM_StrAppendPooled)->Arg(16)->Arg(256);

}  // namespace
