// Output file names from the filename mask, and the same variables in a
// watermark text.
#pragma once

#include <string>
#include <string_view>

#include "platform/date.h"

namespace tarvex {

struct FileJob;
struct RunPlan;

// The mask used when "Filename Mask" is empty.
inline constexpr std::string_view kDefaultFilenameMask = "%filename%.%ext%";

// The name cut before its last ".", or the name itself when it has none.
std::string stripExtension(std::string_view name);

// Substitutes every variable of the naming table, in table order, in the
// lower-cased file mask `mask`: a variable found in the evolving text (exact
// lower-case) is replaced everywhere, ignoring case, by its value.
std::string expandVariables(std::string_view mask, const RunPlan& plan, const FileJob& job);

// The case-keeping form for a watermark text: a text with fewer than two "%"
// is returned unchanged; otherwise the variables that occur in it (in any
// case) are replaced in table order, and its other letters keep their case.
std::string expandWatermarkText(std::string_view text, const RunPlan& plan, const FileJob& job);

// outputFolder + relativeFolder (with Keep Subfolders) + the expanded mask.
std::string outputName(const RunPlan& plan, const FileJob& job);

// True when job.outputPath is a file inside the output folder (and the
// relative folder of Keep Subfolders): the expanded mask is not absolute, has
// no ".." segment and leads through no link to outside the output folder.
// Otherwise notes the reason and returns false.
bool checkOutputName(const RunPlan& plan, FileJob& job);

// Why every name made from `mask` would leave the output folder: "is an
// absolute path" or "holds a \"..\" segment"; "" for a mask whose names stay
// inside (checkOutputName still checks each name made).
std::string maskProblem(std::string_view mask);

// Where the date and time variables read the local time; tests fix it.
using NamingClock = DateValue (*)();
void setNamingClock(NamingClock clock);  // nullptr restores the real clock

}  // namespace tarvex
