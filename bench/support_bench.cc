// Per-line cost of the logger and the cost of building texts with GWStr.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "support/gwlog.h"
#include "support/mempool.h"
#include "support/str.h"

namespace {

void BM_LogLineToDevNull(benchmark::State& state) {
  GWLog* log = GWLogCreate("Velmora", "TAVOLinux", "tavo");
  GWLogSetLevel(log, GWLOG_INFO);
  log->fd = dup(1);
  for (auto _ : state) {
    GWLogWrite(log, "Tavo::AppLauncher", GWLOG_INFO, "applauncher", 42, "value %d of %s", 7,
               "something");
  }
  close(log->fd);
  GWLogDestroy(log);
}
BENCHMARK(BM_LogLineToDevNull);

void BM_StrAppendPooled(benchmark::State& state) {
  for (auto _ : state) {
    GWUtilMemPool pool;
    pool.poolInit();
    {
      GWStr s(&pool);
      for (int i = 0; i < state.range(0); ++i) s.append("header: value\r\n");
      benchmark::DoNotOptimize(s.str());
    }
    pool.poolRelease();
  }
}
BENCHMARK(BM_StrAppendPooled)->Arg(16)->Arg(256);

}  // namespace
