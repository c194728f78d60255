#include "engine/run/output_conflicts.h"

#include <unordered_map>
#include <unordered_set>

#include "core/settings.h"
#include "core/text.h"
#include "platform/paths.h"

namespace tarvex {

namespace {

// The words are the "Exists" setting's own; its choices' values are the
// policies in their order.
const SettingDescriptor& existsSetting() { return *settingOf(&ConversionSettings::existsPolicy); }

// No run has this many files of one name; a bound keeps a broken `taken`
// from looping for ever.
constexpr int kMaxNumber = 1'000'000;

}  // namespace

std::string numberedPath(std::string_view path, int n) {
  const std::string folder = folderPart(path);
  const std::string name = fileNamePart(path);
  const std::string extension = extensionPart(name);
  const std::string stem = extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
  const std::string number = " (" + std::to_string(n) + ")";
  if (extension.empty()) return folder + name + number;
  return folder + stem + number + "." + extension;
}

std::vector<OutputCollision> separateCollidingOutputs(std::vector<PlannedOutput>& plan) {
  // Only asked whether a path is there: no order is needed.
  std::unordered_set<std::string> planned;
  planned.reserve(plan.size());
  for (const PlannedOutput& entry : plan) planned.insert(entry.output);
  std::unordered_map<std::string, std::string> owner;  // output path -> the input that has it
  owner.reserve(plan.size());
  std::vector<OutputCollision> collisions;
  for (PlannedOutput& entry : plan) {
    auto [at, first] = owner.emplace(entry.output, entry.input);
    if (first) continue;
    std::string given;
    for (int n = 1; n <= kMaxNumber; ++n) {
      given = numberedPath(entry.output, n);
      if (!planned.contains(given) && !owner.contains(given)) break;
    }
    collisions.push_back({at->second, entry.input, entry.output, given});
    owner.emplace(given, entry.input);
    entry.output = given;
  }
  return collisions;
}

std::string collisionWarning(const OutputCollision& c) {
  return c.renamedInput + " and " + c.keptInput + " would both be saved as " + c.wantedOutput + "; " +
         c.renamedInput + " is saved as " + c.givenOutput;
}

std::optional<ExistsPolicy> parseExistsPolicy(std::string_view word) {
  for (const SettingChoice& choice : existsSetting().choices)
    if (!choice.word.empty() && equalsIgnoreCase(word, choice.word)) return static_cast<ExistsPolicy>(choice.value);
  return std::nullopt;
}

std::string_view existsPolicyWord(ExistsPolicy policy) {
  const SettingChoice* choice = findChoice(existsSetting(), static_cast<int>(policy));
  return choice ? choice->word : std::string_view();
}

ExistsDecision decideExisting(ExistsPolicy policy, const std::string& path, const PathTaken& taken,
                              const PathTaken& outdated) {
  if (policy == ExistsPolicy::Overwrite || !taken(path)) return {ExistsAction::Write, path, ""};
  switch (policy) {
    case ExistsPolicy::Skip: return {ExistsAction::Skip, path, "the output " + path + " exists"};
    case ExistsPolicy::Update:
      if (outdated && outdated(path)) return {ExistsAction::Write, path, ""};
      return {ExistsAction::Skip, path, "the output " + path + " is not older than its bitmap"};
    case ExistsPolicy::Fail: return {ExistsAction::Fail, path, "the output " + path + " exists already"};
    default: break;
  }
  for (int n = 1; n <= kMaxNumber; ++n) {
    std::string candidate = numberedPath(path, n);
    if (!taken(candidate)) return {ExistsAction::Write, candidate, ""};
  }
  return {ExistsAction::Fail, path, "no free numbered name beside " + path};
}

}  // namespace tarvex
