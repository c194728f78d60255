// JPEG files encoded in strips on the engine's pool. Each strip is whole rows
// of MCUs; a restart marker between strips resets the DC prediction (and ends
// a progressive scan's run of empty bands), so the strips are coded apart and
// joined into one file that decodes to the pixels of the same file encoded in
// one pass. A picture below the plan's size is one strip: the file FreeImage
// writes, without its copy of each row.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <cstdio>

#include "core/run_state.h"
#include "engine/pool/bands.h"

namespace tarvex {

// How a picture is cut into strips. The cut depends on the picture (its size
// and chroma) and this plan only, never on the threads, so a file's bytes are
// the same however many processors encode it.
struct JpegStripPlan {
  unsigned long long minPixels = 2'000'000;  // smaller pictures are one strip
  unsigned long long stripPixels = 1u << 18;  // about this many pixels a strip
  // Strips coded but not yet written, or being coded, at most: a thread that
  // would go further waits for the oldest. 0 = one for each band thread and
  // a few more, within 64 MiB.
  unsigned stripsInFlight = 0;
};

// True when saving `image` as JPEG can go through
// writeJpegInStrips: a 24-bit colour or 8-bit grey picture of any size, in
// any mode, carrying no metadata but a colour profile.
bool savesJpegInStrips(FIBITMAP* image);

// The save options the image library's save flags stand for, their JPEG
// fields read as the library's JPEG save reads them (named quality levels
// first, then the low seven bits; progressive over optimized).
FormatSaveOptions librarySaveOptions(int flags);

// Writes `image` to `out` as the JPEG file FreeImage writes with `save`'s flags (its
// quality, chroma, density, JFIF and profile markers and tables), with a
// restart marker between strips (in each scan of a progressive file). An
// optimized file of several strips has one set of tables for all of them,
// from the sum of their symbols. A colour profile too large for the 255
// segments a file can carry is left out, with a warning on standard error.
// The strips are coded on `pool`. Returns false when the encoder or the
// write failed; `out` may then hold a part of the file.
bool writeJpegInStrips(BandPool& pool, FIBITMAP* image, const FormatSaveOptions& save, std::FILE* out,
                       const JpegStripPlan& plan = {});

// The most memory the JPEG save of a `width` x `height` picture (8-bit grey
// or 24-bit colour) saved as `save` says holds beside the picture: the strips in
// flight and their encoders; an optimized file of several strips its symbol
// counts too; a progressive one the whole picture's coefficients and its coded
// scans, which wait for the first scan to be out; an optimized or progressive
// picture of one strip the coefficients the library keeps. The first strip
// carries the colour profile of `profileBytes`.
std::int64_t jpegSaveBytes(const FormatSaveOptions& save, std::int64_t width, std::int64_t height, bool grey,
                           std::int64_t profileBytes = 0, const JpegStripPlan& plan = {});

}  // namespace tarvex
