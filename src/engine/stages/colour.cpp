#include "engine/stages/colour.h"

namespace tarvex {

static int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

RGBQUAD parseHexColour(std::string_view text) {
  RGBQUAD colour{};
  if (text.size() != 6) return colour;
  int value[6];
  for (int i = 0; i < 6; ++i)
    if ((value[i] = hexDigit(text[static_cast<size_t>(i)])) < 0) return colour;
  colour.rgbRed = static_cast<BYTE>(value[0] * 16 + value[1]);
  colour.rgbGreen = static_cast<BYTE>(value[2] * 16 + value[3]);
  colour.rgbBlue = static_cast<BYTE>(value[4] * 16 + value[5]);
  return colour;
}

}  // namespace tarvex
