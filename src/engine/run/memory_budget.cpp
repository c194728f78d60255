#include "engine/run/memory_budget.h"

#include <algorithm>
#include <charconv>

namespace tarvex {

namespace {
constexpr std::int64_t kMaxMemorySize = std::int64_t{1} << 62;
}

std::int64_t defaultMemoryBudget(std::optional<std::int64_t> availableBytes, std::int64_t fallback) {
  if (!availableBytes || *availableBytes <= 0) return fallback;
  return std::max<std::int64_t>(*availableBytes / 2, 1);
}

std::optional<std::int64_t> parseMemorySize(std::string_view text) {
  int shift = 0;
  if (!text.empty()) {
    switch (text.back()) {
      case 'k': case 'K': shift = 10; break;
      case 'm': case 'M': shift = 20; break;
      case 'g': case 'G': shift = 30; break;
      default: break;
    }
    if (shift) text.remove_suffix(1);
  }
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  if (value > (kMaxMemorySize >> shift)) return std::nullopt;
  return value << shift;
}

namespace {

// Rounded up, in the units --max-memory takes.
std::string sizeText(std::int64_t bytes) {
  if (bytes < (1 << 20)) return std::to_string((bytes + 1023) >> 10) + " KiB";
  return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

}  // namespace

std::string overBudgetWarning(const std::string& input, std::int64_t estimateBytes, std::int64_t budgetBytes) {
  return input + " needs about " + sizeText(estimateBytes) + ", more than the memory budget of " +
         sizeText(budgetBytes) + " (--max-memory): it is converted alone";
}

AdmissionGate::AdmissionGate(std::int64_t budgetBytes) : budget_(budgetBytes) {}

bool AdmissionGate::admit(std::int64_t bytes, std::int64_t bandShare) {
  std::unique_lock<std::mutex> guard(lock_);
  const std::uint64_t ticket = nextTicket_++;
  waiting_ += 1;
  const std::int64_t own = bytes - bandShare;
  changed_.wait(guard, [&] {
    const std::int64_t share = std::max(largestShare(), bandShare);
    return stopped_ || (serving_ == ticket && (files_ == 0 || running_ + own + share <= budget_));
  });
  waiting_ -= 1;
  if (stopped_) return false;
  serving_ += 1;
  running_ += own;
  shares_.insert(bandShare);
  files_ += 1;
  // The next in line may fit as well.
  changed_.notify_all();
  return true;
}

void AdmissionGate::release(std::int64_t bytes, std::int64_t bandShare) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    running_ -= bytes - bandShare;
    shares_.erase(shares_.find(bandShare));
    files_ -= 1;
  }
  changed_.notify_all();
}

void AdmissionGate::stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopped_ = true;
  }
  changed_.notify_all();
}

std::int64_t AdmissionGate::runningBytes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return running_ + largestShare();
}

int AdmissionGate::runningFiles() const {
  std::lock_guard<std::mutex> guard(lock_);
  return files_;
}

int AdmissionGate::waitingFiles() const {
  std::lock_guard<std::mutex> guard(lock_);
  return waiting_;
}

}  // namespace tarvex
