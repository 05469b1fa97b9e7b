#include <gtest/gtest.h>

#include "support/harness.h"

using namespace testing_support;

TEST(FirstRunTest, EmptyDirectoryShowsMissingConfiguration) {
  TempDir dir;
  RunResult run = RunKandu(dir.path, {.argv0 = "kandu"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, TitleBytes() + "Ich kann die Datei 'kandu.CFG' nicht oeffnen !?!\n" +
                         "Nichts zu tun...\n" + ClosingBytes());
}
