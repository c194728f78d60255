#include "support/jpeg_info.h"

namespace tarvex::test {

JpegInfo readJpegInfo(const std::string& bytes) {
  JpegInfo info;
  auto byte = [&](size_t at) { return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0u; };
  if (byte(0) != 0xFF || byte(1) != 0xD8) return info;
  size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (byte(at) != 0xFF) return info;
    unsigned marker = byte(at + 1);
    size_t length = byte(at + 2) * 256u + byte(at + 3);
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      info.progressive = marker == 0xC2;
      info.height = static_cast<int>(byte(at + 5) * 256u + byte(at + 6));
      info.width = static_cast<int>(byte(at + 7) * 256u + byte(at + 8));
      info.components = static_cast<int>(byte(at + 9));
      for (int c = 0; c < info.components; ++c) {
        unsigned factors = byte(at + 11 + 3 * static_cast<size_t>(c));
        info.horizontal.push_back(static_cast<int>(factors >> 4));
        info.vertical.push_back(static_cast<int>(factors & 15));
      }
      info.valid = true;
      return info;
    }
    at += 2 + length;
  }
  return info;
}

}  // namespace tarvex::test
