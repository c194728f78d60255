// Baseline JPEG files of large pictures, encoded in strips on the engine's
// pool. Each strip is whole rows of MCUs; a restart marker between strips
// resets the DC prediction, so the strips are coded apart and joined into one
// file that decodes to the pixels of the same file encoded in one pass.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <cstdio>

namespace tarvex {

// How a picture is cut into strips. The cut depends on the picture (its size
// and chroma) and this plan only, never on the threads, so a file's bytes are
// the same however many processors encode it.
struct JpegStripPlan {
  unsigned long long minPixels = 2'000'000;  // smaller pictures are one pass
  unsigned long long stripPixels = 1u << 18;  // about this many pixels a strip
  // Strips coded but not yet written, or being coded, at most: a thread that
  // would go further waits for the oldest. 0 = one for each band thread and
  // a few more, within 64 MiB.
  unsigned stripsInFlight = 0;
};

// True when saving `image` as JPEG with FreeImage `flags` can go through
// writeJpegInStrips: a baseline file (the standard or the simple mode, not the
// optimized or progressive one) of a 24-bit colour or 8-bit grey picture of
// at least plan.minPixels, carrying no metadata but a colour profile.
bool savesJpegInStrips(FIBITMAP* image, int flags, const JpegStripPlan& plan = {});

// Writes `image` to `out` as the JPEG file FreeImage writes with `flags` (its
// quality, chroma, density, JFIF and profile markers and tables), with a
// restart marker between strips. A colour profile too large for the 255
// segments a file can carry is left out, with a warning on standard error.
// Returns false when the encoder or the write failed; `out` may then hold a
// part of the file.
bool writeJpegInStrips(FIBITMAP* image, int flags, std::FILE* out, const JpegStripPlan& plan = {});

// The most memory the JPEG save of a `width` x `height` picture (8-bit grey
// or 24-bit colour) with `flags` holds beside the picture: the strips in
// flight and their encoders, or the one-pass encoder, which in the optimized
// and progressive modes keeps the whole picture's coefficients. A picture
// with a colour profile of `profileBytes` saved in one pass is coded into
// memory first, to put the profile's segments in (saveImage).
std::int64_t jpegSaveBytes(int flags, std::int64_t width, std::int64_t height, bool grey,
                           std::int64_t profileBytes = 0, const JpegStripPlan& plan = {});

}  // namespace tarvex
