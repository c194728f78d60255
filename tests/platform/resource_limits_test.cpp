#include <gtest/gtest.h>

#include <filesystem>

#include "platform/processors.h"
#include "platform/resource_limits.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

TEST(ResourceLimits, ParsesTheKernelsTexts) {
  EXPECT_EQ(parseCpuMax("150000 100000\n"), 1.5);
  EXPECT_EQ(parseCpuMax("max 100000\n"), std::nullopt);
  EXPECT_EQ(parseCpuMax("garbage"), std::nullopt);
  EXPECT_EQ(parseMemAvailable("MemTotal:       24677020 kB\nMemAvailable:   22935012 kB\n"),
            22935012ll * 1024);
  EXPECT_EQ(parseMemAvailable("MemTotal:       24677020 kB\n"), std::nullopt);
  EXPECT_EQ(parseMemAvailable("XMemAvailable: 5 kB\n"), std::nullopt);

  const std::vector<CgroupMembership> m =
      parseCgroupMemberships("9:name=systemd:/\n4:memory:/box/7e03\n1:cpu,cpuacct:/\n0::/user.slice/a\n");
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].controllers, "memory");
  EXPECT_EQ(m[0].group, "/box/7e03");
  EXPECT_EQ(m[1].controllers, "cpu,cpuacct");
  EXPECT_EQ(m[1].group, "");
  EXPECT_EQ(m[2].controllers, "");
  EXPECT_EQ(m[2].group, "/user.slice/a");
}

// A cgroup hierarchy written out in a temporary folder: `files` maps a path
// below its root to the file's text.
fs::path fakeHierarchy(const test::TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  const fs::path root = dir / "cgroup";
  for (const auto& [path, text] : files) {
    fs::create_directories((root / path).parent_path());
    test::writeFile(root / path, text);
  }
  return root;
}

TEST(ResourceLimits, TheTightestLimitOfTheGroupAndItsParentsCounts) {
  test::TempDir dir;
  const fs::path v2 = fakeHierarchy(dir, {{"a/cpu.max", "400000 100000\n"},
                                          {"a/b/cpu.max", "max 100000\n"},
                                          {"a/b/c/cpu.max", "250000 100000\n"},
                                          {"a/memory.max", "1000000\n"},
                                          {"a/memory.current", "400000\n"},
                                          {"a/b/memory.max", "max\n"},
                                          {"a/b/memory.current", "300000\n"}});
  EXPECT_EQ(cgroupCpuLimit(v2.string(), "/a/b/c", CgroupVersion::V2), 2.5);
  EXPECT_EQ(cgroupCpuLimit(v2.string(), "/a/b", CgroupVersion::V2), 4.0);
  EXPECT_EQ(cgroupCpuLimit(v2.string(), "", CgroupVersion::V2), std::nullopt);
  EXPECT_EQ(cgroupMemoryLeft(v2.string(), "/a/b", CgroupVersion::V2), 600000);
  EXPECT_EQ(cgroupMemoryLeft(v2.string(), "/x", CgroupVersion::V2), std::nullopt);
}

TEST(ResourceLimits, VersionOneFilesCountToo) {
  test::TempDir dir;
  // A container sees its own group as the root: the group named in
  // /proc/self/cgroup is not there, the root's files are.
  const fs::path v1 = fakeHierarchy(dir, {{"cpu.cfs_quota_us", "150000\n"},
                                          {"cpu.cfs_period_us", "100000\n"},
                                          {"memory.limit_in_bytes", "2000000\n"},
                                          {"memory.usage_in_bytes", "500000\n"},
                                          {"free/cpu.cfs_quota_us", "-1\n"},
                                          {"free/cpu.cfs_period_us", "100000\n"}});
  EXPECT_EQ(cgroupCpuLimit(v1.string(), "/not/here", CgroupVersion::V1), 1.5);
  EXPECT_EQ(cgroupMemoryLeft(v1.string(), "/not/here", CgroupVersion::V1), 1500000);
  EXPECT_EQ(cgroupCpuLimit(v1.string(), "/free", CgroupVersion::V1), 1.5) << "the root's quota binds";
}

TEST(ResourceLimits, ThisProcessGetsWhatItMayUse) {
  const unsigned pool = poolProcessorCount();
  EXPECT_GE(pool, 1u);
  EXPECT_LE(pool, usableProcessorCount());
  std::optional<std::int64_t> memory = availableMemoryBytes();
  ASSERT_TRUE(memory);
  EXPECT_GT(*memory, 0);
}

}  // namespace
}  // namespace tarvex
