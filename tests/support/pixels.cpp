#include "support/pixels.h"

namespace tarvex::test {

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.red << "," << c.green << "," << c.blue << ")";
}

RGBQUAD colourAt(FIBITMAP* image, int x, int y) {
  unsigned line = FreeImage_GetHeight(image) - 1 - static_cast<unsigned>(y);
  RGBQUAD colour{};
  if (FreeImage_GetBPP(image) <= 8) {
    BYTE index = 0;
    FreeImage_GetPixelIndex(image, static_cast<unsigned>(x), line, &index);
    colour = FreeImage_GetPalette(image)[index];
  } else {
    FreeImage_GetPixelColor(image, static_cast<unsigned>(x), line, &colour);
  }
  return colour;
}

Rgb rgbAt(FIBITMAP* image, int x, int y) {
  RGBQUAD c = colourAt(image, x, y);
  return {c.rgbRed, c.rgbGreen, c.rgbBlue};
}

double meanLevel(FIBITMAP* image) {
  int width = static_cast<int>(FreeImage_GetWidth(image)), height = static_cast<int>(FreeImage_GetHeight(image));
  double sum = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      RGBQUAD c = colourAt(image, x, y);
      sum += c.rgbRed + c.rgbGreen + c.rgbBlue;
    }
  return sum / (3.0 * width * height);
}

std::string markerCorner(FIBITMAP* image, int inset, bool (*isMarker)(RGBQUAD)) {
  int right = static_cast<int>(FreeImage_GetWidth(image)) - 1 - inset;
  int bottom = static_cast<int>(FreeImage_GetHeight(image)) - 1 - inset;
  struct Corner {
    const char* name;
    int x, y;
  };
  const Corner corners[] = {
      {"top-left", inset, inset}, {"top-right", right, inset}, {"bottom-left", inset, bottom}, {"bottom-right", right, bottom}};
  std::string found = "none";
  for (const Corner& c : corners)
    if (isMarker(colourAt(image, c.x, c.y))) found = found == "none" ? c.name : "several";
  return found;
}

}  // namespace tarvex::test
