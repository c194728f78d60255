// Where the program's modules and data live, and listing the files of a folder.
//
// Everything is found from the executable's own folder, never from an
// environment variable or the current folder: first beside the executable (the
// build tree), then in the installed layout relative to it (<prefix>/bin/tarvex
// with <prefix>/lib/tarvex/, <prefix>/share/tarvex/, <prefix>/share/doc/tarvex/),
// so an installed tree keeps working wherever it is unpacked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

// The folder that holds "gfx/", ending in "/": the program's own folder when
// "gfx/" is beside the executable, otherwise <prefix>/share/tarvex/.
std::string dataFolder();

// dataFolder() + "gfx/".
std::string gfxFolder();

// The HTML manual: "doc/manual.html" beside the executable when it is there,
// otherwise <prefix>/share/doc/tarvex/manual.html (whether or not it exists).
std::string manualPath();

// The path of the program's module `fileName` ("libtarvex_ui.so"): beside the
// executable when it is there, otherwise in <prefix>/lib/tarvex/ (whether or
// not it exists, so that a failure names the place looked at last).
std::string modulePath(std::string_view fileName);

// Names (not paths) of the regular files directly in `folder` whose names end
// in `suffix` (compared exactly), sorted by byte order; empty when the folder
// cannot be read. Sorting makes "the last listed" the same on every machine.
std::vector<std::string> listFiles(const std::string& folder, std::string_view suffix);

}  // namespace tarvex
