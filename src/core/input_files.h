// The input side of a conversion and the history of output folders: the
// operations both run modes share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/run_state.h"

namespace tarvex {

// Makes `path` the one entry of `inputs`, its folder below `baseFolder`:
// false (and `inputs` unchanged) for a file of size 0 or an extension that
// is not an input file extension.
bool SetInputFile(const std::string& path, const std::string& baseFolder, InputList& inputs);

// The list form: makes the accepted ones of `paths` the entries of `inputs`
// (none when none is) and returns how many there are.
int SetInputFiles(const std::vector<std::string>& paths, const std::string& baseFolder, InputList& inputs);

// The sub-folder recorded with an input: the folder part of `path` with every
// occurrence of `base` removed, or "" when either is empty or base is not there.
std::string RelativeSubfolder(std::string_view path, std::string_view base);

// True when `extension` (lower case) is one of InputFileExtensions.
bool IsAcceptedExtension(std::string_view extension);

// Puts `folder` at the head of "Recent Out Folders"; a folder already there (in
// any letter case) moves instead of appearing twice. False for an empty folder.
bool AddRecentOutputFolder(ConversionSettings& s, const std::string& folder);

// Entry i of the recent output folders, trimmed; "" when missing.
std::string RecentOutputFolder(const ConversionSettings& s, int i);

}  // namespace tarvex
