// The two strings derived from each command-line parameter.
#pragma once

#include <string>
#include <string_view>

namespace tarvex {

// Blanks removed at both ends.
std::string trimParameter(std::string_view parameter);
// "" when the parameter does not begin with "-"; the whole parameter for a
// single "-"; for "--" the part before the first "="; always in capitals.
std::string optionKey(std::string_view parameter);
// For "--name=value" the text after the first "="; otherwise the whole parameter.
std::string optionValue(std::string_view parameter);

}  // namespace tarvex
