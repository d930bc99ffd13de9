/*
 * Tests masking on cookie headers, a code base, a query, a quoted value, an empty value and text
 * without keys.
 */
#include "support/sessionmask.h"

#include <gtest/gtest.h>


namespace {

struct MaskCase {
  const char* text;
  const char* shown;
};

TEST(SessionMaskTest, ReplacesEverySessionValue) {
  // A lone '+' stays inside a value, so "x/y+z" is masked up to the "+/"; a key keeps the case it
  // had in the text.
  const MaskCase kCases[] = {
      {"a=1; GWID=abc; GWDID=xyz", "a=1; GWID=xxxx; GWDID=xxxx"},
      {"GWDID=xyz;GWID=abc", "GWDID=xxxx;GWID=xxxx"},
      // A code base with the session embedded keeps its path around it.
      {"/vexa-cached/x,GWID=abc,GWDID=x/y+z+/a.jar", "/vexa-cached/x,GWID=xxxx,GWDID=xxxx+/a.jar"},
      {"/p?gwid=abc&x=1", "/p?gwid=xxxx&x=1"},
      {"\"GWID=abc def\"", "\"GWID=xxxx def\""},
      {"GWID=", "GWID=xxxx"},
      {"GWIDGWID=a", "GWIDGWID=xxxx"},
      {"no session here", "no session here"},
      {"", ""},
  };
  for (const MaskCase& c : kCases) {
    EXPECT_STREQ(c.shown, MaskSessionValues(c.text).str()) << c.text;
  }
}

TEST(SessionMaskTest, NullIsEmpty) { EXPECT_STREQ("", MaskSessionValues(nullptr).str()); }

}  // namespace
