// Colours written as six hexadecimal digits RRGGBB.
#pragma once

#include <FreeImage.h>

#include <string_view>

namespace tarvex {

// "RRGGBB" -> colour; anything that is not exactly six hexadecimal digits is black.
RGBQUAD parseHexColour(std::string_view text);

}  // namespace tarvex
