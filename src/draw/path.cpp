// The SVG-like path strings of the frame: "M x y l dx dy ... Z".
#include <cctype>
#include <cstdlib>
#include <string>

#include "draw/draw.h"

namespace tarvex::draw {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }

// Reads the next token (a command letter or a number) from `at`.
std::string nextToken(const char*& at) {
  while (*at && isSeparator(*at)) ++at;
  const char* start = at;
  if (std::isalpha(static_cast<unsigned char>(*at))) return std::string(at++, 1);
  while (*at && !isSeparator(*at) && !std::isalpha(static_cast<unsigned char>(*at))) ++at;
  return std::string(start, at);
}

bool toNumber(const std::string& token, double* value) {
  if (token.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(token.c_str(), &end);
  return end == token.c_str() + token.size();
}

}  // namespace

bool parsePath(const char* path, std::vector<std::vector<PathPoint>>* figures) {
  figures->clear();
  char command = 0;
  PathPoint current;
  for (const char* at = path;;) {
    std::string token = nextToken(at);
    if (token.empty()) return !figures->empty();
    if (std::isalpha(static_cast<unsigned char>(token[0]))) {
      command = token[0];
      if (command == 'Z' || command == 'z') {
        if (figures->empty()) return false;
        current = figures->back().front();
        command = 0;  // a number right after Z is an error
        continue;
      }
      if (command != 'M' && command != 'm' && command != 'L' && command != 'l') return false;
      token = nextToken(at);
    }
    PathPoint point;
    if (!command || !toNumber(token, &point.x) || !toNumber(nextToken(at), &point.y)) return false;
    const bool relative = command == 'm' || command == 'l';
    if (relative) point = {current.x + point.x, current.y + point.y};
    if (command == 'M' || command == 'm' || figures->empty()) {
      figures->push_back({point});
      // Pairs after a move are lines, as in SVG.
      command = relative ? 'l' : 'L';
    } else {
      figures->back().push_back(point);
    }
    current = point;
  }
}

}  // namespace tarvex::draw
