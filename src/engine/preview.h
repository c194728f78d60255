// The preview of one input under a run's plan: the same stages as
// convertFile, on a smaller copy of the picture for the views and at full
// size for the figures, with nothing written. A preview reads and converts
// under a run of its own (engine/run/run.h), whose bands stay on the
// preview's thread so that they take no processor from a conversion.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/run_state.h"
#include "engine/bitmap.h"

namespace tarvex {

class Run;

// The largest proxy: about 2 megapixels.
inline constexpr long long kPreviewPixels = 2'000'000;

// One input, read once for every preview of it.
struct PreviewInput {
  Bitmap full;                // the picture as read
  Bitmap proxy;               // the same, scaled down to at most the proxy's pixels
  double scale = 1.0;         // proxy width / picture width
  FileJob job;                // the input's path, depth, size and greyness
  std::string failureReason;  // why it cannot be shown (as a run says it); "" when it can
};

// Reads `path` as convertFile would and makes its proxy of at most
// `maxPixels`. On failure `full` is empty and the reason is noted.
PreviewInput readPreviewInput(Run& run, const std::string& path, long long maxPixels = kPreviewPixels);

// `s` with every size the stages take in pixels multiplied by `scale`: the
// resize targets in pixels, the frame's widths, the text's size, leading and
// padding, the watermarks' offsets.
ConversionSettings scaledSettings(const ConversionSettings& s, double scale);

// What the conversion of the input would give.
struct PreviewOutcome {
  Bitmap picture;             // the output's picture (the proxy's, or at full size)
  int width = 0, height = 0;  // of that picture
  int depth = 0;              // its bits per pixel
  std::string fileName;       // the name the mask gives, without its folder
  long long encodedBytes = 0; // the encoded file's size; full size only
  std::string failureReason;  // why the file would not convert; "" when it would
  bool cancelled = false;     // `cancel` was set: nothing else holds
};

// Runs the stages on the proxy, under `plan` with its sizes scaled: the
// picture that the output looks like, scaled down. The plan's own pause gate,
// font and mark scale are set here; `cancel` stops it between stages.
PreviewOutcome previewOnProxy(Run& run, const PreviewInput& input, RunPlan plan,
                              const std::atomic<bool>* cancel = nullptr);

// Runs the stages on the whole picture and encodes the result in memory in
// the plan's format: the exact output, its size and its file's size.
PreviewOutcome previewFullSize(Run& run, const PreviewInput& input, RunPlan plan,
                               const std::atomic<bool>* cancel = nullptr);

// The font a text watermark of `s` needs for a plan of its own (see
// RunPlan::watermarkFont); it lives until the next call on this thread.
// nullptr when `s` draws no text or its font cannot be had.
std::shared_ptr<const DrawFont> previewFont(const ConversionSettings& s);

}  // namespace tarvex
