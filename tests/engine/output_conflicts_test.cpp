#include <gtest/gtest.h>

#include <set>

#include "engine/run/output_conflicts.h"

namespace tarvex {
namespace {

TEST(OutputConflicts, NumberedPathsGoBeforeTheExtension) {
  EXPECT_EQ(numberedPath("/out/a.jpg", 1), "/out/a (1).jpg");
  EXPECT_EQ(numberedPath("/out/a.b.jpg", 12), "/out/a.b (12).jpg");
  EXPECT_EQ(numberedPath("/out.d/name", 2), "/out.d/name (2)");
  EXPECT_EQ(numberedPath("/out/.jpg", 1), "/out/ (1).jpg");
}

struct CollisionCase {
  const char* name;
  std::vector<PlannedOutput> plan;
  std::vector<std::string> outputs;   // after the rule, in list order
  std::vector<std::string> warnings;  // renamed input -> given output
};

class CollisionTest : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(CollisionTest, TheFirstKeepsItsNameTheOthersAreNumbered) {
  const CollisionCase& c = GetParam();
  std::vector<PlannedOutput> plan = c.plan;
  std::vector<std::string> outputs, warnings;
  for (const OutputCollision& collision : separateCollidingOutputs(plan))
    warnings.push_back(collision.keptInput + " | " + collision.renamedInput + " -> " + collision.givenOutput);
  for (const PlannedOutput& p : plan) outputs.push_back(p.output);
  EXPECT_EQ(outputs, c.outputs);
  EXPECT_EQ(warnings, c.warnings);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Plans, CollisionTest, ::testing::Values(
  CollisionCase{"none", {{"/i/a.bmp", "/o/a.jpg"}, {"/i/b.bmp", "/o/b.jpg"}}, {"/o/a.jpg", "/o/b.jpg"}, {}},
  CollisionCase{"bmp_and_dib",
    {{"/i/a.bmp", "/o/a.jpg"}, {"/i/a.dib", "/o/a.jpg"}, {"/i/a.rle", "/o/a.jpg"}},
    {"/o/a.jpg", "/o/a (1).jpg", "/o/a (2).jpg"},
    {"/i/a.bmp | /i/a.dib -> /o/a (1).jpg", "/i/a.bmp | /i/a.rle -> /o/a (2).jpg"}},
  // A later input planned to "a (1).jpg" keeps it: the numbered name skips it.
  CollisionCase{"number_taken",
    {{"/i/x/a.bmp", "/o/a.jpg"}, {"/i/y/a.bmp", "/o/a.jpg"}, {"/i/a (1).bmp", "/o/a (1).jpg"}},
    {"/o/a.jpg", "/o/a (2).jpg", "/o/a (1).jpg"},
    {"/i/x/a.bmp | /i/y/a.bmp -> /o/a (2).jpg"}},
  CollisionCase{"mask_without_name",
    {{"/i/a.bmp", "/o/out"}, {"/i/b.bmp", "/o/out"}},
    {"/o/out", "/o/out (1)"},
    {"/i/a.bmp | /i/b.bmp -> /o/out (1)"}}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(OutputConflicts, TheWarningNamesBothInputs) {
  EXPECT_EQ(collisionWarning({"/i/a.bmp", "/i/a.dib", "/o/a.jpg", "/o/a (1).jpg"}),
            "/i/a.dib and /i/a.bmp would both be saved as /o/a.jpg; /i/a.dib is saved as /o/a (1).jpg");
}

struct ExistsCase {
  const char* name;
  ExistsPolicy policy;
  std::set<std::string> taken;
  ExistsAction action;
  const char* path;
  const char* reason;
  std::set<std::string> outdated = {};  // taken paths older than their input
};

class ExistsTest : public ::testing::TestWithParam<ExistsCase> {};

TEST_P(ExistsTest, ThePolicyDecides) {
  const ExistsCase& c = GetParam();
  const ExistsDecision d =
      decideExisting(c.policy, "/o/a.jpg", [&](const std::string& path) { return c.taken.contains(path); },
                     [&](const std::string& path) { return c.outdated.contains(path); });
  EXPECT_EQ(d.action, c.action);
  EXPECT_EQ(d.path, c.path);
  EXPECT_EQ(d.reason, c.reason);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Policies, ExistsTest, ::testing::Values(
  ExistsCase{"free",      ExistsPolicy::Fail,      {},                           ExistsAction::Write, "/o/a.jpg", ""},
  ExistsCase{"overwrite", ExistsPolicy::Overwrite, {"/o/a.jpg"},                 ExistsAction::Write, "/o/a.jpg", ""},
  ExistsCase{"skip",      ExistsPolicy::Skip,      {"/o/a.jpg"},                 ExistsAction::Skip,  "/o/a.jpg", "the output /o/a.jpg exists"},
  ExistsCase{"fail",      ExistsPolicy::Fail,      {"/o/a.jpg"},                 ExistsAction::Fail,  "/o/a.jpg", "the output /o/a.jpg exists already"},
  ExistsCase{"rename",    ExistsPolicy::Rename,    {"/o/a.jpg"},                 ExistsAction::Write, "/o/a (1).jpg", ""},
  ExistsCase{"rename_next", ExistsPolicy::Rename,  {"/o/a.jpg", "/o/a (1).jpg", "/o/a (2).jpg"}, ExistsAction::Write, "/o/a (3).jpg", ""},
  ExistsCase{"update_missing", ExistsPolicy::Update, {},                          ExistsAction::Write, "/o/a.jpg", ""},
  ExistsCase{"update_older", ExistsPolicy::Update, {"/o/a.jpg"},                  ExistsAction::Write, "/o/a.jpg", "", {"/o/a.jpg"}},
  ExistsCase{"update_current", ExistsPolicy::Update, {"/o/a.jpg"},                ExistsAction::Skip,  "/o/a.jpg", "the output /o/a.jpg is not older than its bitmap"}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(OutputConflicts, PolicyWords) {
  for (ExistsPolicy p : {ExistsPolicy::Overwrite, ExistsPolicy::Skip, ExistsPolicy::Rename, ExistsPolicy::Update,
                         ExistsPolicy::Fail})
    EXPECT_EQ(parseExistsPolicy(existsPolicyWord(p)), p);
  EXPECT_EQ(parseExistsPolicy("SKIP"), ExistsPolicy::Skip);
  EXPECT_EQ(parseExistsPolicy("keep"), std::nullopt);
  EXPECT_EQ(parseExistsPolicy(""), std::nullopt);
}

}  // namespace
}  // namespace tarvex
