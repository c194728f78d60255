// A process state as a run starts from: image library, formats, default
// settings and a fresh work state. For the tests that link the engine.
#pragma once

#include "core/formats.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "engine/run/run_plan.h"
#include "engine/run/worker.h"
#include "persist/session.h"

#include <string>
#include <utility>

namespace tarvex::test {

inline void startFreshRun() {
  initialiseImageLibrary();
  buildOutputFormats();
  buildInputFormats();
  applyDefaults(true);
  resetWorkState();
}

// The plan a front end would make of a run over `inputs` under `s`, its
// checks passed or not: a test may plan what a front end would refuse.
inline RunPlan planOf(const ConversionSettings& s, const std::string& formatKey, const std::string& outputFolder,
                      InputList inputs = {}, NamingCounters naming = freshNamingCounters()) {
  RunRequest request;
  request.settings = s;
  request.formatKey = formatKey;
  request.outputFolder = outputFolder;
  request.inputs = std::move(inputs);
  request.naming = naming;
  return planRun(request).plan;
}

}  // namespace tarvex::test
