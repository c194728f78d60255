// Option (profile) files: the long options of the command line as keys of the
// group "CLI" of a file in the preferences file's syntax.
#pragma once

#include <string>

#include "cli/notices.h"

namespace tarvex {

struct ConversionSettings;

// Applies the profile at `path` to `s`, key by key in file order.
// False when the path is empty or the file cannot be opened. When `notes` is
// given, keys and values that are ignored or replaced add warnings to it, and
// a failure its reason.
bool LoadProfile(const std::string& path, ConversionSettings& s, CommandNotes* notes = nullptr);

}  // namespace tarvex
