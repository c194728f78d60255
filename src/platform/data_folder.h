// Where the program's data lives, and listing the files of a folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

// The folder that holds "gfx/" (and the manual), ending in "/": the program's
// own folder when "gfx/" is beside the executable (the build tree), otherwise
// <prefix>/share/tarvex/ for an executable installed in <prefix>/bin/.
std::string dataFolder();

// dataFolder() + "gfx/".
std::string gfxFolder();

// The program's HTML manual: "doc/manual.html" beside the executable (the
// build tree) when it is there, otherwise <prefix>/share/doc/tarvex/manual.html.
std::string manualPath();

// Names (not paths) of the regular files directly in `folder` whose names end
// in `suffix` (compared exactly), sorted by byte order; empty when the folder
// cannot be read. Sorting makes "the last listed" the same on every machine.
std::vector<std::string> listFiles(const std::string& folder, std::string_view suffix);

}  // namespace tarvex
