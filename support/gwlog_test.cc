/*
 * Tests the logger end to end through real files below the user's home directory. Each fixture
 * test gets a directory of its own, a fake clock fixed at one second and the UTC time zone, so
 * time stamps are fixed strings. Tests write through GWLogWrite or GW_LOG and compare the file's
 * exact text. Many cases first empty the file through the logger's own descriptor, so the file
 * holds only the case's line. Moving the fake clock one second on is what lets the once-a-second
 * file check run again, and the re-open and rotation tests depend on it.
 */
#include "support/gwlog.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test.h"

namespace fs = std::filesystem;

namespace {

// 2024-03-14 09:45:01.072311 UTC, advanced by the tests to pass a second.
struct timeval g_now = {1710409501, 72311};

// Installed with GWLogSetClock, so every time stamp and every file check follows g_now. SetUp
// resets g_now because some tests move it forward.
int FakeClock(struct timeval* now) {
  *now = g_now;
  return 0;
}

// getline drops each newline, so a text that ends in a newline gives no trailing empty entry; the
// thread test's line count relies on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The default argument is evaluated at each call, so it names the calling thread. Pass another
// thread's id, or a child's, to expect that thread's tag.
std::string Tag(long tid = syscall(SYS_gettid)) {
  return "tavo[p" + std::to_string(getpid()) + ".t" + std::to_string(tid) + "] ";
}

// Each test logs into a directory of its own below the real user's home, the
// place where the product's log lives, and removes it afterwards.
class GWLogTest : public ::testing::Test {
 protected:
  // TZ=UTC followed by tzset makes localtime_r in the logger give UTC. Installing the clock also
  // clears the last checked second, so the first line of each test checks the file.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    g_now = {1710409501, 72311};
    GWLogSetClock(FakeClock);
    home_ = getpwuid(getuid())->pw_dir;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name keep directories of different runs and tests apart. The
    // name is relative because log_dir is joined below home.
    dirName_ = std::string(".tavo-logtest-") + std::to_string(getpid()) + "-" + info->name();
    dir_ = home_ + "/" + dirName_;
    // The last component of the program path becomes modName, which names the log file and starts
    // the process tag.
    log_ = GWLogCreate("Velmora", "TAVOLinux", "/opt/x/tavo");
    ASSERT_NE(nullptr, log_);
    // Info (30) lets error, warn and info through; the default threshold of 10 passes only errors
    // and panics.
    GWLogSetLevel(log_, GWLOG_INFO);
    GWLogSetLogDir(log_, dirName_.c_str());
  }

  // Closed here because GWLogDestroy leaves the descriptor open; fd 2 is standard error and must
  // stay open. Setting the default to null destroys an installed logger, so log_ is destroyed
  // directly only when it was never installed, and it is never freed twice.
  void TearDown() override {
    if (log_->fd > 2) close(log_->fd);
    GWLogSetDefault(nullptr);
    if (!installed_) GWLogDestroy(log_);
    GWLogSetClock(nullptr);
    fs::remove_all(dir_);
  }

  // From here the default slot owns log_, and GW_LOG writes through it.
  void Install() {
    GWLogSetDefault(log_);
    installed_ = true;
  }

  void NextSecond() { g_now.tv_sec += 1; }
  std::string LogText() { return ReadFile(dir_ + "/tavo.log"); }

  std::string home_;
  std::string dirName_;
  std::string dir_;
  GWLog* log_ = nullptr;
  bool installed_ = false;
};

TEST_F(GWLogTest, LineCarriesStampTagModuleLevelMessageAndLocation) {
  ASSERT_GE(GWLogOpenFile(log_), 0);
  Install();
  // The line of the GW_LOG call below, which the macro records with __LINE__.
  int line = __LINE__ + 1;
  // The source name is the file name without directories or extension. With every flag set, the
  // compact time wins over the readable one, and its microseconds are not padded.
  EXPECT_EQ(1, GW_LOG(GWLOG_INFO, "Tavo::Utils", "hello %d", 7));
  EXPECT_EQ("20240314094501.72311 " + Tag() + "Tavo::Utils.info hello 7 (gwlog_test:" +
                std::to_string(line) + ")\n",
            LogText());
}

TEST_F(GWLogTest, FormatFlagsChooseThePieces) {
  struct {
    uint32_t flags;
    const char* module;
    std::string expected;
  } const kCases[] = {
      {GWLOG_FMT_READABLE_TIME, "m", "2024-03-14 09:45:01.072 m.warn x\n"},
      {GWLOG_FMT_READABLE_TIME | GWLOG_FMT_COMPACT_TIME, "m", "20240314094501.72311 m.warn x\n"},
      {GWLOG_FMT_LOCATION, nullptr, "warn x (file:12)\n"},
      {GWLOG_FMT_PROCTAG, "m", Tag() + "m.warn x\n"},
      {0, nullptr, "warn x\n"},
  };
  ASSERT_GE(GWLogOpenFile(log_), 0);
  for (const auto& c : kCases) {
    // The descriptor is opened with O_APPEND, so after truncation the next line lands at offset
    // zero.
    ASSERT_EQ(0, ftruncate(log_->fd, 0));
    log_->formatFlags = c.flags;
    EXPECT_EQ(1, GWLogWrite(log_, c.module, GWLOG_WARN, "src/dir/file", 12, "x"));
    EXPECT_EQ(c.expected, LogText()) << c.flags;
  }
  ASSERT_EQ(0, ftruncate(log_->fd, 0));
  // These calls run with the last case's flags of 0, so only the level and message appear.
  GWLogWrite(log_, nullptr, GWLOG_WARN, nullptr, 12, "no file");
  GWLogWrite(log_, nullptr, GWLOG_WARN, "f", 0, "no line");
  EXPECT_EQ("warn no file\nwarn no line\n", LogText());
}

// A line is written when its level is at most the threshold. Levels 1 to 10 give error (so 3 does
// too), 11 to 20 warn, and so on up to para at 50. Above 50 the text is debug plus the level minus
// 51, so 52 gives debug1. Zero and below give panic.
TEST_F(GWLogTest, ThresholdAndLevelTexts) {
  struct {
    int threshold;
    int level;
    const char* text;  // null: not written
  } const kCases[] = {
      {30, 10, "error "}, {30, 3, "error "},  {30, 20, "warn "},   {30, 30, "info "},
      {30, 40, nullptr},  {30, 50, nullptr},  {100, 40, "debug "}, {100, 50, "para "},
      {100, 51, "debug0 "}, {100, 52, "debug1 "}, {30, 0, "panic "}, {30, -7, "panic "},
  };
  ASSERT_GE(GWLogOpenFile(log_), 0);
  log_->formatFlags = 0;
  for (const auto& c : kCases) {
    ASSERT_EQ(0, ftruncate(log_->fd, 0));
    GWLogSetLevel(log_, c.threshold);
    // 1 only when written; a filtered call returns 0 and leaves the file empty.
    int written = GWLogWrite(log_, nullptr, c.level, nullptr, 0, "m");
    EXPECT_EQ(c.text ? 1 : 0, written) << c.level;
    EXPECT_EQ(c.text ? std::string(c.text) + "m\n" : "", LogText()) << c.level;
  }
}

TEST_F(GWLogTest, DisabledOrMissingLoggerWritesNothing) {
  // With no default installed, GW_LOG passes a null logger and gets 0.
  EXPECT_EQ(0, GW_LOG(GWLOG_ERROR, "Tavo", "no default logger"));
  EXPECT_EQ(0, GWLogWrite(nullptr, "m", GWLOG_ERROR, "f", 1, "x"));
  ASSERT_GE(GWLogOpenFile(log_), 0);
  GWLogSetEnabled(log_, 0);
  EXPECT_EQ(0, GWLogWrite(log_, "m", GWLOG_ERROR, "f", 1, "x"));
  EXPECT_EQ("", LogText());
  EXPECT_EQ(-1, GWLogOpenFile(nullptr));
  EXPECT_EQ(nullptr, GWLogCreate(nullptr, "p", "x"));
}

// 1,100 characters exceed the room left in a 1,024-character line, so the message is dropped
// whole, not cut. The location and newline still fit. The double space is the level's trailing
// space followed by the location's leading space.
TEST_F(GWLogTest, TooLongMessageIsDroppedWhole) {
  ASSERT_GE(GWLogOpenFile(log_), 0);
  log_->formatFlags = GWLOG_FMT_LOCATION;
  std::string big(1100, 'q');
  EXPECT_EQ(1, GWLogWrite(log_, "mod", GWLOG_ERROR, "here.cc", 9, "%s", big.c_str()));
  EXPECT_EQ("mod.error  (here.cc:9)\n", LogText());
}

TEST_F(GWLogTest, SecondOpenFailsWhileAFileIsOpen) {
  ASSERT_GE(GWLogOpenFile(log_), 0);
  // The first open left logPath set and fd not 2, so this call returns -1 at once.
  EXPECT_EQ(-1, GWLogOpenFile(log_));
}

TEST_F(GWLogTest, LogDirComponentsAreCreatedAndEmptyOnesSkipped) {
  // Empty components between the doubled slash and after the trailing slash are skipped, so only a
  // and then b are created below the test directory.
  std::string dirs = dirName_ + "/a//b/";
  GWLogSetLogDir(log_, dirs.c_str());
  ASSERT_GE(GWLogOpenFile(log_), 0);
  EXPECT_TRUE(fs::is_directory(dir_ + "/a/b"));
  EXPECT_EQ(dir_ + "/a/b/tavo.log", std::string(log_->logPath));
  EXPECT_EQ(dir_ + "/a/b/tavo.old", std::string(log_->oldPath));
}

TEST_F(GWLogTest, ReopensAfterTheFileIsDeleted) {
  ASSERT_GE(GWLogOpenFile(log_), 0);
  log_->formatFlags = GWLOG_FMT_COMPACT_TIME;
  // Only a stamped line records its second as checked, which is why the compact time flag is set
  // here.
  GWLogWrite(log_, nullptr, GWLOG_ERROR, nullptr, 0, "before");
  ASSERT_EQ(0, unlink((dir_ + "/tavo.log").c_str()));
  ::testing::internal::CaptureStderr();
  // Still the same second, so there is no check: this line goes to the unlinked file and is lost.
  GWLogWrite(log_, nullptr, GWLOG_ERROR, nullptr, 0, "same second");
  NextSecond();
  // In the new second, stat of the path fails and gives inode 0. That differs from the open file's
  // inode, so the logger prints its notice and opens a fresh file.
  GWLogWrite(log_, nullptr, GWLOG_ERROR, nullptr, 0, "after");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ("gwlog: re-opening " + dir_ + "/tavo.log\n", err);
  EXPECT_EQ("20240314094502.72311 error after\n", LogText());
}

TEST_F(GWLogTest, RotatesAboveTheSizeLimit) {
  ASSERT_GE(GWLogOpenFile(log_), 0);
  log_->formatFlags = 0;
  GWLogWrite(log_, nullptr, GWLOG_ERROR, nullptr, 0, "first");
  // A sparse file just over the limit.
  ASSERT_EQ(0, truncate((dir_ + "/tavo.log").c_str(), 10485761));
  // Written first so the test shows the old file is replaced, not appended to.
  std::ofstream(dir_ + "/tavo.old") << "an older generation";
  NextSecond();
  // The check finds st_size above maxSize. It copies the whole file over the truncated old file,
  // then truncates the log through fd, so this line starts the new log.
  GWLogWrite(log_, nullptr, GWLOG_ERROR, nullptr, 0, "second");
  EXPECT_EQ("error second\n", LogText());
  std::string old = ReadFile(dir_ + "/tavo.old");
  // The old file holds exactly the copied bytes: the first line at its start, then the zeros of
  // the extension. The older text is gone.
  EXPECT_EQ(10485761u, old.size());
  EXPECT_EQ(0u, old.find("error first\n"));
}

TEST_F(GWLogTest, ANewClockChecksTheFileAtItsFirstLine) {
  ASSERT_GE(GWLogOpenFile(log_), 0);
  log_->formatFlags = GWLOG_FMT_COMPACT_TIME;
  GWLogWrite(log_, nullptr, GWLOG_ERROR, nullptr, 0, "stamped");  // checked in this second
  ASSERT_EQ(0, truncate((dir_ + "/tavo.log").c_str(), 10485761));
  // Re-installing the clock clears the recorded second. Without that, the oversized file would go
  // unnoticed until the clock moved on.
  GWLogSetClock(FakeClock);  // as the next test's set-up does, in the same second
  log_->formatFlags = 0;
  GWLogWrite(log_, nullptr, GWLOG_ERROR, nullptr, 0, "rotated");
  EXPECT_EQ("error rotated\n", LogText());
}

TEST_F(GWLogTest, FileAtTheLimitIsNotRotated) {
  ASSERT_GE(GWLogOpenFile(log_), 0);
  log_->formatFlags = 0;
  // Rotation needs a size strictly above maxSize. At exactly the limit the file stays, and the
  // 8-byte line "error x\n" makes it limit plus 8.
  ASSERT_EQ(0, truncate((dir_ + "/tavo.log").c_str(), 10485760));
  NextSecond();
  GWLogWrite(log_, nullptr, GWLOG_ERROR, nullptr, 0, "x");
  EXPECT_FALSE(fs::exists(dir_ + "/tavo.old"));
  EXPECT_EQ(10485760u + 8u, fs::file_size(dir_ + "/tavo.log"));
}

TEST_F(GWLogTest, UnusableDirectoryFallsBackToStandardError) {
  fs::create_directories(dir_);
  std::ofstream(dir_ + "/plainfile") << "x";
  // The plain file in the path makes mkdir of sub fail. The paths are cleared and fd stays 2, so
  // the line goes to the captured standard error.
  std::string dirs = dirName_ + "/plainfile/sub";
  GWLogSetLogDir(log_, dirs.c_str());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(-1, GWLogOpenFile(log_));
  log_->formatFlags = 0;
  EXPECT_EQ(1, GWLogWrite(log_, "Tavo::Utils", GWLOG_ERROR, nullptr, 0, "Failed to open file"));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("mkdir(" + dir_ + "/plainfile/sub) failed: "));
  EXPECT_NE(std::string::npos, err.find("Tavo::Utils.error Failed to open file\n"));
  EXPECT_EQ(2, log_->fd);
  EXPECT_EQ(nullptr, log_->logPath);
}

TEST_F(GWLogTest, UnopenableFileFallsBackToStandardError) {
  // Creating the directories succeeds, but open fails with EISDIR; the logger then clears both
  // paths and sets fd to 2.
  fs::create_directories(dir_ + "/tavo.log");  // a directory where the file should be
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(-1, GWLogOpenFile(log_));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ("open(" + dir_ + "/tavo.log) failed: Is a directory\n", err);
  EXPECT_EQ(2, log_->fd);
  EXPECT_EQ(nullptr, log_->oldPath);
}

TEST_F(GWLogTest, LinesOfSeveralThreadsNeverInterleave) {
  // With the real clock, a file check can happen in the middle of the run, under the logger's
  // lock.
  GWLogSetClock(nullptr);  // real time, so the file check runs as it will
  ASSERT_GE(GWLogOpenFile(log_), 0);
  Install();
  constexpr int kThreads = 4;
  constexpr int kLines = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::string filler(200, static_cast<char>('a' + t));
      // Each line goes out in one write on an O_APPEND descriptor. Matching each thread's digit to
      // its filler letter catches a line that mixes two threads.
      for (int i = 0; i < kLines; ++i) GW_LOG(GWLOG_INFO, "mt", "%d %d %s", t, i, filler.c_str());
    });
  }
  for (auto& th : threads) th.join();
  std::vector<std::string> lines = Lines(LogText());
  ASSERT_EQ(static_cast<size_t>(kThreads * kLines), lines.size());
  // \d{1,6} because compact microseconds are not padded.
  const std::regex shape(
      R"(\d{14}\.\d{1,6} tavo\[p\d+\.t\d+\] mt\.info (\d) \d+ ([a-d])\2{199} \(gwlog_test:\d+\))");
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    EXPECT_EQ(m[1].str()[0] - '0', m[2].str()[0] - 'a') << line;
  }
}

TEST_F(GWLogTest, ModNameIsTheLastPathComponent) {
  EXPECT_STREQ("tavo", log_->modName);
  // A path without a slash is its own last component.
  GWLog* bare = GWLogCreate("c", "p", "plain");
  ASSERT_NE(nullptr, bare);
  EXPECT_STREQ("plain", bare->modName);
  EXPECT_EQ(2, bare->fd);
  EXPECT_EQ(10, bare->level);
  // 0xA00000 is 10 MiB, the size above which the file is rotated.
  EXPECT_EQ(0xA00000, bare->maxSize);
  GWLogDestroy(bare);
}

// The pieces of a line are built without printf, the message with one
// vsnprintf, and the thread id is asked once per thread: the lines must stay
// what the printf formats of the line give.
class GWLogLineTest : public GWLogTest {};

// Worked values: 5 microseconds are 0 milliseconds, padded to 000; 999999 gives 999. The level
// 2147483647 minus 51 gives debug2147483596. A module of 255 characters fills the piece, so it
// gets no full stop, and 300 is cut to 255.
TEST_F(GWLogLineTest, PiecesMatchTheirPrintfFormats) {
  const std::string m254(254, 'm'), m255(255, 'm'), m300(300, 'm');
  const std::string f255(255, 'f'), f300(300, 'f');
  struct {
    const char* what;
    uint32_t flags;
    long micros;
    const char* module;
    int level;
    const char* source;
    int line;
    std::string expected;
  } const kCases[] = {
      {"zero microseconds", GWLOG_FMT_COMPACT_TIME, 0, nullptr, 10, nullptr, 0,
       "20240314094501.0 error x\n"},
      {"microseconds not padded", GWLOG_FMT_COMPACT_TIME, 5, nullptr, 10, nullptr, 0,
       "20240314094501.5 error x\n"},
      {"six digits", GWLOG_FMT_COMPACT_TIME, 999999, nullptr, 10, nullptr, 0,
       "20240314094501.999999 error x\n"},
      {"milliseconds padded", GWLOG_FMT_READABLE_TIME, 5, nullptr, 10, nullptr, 0,
       "2024-03-14 09:45:01.000 error x\n"},
      {"milliseconds", GWLOG_FMT_READABLE_TIME, 999999, nullptr, 10, nullptr, 0,
       "2024-03-14 09:45:01.999 error x\n"},
      {"largest numbered debug", 0, 0, nullptr, 2147483647, nullptr, 0, "debug2147483596 x\n"},
      {"lowest level", 0, 0, nullptr, -2147483647 - 1, nullptr, 0, "panic x\n"},
      {"module of 254 keeps its full stop", 0, 0, m254.c_str(), 10, nullptr, 0,
       m254 + ".error x\n"},
      {"module of 255 loses it", 0, 0, m255.c_str(), 10, nullptr, 0, m255 + "error x\n"},
      {"longer module cut", 0, 0, m300.c_str(), 10, nullptr, 0, m255 + "error x\n"},
      {"empty module", 0, 0, "", 10, nullptr, 0, ".error x\n"},
      {"source directories dropped", GWLOG_FMT_LOCATION, 0, nullptr, 10, "a/b/c.cc", 2147483647,
       "error x (c.cc:2147483647)\n"},
      {"long source name cut", GWLOG_FMT_LOCATION, 0, nullptr, 10, f300.c_str(), 1,
       "error x (" + f255 + ":1)\n"},
      {"empty source name", GWLOG_FMT_LOCATION, 0, nullptr, 10, "dir/", 3, "error x (:3)\n"},
      {"launcher's line", 0xFFFFFFFF, 72311, "Tavo::Utils", 30, "tavoutils", 87,
       "20240314094501.72311 " + Tag() + "Tavo::Utils.info x (tavoutils:87)\n"},
  };
  ASSERT_GE(GWLogOpenFile(log_), 0);
  // The largest int threshold lets every case's level through, including the numbered debug
  // levels.
  GWLogSetLevel(log_, 2147483647);
  for (const auto& c : kCases) {
    ASSERT_EQ(0, ftruncate(log_->fd, 0));
    log_->formatFlags = c.flags;
    // Only the microseconds change, so this thread's cached date text is reused across cases.
    g_now.tv_usec = c.micros;
    EXPECT_EQ(1, GWLogWrite(log_, c.module, c.level, c.source, c.line, "x")) << c.what;
    EXPECT_EQ(c.expected, LogText()) << c.what;
  }
}

TEST_F(GWLogLineTest, ProcessTagCutsTheProgramNameAndKeepsTheSign) {
  GWLog* log = GWLogCreate("c", "p", ("/bin/" + std::string(300, 'n')).c_str());
  ASSERT_NE(nullptr, log);
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  // The pipe captures the line without any file; the tag holds the 300-character name cut to 255.
  log->fd = ends[1];
  log->formatFlags = GWLOG_FMT_PROCTAG;
  // A negative pid exercises Number's sign path; the minus sign is kept as %d would keep it.
  log->pid = -12;
  EXPECT_EQ(1, GWLogWrite(log, nullptr, GWLOG_ERROR, nullptr, 0, "x"));
  // Destroy leaves the descriptor open, so the write end is closed separately before reading.
  GWLogDestroy(log);
  close(ends[1]);
  char buf[512];
  ssize_t n = read(ends[0], buf, sizeof buf);
  close(ends[0]);
  EXPECT_EQ(std::string(255, 'n') + "[p-12.t" + std::to_string(syscall(SYS_gettid)) +
                "] error x\n",
            std::string(buf, n > 0 ? n : 0));
}

// Lines up to the logger's length, beyond the buffer that holds typical
// lines: a message is kept whole while it leaves room, and the line end
// needs two characters of room, like every piece.
TEST_F(GWLogLineTest, MessageFillsTheLineToItsLength) {
  ASSERT_GE(GWLogOpenFile(log_), 0);
  log_->formatFlags = 0;
  const std::string level = "error ";
  for (int length : {1024, 1500, 4096}) {
    log_->maxLineLength = length;
    // For a length of 1,024, room is 1,018. A message of 1,016 leaves 2, enough for the newline. A
    // message of 1,017 leaves 1, so the newline is dropped. A message of 1,018 does not fit and is
    // dropped. Lengths 1,500 and 4,096 take the heap path.
    const int room = length - static_cast<int>(level.size());
    struct {
      int message;
      const char* end;  // null: the message is dropped
    } const kCases[] = {
        {room - 2, "\n"},
        {room - 1, ""},
        {room, nullptr},
    };
    for (const auto& c : kCases) {
      ASSERT_EQ(0, ftruncate(log_->fd, 0));
      std::string message(c.message, 'q');
      EXPECT_EQ(1, GWLogWrite(log_, nullptr, GWLOG_ERROR, nullptr, 0, "%s", message.c_str()));
      std::string expected = c.end ? level + message + c.end : level + "\n";
      EXPECT_EQ(expected, LogText()) << length << " " << c.message;
    }
  }
}

TEST_F(GWLogLineTest, EachThreadShowsItsOwnId) {
  ASSERT_GE(GWLogOpenFile(log_), 0);
  log_->formatFlags = GWLOG_FMT_PROCTAG;
  GWLogWrite(log_, nullptr, GWLOG_ERROR, nullptr, 0, "main");
  long other = 0;
  std::thread([&] {
    other = syscall(SYS_gettid);
    GWLogWrite(log_, nullptr, GWLOG_ERROR, nullptr, 0, "thread");
    GWLogWrite(log_, nullptr, GWLOG_ERROR, nullptr, 0, "thread again");
  }).join();
  // The id is kept per thread, so the main thread's later line still shows the main id.
  GWLogWrite(log_, nullptr, GWLOG_ERROR, nullptr, 0, "main again");
  ASSERT_NE(syscall(SYS_gettid), other);
  EXPECT_EQ(Tag() + "error main\n" + Tag(other) + "error thread\n" + Tag(other) +
                "error thread again\n" + Tag() + "error main again\n",
            LogText());
}

// A forked child is a thread of its own: it must not show the id its parent
// kept. The record's pid stays the parent's.
TEST_F(GWLogLineTest, ForkedChildShowsItsOwnThreadId) {
  ASSERT_GE(GWLogOpenFile(log_), 0);
  log_->formatFlags = GWLOG_FMT_PROCTAG;
  // This line makes the parent keep its thread id in its thread-local copy, the copy fork would
  // hand to the child.
  GWLogWrite(log_, nullptr, GWLOG_ERROR, nullptr, 0, "parent");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit skips atexit handlers and passes success back through the exit status.
  if (child == 0) _exit(GWLogWrite(log_, nullptr, GWLOG_ERROR, nullptr, 0, "child") == 1 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  GWLogWrite(log_, nullptr, GWLOG_ERROR, nullptr, 0, "parent again");
  // The child's only thread has the child's process id as its thread id.
  EXPECT_EQ(Tag() + "error parent\n" + Tag(child) + "error child\n" + Tag() +
                "error parent again\n",
            LogText());
}

}  // namespace
