// Writes one bitmap of every kind the reader accepts into the folder given as
// the first argument: the fuzz target's seed corpus. Besides the ordinary
// kinds, each kind with a decoder of its own (bit fields, alpha, 2 and 64
// bits, RLE24, Huffman 1D, embedded JPEG and PNG, colour profiles).
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/bmp_fixture.h"
#include "support/bmp_kinds.h"
#include "support/program.h"

using tarvex::test::BmpCompression;
using tarvex::test::BmpSpec;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  int count = 0;
  auto write = [&](BmpSpec s) {
    s.width = 7;
    s.height = 5;
    tarvex::test::writeBmp(folder / ("seed" + std::to_string(count++) + ".bmp"), s);
  };
  for (int header : {12, 16, 40, 64, 108, 124})
    for (int bits : {1, 4, 8, 24}) write(BmpSpec{.bitCount = bits, .headerSize = header});
  for (int header : {40, 52, 56, 108, 124}) {
    write(BmpSpec{.bitCount = 16, .headerSize = header});
    write(BmpSpec{.bitCount = 32, .headerSize = header});
    write(BmpSpec{.bitCount = 16, .headerSize = header, .compression = BmpCompression::BitFields,
                  .masks = tarvex::test::kMasks565});
    write(BmpSpec{.bitCount = 32, .headerSize = header, .compression = BmpCompression::BitFields,
                  .masks = tarvex::test::kMasksBgra});
    write(BmpSpec{.bitCount = 24, .headerSize = header, .topDown = true});
  }
  for (int header : {40, 64, 124}) {
    write(BmpSpec{.bitCount = 8, .headerSize = header, .compression = BmpCompression::Rle8});
    write(BmpSpec{.bitCount = 4, .headerSize = header, .compression = BmpCompression::Rle4});
  }
  for (const tarvex::test::BitmapKind& kind : tarvex::test::bitmapKinds())
    tarvex::test::writeFile(folder / ("seed-" + kind.name + ".bmp"), kind.bytes);
  // Embedded JPEG streams that stop short or disagree with the header.
  using tarvex::test::JpegDamage;
  for (JpegDamage damage : {JpegDamage::CutInHalf, JpegDamage::SizedShort, JpegDamage::OtherSize})
    tarvex::test::writeFile(folder / ("seed-damaged-jpeg" + std::to_string(static_cast<int>(damage)) + ".bmp"),
                            tarvex::test::damagedEmbeddedJpeg(damage));
  // A colour profile of exactly one JPEG segment's share.
  tarvex::test::RawBmp profiled;
  profiled.headerSize = 124;
  profiled.width = 3;
  profiled.height = 2;
  profiled.colourSpace = 0x4D424544;  // 'MBED'
  profiled.pixels = std::string(24, '\x50');
  profiled.profile = tarvex::test::iccProfile(65519);
  tarvex::test::writeFile(folder / "seed-profile-one-segment.bmp", tarvex::test::rawBmp(profiled));
  return 0;
}
