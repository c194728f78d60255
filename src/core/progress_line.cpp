#include "core/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/text.h"

namespace tarvex {

namespace {

// clang-format off
constexpr double kMinRedrawSeconds = 0.1;    // ten times a second at most
constexpr char   kEraseLine[]      = "\r\033[K";  // to the line's start, then clear to its end
// clang-format on

struct ModeWord {
  const char* word;
  ProgressMode mode;
};
constexpr ModeWord kProgressWords[] = {{"AUTO", ProgressMode::Auto}, {"ALWAYS", ProgressMode::Always},
                                       {"NEVER", ProgressMode::Never}};

std::string rateText(double filesPerSecond) {
  char text[32];
  std::snprintf(text, sizeof text, filesPerSecond < 100 ? "%.1f" : "%.0f", filesPerSecond);
  return text;
}

}  // namespace

std::optional<ProgressMode> parseProgressMode(std::string_view word) {
  for (const ModeWord& row : kProgressWords)
    if (equalsIgnoreCase(word, row.word)) return row.mode;
  return std::nullopt;
}

bool showsProgress(ProgressMode mode, bool errorIsTerminal, bool quiet) {
  switch (mode) {
    case ProgressMode::Always: return true;
    case ProgressMode::Never: return false;
    case ProgressMode::Auto: return errorIsTerminal && !quiet;
  }
  return false;
}

std::string clockText(double seconds) {
  const long long whole = seconds > 0 ? static_cast<long long>(std::llround(seconds)) : 0;
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

std::string progressText(const ProgressCounts& c, int columns) {
  const double rate = c.elapsedSeconds > 0 ? static_cast<double>(c.done) / c.elapsedSeconds : 0;
  struct Part {
    std::string text;
    int keep;  // the parts of the lowest rank go first on a narrow terminal
  };
  const std::string count = c.complete ? std::to_string(c.done) + "/" + std::to_string(c.total) + " files"
                                       : std::to_string(c.done) + " of " + std::to_string(c.total) + " so far";
  std::vector<Part> parts = {{count, 0}};
  if (c.failed > 0) parts.push_back({std::to_string(c.failed) + " failed", 1});
  parts.push_back({rateText(rate) + " files/s", 3});
  parts.push_back({clockText(c.elapsedSeconds) + " gone", 4});
  const std::string left = c.complete && c.done > 0 && rate > 0 ? clockText(static_cast<double>(c.total - c.done) / rate) : "--:--";
  parts.push_back({left + " left", 2});
  const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : std::string::npos;
  for (;;) {
    std::string text;
    for (const Part& part : parts) text += (text.empty() ? "" : ", ") + part.text;
    if (text.size() <= room) return text;
    if (parts.size() == 1) return text.substr(0, room);
    parts.erase(std::max_element(parts.begin(), parts.end(),
                                 [](const Part& a, const Part& b) { return a.keep < b.keep; }));
  }
}

ProgressLine::ProgressLine(Writer write, Clock now, int columns)
    : write_(std::move(write)), now_(std::move(now)), columns_(columns) {}

void ProgressLine::update(const ProgressCounts& counts) {
  std::lock_guard<std::mutex> guard(lock_);
  if (cleared_) return;
  const double now = now_();
  const bool last = counts.done >= counts.total;
  if (!last && lastDrawn_ >= 0 && now - lastDrawn_ < kMinRedrawSeconds) return;
  lastDrawn_ = now;
  draw(progressText(counts, columns_));
}

void ProgressLine::printAbove(std::string_view line) {
  std::lock_guard<std::mutex> guard(lock_);
  const std::string again = shown_;
  erase();
  write_(std::string(line) + "\n");
  if (!cleared_ && !again.empty()) draw(again);
}

void ProgressLine::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  erase();
  cleared_ = true;
}

void ProgressLine::draw(const std::string& text) {
  if (text == shown_) return;
  write_(kEraseLine + text);
  shown_ = text;
}

void ProgressLine::erase() {
  if (shown_.empty()) return;
  write_(kEraseLine);
  shown_.clear();
}

}  // namespace tarvex
