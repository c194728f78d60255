// What the machine lets this process use for a pool of workers: processors,
// with the control group's CPU quota counted, and memory still available,
// with the control group's memory limit counted. Both cgroup v2 and the v1
// controllers (still found in containers) are read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

// The processors a pool may keep busy: the affinity mask's count, lowered to
// the control group's CPU quota rounded up (a quota of 1.5 processors gives
// 2). At least 1.
unsigned poolProcessorCount();

// Bytes of memory this process may still take: the kernel's MemAvailable,
// lowered to what the control group's memory limit leaves (limit less use)
// in its group and every group above it. nullopt when neither is known.
std::optional<std::int64_t> availableMemoryBytes();

// The pieces, apart for their tests.

// One line of /proc/self/cgroup: "4:memory:/a/b" -> {"memory", "/a/b"};
// cgroup v2's "0::/a/b" has no controllers.
struct CgroupMembership {
  std::string controllers;  // "" for v2, else e.g. "cpu,cpuacct"
  std::string group;        // "" for the root, else starting with "/"
};
std::vector<CgroupMembership> parseCgroupMemberships(std::string_view procCgroup);

// The processors a cgroup v2 "cpu.max" text allows ("150000 100000" -> 1.5);
// nullopt for "max" (no quota) or text that is not a quota.
std::optional<double> parseCpuMax(std::string_view text);
// MemAvailable of a /proc/meminfo text, in bytes; nullopt when missing.
std::optional<std::int64_t> parseMemAvailable(std::string_view meminfo);

enum class CgroupVersion { V1, V2 };

// The tightest CPU quota, in processors, of the group `group` of the
// hierarchy mounted at `root` and of every group above it up to `root`.
std::optional<double> cgroupCpuLimit(const std::string& root, const std::string& group, CgroupVersion version);
// The least memory left (limit less use) in the same chain, in bytes.
std::optional<std::int64_t> cgroupMemoryLeft(const std::string& root, const std::string& group,
                                             CgroupVersion version);

}  // namespace tarvex
