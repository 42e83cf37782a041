/*
 * Checks that velda::Exception joins source and message with ": ", even when both are empty or
 * read through std::exception.
 */
#include "Exception.h"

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
