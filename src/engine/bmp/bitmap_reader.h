// The front door of the pipeline: every input file is read here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/bitmap.h"
#include "engine/pool/bands.h"
#include "platform/input_file.h"

namespace tarvex {

// An input opened and its first bytes read, once: the memory estimate takes
// the picture's size from them and the reader goes on from the same
// descriptor and bytes, so that a file is opened and its headers read once.
struct BitmapHead {
  static constexpr std::size_t kBytes = 14 + 124;  // the file header and the largest info header
  InputFile file;              // closed when the file cannot be opened as a regular file
  std::array<std::uint8_t, kBytes> bytes{};
  std::int64_t got = 0;        // bytes read into `bytes`; -1 when the read failed
};

// Opens `path` and reads its head.
std::shared_ptr<const BitmapHead> readBitmapHead(const std::string& path);

// Reads a Windows bitmap whatever its extension: every depth (1, 2, 4, 8, 16,
// 24, 32, 64 bits), every compression (RLE4, RLE8, RLE24, Huffman 1D, bit
// fields, embedded JPEG or PNG), with the file's resolution and embedded
// colour profile. Returns an empty bitmap when the file cannot be opened, is
// not a regular file, or is not a valid, complete bitmap; `reason` (when
// given) then says why in a few words. Its bands run on a pool of its own.
Bitmap readBitmap(const std::string& path, std::string* reason = nullptr);

// The same, for a picture about to be turned counter-clockwise by `turn`
// degrees (90, 180 or 270; 0 for none) by the rotation's own quarter turn:
// an uncompressed 24-bit picture large enough for bands is read turned, with
// no unturned copy, and `turned` says so. It is then the bitmap that turn
// makes, but for the file's colour profile, which it still carries. The
// bands run on `pool`; with a `head` (readBitmapHead(path)) the file is read
// on from it, neither opened nor its headers read again.
Bitmap readBitmap(BandPool& pool, const std::string& path, int turn, bool& turned, std::string* reason,
                  const BitmapHead* head = nullptr);

// What readBitmap checks of the file at `path` before it decodes the
// pixels: its headers, and that its pixel data is all there. "" when it
// would go on to decode (`width` and `height` then hold the picture's size),
// else why not, in readBitmap's words. Reads no pixels.
std::string checkBitmapFile(const std::string& path, int& width, int& height);

}  // namespace tarvex
