#include <gtest/gtest.h>

#include "platform/desktop_open.h"
#include "support/fake_opener.h"

namespace tarvex {
namespace {

using Calls = std::vector<std::vector<std::string>>;

// Whatever the target holds, the opener gets it as its one argument: no
// shell ever reads it.
TEST(OpenWithDesktop, HandsTheTargetOverAsOneArgument) {
  test::FakeOpener opener;
  const std::string hostile = "\"; rm -rf ~ $(touch /tmp/x) `id` | cat";
  ASSERT_TRUE(openWithDesktop(hostile));
  EXPECT_EQ(opener.calls(1), (Calls{{hostile}}));
}

TEST(OpenWithDesktop, RefusesTargetsThatReadAsOptions) {
  test::FakeOpener opener;
  EXPECT_FALSE(openWithDesktop(""));
  EXPECT_FALSE(openWithDesktop("--manual"));
  ASSERT_TRUE(openWithDesktop("mailto:a@b"));
  EXPECT_EQ(opener.calls(1), (Calls{{"mailto:a@b"}}));
}

}  // namespace
}  // namespace tarvex
