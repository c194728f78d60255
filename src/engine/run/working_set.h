// How much memory one file's conversion takes at its peak, worked out from
// its bitmap header and the settings before anything is decoded, so a run of
// many files can keep the sum of the running ones within its budget.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvex {

struct BitmapHead;
struct ConversionSettings;
struct FileJob;

// What the estimate needs from a bitmap's headers.
struct BitmapDimensions {
  std::int64_t width = 0;
  std::int64_t height = 0;     // rows, positive
  int bitCount = 0;
  bool embedded = false;       // the pixels are a JPEG or PNG stream inside the file
  std::int64_t fileBytes = 0;
  std::int64_t profileBytes = 0;  // the colour profile embedded in the file
};

// The size and depth in the headers of a bitmap's `head`; nullopt when it
// cannot be read or does not start like a bitmap (such a file fails at once
// in the reader and needs no more than the smallest estimate).
std::optional<BitmapDimensions> readBitmapDimensions(const BitmapHead& head);
// The same for the bitmap at `path`.
std::optional<BitmapDimensions> readBitmapDimensions(const std::string& path);

// The least any file is counted at: the decoder's own state, buffers and the
// band threads' stacks in use.
inline constexpr std::int64_t kFileOverheadBytes = 8 << 20;

// The peak bytes of one conversion of a picture of `size` with `settings`:
// the largest sum of the bitmaps alive at once, stage by stage (a stage that
// makes a new picture holds the old one until it is done, some a third for
// their intermediate), the JPEG save's buffers beside the last picture, plus
// kFileOverheadBytes.
std::int64_t workingSetBytes(const ConversionSettings& settings, const BitmapDimensions& size);

// The part of workingSetBytes that only a file holding the band threads
// takes: the strips in flight past the one a file codes on its own thread,
// and their encoders. The threads serve one file at a time.
std::int64_t bandShareBytes(const ConversionSettings& settings, const BitmapDimensions& size);

struct WorkingSet {
  std::int64_t bytes = 0;      // workingSetBytes
  std::int64_t bandShare = 0;  // bandShareBytes, a part of `bytes`
};

// The estimate for the file at job.inputPath: from its headers, or the
// overhead alone when they cannot be read. What it read stays in job.head,
// for the reader to go on from.
WorkingSet fileWorkingSet(const ConversionSettings& settings, FileJob& job);
std::int64_t fileWorkingSetBytes(const ConversionSettings& settings, const std::string& path);

}  // namespace tarvex
