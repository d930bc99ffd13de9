// Helpers shared by the unit and end-to-end tests.
#ifndef TESTS_TEST_H_
#define TESTS_TEST_H_

#include <string>
#include <utility>
#include <vector>

// Installs, for as long as it lives, a default logger that writes every line
// up to `level` without time stamp or process tag into a file of its own:
// "<module>.<level text><message> (<source>)", the line number left out.
class LogCapture {
 public:
  explicit LogCapture(int level = 100);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const;
  // The lines as one text, each with its line end.
  std::string Text() const;
  // True when some line contains `text`.
  bool Contains(const std::string& text) const;
  // Index of the first line containing `text` at or after line `from`, or -1.
  int Find(const std::string& text, int from = 0) const;
  // Forgets the lines written so far.
  void Clear();

 private:
  std::string path_;
  int fd_;
};

// A fresh directory below /tmp, removed with everything in it when the
// object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` in the directory.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The names of everything in the directory (hidden ones too), sorted.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

// Changes the working directory for the lifetime of the object.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& dir);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string previous_;
};

// Switches the C library's character classes to a single-byte Latin-1 locale
// for the lifetime of the object, as gtk_init switches them to the user's
// locale; there isalpha accepts the bytes of letters such as 0xE9. The locale
// is built with localedef (from the "locales" package) into a directory of
// its own.
class ScopedLatin1Locale {
 public:
  ScopedLatin1Locale();
  ~ScopedLatin1Locale();
  ScopedLatin1Locale(const ScopedLatin1Locale&) = delete;
  ScopedLatin1Locale& operator=(const ScopedLatin1Locale&) = delete;

  // True when the locale is in effect.
  bool active() const { return active_; }

 private:
  ScratchDir dir_;
  std::string previous_;
  bool active_ = false;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// What a program wrote and how it ended: its exit status, or -1 when it could
// not be started or did not exit normally.
struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// Runs `argv` (the program is looked up in PATH) with standard input from
// /dev/null and waits for it. Standard output goes to `stdoutFd` when it is
// not -1 (`out` then stays empty).
RunResult RunProgram(const std::vector<std::string>& argv, int stdoutFd = -1);

// What the shell command `command` writes to its standard output; empty when
// it cannot be started. For the tools that tests drive, such as xdotool.
std::string ShellOutput(const std::string& command);

// Index of the first of `lines` at or after `from` that contains `text`, or -1.
int FindLine(const std::vector<std::string>& lines, const std::string& text, int from = 0);

// The launcher's log, tavo.log in the home directory of the real user (from
// the password database), from the point where the object was made. Lines
// carry the writer's process id, so a test reads only its own children's.
class TavoLogTail {
 public:
  TavoLogTail();

  // Everything written since; all of a log that was rotated in between.
  std::string Text() const;
  // The lines of process `pid`.
  std::vector<std::string> LinesOf(int pid) const;
  // The ids of the processes that wrote a line containing `text`, in the
  // order of their first such line.
  std::vector<int> WritersOf(const std::string& text) const;

 private:
  std::string path_;
  long start_;
};

// A frame: the 4-byte length in the machine's byte order, then `body`.
std::string Frame(const std::string& body);
// The JSON body {"message": "<message>"}; `message` must need no escaping.
std::string MessageBody(const std::string& message);

// The Base64 launch request made of `pairs` as the gateway writes it:
// -Key "value" pairs separated by one blank.
std::string EncodeRequest(const std::vector<std::pair<std::string, std::string>>& pairs);

#endif  // TESTS_TEST_H_
