/*
 * Tests GWFileSink on real files in a scratch directory. The cases check which names exist while
 * writing, after commit and after an abandoned body, the permission bits, failures that stick, and
 * direct writing to a pipe, a symbolic link and an attached descriptor.
 */
#include "transport/file_sink.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test.h"

namespace {

using Names = std::vector<std::string>;

int Write(GWFileSink* sink, const std::string& bytes) {
  return sink->write(bytes.data(), static_cast<int>(bytes.size()));
}

// Each case writes "new body" in two pieces and then either commits or just lets the sink go. The
// inner block makes the destructor run before the directory is checked.
TEST(GWFileSinkTest, AFileTakesItsNameOnlyWhenTheBodyIsWhole) {
  struct {
    const char* why;
    const char* before;  // content at the name beforehand, or null for none
    bool commit;
    Names after;
    const char* content;  // at the name afterwards, or null for none
  } const kCases[] = {
      {"new file, committed", nullptr, true, {"a.jar"}, "new body"},
      {"old file replaced at commit", "old", true, {"a.jar"}, "new body"},
      {"new file, body cut short", nullptr, false, {}, nullptr},
      {"old file kept when the body is cut short", "old", false, {"a.jar"}, "old"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    ScratchDir dir;
    const std::string path = dir.File("a.jar");
    if (c.before) WriteFile(path, c.before);
    {
      GWFileSink sink;
      ASSERT_EQ(0, sink.open(path.c_str()));
      ASSERT_EQ(0, Write(&sink, "new "));
      ASSERT_EQ(0, Write(&sink, "body"));
      EXPECT_EQ(8, sink.written());
      // The body goes to a name of its own; the name stays as it was.
      EXPECT_EQ(c.before ? 2u : 1u, dir.Entries().size());
      if (c.before) {
        EXPECT_EQ("old", ReadFile(path));
      } else {
        EXPECT_NE(0, access(path.c_str(), F_OK));
      }
      if (c.commit) {
        EXPECT_EQ(0, sink.commit());
      }
    }
    EXPECT_EQ(c.after, dir.Entries());
    if (c.content) {
      EXPECT_EQ(c.content, ReadFile(path));
    }
  }
}

TEST(GWFileSinkTest, AFileIsMadeWithTheUmask) {
  ScratchDir dir;
  const std::string path = dir.File("body");
  // With umask 027 the creation mode 0666 becomes 0640. The umask is restored before the first
  // assertion, so a failure cannot leave it changed.
  const mode_t saved = umask(027);
  GWFileSink sink;
  const int opened = sink.open(path.c_str());
  umask(saved);
  ASSERT_EQ(0, opened);
  ASSERT_EQ(0, sink.commit());
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);
}

TEST(GWFileSinkTest, FailuresAreKeptAndLeaveNoFile) {
  ScratchDir dir;
  GWFileSink missing;
  // The directory does not exist, so creating the temporary file fails with ENOENT, which error()
  // then keeps.
  EXPECT_EQ(ENOENT, missing.open(dir.File("no/such/dir/a.jar").c_str()));
  EXPECT_EQ(ENOENT, missing.error());

  GWFileSink full;
  // /dev/full is not a regular file, so it is opened directly and its write fails with ENOSPC. No
  // temporary file appears in the scratch directory.
  ASSERT_EQ(0, full.open("/dev/full")) << "a device is opened as it is";
  EXPECT_EQ(ENOSPC, Write(&full, "bytes"));
  EXPECT_EQ(ENOSPC, Write(&full, "more")) << "the first failure sticks";
  EXPECT_EQ(ENOSPC, full.commit());
  EXPECT_EQ(ENOSPC, full.error());
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(GWFileSinkTest, APipeOrALinkIsWrittenDirectly) {
  ScratchDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  std::string received;
  // Opening a FIFO for writing blocks until a reader opens it, so the reader runs on its own
  // thread.
  std::thread reader([&] { received = ReadFile(fifo); });
  {
    GWFileSink sink;
    ASSERT_EQ(0, sink.open(fifo.c_str()));
    ASSERT_EQ(0, Write(&sink, "streamed"));
    EXPECT_EQ(0, sink.commit());
  }
  reader.join();
  EXPECT_EQ("streamed", received);

  const std::string target = dir.File("target");
  WriteFile(target, "old");
  ASSERT_EQ(0, symlink(target.c_str(), dir.File("link").c_str()));
  GWFileSink sink;
  ASSERT_EQ(0, sink.open(dir.File("link").c_str()));
  ASSERT_EQ(0, Write(&sink, "through"));
  EXPECT_EQ(0, sink.commit());
  EXPECT_EQ("through", ReadFile(target));
  // No temporary name is left behind: the link still points at the target, and the target received
  // the body.
  EXPECT_EQ((Names{"fifo", "link", "target"}), dir.Entries());
}

TEST(GWFileSinkTest, AnAttachedDescriptorStaysTheCallers) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  {
    GWFileSink sink;
    sink.attach(fds[1]);
    ASSERT_EQ(0, Write(&sink, "out"));
    EXPECT_EQ(0, sink.commit());
  }
  // A successful write after the sink is gone shows that neither commit nor the destructor closed
  // the attached descriptor.
  EXPECT_EQ(1, write(fds[1], "!", 1)) << "still open";
  close(fds[1]);
  char got[8] = {};
  EXPECT_EQ(4, read(fds[0], got, sizeof got));
  EXPECT_STREQ("out!", got);
  close(fds[0]);
}

}  // namespace
