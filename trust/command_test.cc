/*
 * Tests the command runner against real programs: quoting of log text, words a shell would split
 * or run reaching the program whole, exit status and signals mapping to true or false with their
 * log lines, child output kept off descriptor 1, and the two-stage pipe.
 */
#include "trust/command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/test.h"

namespace {

TEST(CommandTest, TextQuotesWhatAShellWouldSplit) {
  struct {
    Command command;
    const char* text;
  } const kCases[] = {
      {{"unzip", "-j", "-q", "/tmp/w/a.zip", "-d", "/tmp/w"}, "unzip -j -q /tmp/w/a.zip -d /tmp/w"},
      {{"cp", "--", "/home/a b/x", "/y"}, "cp -- '/home/a b/x' /y"},
      {{"mkdir", "-p", "/h/it's;rm -rf ~"}, "mkdir -p '/h/it'\\''s;rm -rf ~'"},
      {{"sed", "-e", "s/9.1.1/9.1.1812/"}, "sed -e s/9.1.1/9.1.1812/"},
      {{"echo", "", "$(x)"}, "echo '' '$(x)'"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.text, CommandText(c.command));
  EXPECT_EQ("a 1 && b", CommandText({{"a", "1"}, {"b"}}, " && "));
}

TEST(CommandTest, EachArgumentReachesTheProgramAsIs) {
  ScratchDir dir;
  ScopedChdir inside(dir.path());  // where a shell would have touched e and f
  // Words that a shell would split, expand or end a command at.
  const std::string source = dir.File("a b \"c\" 'd';touch e $(touch f)");
  const std::string target = dir.File("g;h |i");
  WriteFile(source, "content");
  EXPECT_TRUE(RunCommand({"cp", "--", source, target}));
  EXPECT_EQ("content", ReadFile(target));
  // Neither file exists, so the semicolon, $( ) and quotes in the names were taken as plain
  // characters.
  EXPECT_NE(0, access("e", F_OK));
  EXPECT_NE(0, access("f", F_OK));
}

TEST(CommandTest, ExitStatusDecides) {
  struct {
    Command command;
    bool ok;
    const char* logged;
  } const kCases[] = {
      {{"true"}, true, ""},
      {{"false"}, false, "installer.error false exited with status 1"},
      {{"sh", "-c", "kill -TERM $$"}, false, "installer.error sh ended by signal 15"},
      {{"/nonexistent/program"}, false, "installer.error Unable to start /nonexistent/program"},
  };
  // The sh case kills its own process with SIGTERM to reach the signal branch; an empty logged
  // text skips the log check.
  for (const auto& c : kCases) {
    LogCapture log;
    EXPECT_EQ(c.ok, RunCommand(c.command)) << c.command[0];
    if (*c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
  }
}

TEST(CommandTest, StandardOutputStaysOffTheBrowsersChannel) {
  ScratchDir dir;
  // Flush first so text buffered in stdout is not written into the capture file after the swap.
  fflush(stdout);
  int saved = dup(1);
  int file = open(dir.File("stdout").c_str(), O_WRONLY | O_CREAT, 0600);
  dup2(file, 1);
  // Descriptor 1 points at the file here, so any byte a child wrote to its inherited standard
  // output would show up in it.
  bool ran = RunCommand({"echo", "not a frame"}) && RunPipe({"echo", "a"}, {"cat"});
  dup2(saved, 1);
  close(saved);
  close(file);
  EXPECT_TRUE(ran);
  EXPECT_EQ("", ReadFile(dir.File("stdout")));
}

TEST(CommandTest, PipeHandsTheFirstOutputToTheSecond) {
  std::string output;
  // The C++ escapes leave a backslash and n for printf, which turns them into newlines; sort -r
  // then reverses the two lines.
  EXPECT_TRUE(RunPipe({"printf", "a\\nb\\n"}, {"sort", "-r"}, &output));
  EXPECT_EQ("b\na\n", output);
}

TEST(CommandTest, PipeFailsWhenEitherSideFails) {
  struct {
    Command producer;
    Command consumer;
    const char* logged;
  } const kCases[] = {
      {{"false"}, {"cat"}, "false exited with status 1"},
      {{"echo", "x"}, {"false"}, "false exited with status 1"},
      {{"echo", "x"}, {"/nonexistent/program"}, "Unable to start /nonexistent/program"},
      // The consumer leaves early: the producer ends by SIGPIPE, as under a shell.
      {{"yes"}, {"head", "-c", "1"}, "yes ended by signal 13"},
  };
  for (const auto& c : kCases) {
    LogCapture log;
    std::string output;
    EXPECT_FALSE(RunPipe(c.producer, c.consumer, &output)) << c.logged;
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
  }
}

}  // namespace
