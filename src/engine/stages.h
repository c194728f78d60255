// Every image stage of the pipeline, in the order convertFile runs them. Each
// has the signature of Stage (engine/stage.h) and lives in its own file.
#pragma once

#include "engine/stage.h"

namespace tarvex {

FIBITMAP* rotateStage(FIBITMAP* image, const StageContext& context);       // rotate.cpp
FIBITMAP* resizeStage(FIBITMAP* image, const StageContext& context);       // resize.cpp
FIBITMAP* flipStage(FIBITMAP* image, const StageContext& context);         // flip.cpp
FIBITMAP* adjustStage(FIBITMAP* image, const StageContext& context);       // adjust.cpp
FIBITMAP* greyscaleStage(FIBITMAP* image, const StageContext& context);    // greyscale.cpp
FIBITMAP* thresholdStage(FIBITMAP* image, const StageContext& context);    // threshold.cpp
FIBITMAP* frameStage(FIBITMAP* image, const StageContext& context);        // frame.cpp
FIBITMAP* watermarkStage(FIBITMAP* image, const StageContext& context);    // watermark.cpp
FIBITMAP* outputDepthStage(FIBITMAP* image, const StageContext& context);  // output_depth.cpp

}  // namespace tarvex
