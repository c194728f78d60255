#include "core/run_state.h"

#include <utility>

#include "core/random.h"

namespace tarvex {

NamingCounters freshNamingCounters() { return NamingCounters{1, randomNumber(1, 99999)}; }

void noteFailure(FileJob& job, std::string reason) {
  if (job.failureReason.empty()) job.failureReason = std::move(reason);
}

void warnAboutFile(FileJob& job, std::string text) { job.losses.push_back(std::move(text)); }

}  // namespace tarvex
