#include "tests/codesign_fixture.h"

#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/check.h"
#include "support/gwlog.h"

extern char** environ;

namespace codesign_test {

RunResult RunProgram(const std::vector<std::string>& argv) {
  ScratchDir dir;
  std::string outPath = dir.File("out");
  std::string errPath = dir.File("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int wait = 0;
  if (spawned != 0 || waitpid(pid, &wait, 0) != pid) return RunResult{-1, "", ""};
  int status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  return RunResult{status, ReadFile(outPath), ReadFile(errPath)};
}

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/codesign-test-XXXXXX";
  GW_CHECK(mkdtemp(pattern) != nullptr);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::File(const std::string& name) const { return path_ + "/" + name; }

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

Signer MakeSigner(const ScratchDir& dir, const std::string& name, const std::string& subject,
                  KeyType type) {
  Signer signer{dir.File(name + ".key"), dir.File(name + ".pem")};
  std::vector<std::string> argv = {"openssl", "req", "-x509", "-nodes", "-days", "2"};
  argv.insert(argv.end(), {"-subj", subject, "-keyout", signer.key, "-out", signer.cert});
  if (type == KeyType::kRsa) {
    argv.insert(argv.end(), {"-newkey", "rsa:2048"});
  } else {
    argv.insert(argv.end(), {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"});
  }
  if (RunProgram(argv).status != 0) return Signer{};
  return signer;
}

RunResult SignElf(const std::string& key, const std::string& in, const std::string& out) {
  return RunProgram({TAVO_SOURCE_DIR "/scripts/sign-elf", key, in, out});
}

uint64_t GetLE(const std::string& bytes, uint64_t at, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

void PutLE(std::string* bytes, uint64_t at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes->at(at + i) = static_cast<char>(value >> (8 * i));
}

bool FindSection(const std::string& elf, const std::string& name, Span* span) {
  if (elf.size() < sizeof(Elf64_Ehdr)) return false;
  Elf64_Ehdr header;
  memcpy(&header, elf.data(), sizeof header);
  auto sectionAt = [&](uint64_t index) {
    Elf64_Shdr section;
    memcpy(&section, elf.data() + header.e_shoff + index * sizeof section, sizeof section);
    return section;
  };
  Elf64_Shdr names = sectionAt(header.e_shstrndx);
  for (uint64_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section = sectionAt(i);
    if (elf.c_str() + names.sh_offset + section.sh_name != name) continue;
    *span = Span{section.sh_offset, section.sh_size, header.e_shoff + i * sizeof section};
    return true;
  }
  return false;
}

LogCapture::LogCapture() {
  fd_ = open(dir_.File("log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  GW_CHECK(fd_ >= 0);
  GWLog* log = GWLogCreate("Velmora", "TAVOLinux", "tavo");
  GW_CHECK(log != nullptr);
  GWLogSetLevel(log, GWLOG_PARA);
  log->formatFlags = GWLOG_FMT_LOCATION;
  log->fd = fd_;
  GWLogSetDefault(log);
}

LogCapture::~LogCapture() {
  GWLogSetDefault(nullptr);
  close(fd_);
}

std::vector<std::string> LogCapture::Lines() const {
  static const std::regex kLineNumber(":[0-9]+\\)$");
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(dir_.File("log")));
  for (std::string line; std::getline(in, line);)
    lines.push_back(std::regex_replace(line, kLineNumber, ")"));
  return lines;
}

}  // namespace codesign_test
