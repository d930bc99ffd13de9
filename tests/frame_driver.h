// Plays the browser extension: starts the built tavolinux with pipes on its
// standard input and output and a working directory of the test's choosing,
// writes native-messaging frames to it, reads what it answers, answers its
// dialogs with xdotool, and reads the log lines of its process.
#ifndef TESTS_FRAME_DRIVER_H_
#define TESTS_FRAME_DRIVER_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/test.h"

class LauncherProcess {
 public:
  // Starts the program at `program` in `workDir` (display from DISPLAY),
  // with the default action for SIGPIPE, as a browser starts it.
  LauncherProcess(const std::string& program, const std::string& workDir);
  // Kills the process if it still runs.
  ~LauncherProcess();
  LauncherProcess(const LauncherProcess&) = delete;
  LauncherProcess& operator=(const LauncherProcess&) = delete;

  pid_t pid() const { return launched_; }

  // Writes raw bytes to its standard input; false when the pipe is closed.
  bool Send(const std::string& bytes);
  void SendFrame(const std::string& body) { Send(Frame(body)); }
  void CloseInput();
  // Closes the pipe from its standard output, as a browser that has gone.
  void CloseOutput();

  // Waits up to `seconds` for the process to end and returns its exit status
  // (0-255), or -1 after killing it when it did not end in time.
  int Wait(int seconds);
  // Everything it wrote to standard output; call after Wait.
  std::string Output();

  // Waits up to `seconds` for a visible window of this process, focuses it
  // and presses `key` (an xdotool key name). False when no window came.
  bool AnswerDialog(const std::string& key, int seconds = 20);

  // The lines this process wrote to tavo.log in the real user's home.
  std::vector<std::string> LogLines() const;
  // Index of the first log line containing `text` at or after `from`, or -1.
  int FindLog(const std::string& text, int from = 0) const;
  // The whole log of this process as one text.
  std::string LogText() const;

 private:
  void DrainOutput();

  pid_t launched_ = -1;
  pid_t pid_ = -1;  // -1 once the process has been reaped
  int in_ = -1;
  int out_ = -1;
  std::string output_;
  TavoLogTail log_;
};

#endif  // TESTS_FRAME_DRIVER_H_
