// The compact record of the names a run gives: every path comes back whole
// from its front-coded block, and a name is found only when it is the very
// path (a shared beginning or a grown table loses nothing).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/run/output_claims.h"

namespace tarvex {
namespace {

std::vector<std::string> someNames() {
  std::vector<std::string> names;
  for (int folder = 0; folder < 40; ++folder)
    for (int file = 0; file < 25; ++file)
      names.push_back("/out/d" + std::to_string(folder) + "/p" + std::to_string(file) + ".jpg");
  names.push_back("/out/d1/p1.jpg.jpg");  // the path before it plus more
  names.push_back("/o");                  // shorter than the one before
  names.push_back("");
  return names;
}

TEST(PathArena, GivesEveryPathBackWhole) {
  PathArena arena;
  const std::vector<std::string> names = someNames();
  for (const std::string& name : names) arena.add(name);
  ASSERT_EQ(arena.size(), names.size());
  for (std::uint32_t i = 0; i < names.size(); ++i) EXPECT_EQ(arena.at(i), names[i]) << i;
}

TEST(NameTable, FindsTheOwnerOfEachNameAndOnlyOfIt) {
  NameTable table;
  const std::vector<std::string> names = someNames();
  for (std::size_t i = 0; i < names.size(); ++i) table.claim(names[i], static_cast<int>(i) + 1, "in/" + std::to_string(i));
  table.claim(names[3], 999, "other");  // the first claim stays
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(table.ownerOf(names[i]), static_cast<int>(i) + 1) << names[i];
    EXPECT_EQ(table.ownerInput(names[i]), "in/" + std::to_string(i));
  }
  for (const char* unknown : {"/out/d1/p1.jp", "/out/d1/p1.jpg ", "/out/d40/p0.jpg", "/out"}) {
    EXPECT_EQ(table.ownerOf(unknown), 0) << unknown;
    EXPECT_EQ(table.ownerInput(unknown), "");
  }
}

}  // namespace
}  // namespace tarvex
