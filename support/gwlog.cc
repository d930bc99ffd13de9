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

// A line under construction: a piece is appended whole or not at all.
class Line {
 public:
  Line(char* buf, int room) : buf_(buf), room_(room) {}

  void Append(const char* text, int n) {
    if (n < 0 || n >= room_) return;
    memcpy(buf_ + len_, text, n);
    len_ += n;
    room_ -= n;
  }
  void Append(const char* text) { Append(text, static_cast<int>(strlen(text))); }

  void AppendMessage(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0 || n >= room_) return;
    vsnprintf(buf_ + len_, n + 1, format, args);
    len_ += n;
    room_ -= n;
  }

  int length() const { return len_; }

 private:
  char* buf_;
  int room_;
  int len_ = 0;
};

void AppendTimeStamp(Line* line, uint32_t flags, const struct timeval& now) {
  struct tm local;
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  char date[64];
  char stamp[96];
  if (flags & GWLOG_FMT_COMPACT_TIME) {
    strftime(date, sizeof date, "%Y%m%d%H%M%S", &local);
    snprintf(stamp, sizeof stamp, "%s.%lu ", date, static_cast<unsigned long>(now.tv_usec));
  } else {
    strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    snprintf(stamp, sizeof stamp, "%s.%03lu ", date,
             static_cast<unsigned long>(now.tv_usec) / 1000);
  }
  line->Append(stamp);
}

void AppendLevel(Line* line, int level) {
  static const char* const kTexts[] = {"error ", "warn ", "info ", "debug ", "para "};
  if (level <= 0) {
    line->Append("panic ");
  } else if (level <= 50) {
    line->Append(kTexts[(level - 1) / 10]);
  } else {
    char text[32];
    snprintf(text, sizeof text, "debug%d ", level - 51);
    line->Append(text);
  }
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

  char stackBuf[kStackLine + 1];
  std::string heapBuf;
  char* buf = stackBuf;
  int maxLen = log->maxLineLength > 0 ? log->maxLineLength : 0;
  if (maxLen > kStackLine) {
    heapBuf.resize(maxLen + 1);
    buf = &heapBuf[0];
  }
  Line text(buf, maxLen);
  uint32_t flags = log->formatFlags;
  if (flags & (GWLOG_FMT_COMPACT_TIME | GWLOG_FMT_READABLE_TIME)) {
    AppendTimeStamp(&text, flags, now);
    g_lastCheckSecond = now.tv_sec;
  }
  if (flags & GWLOG_FMT_PROCTAG) {
    char tag[320];
    snprintf(tag, sizeof tag, "%.255s[p%d.t%ld] ", log->modName, log->pid,
             static_cast<long>(syscall(SYS_gettid)));
    text.Append(tag);
  }
  if (module) {
    char piece[256];
    snprintf(piece, sizeof piece, "%s.", module);
    text.Append(piece);
  }
  AppendLevel(&text, level);
  if (format) {
    va_list args;
    va_start(args, format);
    text.AppendMessage(format, args);
    va_end(args);
  }
  if (line >= 1 && sourceFile && (flags & GWLOG_FMT_LOCATION)) {
    char location[320];
    snprintf(location, sizeof location, " (%.255s:%d)", LastComponent(sourceFile), line);
    text.Append(location);
  }
  text.Append("\n", 1);  // Only with 2 characters of room, like any piece.
  return write(log->fd, buf, text.length()) >= 0 ? 1 : 0;
}
