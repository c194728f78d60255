// The pictures compiled into the program: PNG files rendered at build time
// from the SVG sources in gfx/ (see gfx/embed_pictures.cmake).
#pragma once

#include <span>
#include <string_view>

namespace tarvex {

struct BuiltinPicture {
  std::string_view name;               // "icon/New", "button/Convert", "image0", "image1", "banner"
  std::span<const unsigned char> png;  // the PNG file's bytes
};

// Every built-in picture; the table is generated at build time.
std::span<const BuiltinPicture> builtinPictures();

// The built-in picture of that name, or nullptr.
const BuiltinPicture* findBuiltinPicture(std::string_view name);

}  // namespace tarvex
