// The memory estimate's walk of the stages: the picture held after each
// stage and the largest sum of bytes alive at once. Each stage's row of the
// stage table says what it adds (engine/stage_table.h).
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/bmp/bitmap_layout.h"

namespace tarvex {

struct ConversionSettings;

// The picture the pipeline holds now: its size and bits per pixel.
struct Held {
  std::int64_t width;
  std::int64_t height;
  std::int64_t bits;
  bool grey = false;  // known to be grey: a palette from the header may hold colours
};

inline std::int64_t bytesOf(const Held& p) { return p.height * rowStride(p.width, static_cast<int>(p.bits)); }

// Walks the stages as the pipeline does, keeping the peak.
class PeakTracker {
 public:
  explicit PeakTracker(Held loaded, std::int64_t extra) : held_(loaded) { peak_ = bytesOf(held_) + extra; }

  // A stage that makes `next` from the picture held, with `scratch` bytes of
  // its own alive beside both.
  void replaceBy(Held next, std::int64_t scratch = 0) {
    peak_ = std::max(peak_, bytesOf(held_) + bytesOf(next) + scratch);
    held_ = next;
  }
  // A stage that works beside the picture held without replacing it.
  void workBeside(std::int64_t scratch) { peak_ = std::max(peak_, bytesOf(held_) + scratch); }

  const Held& held() const { return held_; }
  std::int64_t peak() const { return peak_; }

 private:
  Held held_;
  std::int64_t peak_ = 0;
};

// What each stage adds to the estimate (working_set.cpp); each checks its
// own settings, as its stage does.
void estimateRotate(const ConversionSettings& s, PeakTracker& t);
void estimateResize(const ConversionSettings& s, PeakTracker& t);
void estimateAdjust(const ConversionSettings& s, PeakTracker& t);
void estimateGreyscale(const ConversionSettings& s, PeakTracker& t);
void estimateThreshold(const ConversionSettings& s, PeakTracker& t);
void estimateFrame(const ConversionSettings& s, PeakTracker& t);
void estimateWatermark(const ConversionSettings& s, PeakTracker& t);
void estimateOutputDepth(const ConversionSettings& s, PeakTracker& t);

}  // namespace tarvex
