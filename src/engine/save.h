// The last step of the pipeline: writing the output file.
#pragma once

#include <string>

#include "engine/bitmap.h"

namespace tarvex {

// Saves `image` (not consumed) at `outputPath` in FreeImage format `formatId`
// with `flags`. The file is written under a temporary name in the output
// folder and renamed into place once complete, so a failed save leaves no
// partial file and an existing file intact. An output path that names the
// input file itself is not written. True when the file was written.
bool saveImage(const Bitmap& image, const std::string& outputPath, const std::string& inputPath, int formatId,
               int flags);

}  // namespace tarvex
