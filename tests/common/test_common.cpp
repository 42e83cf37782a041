#include "Exception.h"
#include "utils.h"

#include <gtest/gtest.h>

TEST(Exception, WhatJoinsSourceAndMessage) {
  const velda::Exception error("Morvath", "no cycles specified (@cycles)");
  EXPECT_STREQ(error.what(), "Morvath: no cycles specified (@cycles)");
}

TEST(Exception, WhatIsReachedThroughStdException) {
  const velda::Exception error("", "");
  const std::exception& base = error;
  EXPECT_STREQ(base.what(), ": ");
}

TEST(Max3, ReturnsLargestValue) {
  struct Case {
    int a, b, c, largest;
  };
  for (const Case& t : {Case{1, 2, 3, 3}, Case{3, 2, 1, 3}, Case{1, 3, 2, 3}, Case{-5, -7, -6, -5},
                        Case{4, 4, 4, 4}}) {
    int a = t.a, b = t.b, c = t.c;
    EXPECT_EQ(max3(a, b, c), t.largest) << t.a << " " << t.b << " " << t.c;
  }
}

TEST(Max3, EarlierArgumentWinsATie) {
  int a = 2, b = 2, c = 1;
  EXPECT_EQ(&max3(a, b, c), &a);
  int d = 1, e = 3, f = 3;
  EXPECT_EQ(&max3(d, e, f), &e);
  int g = 3, h = 1, i = 3;
  EXPECT_EQ(&max3(g, h, i), &g);
}
