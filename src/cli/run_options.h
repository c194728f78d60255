// The options of the run itself rather than of the picture: --exists, -j,
// --max-memory, --progress and --shard, each read into the console's request.
// A value they cannot take ends the parse.
#pragma once

#include <string>

#include "cli/options.h"
#include "cli/parser.h"

namespace tarvex {

// The error line and its reason; both "" when the value was taken.
struct RunOptionProblem {
  std::string error;
  std::string reason;
};

// Reads `value` of the run option `action` (written as `written`) into `batch`.
RunOptionProblem applyRunOption(OptionAction action, const std::string& written, const std::string& value,
                                BatchRequest& batch);

}  // namespace tarvex
