// Small FreeImage pictures made in code for the engine's tests.
#pragma once

#include <FreeImage.h>

#include "engine/bitmap.h"

namespace tarvex::test {

using ImagePtr = tarvex::Bitmap;

// A ramp from black to white, the same from white to black, greys in no
// particular order, and colours.
enum class Palette { GreyRamp, InverseRamp, Greys, Colour };

// A `bpp`-bit picture (1, 4 or 8) of the given palette, pixel (x, y) = index
// (x + y) modulo the palette size; entry 0 of the colour palette is pure red.
inline FIBITMAP* makePaletteImage(int bpp, Palette palette, int width = 8, int height = 6) {
  FIBITMAP* image = FreeImage_Allocate(width, height, bpp);
  unsigned entries = FreeImage_GetColorsUsed(image);
  RGBQUAD* colours = FreeImage_GetPalette(image);
  for (unsigned i = 0; i < entries; ++i) {
    auto grey = static_cast<BYTE>(i * 255 / (entries - 1));
    if (palette == Palette::InverseRamp) grey = static_cast<BYTE>(255 - grey);
    if (palette == Palette::Greys) grey = static_cast<BYTE>((i * 97 + 31) % 256);
    colours[i] = {grey, grey, grey, 0};
    if (palette == Palette::Colour) colours[i] = {static_cast<BYTE>(i * 40), static_cast<BYTE>(i * 7), 255, 0};
  }
  if (palette == Palette::Colour) colours[0] = {0, 0, 255, 0};  // BGR: red
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      BYTE index = static_cast<BYTE>((x + y) % entries);
      FreeImage_SetPixelIndex(image, static_cast<unsigned>(x), static_cast<unsigned>(y), &index);
    }
  return image;
}

// A true-colour picture (16 as 5-6-5, 24 or 32 bits) filled with one colour.
inline FIBITMAP* makeColourImage(int bpp, RGBQUAD colour = {40, 120, 200, 255}, int width = 8, int height = 6) {
  FIBITMAP* image = FreeImage_Allocate(width, height, bpp == 16 ? 24 : bpp);
  FreeImage_FillBackground(image, &colour);
  if (bpp != 16) return image;
  FIBITMAP* packed = FreeImage_ConvertTo16Bits565(image);
  FreeImage_Unload(image);
  return packed;
}

}  // namespace tarvex::test
