// Standard error as a terminal: whether it is one, how wide it is, and text
// written to it without a line break (a progress line redrawn in place).
#pragma once

#include <string_view>

namespace tarvex {

// True when standard error is a terminal.
bool standardErrorIsTerminal();

// Columns of the terminal on standard error; 0 when it is not a terminal or
// does not say.
int standardErrorColumns();

// Writes `text` to standard error as it is, retrying short writes.
void writeErrorText(std::string_view text);

}  // namespace tarvex
