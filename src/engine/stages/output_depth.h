// The bit depth an output format gets, chosen per picture when automatic.
// The stage itself, outputDepthStage, is declared with the others in stages.h.
#pragma once

#include <FreeImage.h>

#include <string_view>

namespace tarvex {

struct FileJob;
struct RunPlan;

// The first depth of the format's list that is not below `inputDepth`, else
// the last of the list; 0 when the format has no record. For the formats whose
// 8 bits mean greyscale (jpg, j2k, jp2, jxr), a colour picture of 8 bits or
// fewer (`inputGrey` false) is chosen as if it had 24, so it stays in colour.
int chooseAutoDepth(std::string_view formatKey, int inputDepth, bool inputGrey);

// True for the formats whose 8-bit output is greyscale rather than a palette.
bool isGreyAtEightBits(std::string_view formatKey);

// True when the picture holds only greys: a palette (black and white, a grey
// ramp either way round, or any other greys) whose every entry is grey.
// Pictures above 8 bits count as colour.
bool isGreyPicture(FIBITMAP* image);

// Sets job.targetDepth: with automatic depth from the loaded picture
// (inputDepth, inputGrey), otherwise the depth the plan set up.
void settleTargetDepth(const RunPlan& plan, FileJob& job);

}  // namespace tarvex
