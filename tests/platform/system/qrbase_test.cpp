/*
 * Checks the qrbase functions' call counts and the failures that SetQrbaseFailures requests for
 * each init function separately.
 */
#include "qrbase/qrbase.h"

#include <gtest/gtest.h>

namespace {

TEST(Qrbase, CountsCallsAndFailsOnRequest) {
  ResetQrbase();
  EXPECT_NE(baseinitNoExceptionC(), 0);
  EXPECT_NE(featinitC(), 0);
  SetQrbaseFailures(true, false);
  EXPECT_EQ(baseinitNoExceptionC(), 0);
  EXPECT_NE(featinitC(), 0);
  SetQrbaseFailures(false, true);
  EXPECT_NE(baseinitNoExceptionC(), 0);
  EXPECT_EQ(featinitC(), 0);
  featendC();
  const QrbaseCalls calls = QrbaseCallCounts();
  // The failed call counts too: three calls, one of them answering 0.
  EXPECT_EQ(calls.baseinit, 3);
  EXPECT_EQ(calls.featinit, 3);
  EXPECT_EQ(calls.featend, 1);
  ResetQrbase();
  EXPECT_EQ(QrbaseCallCounts().baseinit, 0);
  // Reset also withdrew the requested featinitC failure.
  EXPECT_NE(featinitC(), 0);
  ResetQrbase();
}

}  // namespace
