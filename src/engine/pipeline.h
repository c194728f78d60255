// The per-file pipeline from loading the bitmap to saving the output.
#pragma once

#include "engine/bitmap.h"
#include "engine/pool/bands.h"

namespace tarvex {

class Run;
struct FileJob;
struct RunPlan;

// Reads job.inputPath as a Windows bitmap whatever its extension, and records
// its depth, size and whether it is grey in `job`. empty when it cannot be
// read or has a zero width or height. With a `turn` (see turnWhileReading)
// the reader may turn it on the way, which job.turnedWhileReading then says;
// the size recorded is the file's either way. Its bands run on `pool`; the
// reader goes on from job.head when the estimate opened the file.
Bitmap loadInput(BandPool& pool, FileJob& job, int turn = 0);

// Every stage in order, from the loaded `image` to the picture that is saved,
// with the output depth settled in `job` and its name size recorded. Empty
// when a stage failed (the reason noted in `job`). The stages walk the stage
// table (engine/stage_table.h) and pass `run`'s pause gate between them.
Bitmap convertImage(Bitmap image, const RunPlan& plan, FileJob& job, Run& run);

// Converts job.inputPath under `plan`: load, every stage in order, output
// depth, output name (job.outputPath) and save. The job comes back with what
// happened: `converted` when the output file was written, else the reason in
// failureReason where a step gave one; a saved file then gets its time
// stamp. It reads nothing shared but the plan and `run` (whose pause gate it
// passes between the stages), so several files may be converted at once,
// each with its own job.
FileJob convertFile(const RunPlan& plan, FileJob job, Run& run);
// A file alone, under a run of its own.
FileJob convertFile(const RunPlan& plan, FileJob job);

}  // namespace tarvex
