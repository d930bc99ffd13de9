#include "tests/test.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/base64.h"
#include "support/gwlog.h"

LogCapture::LogCapture(int level) {
  char path[] = "/tmp/tavo-logcapture-XXXXXX";
  fd_ = mkstemp(path);
  if (fd_ < 0) throw std::runtime_error("mkstemp failed");
  path_ = path;
  GWLog* log = GWLogCreate("Velmora", "TAVOLinux", "tavo");
  log->formatFlags = 0;
  log->fd = fd_;
  GWLogSetLevel(log, level);
  GWLogSetDefault(log);
}

LogCapture::~LogCapture() {
  GWLogSetDefault(nullptr);
  close(fd_);
  unlink(path_.c_str());
}

std::string LogCapture::Text() const {
  std::ifstream in(path_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> LogCapture::Lines() const {
  std::vector<std::string> lines;
  std::istringstream in(Text());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool LogCapture::Contains(const std::string& text) const { return Find(text) >= 0; }

int LogCapture::Find(const std::string& text, int from) const {
  return FindLine(Lines(), text, from);
}

int FindLine(const std::vector<std::string>& lines, const std::string& text, int from) {
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

ScratchDir::ScratchDir() {
  char path[] = "/tmp/tavo-scratch-XXXXXX";
  if (!mkdtemp(path)) throw std::runtime_error("mkdtemp failed");
  path_ = path;
}

ScratchDir::~ScratchDir() { std::filesystem::remove_all(path_); }

void ScratchDir::Write(const std::string& name, const std::string& content) const {
  std::ofstream(path_ + "/" + name, std::ios::binary) << content;
}

ScopedChdir::ScopedChdir(const std::string& dir) {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd) || chdir(dir.c_str()) != 0) {
    throw std::runtime_error("chdir failed");
  }
  previous_ = cwd;
}

ScopedChdir::~ScopedChdir() {
  if (chdir(previous_.c_str()) != 0) std::abort();
}

std::string EncodeRequest(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string text;
  for (const auto& [key, value] : pairs) {
    if (!text.empty()) text += ' ';
    text += "-" + key + " \"" + value + "\"";
  }
  std::string encoded(4 * (text.size() + 2) / 3 + 8, '\0');
  GWUtilEncode64ToBuffer(text.data(), static_cast<int>(text.size()), &encoded[0],
                         static_cast<int>(encoded.size()));
  encoded.resize(strlen(encoded.c_str()));
  return encoded;
}
