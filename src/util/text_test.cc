#include "util/text.h"

#include <gtest/gtest.h>

TEST(TextTest, StrMidEdges) {
  EXPECT_EQ(StrMid("ABCDEF", 3, 2), "CD");
  EXPECT_EQ(StrMid("ABCDEF", 3, 0), "CDEF");
}
