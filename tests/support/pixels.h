// Reading pixels of decoded pictures in tests: y = 0 is the top row.
#pragma once

#include <FreeImage.h>

#include <ostream>
#include <string>

#include "engine/bitmap.h"

namespace tarvex::test {

using Bitmap = tarvex::Bitmap;

// A colour as three ints, for comparisons with readable failure messages.
struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c);

// The colour at (x, y) of a palette or true-colour picture.
RGBQUAD colourAt(FIBITMAP* image, int x, int y);
Rgb rgbAt(FIBITMAP* image, int x, int y);

// The mean of all channels of all pixels.
double meanLevel(FIBITMAP* image);

// Which corner `inset` pixels in holds a pixel that isMarker accepts:
// "top-left", "top-right", "bottom-left", "bottom-right", "none" or "several".
std::string markerCorner(FIBITMAP* image, int inset, bool (*isMarker)(RGBQUAD));

}  // namespace tarvex::test
