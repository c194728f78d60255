// The console: whole lines on standard output, a title, and the one-key wait.
#pragma once

#include <string_view>

namespace tarvex {

// Writes text and a line break as one piece, under a lock: the worker thread
// and the starter may both print.
void writeLine(std::string_view text);

// The same for standard error.
void writeErrorLine(std::string_view text);

// Sets the terminal's title when standard output is a terminal.
void setConsoleTitle(std::string_view title);

// Waits for one key. On a terminal it reads one key in raw mode; otherwise it
// reads one byte, and end of input (or an error) ends the wait at once.
void waitForKey();

}  // namespace tarvex
