// Reads the command-line parameters into the settings and the application state.
#pragma once

#include <string>
#include <vector>

namespace tarvex {

struct ParseResult {
  std::string error;  // the first error's text, "" when none
  bool quiet = false;
  bool pause = false;
};

// The option loop: applies every parameter that names an option, in order,
// and stops at the first error. Unknown options and plain words are skipped.
ParseResult parseParameters(const std::vector<std::string>& parameters);

}  // namespace tarvex
