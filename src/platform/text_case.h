// Letter case of file-name text held as UTF-8, by the C library's Unicode
// tables. Bytes that are not valid UTF-8 pass through unchanged.
#pragma once

#include <string>
#include <string_view>

namespace tarvex {

std::string toUpperText(std::string_view text);
std::string toLowerText(std::string_view text);
// The first character in upper case, the rest in lower case.
std::string toTitleText(std::string_view text);

}  // namespace tarvex
