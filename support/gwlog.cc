#include "support/gwlog.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr int kPathMax = 4096;
constexpr int kStackLine = 1024;

GWLog* g_default = nullptr;
// The second in which a line was last time-stamped, shared by all loggers so
// that the file check runs at most once a second.
std::atomic<int64_t> g_lastCheckSecond{0};
GWLogClock g_clock = nullptr;

char* CopyText(const char* text) { return text ? strdup(text) : nullptr; }

const char* LastComponent(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void ReadClock(struct timeval* now) {
  if (g_clock) {
    g_clock(now);
  } else {
    gettimeofday(now, nullptr);
  }
}

// Hands a created or found path to the real user, but never through a link
// and never a file with other names that we might not own.
void GiveToRealUser(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0) return;
  if (!S_ISDIR(st.st_mode) && st.st_nlink != 1) return;
  if (lchown(path, getuid(), getgid()) != 0) return;  // The file stays usable to us.
}

void ClearPaths(GWLog* log) {
  free(log->logPath);
  free(log->oldPath);
  log->logPath = nullptr;
  log->oldPath = nullptr;
}

// Builds home + log_dir components, creating each directory. Returns false
// after printing the reason.
bool BuildDirectory(const GWLog* log, const char* home, std::string* path) {
  *path = home;
  if (!log->log_dir) return true;
  std::string dirs = log->log_dir;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find('/', start);
    if (end == std::string::npos) end = dirs.size();
    std::string part = dirs.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part[0] == '\n') continue;
    if (path->size() + 1 + part.size() + 1 > kPathMax) {
      fprintf(stderr, "logPath too big! pw_dir = %s, log_dir = %s\n", home, log->log_dir);
      return false;
    }
    *path += "/" + part;
    if (mkdir(path->c_str(), 0755) != 0 && errno != EEXIST) {
      fprintf(stderr, "mkdir(%s) failed: %s\n", path->c_str(), strerror(errno));
      return false;
    }
    GiveToRealUser(path->c_str());
  }
  return true;
}

bool BuildPaths(GWLog* log) {
  uid_t uid = getuid();
  struct passwd* pw = getpwuid(uid);
  if (!pw) {
    fprintf(stderr, "getpwuid(%d) failed: %s\n", static_cast<int>(uid), strerror(errno));
    return false;
  }
  const char* home = pw->pw_dir;
  if (strlen(home) >= kPathMax) {
    fprintf(stderr, "logPath too big! pw_dir = %s\n", home);
    return false;
  }
  std::string path;
  if (!BuildDirectory(log, home, &path)) return false;
  if (path.size() + strlen(log->modName) > kPathMax - 10) {
    fprintf(stderr, "%s pw_dir = %s, log_dir = %s, modName = %s\n",
            "logPath too big for module name!", home, log->log_dir ? log->log_dir : "",
            log->modName);
    return false;
  }
  path += "/";
  path += log->modName;
  log->logPath = strdup((path + ".log").c_str());
  log->oldPath = strdup((path + ".old").c_str());
  return log->logPath && log->oldPath;
}

int OpenLogFile(GWLog* log) {
  if (!BuildPaths(log)) {
    ClearPaths(log);
    return -1;
  }
  int fd = open(log->logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    fprintf(stderr, "open(%s) failed: %s\n", log->logPath, strerror(errno));
    ClearPaths(log);
    log->fd = 2;
    return fd;
  }
  GiveToRealUser(log->logPath);
  struct stat st;
  log->fileInode = fstat(fd, &st) == 0 ? st.st_ino : 0;
  log->fd = fd;
  return fd;
}

void CopyFile(int from, int to, const char* fromPath) {
  char chunk[4096];
  for (;;) {
    ssize_t n = read(from, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fprintf(stderr, "gwlog: error while reading from %s: %s\n", fromPath, strerror(errno));
      return;
    }
    if (n == 0) return;
    if (write(to, chunk, n) != n) return;
  }
}

// Copies the file aside to oldPath and empties it. Called under the lock.
void GWLogRotate(GWLog* log) {
  int oldFd = open(log->oldPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int curFd = open(log->logPath, O_RDONLY | O_CLOEXEC);
  if (oldFd >= 0 && curFd >= 0) {
    CopyFile(curFd, oldFd, log->logPath);
    close(curFd);
    close(oldFd);
    GiveToRealUser(log->oldPath);
  } else {
    if (oldFd >= 0) close(oldFd);
    if (curFd >= 0) close(curFd);
  }
  if (ftruncate(log->fd, 0) != 0) {
    fprintf(stderr, "gwlog: ftruncate failed: %s", strerror(errno));
  }
}

// Re-opens a file that was deleted or replaced, and rotates one that grew
// past its limit.
void CheckFile(GWLog* log) {
  pthread_mutex_lock(&log->lock);
  if (log->logPath) {
    struct stat st = {};
    uint64_t inode = stat(log->logPath, &st) == 0 ? st.st_ino : 0;
    if (inode != log->fileInode) {
      fprintf(stderr, "gwlog: re-opening %s\n", log->logPath);
      close(log->fd);
      log->fd = 2;
      ClearPaths(log);
      OpenLogFile(log);
    } else if (st.st_size > log->maxSize) {
      g_lastCheckSecond = 0;
      GWLogRotate(log);
    }
  }
  pthread_mutex_unlock(&log->lock);
}

// The kernel id of the calling thread, asked once per thread. A forked child
// is a new thread that inherits the forking thread's copy, so the copy is
// forgotten in the child (glibc runs the handler in the child of fork()).
thread_local long t_threadId = 0;

void ForgetThreadId() { t_threadId = 0; }

long CurrentThreadId() {
  if (t_threadId == 0) {
    static const int kForkHandler = pthread_atfork(nullptr, nullptr, ForgetThreadId);
    (void)kForkHandler;  // Registered once, before any id is kept.
    t_threadId = syscall(SYS_gettid);
  }
  return t_threadId;
}

// A line under construction: a piece is appended whole or not at all, and
// only while it leaves room within the logger's line length. The bytes stay
// in a buffer on the stack that holds typical lines; a longer line moves to
// the heap once.
class Line {
 public:
  explicit Line(int maxLength)
      : room_(maxLength), capacity_(maxLength < kStackLine ? maxLength : kStackLine) {}
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  void Append(const char* text, int n) {
    if (n < 0 || n >= room_ || !Reserve(n)) return;
    memcpy(buf_ + len_, text, n);
    Advance(n);
  }
  void Append(const char* text) { Append(text, static_cast<int>(strlen(text))); }

  // Formats straight into the buffer; only a message that needs the heap is
  // formatted a second time.
  void AppendMessage(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(buf_ + len_, capacity_ - len_ + 1, format, args);
    bool fits = n >= 0 && n < room_;
    if (fits && n > capacity_ - len_) {
      fits = Reserve(n) && vsnprintf(buf_ + len_, n + 1, format, again) == n;
    }
    va_end(again);
    if (fits) Advance(n);
  }

  const char* data() const { return buf_; }
  int length() const { return len_; }

 private:
  // Makes room for `n` more characters and a terminating zero; false when
  // the heap has none.
  bool Reserve(int n) {
    if (n <= capacity_ - len_) return true;
    int capacity = len_ + room_;  // The line's whole length.
    heap_.reset(new (std::nothrow) char[capacity + 1]);
    if (!heap_) return false;
    memcpy(heap_.get(), buf_, len_);
    buf_ = heap_.get();
    capacity_ = capacity;
    return true;
  }

  void Advance(int n) {
    len_ += n;
    room_ -= n;
  }

  char stack_[kStackLine + 1];
  std::unique_ptr<char[]> heap_;
  char* buf_ = stack_;
  int room_;
  int capacity_;  // characters the buffer holds besides a terminating zero
  int len_ = 0;
};

// One piece of a line besides the message, built as the printf conversions
// of the line format would build it, without their cost. A piece holds one
// text of up to 255 characters with numbers and a few signs around it; what
// would overflow the buffer is left out.
class Piece {
 public:
  static constexpr size_t kTextMax = 255;

  // Up to 255 characters of `text` ("%.255s").
  Piece& Text(const char* text) { return Put(text, strnlen(text, kTextMax)); }
  // A signed number ("%d", "%ld").
  Piece& Number(long value) {
    if (value >= 0) return Unsigned(static_cast<unsigned long>(value));
    return Put("-", 1).Unsigned(0ul - static_cast<unsigned long>(value));
  }
  // An unsigned number with at least `width` digits ("%lu", "%03lu").
  Piece& Unsigned(unsigned long value, size_t width = 1) {
    char digits[24];
    size_t n = 0;
    do {
      digits[sizeof digits - ++n] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n < width && n < sizeof digits) digits[sizeof digits - ++n] = '0';
    return Put(digits + sizeof digits - n, n);
  }

  size_t length() const { return len_; }
  void AppendTo(Line* line) const { line->Append(buf_, static_cast<int>(len_)); }

 private:
  Piece& Put(const char* text, size_t n) {
    if (n > sizeof buf_ - len_) n = sizeof buf_ - len_;
    memcpy(buf_ + len_, text, n);
    len_ += n;
    return *this;
  }

  char buf_[320];
  size_t len_ = 0;
};

// The local date and time of one second, in the compact or the readable
// form. Turning a second into local time costs more than the rest of a
// line, so each thread keeps the last one it formatted. (localtime_r reads
// the time zone once; a later tzset shows from the next second on.)
struct DateText {
  bool valid = false;
  bool compact = false;
  time_t second = 0;
  char text[64] = {};
};
thread_local DateText t_date;

const char* LocalDate(time_t second, bool compact) {
  if (t_date.valid && t_date.second == second && t_date.compact == compact) return t_date.text;
  struct tm local;
  localtime_r(&second, &local);
  const char* format = compact ? "%Y%m%d%H%M%S" : "%Y-%m-%d %H:%M:%S";
  if (strftime(t_date.text, sizeof t_date.text, format, &local) == 0) t_date.text[0] = '\0';
  t_date.valid = true;
  t_date.compact = compact;
  t_date.second = second;
  return t_date.text;
}

// "<date>.<microseconds> " in the compact form, "<date>.<milliseconds> " in
// the readable one; the compact form wins when both are chosen.
void AppendTimeStamp(Line* line, uint32_t flags, const struct timeval& now) {
  bool compact = flags & GWLOG_FMT_COMPACT_TIME;
  unsigned long micros = static_cast<unsigned long>(now.tv_usec);
  Piece stamp;
  stamp.Text(LocalDate(now.tv_sec, compact)).Text(".");
  if (compact) {
    stamp.Unsigned(micros);
  } else {
    stamp.Unsigned(micros / 1000, 3);
  }
  stamp.Text(" ").AppendTo(line);
}

// "<modName>[p<pid>.t<tid>] "
void AppendProcessTag(Line* line, const GWLog* log) {
  Piece tag;
  tag.Text(log->modName).Text("[p").Number(log->pid).Text(".t").Number(CurrentThreadId());
  tag.Text("] ").AppendTo(line);
}

// "<module>." cut to 255 characters, so a module of 255 or more loses the
// full stop.
void AppendModule(Line* line, const char* module) {
  Piece piece;
  piece.Text(module);
  if (piece.length() < Piece::kTextMax) piece.Text(".");
  piece.AppendTo(line);
}

void AppendLevel(Line* line, int level) {
  static const char* const kTexts[] = {"error ", "warn ", "info ", "debug ", "para "};
  if (level <= 0) {
    line->Append("panic ");
  } else if (level <= 50) {
    line->Append(kTexts[(level - 1) / 10]);
  } else {
    Piece numbered;
    numbered.Text("debug").Number(level - 51).Text(" ").AppendTo(line);
  }
}

// " (<source file name>:<line>)"
void AppendLocation(Line* line, const char* sourceFile, int number) {
  Piece location;
  location.Text(" (").Text(LastComponent(sourceFile)).Text(":").Number(number).Text(")");
  location.AppendTo(line);
}

}  // namespace

GWLog* GWLogCreate(const char* company, const char* product, const char* programPath) {
  if (!company || !product || !programPath) return nullptr;
  GWLog* log = static_cast<GWLog*>(calloc(1, sizeof(GWLog)));
  if (!log) return nullptr;
  log->company = strdup(company);
  log->product = strdup(product);
  log->modName = strdup(LastComponent(programPath));
  log->enabled = 1;
  log->level = GWLOG_ERROR;
  log->formatFlags = 0xFFFFFFFFu;
  log->maxLineLength = 1024;
  log->fd = 2;
  log->pid = getpid();
  log->maxSize = 0xA00000;
  bool textsCopied = log->company && log->product && log->modName;
  if (!textsCopied || pthread_mutex_init(&log->lock, nullptr) != 0) {
    free(log->company);
    free(log->product);
    free(log->modName);
    free(log);
    return nullptr;
  }
  return log;
}

void GWLogDestroy(GWLog* log) {
  if (!log) return;
  free(log->company);
  free(log->product);
  free(log->modName);
  free(log->log_dir);
  ClearPaths(log);
  pthread_mutex_destroy(&log->lock);
  free(log);
}

void GWLogSetDefault(GWLog* log) {
  if (log == g_default) return;
  GWLogDestroy(g_default);
  g_default = log;
}

GWLog* GWLogGetDefault() { return g_default; }

void GWLogSetEnabled(GWLog* log, int enabled) {
  if (log) log->enabled = enabled;
}

void GWLogSetLevel(GWLog* log, int level) {
  if (log) log->level = level;
}

void GWLogSetLogDir(GWLog* log, const char* dir) {
  if (!log) return;
  free(log->log_dir);
  log->log_dir = CopyText(dir);
}

int GWLogOpenFile(GWLog* log) {
  if (!log) return -1;
  if (log->logPath && log->fd != 2) return -1;
  return OpenLogFile(log);
}

void GWLogSetClock(GWLogClock clock) {
  g_clock = clock;
  g_lastCheckSecond = 0;
}

int GWLogWrite(GWLog* log, const char* module, int level, const char* sourceFile, int line,
               const char* format, ...) {
  if (!log || !log->enabled || log->level < level) return 0;

  struct timeval now;
  ReadClock(&now);
  if (now.tv_sec != g_lastCheckSecond && log->logPath) CheckFile(log);

  Line text(log->maxLineLength > 0 ? log->maxLineLength : 0);
  uint32_t flags = log->formatFlags;
  if (flags & (GWLOG_FMT_COMPACT_TIME | GWLOG_FMT_READABLE_TIME)) {
    AppendTimeStamp(&text, flags, now);
    g_lastCheckSecond = now.tv_sec;
  }
  if (flags & GWLOG_FMT_PROCTAG) AppendProcessTag(&text, log);
  if (module) AppendModule(&text, module);
  AppendLevel(&text, level);
  if (format) {
    va_list args;
    va_start(args, format);
    text.AppendMessage(format, args);
    va_end(args);
  }
  if (line >= 1 && sourceFile && (flags & GWLOG_FMT_LOCATION)) {
    AppendLocation(&text, sourceFile, line);
  }
  text.Append("\n", 1);  // Only with 2 characters of room, like any piece.
  return write(log->fd, text.data(), text.length()) >= 0 ? 1 : 0;
}
