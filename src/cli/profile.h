// Option (profile) files: the long options of the command line as keys of the
// group "CLI" of a file in the preferences file's syntax.
#pragma once

#include <string>

namespace tarvex {

// Applies the profile at `path` to the settings, key by key in file order.
// False when the path is empty or the file cannot be opened.
bool LoadProfile(const std::string& path);

}  // namespace tarvex
