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

namespace {

void appendSegment(std::string& out, unsigned char marker, const std::string& body) {
  const std::size_t length = body.size() + 2;
  out += '\xFF';
  out += static_cast<char>(marker);
  out += static_cast<char>(length >> 8);
  out += static_cast<char>(length & 0xFF);
  out += body;
}

}  // namespace

std::string tinyJpegDeclaring(int width, int height) {
  using namespace std::string_literals;
  std::string out = "\xFF\xD8"s;
  appendSegment(out, 0xDB, "\x00"s + std::string(64, '\x01'));  // one flat quantisation table
  std::string frame = "\x08"s;
  for (int v : {height, width}) frame += {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
  frame += "\x01\x01\x11\x00"s;  // one component, no subsampling
  appendSegment(out, 0xC0, frame);
  // Huffman tables with one code each: DC difference 0, AC end of block.
  const std::string oneCode = "\x01"s + std::string(15, '\x00') + "\x00"s;
  appendSegment(out, 0xC4, "\x00"s + oneCode);
  appendSegment(out, 0xC4, "\x10"s + oneCode);
  appendSegment(out, 0xDA, "\x01\x01\x00\x00\x3F\x00"s);
  out += std::string(40, '\x00');  // every block "0, end of block"; the decoder pads the rest
  out += "\xFF\xD9"s;
  return out;
}

}  // namespace tarvex::test
