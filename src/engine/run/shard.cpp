#include "engine/run/shard.h"

namespace tarvex {

namespace {

std::optional<int> shardNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 7) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<Shard> parseShard(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::optional<int> index = shardNumber(text.substr(0, slash));
  const std::optional<int> count = shardNumber(text.substr(slash + 1));
  if (!index || !count || *index < 1 || *index > *count || *count > kMaxShards) return std::nullopt;
  return Shard{*index, *count};
}

std::uint64_t shardHash(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

bool inShard(const Shard& shard, std::string_view relativePath) {
  if (shard.count <= 1) return true;
  return static_cast<int>(shardHash(relativePath) % static_cast<std::uint64_t>(shard.count)) + 1 == shard.index;
}

}  // namespace tarvex
