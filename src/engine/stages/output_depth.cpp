#include "engine/stages/output_depth.h"

#include "core/formats.h"
#include "core/run_state.h"
#include "core/text.h"
#include "engine/pool/bands.h"
#include "engine/stages/grey.h"
#include "engine/stages/stages.h"

namespace tarvex {

namespace {

// Replaces `image` by `converted`, unloading the old one; empty when the
// conversion was refused (the old one is unloaded all the same).
Bitmap replaced(Bitmap image, FIBITMAP* converted) {
  if (converted == image.get()) return image;
  return Bitmap(converted);
}

Bitmap toSixteenBits(BandPool& pool, Bitmap image, std::string_view formatKey) {
  if (image.depth() > 32) image = convertInBands(pool, std::move(image), FreeImage_ConvertTo24Bits);
  if (!image) return nullptr;
  bool fiveFiveFive = formatKey == "ico" || formatKey == "tga";
  return convertInBands(pool, std::move(image), fiveFiveFive ? FreeImage_ConvertTo16Bits555 : FreeImage_ConvertTo16Bits565);
}

// A palette image converted by ConvertTo8Bits keeps its colours, which these
// formats cannot hold; the greyscale conversion maps each palette entry to
// its luminance instead. True colour greys as ConvertTo8Bits greys it, made
// here straight into an uncleared bitmap.
Bitmap toGreyscale(BandPool& pool, Bitmap image) {
  if (image.depth() <= 8) return convertInBands(pool, std::move(image), FreeImage_ConvertToGreyscale);
  if (Bitmap grey = greyPicture(pool, image.get())) return grey;
  return convertInBands(pool, std::move(image), FreeImage_ConvertTo8Bits);
}

Bitmap toPalette(BandPool& pool, Bitmap image) {
  if (image.depth() != 24) image = convertInBands(pool, std::move(image), FreeImage_ConvertTo24Bits);
  if (!image) return nullptr;
  FIBITMAP* quantised = FreeImage_ColorQuantizeEx(image.get(), FIQ_WUQUANT, 256, 0, nullptr);
  return replaced(std::move(image), quantised);
}

bool isEightBitGreyRamp(const Bitmap& image) {
  return image.depth() == 8 && FreeImage_GetColorType(image.get()) == FIC_MINISBLACK;
}

Bitmap convertToDepth(BandPool& pool, Bitmap image, int depth, std::string_view formatKey) {
  switch (depth) {
    case 96: return convertInBands(pool, std::move(image), FreeImage_ConvertToRGBF);
    case 48: return convertInBands(pool, std::move(image), FreeImage_ConvertToRGB16);
    case 32: return convertInBands(pool, std::move(image), FreeImage_ConvertTo32Bits);
    case 24: return convertInBands(pool, std::move(image), FreeImage_ConvertTo24Bits);
    case 16: return toSixteenBits(pool, std::move(image), formatKey);
    case 8: return isGreyAtEightBits(formatKey) ? toGreyscale(pool, std::move(image)) : toPalette(pool, std::move(image));
    case 4: return convertInBands(pool, std::move(image), FreeImage_ConvertTo4Bits);
    // Quantising and dithering look beyond a row: whole pictures only.
    case 1: {
      FIBITMAP* dithered = FreeImage_Dither(image.get(), FID_FS);
      return replaced(std::move(image), dithered);
    }
    default: return nullptr;
  }
}

}  // namespace

bool isGreyAtEightBits(std::string_view formatKey) {
  return formatKey == "jpg" || formatKey == "j2k" || formatKey == "jp2" || formatKey == "jxr";
}

int chooseAutoDepth(std::string_view formatKey, int inputDepth, bool inputGrey) {
  const OutputFormat* format = findOutputFormat(formatKey);
  if (!format) return 0;
  if (isGreyAtEightBits(formatKey) && !inputGrey && inputDepth <= 8) inputDepth = 24;
  int chosen = 0;
  for (const int depth : format->bitDepths) {
    chosen = depth;
    if (chosen >= inputDepth) break;
  }
  return chosen;
}

bool isGreyPicture(FIBITMAP* image) {
  if (!image || FreeImage_GetImageType(image) != FIT_BITMAP || FreeImage_GetBPP(image) > 8) return false;
  // Any order of greys counts, not only FreeImage's exact ramp (which, for
  // 4 bits, means the values 0..15 rather than 16 levels from black to white).
  const RGBQUAD* palette = FreeImage_GetPalette(image);
  unsigned entries = FreeImage_GetColorsUsed(image);
  if (!palette || entries == 0) return false;
  for (unsigned i = 0; i < entries; ++i)
    if (palette[i].rgbRed != palette[i].rgbGreen || palette[i].rgbRed != palette[i].rgbBlue) return false;
  return true;
}

void settleTargetDepth(const RunPlan& plan, FileJob& job) {
  job.targetDepth = plan.autoDepth ? chooseAutoDepth(plan.formatKey, job.inputDepth, job.inputGrey) : plan.targetDepth;
}

Bitmap outputDepthStage(Bitmap image, const StageContext& context) {
  if (!image) return nullptr;
  settleTargetDepth(context.plan, context.job);
  const std::string& formatKey = context.plan.formatKey;
  const int depth = context.job.targetDepth;
  bool done = image.depth() == depth;
  // At 8 bits these formats need a grey ramp, not just any 8-bit picture.
  if (done && depth == 8 && isGreyAtEightBits(formatKey)) done = isEightBitGreyRamp(image);
  if (done) return image;
  return convertToDepth(context.pool(), std::move(image), depth, formatKey);
}

}  // namespace tarvex
