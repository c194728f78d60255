// What a JPEG file says about itself in its frame header.
#pragma once

#include <string>
#include <vector>

namespace tarvex::test {

struct JpegInfo {
  bool valid = false;
  bool progressive = false;         // SOF2 rather than SOF0/SOF1
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<int> horizontal;      // sampling factors per component
  std::vector<int> vertical;
};

JpegInfo readJpegInfo(const std::string& bytes);

// A grey baseline JPEG of a few hundred bytes that declares width x height and
// decodes to a flat picture: what costs nothing on disk and all in memory.
std::string tinyJpegDeclaring(int width, int height);

}  // namespace tarvex::test
