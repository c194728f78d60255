#include "platform/resource_limits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "platform/processors.h"
#include "platform/whole_file.h"

namespace tarvex {

namespace {

// clang-format off
constexpr std::string_view kCgroupMount  = "/sys/fs/cgroup";
constexpr std::size_t      kMaxSmallFile = 64 * 1024;  // /proc/meminfo and the cgroup files are far smaller

// The files that hold a group's limits and use, by version.
struct LimitFiles {
  const char* cpuQuota;      // v2: "quota period"; v1: the quota alone, -1 = none
  const char* cpuPeriod;     // v1 only
  const char* memoryLimit;
  const char* memoryUsed;
};
constexpr LimitFiles kV1Files{"cpu.cfs_quota_us", "cpu.cfs_period_us", "memory.limit_in_bytes", "memory.usage_in_bytes"};
constexpr LimitFiles kV2Files{"cpu.max",          nullptr,             "memory.max",            "memory.current"};
// clang-format on

const LimitFiles& filesOf(CgroupVersion version) { return version == CgroupVersion::V1 ? kV1Files : kV2Files; }

std::optional<std::int64_t> parseNumber(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

std::optional<std::string> readSmallFile(const std::string& path) {
  std::string reason;
  return readWholeFile(path, reason, kMaxSmallFile);
}

std::optional<std::int64_t> readNumber(const std::string& path) {
  std::optional<std::string> text = readSmallFile(path);
  return text ? parseNumber(*text) : std::nullopt;
}

// Calls `read` for the group's folder and each folder above it up to `root`,
// and keeps the smallest value any of them gives: a parent's limit binds its
// children too.
template <typename T>
std::optional<T> tightestInChain(const std::string& root, std::string group,
                                 const std::function<std::optional<T>(const std::string& folder)>& read) {
  std::optional<T> tightest;
  for (;;) {
    if (std::optional<T> value = read(root + group)) tightest = tightest ? std::min(*tightest, *value) : *value;
    if (group.empty()) return tightest;
    group.erase(group.rfind('/'));
  }
}

bool hasController(std::string_view controllers, std::string_view wanted) {
  for (std::size_t start = 0; start <= controllers.size();) {
    std::size_t end = std::min(controllers.find(',', start), controllers.size());
    if (controllers.substr(start, end - start) == wanted) return true;
    start = end + 1;
  }
  return false;
}

// Every hierarchy of this process that holds `controller`: (mount folder,
// group, version). cgroup v2 holds all controllers.
struct Hierarchy {
  std::string root;
  std::string group;
  CgroupVersion version;
};
std::vector<Hierarchy> hierarchiesWith(std::string_view controller) {
  std::vector<Hierarchy> found;
  std::optional<std::string> text = readSmallFile("/proc/self/cgroup");
  if (!text) return found;
  for (const CgroupMembership& m : parseCgroupMemberships(*text)) {
    if (m.controllers.empty()) found.push_back({std::string(kCgroupMount), m.group, CgroupVersion::V2});
    else if (hasController(m.controllers, controller))
      found.push_back({std::string(kCgroupMount) + "/" + m.controllers, m.group, CgroupVersion::V1});
  }
  return found;
}

}  // namespace

std::vector<CgroupMembership> parseCgroupMemberships(std::string_view procCgroup) {
  std::vector<CgroupMembership> memberships;
  for (std::size_t start = 0; start < procCgroup.size();) {
    std::size_t end = std::min(procCgroup.find('\n', start), procCgroup.size());
    std::string_view line = procCgroup.substr(start, end - start);
    start = end + 1;
    std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) continue;
    std::string group(line.substr(second + 1));
    if (group == "/") group.clear();
    std::string_view controllers = line.substr(first + 1, second - first - 1);
    if (controllers.starts_with("name=")) continue;  // a named hierarchy carries no limits
    memberships.push_back({std::string(controllers), group});
  }
  return memberships;
}

std::optional<double> parseCpuMax(std::string_view text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  std::optional<std::int64_t> quota = parseNumber(text.substr(0, blank));
  std::optional<std::int64_t> period = parseNumber(text.substr(blank + 1));
  if (!quota || !period || *quota == 0 || *period == 0) return std::nullopt;
  return static_cast<double>(*quota) / static_cast<double>(*period);
}

std::optional<std::int64_t> parseMemAvailable(std::string_view meminfo) {
  constexpr std::string_view key = "MemAvailable:";
  std::size_t at = meminfo.find(key);
  if (at == std::string_view::npos || (at != 0 && meminfo[at - 1] != '\n')) return std::nullopt;
  std::string_view rest = meminfo.substr(at + key.size());
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  rest = rest.substr(0, rest.find(' '));  // the value is in kB
  std::optional<std::int64_t> kilobytes = parseNumber(rest);
  if (!kilobytes) return std::nullopt;
  return *kilobytes * 1024;
}

std::optional<double> cgroupCpuLimit(const std::string& root, const std::string& group, CgroupVersion version) {
  const LimitFiles& files = filesOf(version);
  return tightestInChain<double>(root, group, [&](const std::string& folder) -> std::optional<double> {
    if (version == CgroupVersion::V2) {
      std::optional<std::string> text = readSmallFile(folder + "/" + files.cpuQuota);
      return text ? parseCpuMax(*text) : std::nullopt;
    }
    // A quota of -1 reads as no number: no quota.
    std::optional<std::int64_t> quota = readNumber(folder + "/" + files.cpuQuota);
    std::optional<std::int64_t> period = readNumber(folder + "/" + files.cpuPeriod);
    if (!quota || !period || *quota == 0 || *period == 0) return std::nullopt;
    return static_cast<double>(*quota) / static_cast<double>(*period);
  });
}

std::optional<std::int64_t> cgroupMemoryLeft(const std::string& root, const std::string& group,
                                             CgroupVersion version) {
  const LimitFiles& files = filesOf(version);
  return tightestInChain<std::int64_t>(root, group, [&](const std::string& folder) -> std::optional<std::int64_t> {
    // v2 writes "max" for no limit, which reads as no number.
    std::optional<std::int64_t> limit = readNumber(folder + "/" + files.memoryLimit);
    if (!limit) return std::nullopt;
    std::optional<std::int64_t> used = readNumber(folder + "/" + files.memoryUsed);
    return std::max<std::int64_t>(*limit - used.value_or(0), 0);
  });
}

unsigned poolProcessorCount() {
  unsigned count = usableProcessorCount();
  for (const Hierarchy& h : hierarchiesWith("cpu"))
    if (std::optional<double> quota = cgroupCpuLimit(h.root, h.group, h.version))
      count = std::min(count, static_cast<unsigned>(std::max(1.0, std::ceil(*quota))));
  return std::max(count, 1u);
}

std::optional<std::int64_t> availableMemoryBytes() {
  std::optional<std::string> meminfo = readSmallFile("/proc/meminfo");
  std::optional<std::int64_t> available = meminfo ? parseMemAvailable(*meminfo) : std::nullopt;
  for (const Hierarchy& h : hierarchiesWith("memory"))
    if (std::optional<std::int64_t> left = cgroupMemoryLeft(h.root, h.group, h.version))
      available = available ? std::min(*available, *left) : *left;
  return available;
}

}  // namespace tarvex
