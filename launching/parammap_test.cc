/*
 * Drives every parameter-map function over one table, checking that values are copied, replaced,
 * removed and cleared as the header describes.
 */
#include "launching/parammap.h"

#include <gtest/gtest.h>

#include "support/hash.h"

namespace {

// The sanitizer build shows whether replaced, removed and cleared values are
// freed.
TEST(ParamMapTest, ValuesAreCopiesOwnedByTheMap) {
  GWHash map;
  char value[] = "one";
  PutParamValue(&map, "a", value);
  // Changing the source buffer after the put must leave the stored "one" unchanged.
  value[0] = 'X';
  EXPECT_STREQ("one", FindParamValue(&map, "a")) << "a copy is stored";
  PutParamValue(&map, "a", "two");
  PutParamValue(&map, "A", nullptr);
  PutParamValue(&map, nullptr, "ignored");
  EXPECT_STREQ("two", FindParamValue(&map, "a"));
  EXPECT_STREQ("", FindParamValue(&map, "A")) << "names are compared exactly; null is empty";
  // Two entries: the null name stored nothing, and "A" is a different key from "a".
  EXPECT_EQ(2, map.count());
  RemoveParamValue(&map, "a");
  RemoveParamValue(&map, "absent");
  EXPECT_EQ(nullptr, FindParamValue(&map, "a"));
  PutParamValue(&map, "b", "three");
  ClearParamValues(&map);
  EXPECT_EQ(0, map.count());
}

}  // namespace
