// The help text and the version line of the console.
#pragma once

#include <string>
#include <vector>

namespace tarvex {

// The help text, line by line; programName is the executable's file name
// without folder and extension.
std::vector<std::string> helpLines(const std::string& programName);

void printHelp();
void printVersion();

}  // namespace tarvex
