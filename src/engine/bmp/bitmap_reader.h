// The front door of the pipeline: every input file is read here.
#pragma once

#include <string>
#include <string_view>

#include "engine/bitmap.h"

namespace tarvex {

// Reads a Windows bitmap whatever its extension: every depth (1, 2, 4, 8, 16,
// 24, 32, 64 bits), every compression (RLE4, RLE8, RLE24, Huffman 1D, bit
// fields, embedded JPEG or PNG), with the file's resolution and embedded
// colour profile. Returns an empty bitmap when the file cannot be opened, is
// not a regular file, or is not a valid, complete bitmap; `reason` (when
// given) then says why in a few words.
Bitmap readBitmap(const std::string& path, std::string* reason = nullptr);

// The same, for a picture about to be turned counter-clockwise by `turn`
// degrees (90, 180 or 270; 0 for none) by the rotation's own quarter turn:
// an uncompressed 24-bit picture large enough for bands is read turned, with
// no unturned copy, and `turned` says so. It is then the bitmap that turn
// makes, but for the file's colour profile, which it still carries.
Bitmap readBitmap(const std::string& path, int turn, bool& turned, std::string* reason);

// What readBitmap checks of the file at `path` before it decodes the
// pixels: its headers, and that its pixel data is all there. "" when it
// would go on to decode (`width` and `height` then hold the picture's size),
// else why not, in readBitmap's words. Reads no pixels.
std::string checkBitmapFile(const std::string& path, int& width, int& height);

}  // namespace tarvex
