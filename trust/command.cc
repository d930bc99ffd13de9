/*
 * Runs external programs directly with posix_spawnp, binding standard input and output to
 * /dev/null or to pipe ends, and waits for each child. RunCommand is one Spawn followed by
 * Succeeded; RunPipe links two Spawns by a pipe, closes the parent's copies of the ends in a fixed
 * order, drains the consumer's output when asked, then reaps both. Fd and Pipe close their
 * descriptors on scope exit, so early returns release what was opened.
 */
#include "trust/command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/ascii.h"
#include "support/gwlog.h"

extern char** environ;

namespace {

constexpr char kModule[] = "installer";

bool IsPlainWordChar(char c) {
  return IsAsciiLetterOrDigit(static_cast<unsigned char>(c)) || strchr("-_./=:@%+,", c) != nullptr;
}

// A file descriptor closed when it goes.
class Fd {
 public:
  Fd() = default;
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Both ends are close-on-exec (see MakePipe), so a child inherits none of them except the one
// dup2'd onto its 0 or 1; a stray inherited write end would keep the consumer from ever reading
// end of file.
struct Pipe {
  Fd read, write;
};

bool MakePipe(Pipe* out) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "pipe failed, errno = %d", errno);
    return false;
  }
  out->read.Reset(fds[0]);
  out->write.Reset(fds[1]);
  return true;
}

// Starts `command` with `in` and `out` (-1: /dev/null) as standard input and
// output. The launcher ignores SIGPIPE; its tools get the default back, so
// that a writer whose reader has gone ends as it would under a shell.
pid_t Spawn(const Command& command, int in, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in < 0) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, in, 0);
  }
  if (out < 0) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out, 1);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp searches PATH when argv[0] has no slash; standard error is left alone, so
  // children share the launcher's.
  int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    GW_LOG(GWLOG_ERROR, kModule, "Unable to start %s, error = %d", argv[0], spawned);
    return -1;
  }
  return pid;
}

// Waits for `pid`; true when it exited with status 0.
bool Succeeded(pid_t pid, const std::string& name) {
  if (pid < 0) return false;
  int status = 0;
  // A signal that interrupts the wait is retried rather than counted as a failed tool.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      GW_LOG(GWLOG_ERROR, kModule, "waitpid for %s failed, errno = %d", name.c_str(), errno);
      return false;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (WIFEXITED(status)) {
    GW_LOG(GWLOG_ERROR, kModule, "%s exited with status %d", name.c_str(), WEXITSTATUS(status));
  } else {
    GW_LOG(GWLOG_ERROR, kModule, "%s ended by signal %d", name.c_str(), WTERMSIG(status));
  }
  return false;
}

// Returns at end of file or on a non-EINTR read error, whichever comes first.
void ReadAll(int fd, std::string* output) {
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      output->append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return;
    }
  }
}

}  // namespace

std::string CommandText(const Command& command) {
  std::string text;
  for (const std::string& word : command) {
    if (!text.empty()) text += ' ';
    bool plain = !word.empty();
    for (char c : word) plain = plain && IsPlainWordChar(c);
    if (plain) {
      text += word;
      continue;
    }
    text += '\'';
    // A quote cannot appear inside single quotes, so it closes the quoting, adds an escaped quote
    // and reopens: it's becomes 'it'\''s'. An empty word is not plain and comes out as ''.
    for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    text += '\'';
  }
  return text;
}

std::string CommandText(const std::vector<Command>& commands, const char* separator) {
  std::string text;
  for (const Command& command : commands) {
    if (!text.empty()) text += separator;
    text += CommandText(command);
  }
  return text;
}

bool RunCommand(const Command& command) {
  if (command.empty()) return false;
  return Succeeded(Spawn(command, -1, -1), command[0]);
}

bool RunPipe(const Command& producer, const Command& consumer, std::string* output) {
  if (producer.empty() || consumer.empty()) return false;
  Pipe between;
  Pipe captured;
  // The capture pipe is made only when output is wanted; otherwise its Fds stay -1 and closing
  // them does nothing.
  if (!MakePipe(&between) || (output && !MakePipe(&captured))) return false;
  pid_t first = Spawn(producer, -1, between.write.get());
  // Once the producer exits, the consumer sees end of file only if no write end is left open, so
  // the parent drops its copy at once.
  between.write.Close();
  pid_t second = Spawn(consumer, between.read.get(), output ? captured.write.get() : -1);
  between.read.Close();  // Without a reader the producer ends by SIGPIPE.
  // Dropping the parent's copy lets ReadAll see end of file when the consumer exits.
  captured.write.Close();
  // Draining before waiting keeps a consumer that fills the pipe from blocking while the parent
  // sits in waitpid; a consumer that never started is not read from.
  if (output && second >= 0) ReadAll(captured.read.get(), output);
  // Both are waited for even when one failed, so neither is left unreaped and each failure gets
  // its own log line; a -1 pid counts as false without waiting.
  bool producerOk = Succeeded(first, producer[0]);
  bool consumerOk = Succeeded(second, consumer[0]);
  return producerOk && consumerOk;
}
