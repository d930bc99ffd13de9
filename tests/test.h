// Helpers shared by the unit and end-to-end tests.
#ifndef TESTS_TEST_H_
#define TESTS_TEST_H_

#include <string>
#include <vector>

// Installs a default logger for the lifetime of the object that writes every
// line (up to `level`) without time stamp, process tag or location into a
// temporary file: "<module>.<level text><message>".
class LogCapture {
 public:
  explicit LogCapture(int level = 100);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const;
  // The whole text captured so far.
  std::string Text() const;
  // True when some line contains `text`.
  bool Contains(const std::string& text) const;
  // Index of the first line containing `text` at or after line `from`, or -1.
  int Find(const std::string& text, int from = 0) const;

 private:
  std::string path_;
  int fd_;
};

// A fresh directory below the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes `content` to the file `name` below the directory.
  void Write(const std::string& name, const std::string& content) const;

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

// Index of the first of `lines` at or after `from` that contains `text`, or -1.
int FindLine(const std::vector<std::string>& lines, const std::string& text, int from = 0);

// The Base64 launch request made of `pairs` as the gateway writes it:
// -Key "value" pairs separated by one blank.
std::string EncodeRequest(const std::vector<std::pair<std::string, std::string>>& pairs);

#endif  // TESTS_TEST_H_
