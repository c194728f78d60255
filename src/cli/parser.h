// Reads the command-line parameters into the settings and the application state.
#pragma once

#include <string>
#include <vector>

#include "cli/notices.h"

namespace tarvex {

struct ParseResult {
  std::string error;  // the first error's text, "" when none
  bool quiet = false;
  bool pause = false;
  CommandNotes notes;  // what was ignored or replaced, and the error's reason
};

// The option loop: applies every parameter that names an option, in order,
// and stops at the first error. Unknown options and plain words are skipped,
// each with a warning in the notes.
ParseResult parseParameters(const std::vector<std::string>& parameters);

}  // namespace tarvex
