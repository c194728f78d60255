// Uncompressed 8- and 24-bit pictures, read straight into the bitmap.
#pragma once

#include "engine/bmp/bitmap_layout.h"

namespace tarvex {

// Decodes an uncompressed 8- or 24-bit picture whose rows the reader has
// checked to be in the file: the bitmap FreeImage's reader makes of it (its
// masks, default palette under the file's colour table, resolution as
// stored), its stored rows copied in place, in bands on the engine's pool
// when the picture is large. Returns an empty bitmap with `reason` when there is no
// memory for it or the rows cannot be read.
Bitmap decodePlainRows(BandPool& pool, const InputFile& file, const BitmapLayout& layout, std::string& reason);

// True for the pictures decodePlainRowsTurned takes: uncompressed 24-bit
// ones of kBandedMinPixels or more, the size the rotation turns in bands.
bool readsTurned(const BitmapLayout& layout);

// The picture decodePlainRows makes, turned counter-clockwise by `angle` (90,
// 180 or 270) as its rows are copied in, in bands: the bitmap the rotation's
// own turn makes of it.
// A sideways turn reads a few rows at a time and writes them as columns, so
// no unturned copy is ever made.
Bitmap decodePlainRowsTurned(BandPool& pool, const InputFile& file, const BitmapLayout& layout, int angle, std::string& reason);

}  // namespace tarvex
