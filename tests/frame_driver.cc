/*
 * Implements LauncherProcess. The constructor forks the program with one pipe on its standard
 * input and one on its standard output; the parent keeps the write end of the first and the read
 * end of the second. Send and SendFrame write to that input. Wait polls for the child's exit and
 * meanwhile moves whatever it printed into output_, which Output returns. AnswerDialog and the log
 * lookups use launched_, which keeps the pid after Wait has reaped the process and cleared pid_.
 */
#include "tests/frame_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/test.h"

LauncherProcess::LauncherProcess(const std::string& program, const std::string& workDir) {
  int toChild[2];
  int fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    close(toChild[1]);
    close(fromChild[0]);
    // The child would otherwise inherit SIG_IGN from a parent that already set it below, and an
    // ignored disposition survives exec.
    signal(SIGPIPE, SIG_DFL);
    // Exit status 126 means the chdir failed and 127 means the exec failed, so Wait can tell the
    // two apart.
    if (chdir(workDir.c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  launched_ = pid_;
  close(toChild[0]);
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  // With SIGPIPE ignored, writing to a launcher that has exited makes Send return false instead of
  // killing the test.
  signal(SIGPIPE, SIG_IGN);
}

LauncherProcess::~LauncherProcess() {
  // pid_ is above zero only while the child is unreaped, so a process that Wait already collected
  // is not signalled again.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  CloseInput();
  CloseOutput();
}

bool LauncherProcess::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(in_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

void LauncherProcess::CloseInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void LauncherProcess::CloseOutput() {
  if (out_ >= 0) close(out_);
  out_ = -1;
}

void LauncherProcess::DrainOutput() {
  if (out_ < 0) return;
  char chunk[4096];
  struct pollfd p = {out_, POLLIN, 0};
  // A zero timeout reads only bytes already buffered and never blocks; a read of 0 means the child
  // closed its output.
  while (poll(&p, 1, 0) > 0) {
    ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return;
    output_.append(chunk, n);
  }
}

int LauncherProcess::Wait(int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    DrainOutput();
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // A second drain picks up output written just before the exit.
      DrainOutput();
      // For example, a child killed by SIGKILL (9) gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return -1;
}

std::string LauncherProcess::Output() { return output_; }

bool LauncherProcess::AnswerDialog(const std::string& key, int seconds) {
  std::string pid = std::to_string(launched_);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // xdotool prints one window id per line, and only the first is used.
    std::string windows = ShellOutput("xdotool search --onlyvisible --pid " + pid + " 2>/dev/null");
    if (!windows.empty()) {
      std::string window = windows.substr(0, windows.find('\n'));
      ShellOutput("xdotool windowfocus --sync " + window + " key " + key + " 2>/dev/null");
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::string LauncherProcess::LogText() const { return log_.Text(); }

std::vector<std::string> LauncherProcess::LogLines() const { return log_.LinesOf(launched_); }

int LauncherProcess::FindLog(const std::string& text, int from) const {
  return FindLine(LogLines(), text, from);
}
