// Helpers of the picture and theme tests: synthetic pictures, zip archives
// written byte by byte (so a test can make them lie), temporary gfx folders.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gfx/picture.h"
#include "platform/paths.h"
#include "support/program.h"

namespace tarvex::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A width x height picture of one colour.
inline Picture solidPicture(int width, int height, std::uint32_t rgba) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  for (int i = 0; i < width * height; ++i) {
    for (int shift : {24, 16, 8, 0}) picture.rgba.push_back(static_cast<std::uint8_t>(rgba >> shift));
  }
  return picture;
}

inline Bytes solidPng(int size, std::uint32_t rgba) {
  Bytes png;
  encodePng(solidPicture(size, size, rgba), png);
  return png;
}

struct ZipEntrySpec {
  ZipEntrySpec(std::string name, Bytes data, bool deflate = true,
               std::optional<std::uint32_t> claimedSize = {}, bool badCrc = false)
      : name(std::move(name)),
        data(std::move(data)),
        deflate(deflate),
        claimedSize(claimedSize),
        badCrc(badCrc) {}

  std::string name;
  Bytes data;
  bool deflate = true;
  std::optional<std::uint32_t> claimedSize;  // uncompressed size written in the headers
  bool badCrc = false;
};

inline void put16(Bytes& out, std::uint32_t v) {
  out.push_back(v & 0xff);
  out.push_back((v >> 8) & 0xff);
}
inline void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

inline Bytes rawDeflate(const Bytes& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A zip archive of the given entries, headers filled as specified.
inline Bytes makeZip(const std::vector<ZipEntrySpec>& entries) {
  Bytes out, central;
  for (const ZipEntrySpec& e : entries) {
    Bytes body = e.deflate ? rawDeflate(e.data) : e.data;
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size())));
    if (e.badCrc) crc ^= 0x5a5a5a5a;
    std::uint32_t size = e.claimedSize.value_or(static_cast<std::uint32_t>(e.data.size()));
    auto header = [&](Bytes& b) {
      put16(b, 0);                  // flags
      put16(b, e.deflate ? 8 : 0);  // method
      put16(b, 0);                  // time
      put16(b, 0x5821);             // date 2024-01-01
      put32(b, crc);
      put32(b, static_cast<std::uint32_t>(body.size()));
      put32(b, size);
      put16(b, static_cast<std::uint32_t>(e.name.size()));
      put16(b, 0);  // extra
    };
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    header(out);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(central, 0x02014b50);
    put16(central, 20);
    put16(central, 20);
    header(central);
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, offset);
    central.insert(central.end(), e.name.begin(), e.name.end());
  }
  std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}

inline void writeBytes(const std::filesystem::path& path, const Bytes& data) {
  writeFile(path, std::string(data.begin(), data.end()));
}

// theme.cfg text from lines, each ended by CR LF.
inline std::string configText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Folder of the built program's data, where the build puts the theme archives:
// the build folder, which also holds this test executable.
inline std::string builtGfxFolder() {
  return buildDir() + "/gfx/";
}

}  // namespace tarvex::test
