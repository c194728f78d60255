// --shard=K/N: one of N machines (or tasks of a job array) converts its share
// of a run. Every shard lists and plans the whole input alike, so names,
// clash numbers and "%n%" are those of a single run; a file belongs to the
// shard its path below the folder given hashes to, so the share of a file
// never moves when other files are added.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvex {

struct Shard {
  int index = 1;  // K, counted from 1
  int count = 1;  // N; 1 = the whole run
};

// The most shards a run may be split into.
inline constexpr int kMaxShards = 1000000;

// "K/N" with 1 <= K <= N <= kMaxShards, plain decimal digits; nullopt else.
std::optional<Shard> parseShard(std::string_view text);

// FNV-1a, 64 bits, of the bytes of `text`: offset basis 14695981039346656037,
// prime 1099511628211.
std::uint64_t shardHash(std::string_view text);

// True when the file at `relativePath` (its folder below the folder given and
// its name, "scans/2024/a.bmp"; a file named alone is its name) belongs to
// `shard`: shardHash(relativePath) mod N + 1 == K.
bool inShard(const Shard& shard, std::string_view relativePath);

}  // namespace tarvex
