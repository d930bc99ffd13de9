// The cost of one log line against one bare write(2) of the same bytes, both
// to /dev/null so that the system call is as cheap as it gets and the
// logger's own work shows. The two benchmarks run interleaved in random
// order, repeated; the ratio of their median CPU times is printed against
// the target, with the wall times beside it.
//
//   log_bench [benchmark flags]   (default: 15 repetitions, interleaved)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/gwlog.h"

namespace {

constexpr double kTargetRatio = 1.5;

// A logger with the launcher's settings: all format pieces, threshold 30.
GWLog* LauncherLogger(int fd) {
  GWLog* log = GWLogCreate("Velmora", "TAVOLinux", "tavo");
  GWLogSetLevel(log, GWLOG_INFO);
  log->fd = fd;
  return log;
}

// A typical line of the launcher.
int LogOneLine(GWLog* log) {
  return GWLogWrite(log, "Tavo::AppLauncher", GWLOG_INFO, "applauncher", 42,
                    "Application %s started with status %d", "velmora-app", 7);
}

// The bytes of one line as the logger writes them, taken through a pipe.
std::string SampleLine() {
  int ends[2];
  if (pipe(ends) != 0) return std::string();
  GWLog* log = LauncherLogger(ends[1]);
  LogOneLine(log);
  GWLogDestroy(log);
  close(ends[1]);
  char buf[4096];
  ssize_t n = read(ends[0], buf, sizeof buf);
  close(ends[0]);
  return n > 0 ? std::string(buf, n) : std::string();
}

void BM_LogLine(benchmark::State& state) {
  int fd = open("/dev/null", O_WRONLY | O_APPEND | O_CLOEXEC);
  GWLog* log = LauncherLogger(fd);
  for (auto _ : state) {
    if (LogOneLine(log) != 1) state.SkipWithError("the line was not written");
  }
  GWLogDestroy(log);
  close(fd);
}
BENCHMARK(BM_LogLine);

void BM_BareWrite(benchmark::State& state) {
  std::string line = SampleLine();
  int fd = open("/dev/null", O_WRONLY | O_APPEND | O_CLOEXEC);
  state.SetLabel(std::to_string(line.size()) + " bytes");
  for (auto _ : state) {
    if (write(fd, line.data(), line.size()) < 0) state.SkipWithError("write failed");
  }
  close(fd);
}
BENCHMARK(BM_BareWrite);

// The medians of one benchmark, in nanoseconds.
struct Medians {
  double cpu = 0;
  double wall = 0;
};

// Shows the usual table and keeps the medians of each benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal.
  MedianReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name != "median") continue;
      medians_[run.run_name.function_name] = {run.GetAdjustedCPUTime(),
                                              run.GetAdjustedRealTime()};
    }
  }
  Medians Of(const std::string& name) const {
    auto found = medians_.find(name);
    return found == medians_.end() ? Medians() : found->second;
  }

 private:
  std::map<std::string, Medians> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  // Defaults first, so that flags on the command line override them.
  std::vector<char*> args = {argv[0]};
  char repetitions[] = "--benchmark_repetitions=15";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.end(), {repetitions, interleaving, aggregates});
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  Medians logLine = reporter.Of("BM_LogLine");
  Medians bareWrite = reporter.Of("BM_BareWrite");
  if (logLine.cpu <= 0 || bareWrite.cpu <= 0 || bareWrite.wall <= 0) {
    fprintf(stderr, "log_bench: a median is missing\n");
    return 1;
  }
  // The ratio of CPU times is the verdict: other programs on the machine
  // stretch wall times at random, CPU times much less.
  double ratio = logLine.cpu / bareWrite.cpu;
  printf("median CPU time: log line %.0f ns, bare write %.0f ns, ratio %.2f (target <= %.2f: %s)\n",
         logLine.cpu, bareWrite.cpu, ratio, kTargetRatio, ratio <= kTargetRatio ? "met" : "MISSED");
  printf("median wall time: log line %.0f ns, bare write %.0f ns, ratio %.2f\n", logLine.wall,
         bareWrite.wall, logLine.wall / bareWrite.wall);
  return 0;
}
