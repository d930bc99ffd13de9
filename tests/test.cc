/*
 * Helpers shared by the tests. LogCapture sends the program's default log to a temporary file and
 * reads it back with source line numbers removed. ScratchDir, ScopedChdir and ScopedLatin1Locale
 * change something in their constructor and undo it in their destructor. RunProgram and
 * ShellOutput run other programs. TavoLogTail reads only what was added to ~/tavo.log after it was
 * constructed, and can filter lines by the process id in each line's tag. Frame, MessageBody and
 * EncodeRequest build the framed messages and base64 requests that the launcher reads.
 */
#include "tests/test.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/base64.h"
#include "support/check.h"
#include "support/gwlog.h"

extern char** environ;

LogCapture::LogCapture(int level) {
  char path[] = "/tmp/tavo-logcapture-XXXXXX";
  // mkstemp fills in the XXXXXX of path in place, so path_ gets the real name.
  fd_ = mkstemp(path);
  GW_CHECK(fd_ >= 0);
  path_ = path;
  GWLog* log = GWLogCreate("Velmora", "TAVOLinux", "tavo");
  GW_CHECK(log != nullptr);
  log->formatFlags = GWLOG_FMT_LOCATION;
  log->fd = fd_;
  GWLogSetLevel(log, level);
  GWLogSetDefault(log);
}

LogCapture::~LogCapture() {
  // The default log is unset before its descriptor closes, so nothing gets written to a closed
  // descriptor.
  GWLogSetDefault(nullptr);
  close(fd_);
  unlink(path_.c_str());
}

std::vector<std::string> LogCapture::Lines() const {
  // Removes a trailing line number so expectations do not depend on source lines. For example,
  // "msg (file.cc:42)" becomes "msg (file.cc)".
  static const std::regex kLineNumber(":[0-9]+\\)$");
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path_));
  for (std::string line; std::getline(in, line);) {
    lines.push_back(std::regex_replace(line, kLineNumber, ")"));
  }
  return lines;
}

std::string LogCapture::Text() const {
  std::string text;
  for (const std::string& line : Lines()) text += line + "\n";
  return text;
}

bool LogCapture::Contains(const std::string& text) const { return Find(text) >= 0; }

int LogCapture::Find(const std::string& text, int from) const {
  return FindLine(Lines(), text, from);
}

void LogCapture::Clear() { GW_CHECK(ftruncate(fd_, 0) == 0); }

int FindLine(const std::vector<std::string>& lines, const std::string& text, int from) {
  // Returns the index of the first line at or after from that contains text, or -1 if none does.
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

ScratchDir::ScratchDir() {
  char path[] = "/tmp/tavo-scratch-XXXXXX";
  GW_CHECK(mkdtemp(path) != nullptr);
  path_ = path;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code form reports failure instead of throwing, which keeps the destructor from
  // throwing.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorted because directory_iterator gives no defined order.
  std::sort(names.begin(), names.end());
  return names;
}

ScopedChdir::ScopedChdir(const std::string& dir) {
  char cwd[PATH_MAX];
  GW_CHECK(getcwd(cwd, sizeof cwd) != nullptr);
  GW_CHECK(chdir(dir.c_str()) == 0);
  // previous_ is stored only once the change of directory has succeeded.
  previous_ = cwd;
}

ScopedChdir::~ScopedChdir() { GW_CHECK(chdir(previous_.c_str()) == 0); }

ScopedLatin1Locale::ScopedLatin1Locale() : previous_(setlocale(LC_ALL, nullptr)) {
  const char kName[] = "fr_FR.ISO-8859-1";
  // Builds a Latin-1 French locale inside dir_. If localedef fails, the constructor returns and
  // leaves the locale unchanged.
  RunResult built = RunProgram({"localedef", "-i", "fr_FR", "-f", "ISO-8859-1", dir_.File(kName)});
  if (built.status != 0) return;
  // LOCPATH is needed for setlocale to find the locale that was built in dir_.
  setenv("LOCPATH", dir_.path().c_str(), 1);
  active_ = setlocale(LC_ALL, kName) != nullptr;
}

ScopedLatin1Locale::~ScopedLatin1Locale() {
  // Runs even after an early return from the constructor. In that case restoring the unchanged
  // locale does no harm.
  setlocale(LC_ALL, previous_.c_str());
  unsetenv("LOCPATH");
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  GW_CHECK(out.flush());
}

// Standard input is /dev/null. Standard output goes to the given descriptor or, when it is -1, to
// a file. Both files sit in a scratch directory that is read and then removed when the call
// returns. The status is -1 if spawning or waiting fails, or if the program was ended by a signal.
RunResult RunProgram(const std::vector<std::string>& argv, int stdoutFd) {
  ScratchDir dir;
  std::string outPath = dir.File("out");
  std::string errPath = dir.File("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutFd == -1) {
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
  } else {
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  }
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The program starts with SIGPIPE at its default, as from a shell, even
  // when this process ignores it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // posix_spawnp searches PATH for args[0], so bare names such as "localedef" work.
  int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  int wait = 0;
  if (spawned != 0 || waitpid(pid, &wait, 0) != pid) return RunResult{-1, "", ""};
  int status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  return RunResult{status, ReadFile(outPath), ReadFile(errPath)};
}

std::string ShellOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char chunk[256];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  pclose(pipe);
  return output;
}

namespace {

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// The process id in a line's tag " tavo[p<pid>.t<tid>]", or -1.
int WriterOf(const std::string& line) {
  size_t tag = line.find(" tavo[p");
  // 7 is the length of " tavo[p", and atoi stops at the dot. For example, " tavo[p1234.t1240]"
  // gives 1234.
  return tag == std::string::npos ? -1 : atoi(line.c_str() + tag + 7);
}

}  // namespace

TavoLogTail::TavoLogTail()
    : path_(std::string(getpwuid(getuid())->pw_dir) + "/tavo.log"), start_(FileSize(path_)) {}

std::string TavoLogTail::Text() const {
  std::ifstream in(path_, std::ios::binary);
  // A rotation in between starts the file afresh.
  if (FileSize(path_) >= start_) in.seekg(start_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> TavoLogTail::LinesOf(int pid) const {
  std::vector<std::string> lines;
  std::istringstream in(Text());
  for (std::string line; std::getline(in, line);) {
    if (WriterOf(line) == pid) lines.push_back(line);
  }
  return lines;
}

std::vector<int> TavoLogTail::WritersOf(const std::string& text) const {
  std::vector<int> pids;
  std::istringstream in(Text());
  for (std::string line; std::getline(in, line);) {
    int pid = WriterOf(line);
    bool known = std::find(pids.begin(), pids.end(), pid) != pids.end();
    // Keeps the first writer of each matching line once; lines without a tag give -1 and are
    // skipped.
    if (pid > 0 && !known && line.find(text) != std::string::npos) pids.push_back(pid);
  }
  return pids;
}

std::string Frame(const std::string& body) {
  uint32_t length = static_cast<uint32_t>(body.size());
  // The length is written as four bytes in host byte order. On a little-endian host a 10-byte body
  // gets "\x0a\0\0\0".
  return std::string(reinterpret_cast<const char*>(&length), sizeof length) + body;
}

std::string MessageBody(const std::string& message) {
  // message is inserted unescaped, so a quote in it changes the JSON.
  return "{\"message\": \"" + message + "\"}";
}

std::string EncodeRequest(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string text;
  for (const auto& [key, value] : pairs) {
    if (!text.empty()) text += ' ';
    // Pairs become blank-separated -key "value" items. For example,
    // {{"AppId","JAPX"},{"AppAction","Stop"}} gives -AppId "JAPX" -AppAction "Stop".
    text += "-" + key + " \"" + value + "\"";
  }
  // base64 needs 4*ceil(n/3) bytes, and this size covers that with room to spare. For n=13 it
  // gives 4*15/3+8 = 28, where 20 are needed.
  std::string encoded(4 * (text.size() + 2) / 3 + 8, '\0');
  GWUtilEncode64ToBuffer(text.data(), static_cast<int>(text.size()), &encoded[0],
                         static_cast<int>(encoded.size()));
  // Cuts the buffer at the first NUL, which marks the end of the encoder's output.
  encoded.resize(strlen(encoded.c_str()));
  return encoded;
}
