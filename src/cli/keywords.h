// The keyword tables: the value words of every enumerated setting and their
// numbers, shared by the command line, profile files and the debug listing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

constexpr int kCompressionTable = 4;  // one table, one list per format

// The number of `text` (compared in capitals) in table `table`; an unknown
// word gives 0, the table's first entry.
int keywordValue(std::string_view text, int table);

// The keyword of the row with `value`, "" when no row has it. For the
// compression table the row comes from the list of `formatKey` ("bmp", "exr",
// "png", "tga", "tiff").
std::string keywordName(int value, int table, std::string_view formatKey = {});

// True when `text` (compared in capitals) is a word of table `table`.
bool isKeyword(std::string_view text, int table);

// The words that name a setting of table `table`, in table order: for the
// compression table those of `formatKey`'s own list.
std::vector<std::string> keywordWords(int table, std::string_view formatKey = {});

}  // namespace tarvex
