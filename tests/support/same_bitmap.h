// Two bitmaps compared as everything a later stage or the encoder can read of
// them: type, depth, size, pitch, masks, colour type, resolution,
// transparency, comments, colour profile size, palette and the pixels of
// every row (not its padding). `levels`: how far a byte of a pixel may be
// from the expected one (0: the same bytes).
#pragma once

#include <FreeImage.h>

namespace tarvex::test {

void expectSameBitmap(FIBITMAP* expected, FIBITMAP* actual, int levels = 0);

}  // namespace tarvex::test
