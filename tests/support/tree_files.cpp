#include "support/tree_files.h"

#include <stdexcept>

#include "support/program.h"

namespace tarvex::test {

namespace fs = std::filesystem;

BmpSpec picture(int width, int height, int seed) {
  BmpSpec spec;
  spec.width = width;
  spec.height = height;
  spec.pixel = [seed](int x, int y) {
    return 0xFF000000u | static_cast<unsigned>((x * 7 + seed * 31) % 256) << 16 |
           static_cast<unsigned>((y * 5 + seed) % 256) << 8 | static_cast<unsigned>((x + y + seed * 3) % 256);
  };
  return spec;
}

void writeBitmap(const fs::path& path, const BmpSpec& spec) {
  fs::create_directories(path.parent_path());
  writeBmp(path, spec);
}

std::map<std::string, std::string> filesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && !entry.is_symlink())
      files[fs::relative(entry.path(), root).string()] = readFile(entry.path());
  return files;
}

std::set<std::string> namesOf(const std::map<std::string, std::string>& files) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : files) names.insert(name);
  return names;
}

std::map<std::string, std::string> parseFlatJson(const std::string& line) {
  std::map<std::string, std::string> fields;
  std::size_t at = 0;
  auto expect = [&](char c) {
    if (at >= line.size() || line[at] != c) throw std::runtime_error("expected " + std::string(1, c) + " in " + line);
    ++at;
  };
  auto string = [&] {
    expect('"');
    std::string text;
    while (at < line.size() && line[at] != '"') {
      if (line[at] == '\\') ++at;
      text += line[at++];
    }
    expect('"');
    return text;
  };
  auto list = [&] {
    expect('[');
    std::string items;
    for (int n = 0; at < line.size() && line[at] != ']'; ++n) {
      if (n > 0) {
        expect(',');
        items += "|";
      }
      items += string();
    }
    expect(']');
    return items;
  };
  expect('{');
  while (true) {
    const std::string key = string();
    expect(':');
    if (line[at] == '"') {
      fields[key] = string();
    } else if (line[at] == '[') {
      fields[key] = list();
    } else {
      const std::size_t end = line.find_first_of(",}", at);
      fields[key] = line.substr(at, end - at);
      if (fields[key] != "null" && fields[key].find_first_not_of("0123456789.-") != std::string::npos)
        throw std::runtime_error("bad value in " + line);
      at = end;
    }
    if (line[at] == '}') break;
    expect(',');
  }
  expect('}');
  if (at != line.size()) throw std::runtime_error("text after the object: " + line);
  return fields;
}

}  // namespace tarvex::test
