// Folder trees of bitmaps for the end-to-end runs of many files: the
// bitmaps written, the files found afterwards, and the JSON lines read back.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "support/bmp_fixture.h"

namespace tarvex::test {

// A bitmap whose pixels depend on `seed`, so that outputs differ.
BmpSpec picture(int width, int height, int seed);

// The bitmap at `path`, its folders made first.
void writeBitmap(const std::filesystem::path& path, const BmpSpec& spec);

// Every regular file below `root` (links not followed) -> its bytes; names
// relative to `root`.
std::map<std::string, std::string> filesBelow(const std::filesystem::path& root);
std::set<std::string> namesOf(const std::map<std::string, std::string>& files);

// One flat JSON object of a record line: strings, numbers, null and lists of
// strings (kept as their text between the brackets, quotes removed, "|"
// between items). Throws std::runtime_error on anything else.
std::map<std::string, std::string> parseFlatJson(const std::string& line);

}  // namespace tarvex::test
