// The last step of the pipeline: writing the output file.
#pragma once

#include <functional>
#include <string>

#include "core/run_state.h"
#include "engine/bitmap.h"
#include "engine/pool/bands.h"

namespace tarvex {

// How the file goes into place, beyond its path.
struct SaveOptions {
  std::string root;      // the output folder: the save creates nothing outside it; "" for no bound
  bool durable = false;  // the data is on the disk before the file takes its name
  // Asked when a file is at the path: sets another path in the same folder
  // to try and returns true (the same path: that file is replaced), or
  // returns false to leave that file and not save. Unset: it is replaced.
  std::function<bool(std::string& path)> nameTaken;
  // The threads a JPEG file's strips are coded on: the run's; a pool of the
  // save's own when none is given.
  BandPool* pool = nullptr;
};

// Saves `image` (not consumed) at `outputPath` in FreeImage format `formatId`
// as `save` says. The file is written under a temporary name in the output
// folder and renamed into place once complete, so a failed save leaves no
// partial file and an existing file intact. An output path that names the
// input file itself is not written. True when the file was written (at the
// path nameTaken last gave, if it was asked).
bool saveImage(const Bitmap& image, const std::string& outputPath, const std::string& inputPath, int formatId,
               const FormatSaveOptions& save, const SaveOptions& options = {});

}  // namespace tarvex
