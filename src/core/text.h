// Small text helpers shared by every module. Keyword and key comparisons are
// ASCII: the program's keys and keywords are ASCII.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

std::string toUpperAscii(std::string_view text);
std::string toLowerAscii(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
// Removes blanks (spaces and tabs) at both ends.
std::string_view trimBlanks(std::string_view text);
// Splits at every separator; "" gives one empty piece.
std::vector<std::string> splitText(std::string_view text, char separator);
// Optional blanks, an optional sign and the leading decimal digits; no digits
// give 0. Saturates instead of overflowing.
std::int64_t parseLenientInteger(std::string_view text);

}  // namespace tarvex
