// The one description of the pipeline between load and save: each stage's
// name, what it does to the picture, when it runs and what it adds to the
// memory estimate. convertFile and the estimate (working_set.cpp) both walk
// it, so a new stage is one row here and its own file under stages/.
#pragma once

#include <span>
#include <string_view>

#include "engine/stages/stage.h"

namespace tarvex {

class PeakTracker;

struct StageRow {
  std::string_view name;
  Stage run;
  bool (*enabled)(const ConversionSettings& s);  // false: the stage would give the picture back as it is
  void (*estimate)(const ConversionSettings& s, PeakTracker& t);  // nullptr: works in place
  bool takesSize = false;   // the frame, the watermark and the name see the size after it
  bool namesSize = false;   // the size after it is the one %width% and %height% show
};

// The stages in the order the pipeline runs them.
std::span<const StageRow> stageTable();

}  // namespace tarvex
