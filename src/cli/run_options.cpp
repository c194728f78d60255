#include "cli/run_options.h"

#include "core/settings.h"
#include "core/text.h"
#include "engine/run/memory_budget.h"
#include "engine/run/output_conflicts.h"
#include "engine/run/working_set.h"

namespace tarvex {

namespace {

RunOptionProblem problem(std::string error, std::string reason) { return {std::move(error), std::move(reason)}; }

// More workers than this only cost memory.
constexpr long long kMaxJobs = 1024;

// "overwrite, skip, rename, update or fail": the words of --exists, from
// the choices of its setting.
std::string existsWords() {
  const std::span<const SettingChoice> choices = settingOf(&ConversionSettings::existsPolicy)->choices;
  std::string words;
  for (std::size_t i = 0; i < choices.size(); ++i)
    words += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + toLowerAscii(choices[i].word);
  return words;
}

// --exists, -j, --max-memory and --progress. --exists sets the "Existing
// Output" preference of the run.
RunOptionProblem runValue(OptionAction action, const std::string& written, const std::string& value,
                          BatchRequest& batch) {
  if (action == OptionAction::Exists) {
    if (const auto policy = parseExistsPolicy(value)) {
      batch.settings.existsPolicy = static_cast<Small>(*policy);
      return {};
    }
    return problem("Invalid exists value", written + "=" + value + ": give " + existsWords());
  }
  if (action == OptionAction::Jobs) {
    const long long jobs = parseLenientInteger(value);
    if (jobs >= 1 && jobs <= kMaxJobs && std::to_string(jobs) == value) {
      batch.jobs = static_cast<unsigned>(jobs);
      return {};
    }
    return problem("Invalid jobs value", written + " takes a whole number of files from 1 to " +
                                              std::to_string(kMaxJobs) + ", not " + value);
  }
  if (action == OptionAction::MaxMemory) {
    const auto bytes = parseMemorySize(value);
    // A budget under the least any file is counted at would hold no file.
    if (bytes && *bytes >= kFileOverheadBytes) {
      batch.maxMemory = *bytes;
      return {};
    }
    const std::string tooSmall = bytes ? " is " + std::to_string(*bytes) + " bytes, less than one file needs" : "";
    return problem("Invalid max-memory value", written + "=" + value + tooSmall + ": give a size of at least " +
                                                    std::to_string(kFileOverheadBytes >> 20) +
                                                    "M, such as 512M or 2G (a number without K, M or G counts bytes)");
  }
  if (const auto mode = parseProgressMode(value)) {
    batch.progress = *mode;
    return {};
  }
  return problem("Invalid progress value", written + "=" + value + ": give auto, always or never");
}

// --shard=K/N.
RunOptionProblem shardValue(const std::string& written, const std::string& value, BatchRequest& batch) {
  if (const auto shard = parseShard(value)) {
    batch.shard = *shard;
    return {};
  }
  return problem("Invalid shard value", written + "=" + value + ": give K/N, a whole number K from 1 to N, as " +
                                      written + "=1/4 for the first of four shards");
}


}  // namespace

RunOptionProblem applyRunOption(OptionAction action, const std::string& written, const std::string& value,
                                BatchRequest& batch) {
  if (action == OptionAction::Shard) return shardValue(written, value, batch);
  return runValue(action, written, value, batch);
}

}  // namespace tarvex
