// The shares of --shard: the words it takes, and a hash that the manual
// documents and that must never change (a rerun of a shard would convert
// other files).
#include "engine/run/shard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvex {
namespace {

struct ShardWords {
  const char* text;
  std::optional<Shard> shard;
};

TEST(ShardTest, TakesKOfNCountedFromOne) {
  const ShardWords cases[] = {
      {"1/1", Shard{1, 1}}, {"3/7", Shard{3, 7}}, {"7/7", Shard{7, 7}}, {"1000000/1000000", Shard{1000000, 1000000}},
      {"0/3", std::nullopt}, {"4/3", std::nullopt}, {"1/0", std::nullopt}, {"1/1000001", std::nullopt},
      {"-1/3", std::nullopt}, {"+1/3", std::nullopt}, {"1 /3", std::nullopt}, {"1/3/5", std::nullopt},
      {"/3", std::nullopt}, {"1/", std::nullopt}, {"3", std::nullopt}, {"", std::nullopt},
  };
  for (const ShardWords& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Shard> shard = parseShard(c.text);
    ASSERT_EQ(shard.has_value(), c.shard.has_value());
    if (shard) {
      EXPECT_EQ((std::pair{shard->index, shard->count}), (std::pair{c.shard->index, c.shard->count}));
    }
  }
}

// The published test values of 64-bit FNV-1a.
TEST(ShardTest, HashIsFnv1a64) {
  EXPECT_EQ(shardHash(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(shardHash("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(shardHash("foobar"), 0x85944171f73967e8ull);
}

TEST(ShardTest, EveryPathIsInExactlyOneShard) {
  for (int count : {1, 2, 3, 7}) {
    std::vector<int> sizes(static_cast<std::size_t>(count));
    for (int i = 0; i < 700; ++i) {
      const std::string path = "d" + std::to_string(i % 9) + "/scan " + std::to_string(i) + ".bmp";
      int owners = 0;
      for (int index = 1; index <= count; ++index)
        if (inShard({index, count}, path)) owners += 1, sizes[static_cast<std::size_t>(index - 1)] += 1;
      EXPECT_EQ(owners, 1) << path;
    }
    // No shard is left nearly empty.
    for (int size : sizes) EXPECT_GT(size, 700 / count / 2) << count;
  }
}

}  // namespace
}  // namespace tarvex
