// The logger of both programs: one formatted line per call, filtered by level,
// appended to "<modName>.log" below the real user's home directory and rotated
// to "<modName>.old" when it grows past its size limit.
//
// Every operation accepts a null logger and then does nothing (getters return
// 0 or null). Diagnostics of the logger itself go to standard error.
#ifndef SUPPORT_GWLOG_H_
#define SUPPORT_GWLOG_H_

#include <pthread.h>
#include <sys/time.h>

#include <cstddef>
#include <cstdint>

enum {
  GWLOG_PANIC = 0,
  GWLOG_ERROR = 10,
  GWLOG_WARN = 20,
  GWLOG_INFO = 30,
  GWLOG_DEBUG = 40,
  GWLOG_PARA = 50,
};

// Bits of GWLog::formatFlags; the other bits have no effect.
enum : uint32_t {
  GWLOG_FMT_PROCTAG = 0x01,        // "<modName>[p<pid>.t<tid>] "
  GWLOG_FMT_COMPACT_TIME = 0x04,   // "YYYYmmddHHMMSS.<usec> "
  GWLOG_FMT_LOCATION = 0x08,       // " (<source>:<line>)"
  GWLOG_FMT_READABLE_TIME = 0x20,  // "YYYY-mm-dd HH:MM:SS.<msec> "
};

// The logger record. Created by GWLogCreate and owned by its creator, or by
// the process-wide default slot once installed there.
struct GWLog {
  char* company;
  char* product;
  char* modName;  // last path component of the program path
  char* log_dir;  // below the home directory, "/"-separated; may be null
  int32_t enabled;
  int32_t level;  // a call is written when its level is <= this
  uint32_t formatFlags;
  int32_t maxLineLength;
  char* logPath;  // null while no file is open
  char* oldPath;
  int32_t fd;  // 2 (standard error) while no file is open
  uint64_t fileInode;
  int32_t pid;
  pthread_mutex_t lock;  // guards the file check, re-open and rotation
  int32_t maxSize;       // bytes above which the file is rotated
};

// Creates a closed logger (fd 2, no paths) with level 10, all format flags,
// 1,024-character lines and a 10 MiB size limit. Returns null if an argument
// is null or the record cannot be built.
GWLog* GWLogCreate(const char* company, const char* product, const char* programPath);

// Frees the logger and its texts. Does not close its descriptor.
void GWLogDestroy(GWLog* log);

// Destroys the current default logger, if any, and installs `log` (which may
// be null). Installing the current default again changes nothing.
void GWLogSetDefault(GWLog* log);
GWLog* GWLogGetDefault();

void GWLogSetEnabled(GWLog* log, int enabled);
void GWLogSetLevel(GWLog* log, int level);

// Replaces log_dir with a copy of `dir`; null clears it.
void GWLogSetLogDir(GWLog* log, const char* dir);

// Creates the log_dir directories below the real user's home directory and
// opens "<modName>.log" there for appending. Returns the descriptor, or -1 on
// failure, after which lines go to standard error. Fails at once when a file
// is already open.
int GWLogOpenFile(GWLog* log);

// Writes one line if the logger is enabled and `level` is within its
// threshold. `module` and `sourceFile` may be null; a `line` below 1 leaves
// out the location. Returns 1 when the line was written, else 0.
int GWLogWrite(GWLog* log, const char* module, int level, const char* sourceFile, int line,
               const char* format, ...) __attribute__((format(printf, 6, 7)));

// The wall clock that time-stamps lines and paces the file check. Tests may
// install a fixed clock; null restores gettimeofday. Installing a clock
// forgets the second of the last check, which belongs to the clock before, so
// the next line checks the file.
using GWLogClock = int (*)(struct timeval* now);
void GWLogSetClock(GWLogClock clock);

namespace gwlog_detail {

// A source file's name without its directories and extension, kept in a
// constant so that call sites pay nothing for it at run time.
template <std::size_t N>
struct SourceStem {
  char text[N] = {};
};

template <std::size_t N>
constexpr SourceStem<N> StemOf(const char (&path)[N]) {
  std::size_t begin = 0;
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (path[i] == '/') begin = i + 1;
  }
  std::size_t end = N - 1;
  for (std::size_t i = end; i > begin; --i) {
    if (path[i - 1] == '.') {
      end = i - 1;
      break;
    }
  }
  SourceStem<N> stem;
  for (std::size_t i = begin; i < end; ++i) stem.text[i - begin] = path[i];
  return stem;
}

}  // namespace gwlog_detail

// Logs on the default logger with the caller's source name (the file name
// without its extension) and line: GW_LOG(GWLOG_ERROR, "gwssl", "x=%d", x).
#define GW_LOG(level, module, ...)                                                        \
  GWLogWrite(                                                                             \
      GWLogGetDefault(), (module), (level),                                               \
      [] {                                                                                \
        static constexpr auto kStem = ::gwlog_detail::StemOf(__FILE__);                   \
        return kStem.text;                                                                \
      }(),                                                                                \
      __LINE__, __VA_ARGS__)

// Logs on the default logger under a source name other than the file's, for
// code that logs as the component it serves: GW_LOG_AS("applauncher", ...).
#define GW_LOG_AS(source, level, module, ...) \
  GWLogWrite(GWLogGetDefault(), (module), (level), (source), __LINE__, __VA_ARGS__)

#endif  // SUPPORT_GWLOG_H_
