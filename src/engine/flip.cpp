#include "core/settings.h"
#include "engine/stages.h"

namespace tarvex {

// Flip stage: mirrors left-right, then top-bottom, in place. A flip that
// FreeImage refuses ends the pipeline like any other failed call.
FIBITMAP* flipStage(FIBITMAP* image, const StageContext& context) {
  const ConversionSettings& s = context.settings;
  if (!image) return nullptr;
  bool ok = true;
  if (s.doImageFlipHorizontal) ok = FreeImage_FlipHorizontal(image);
  if (ok && s.doImageFlipVertical) ok = FreeImage_FlipVertical(image);
  if (ok) return image;
  FreeImage_Unload(image);
  return nullptr;
}

}  // namespace tarvex
