#include "engine/run/working_set.h"

#include <algorithm>
#include <cstdint>

#include "core/settings.h"
#include "engine/bmp/bitmap_layout.h"
#include "engine/bmp/bitmap_reader.h"
#include "engine/jpeg/jpeg_bands.h"
#include "engine/run/peak_tracker.h"
#include "engine/run/run_plan.h"
#include "engine/size_bounds.h"
#include "engine/stage_table.h"

namespace tarvex {

namespace {

// clang-format off
constexpr std::uint32_t kCompressionJpeg = 4;
constexpr std::uint32_t kCompressionPng  = 5;
constexpr std::uint32_t kProfileEmbedded = 0x4D424544;   // 'MBED'
constexpr std::int64_t  kV5HeaderBytes   = 124;
constexpr std::int64_t  kDrawnBits       = 32;           // the drawing layer's pictures
constexpr std::int64_t  kWatermarkPixels = 16'000'000;   // a watermark block's surfaces are kept within this
constexpr std::int64_t  kWatermarkSurfaces = 3;          // background, work and result
constexpr std::int64_t  kFrameTileBytes  = 16 << 20;     // the frame's overlays are drawn tile by tile
// clang-format on

// A conversion made band by band: the bands' own pictures, up to the size of
// the result, are alive until each is copied into place.
void convertInBands(PeakTracker& t, Held next) { t.replaceBy(next, bytesOf(next)); }

// The depth the reader gives: palette pictures keep theirs (2 bits becomes
// 8), 16-bit ones may come out with 32, the wide kind keeps 64.
std::int64_t loadedBits(const BitmapDimensions& d) {
  if (d.embedded) return 32;
  if (d.bitCount <= 8) return d.bitCount == 2 ? 8 : d.bitCount;
  if (d.bitCount == 16) return 32;
  return d.bitCount;
}

// The resize target as the stage works it out, rounded up; with the aspect
// ratio kept, the longer side's target sets the other side. Past the
// largest side the stage refuses the size before it allocates anything.
Held resizedTo(const ConversionSettings& s, const Held& p) {
  const auto target = [](std::int64_t value, SizeUnit unit, std::int64_t current) {
    return unit == SizeUnit::Percent ? (value * current + 99) / 100 : value;
  };
  std::int64_t width = std::max<std::int64_t>(target(s.imageWidth, s.widthUnit(), p.width), 1);
  std::int64_t height = std::max<std::int64_t>(target(s.imageHeight, s.heightUnit(), p.height), 1);
  if (s.keepAspectRatio) {
    const std::int64_t byWidth = width * p.height / std::max<std::int64_t>(p.width, 1) + 1;
    const std::int64_t byHeight = height * p.width / std::max<std::int64_t>(p.height, 1) + 1;
    if (p.width >= p.height) height = byWidth;
    else width = byHeight;
  }
  width = std::min(width, kMaxOutputSide);
  height = std::min(height, kMaxOutputSide);
  return {width, height, std::max<std::int64_t>(p.bits, 24)};
}

}  // namespace

void estimateRotate(const ConversionSettings& s, PeakTracker& t) {
  const int angle = ((s.imageRotation % 360) + 360) % 360;
  if (!s.doImageRotation || angle == 0) return;
  const Held p = t.held();
  const Held colour{p.width, p.height, std::max<std::int64_t>(p.bits, 24)};
  if (colour.bits != p.bits) t.replaceBy(colour);
  if (s.rotationType() == RotationType::Advanced) {
    // The smooth turn: a double of spline coefficients for each channel.
    return t.replaceBy(colour, colour.width * colour.height * (colour.bits / 8) * 8);
  }
  if (angle % 90 == 0) {
    const bool sideways = angle != 180;
    return t.replaceBy({sideways ? p.height : p.width, sideways ? p.width : p.height, colour.bits});
  }
  // Three shears: the first two pictures are alive beside the result.
  const PictureSize canvas = rotatedCanvas({p.width, p.height}, angle);
  const Held turned{canvas.width, canvas.height, colour.bits};
  t.replaceBy(turned, 2 * bytesOf(turned));
}

void estimateResize(const ConversionSettings& s, PeakTracker& t) {
  if (!s.doImageResize || s.imageWidth <= 0 || s.imageHeight <= 0) return;
  const Held p = t.held();
  const Held next = resizedTo(s, p);
  // Both axes change in one pass beside the picture read (the rows between
  // the passes are a few of each band's); one axis is a pass of its own.
  t.replaceBy(next);
}

void estimateAdjust(const ConversionSettings& s, PeakTracker& t) {
  const Held p = t.held();
  if (s.doImageColorCorrection && p.bits != 24 && p.bits != 32) convertInBands(t, {p.width, p.height, 24});
}

void estimateGreyscale(const ConversionSettings& s, PeakTracker& t) {
  const Held p = t.held();
  if (s.doImageGreyscale) convertInBands(t, {p.width, p.height, 8, true});
}

void estimateThreshold(const ConversionSettings& s, PeakTracker& t) {
  const Held p = t.held();
  if (s.doImageThreshold) convertInBands(t, {p.width, p.height, 8, true});
}

void estimateFrame(const ConversionSettings& s, PeakTracker& t) {
  const Held p = t.held();
  if (s.frameType() != FrameType::None) t.workBeside(std::min(2 * bytesOf({p.width, p.height, kDrawnBits}), kFrameTileBytes));
}

void estimateWatermark(const ConversionSettings& s, PeakTracker& t) {
  const Held p = t.held();
  if (s.watermarkType() == WatermarkType::None) return;
  const std::int64_t block = std::min(p.width * p.height, kWatermarkPixels) * (kDrawnBits / 8);
  t.workBeside(bytesOf({p.width, p.height, kDrawnBits}) + kWatermarkSurfaces * block);
}

// A colour picture is saved with 24 bits, a grey one with 8, unless the
// depth is set.
void estimateOutputDepth(const ConversionSettings& s, PeakTracker& t) {
  const Held p = t.held();
  const std::int64_t target = s.jpgBpp > 0 ? s.jpgBpp : (p.grey ? 8 : 24);
  if (p.bits != target) t.replaceBy({p.width, p.height, target, target == 8});
}

namespace {

// The encoder's buffers beside the picture it saves.
void save(const ConversionSettings& s, const BitmapDimensions& d, const JpegStripPlan& strips, PeakTracker& t) {
  const Held p = t.held();
  t.workBeside(jpegSaveBytes(formatSaveOptions("jpg", s), p.width, p.height, p.bits == 8, d.profileBytes, strips));
}

// The peak with the strips of the save coded as `strips` says.
std::int64_t peakBytes(const ConversionSettings& s, const BitmapDimensions& d, const JpegStripPlan& strips) {
  const Held loaded{d.width, d.height, loadedBits(d)};
  // An embedded stream is read whole before it is decoded.
  PeakTracker t(loaded, d.embedded ? d.fileBytes : 0);
  for (const StageRow& row : stageTable())
    if (row.estimate) row.estimate(s, t);
  save(s, d, strips, t);
  return t.peak() + kFileOverheadBytes;
}

}  // namespace

std::optional<BitmapDimensions> readBitmapDimensions(const BitmapHead& head) {
  const std::int64_t got = head.got;
  if (!head.file.isOpen() || got < kFileHeaderSize + 16 || head.bytes[0] != 'B' || head.bytes[1] != 'M')
    return std::nullopt;
  const std::uint8_t* info = head.bytes.data() + kFileHeaderSize;
  BitmapDimensions d;
  d.fileBytes = head.file.size();
  if (le32(info) == 12) {
    d.width = le16(info + 4);
    d.height = le16(info + 6);
    d.bitCount = static_cast<int>(le16(info + 10));
  } else {
    d.width = static_cast<std::int32_t>(le32(info + 4));
    const std::int64_t rows = static_cast<std::int32_t>(le32(info + 8));
    d.height = rows < 0 ? -rows : rows;
    d.bitCount = static_cast<int>(le16(info + 14));
    const std::uint32_t compression = le32(info) >= 20 && got >= kFileHeaderSize + 20 ? le32(info + 16) : 0;
    d.embedded = compression == kCompressionJpeg || compression == kCompressionPng;
    if (le32(info) >= kV5HeaderBytes && got >= kFileHeaderSize + kV5HeaderBytes && le32(info + 56) == kProfileEmbedded)
      d.profileBytes = std::min<std::int64_t>(le32(info + 116), d.fileBytes);
  }
  // The reader refuses what lies outside these bounds before allocating.
  if (d.width < 1 || d.height < 1 || d.width > kMaxSide || d.height > kMaxSide) return std::nullopt;
  return d;
}

std::int64_t workingSetBytes(const ConversionSettings& s, const BitmapDimensions& d) { return peakBytes(s, d, {}); }

std::int64_t bandShareBytes(const ConversionSettings& s, const BitmapDimensions& d) {
  return workingSetBytes(s, d) - peakBytes(s, d, {.stripsInFlight = 1});
}

std::optional<BitmapDimensions> readBitmapDimensions(const std::string& path) {
  return readBitmapDimensions(*readBitmapHead(path));
}

WorkingSet fileWorkingSet(const ConversionSettings& settings, FileJob& job) {
  job.head = readBitmapHead(job.inputPath);
  std::optional<BitmapDimensions> d = readBitmapDimensions(*job.head);
  if (!d) return {kFileOverheadBytes, 0};
  // The whole estimate once, not again inside bandShareBytes.
  const std::int64_t bytes = workingSetBytes(settings, *d);
  return {bytes, bytes - peakBytes(settings, *d, {.stripsInFlight = 1})};
}

std::int64_t fileWorkingSetBytes(const ConversionSettings& settings, const std::string& path) {
  FileJob job;
  job.inputPath = path;
  return fileWorkingSet(settings, job).bytes;
}

}  // namespace tarvex
