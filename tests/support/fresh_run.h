// A process state as a run starts from: image library, formats, default
// settings and a fresh work state. For the tests that link the engine.
#pragma once

#include "core/formats.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "engine/worker.h"

namespace tarvex::test {

inline void startFreshRun() {
  initialiseImageLibrary();
  buildOutputFormats();
  buildInputFormats();
  applyDefaults(true);
  resetWorkState();
}

}  // namespace tarvex::test
