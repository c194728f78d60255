// Reads the command-line parameters into the console's request: its settings, inputs and options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/notices.h"
#include "core/input_gathering.h"
#include "core/progress_line.h"
#include "core/settings.h"
#include "engine/run/shard.h"

namespace tarvex {

// What the command line asks of a run of many files.
struct BatchRequest {
  ConversionSettings settings;      // the defaults, a profile and the options over them
  std::vector<InputSource> inputs;  // -i, the words after it and the path lists, in order
  std::string inputPath;            // the first path of -i
  bool inputGiven = false;          // -i (or a path list) was seen
  std::string outputFolder;         // -o as given
  std::string conversionType;       // -c as given
  bool debug = false;               // -d: the debug listing
  unsigned jobs = 0;                // files at once; 0 = the processors the process may use
  std::int64_t maxMemory = 0;       // bytes; 0 = half the memory available
  ProgressMode progress = ProgressMode::Auto;
  bool json = false;
  bool dryRun = false;
  std::string joblog;               // --joblog: the file each finished file is appended to; "" = none
  Shard shard;                      // --shard=K/N
  bool watch = false;               // --watch: convert what comes into the folders until stopped
};

struct ParseResult {
  std::string error;  // the first error's text, "" when none
  bool quiet = false;
  bool pause = false;
  CommandNotes notes;  // what was ignored or replaced, and the error's reason
  BatchRequest batch;
  std::vector<std::string> words;  // the parameters that are neither options nor their values, in order
};

// The option loop: applies every parameter that names an option, in order,
// and stops at the first error. Unknown options and plain words are skipped,
// each with a warning in the notes; once -i was given, a plain word is one
// more input.
ParseResult parseParameters(const std::vector<std::string>& parameters, const ConversionSettings& start);

}  // namespace tarvex
