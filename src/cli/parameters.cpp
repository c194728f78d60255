#include "cli/parameters.h"

#include "core/text.h"

namespace tarvex {

std::string trimParameter(std::string_view parameter) {
  size_t begin = parameter.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  size_t end = parameter.find_last_not_of(' ');
  return std::string(parameter.substr(begin, end - begin + 1));
}

std::string optionKey(std::string_view parameter) {
  if (parameter.empty() || parameter.front() != '-') return {};
  if (parameter.starts_with("--")) return toUpperAscii(parameter.substr(0, parameter.find('=')));
  return toUpperAscii(parameter);
}

std::string optionValue(std::string_view parameter) {
  if (parameter.starts_with("--")) {
    size_t equals = parameter.find('=');
    if (equals != std::string_view::npos) return std::string(parameter.substr(equals + 1));
  }
  return std::string(parameter);
}

}  // namespace tarvex
