// Every image stage of the pipeline, in the order convertFile runs them. Each
// has the signature of Stage (engine/stages/stage.h) and lives in its own file.
#pragma once

#include "engine/stages/stage.h"

namespace tarvex {

Bitmap rotateStage(Bitmap image, const StageContext& context);       // rotate.cpp
Bitmap resizeStage(Bitmap image, const StageContext& context);       // resize.cpp
Bitmap flipStage(Bitmap image, const StageContext& context);         // flip.cpp
Bitmap adjustStage(Bitmap image, const StageContext& context);       // adjust.cpp
Bitmap greyscaleStage(Bitmap image, const StageContext& context);    // greyscale.cpp
Bitmap thresholdStage(Bitmap image, const StageContext& context);    // threshold.cpp
Bitmap frameStage(Bitmap image, const StageContext& context);        // frame.cpp
Bitmap watermarkStage(Bitmap image, const StageContext& context);    // watermark.cpp
Bitmap outputDepthStage(Bitmap image, const StageContext& context);  // output_depth.cpp

// The turn the rotation stage makes of a large 24-bit picture when the
// picture comes to it unturned (90, 180 or 270), for the reader to make as it
// reads; 0 when the rotation makes no such turn. See readBitmap.
int turnWhileReading(const ConversionSettings& settings);  // rotate.cpp

}  // namespace tarvex
