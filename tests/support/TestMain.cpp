// Test entry: every test binary runs on the headless backend.
#include <gtest/gtest.h>

#include "platform/headless/HeadlessPlatform.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  platform::headless::Install();
  return RUN_ALL_TESTS();
}
