/*
 * Table tests for splitting archive lists and for the path check, each failing case named in its
 * message.
 */
#include "launching/appletarchive.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Pieces keep their spaces and empty pieces survive, so callers must trim and skip empties
// themselves.
TEST(SplitArchiveListTest, SplitsAtEveryCommaAndKeepsThePiecesAsTheyStand) {
  struct {
    std::string archive;
    std::vector<std::string> pieces;
  } const kCases[] = {
      {"a.jar", {"a.jar"}},
      {"a.jar,b.jar", {"a.jar", "b.jar"}},
      {"", {""}},
      {"a.jar,", {"a.jar", ""}},
      {",,", {"", "", ""}},
      {"a.jar, b.jar ", {"a.jar", " b.jar "}},
      {"/a.jar,dummyDMZ.jar", {"/a.jar", "dummyDMZ.jar"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.pieces, SplitArchiveList(c.archive)) << c.archive;
}

// "." and names that merely contain ".." pass, since only a whole ".." component is refused;
// "/../" fails on its second component, after an empty first one.
TEST(StaysInAppletDirectoryTest, RefusesClimbingAndControlBytes) {
  const char* const kStays[] = {
      "a.jar", "/a.jar", "", "sub/a.jar", "/vexa-cached/demo/", "..a.jar", "a..", "a/..b/c",
      ".", "./a.jar", " a.jar", "a\x7f.jar", "\xc3\xa9.jar",
  };
  for (const char* path : kStays) EXPECT_TRUE(StaysInAppletDirectory(path)) << path;
  struct {
    std::string path;
    const char* reason;
  } const kRefused[] = {
      {"..", "the parent"},
      {"../x.jar", "climbs first"},
      {"../../x.jar", "climbs twice"},
      {"sub/../../x.jar", "climbs past its own directory"},
      {"a/..", "a '..' component at the end"},
      {"/../", "a code base path that climbs"},
      {"a\tb.jar", "a tab"},
      {"a\nb.jar", "a line end"},
      {std::string("a\0b.jar", 7), "a NUL"},
      {"a.jar\x1f", "a control byte at the end"},
  };
  for (const auto& c : kRefused) EXPECT_FALSE(StaysInAppletDirectory(c.path)) << c.reason;
}

}  // namespace
