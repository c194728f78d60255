// A picture large enough for the strip encoder, through the built binary: the
// file is the same at any thread count and decodes, with the decoder FreeImage
// links and with Python's imaging library when it is installed, to the pixels
// of the one-pass optimized file (whose coefficients are the same).
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bmp_fixture.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

// Just over the two megapixels from which strips are used; odd sides.
constexpr int kWidth = 1731, kHeight = 1223;

test::BmpSpec bigPicture() {
  test::BmpSpec spec;
  spec.width = kWidth;
  spec.height = kHeight;
  spec.pixel = [](int x, int y) {
    auto level = [](int v) { return static_cast<std::uint32_t>(v & 0xFF); };
    return 0xFF000000 | level(x * 3 + y) << 16 | level(x / 7 * y / 5) << 8 | level(y * 2 + (x * y) % 13 * 9);
  };
  return spec;
}

bool hasRestartInterval(const std::string& jpeg) {
  for (size_t at = 2; at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF;) {
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    if (marker == 0xDD) return true;
    if (marker == 0xDA) return false;
    at += 2 + (static_cast<size_t>(static_cast<unsigned char>(jpeg[at + 2])) << 8 |
               static_cast<unsigned char>(jpeg[at + 3]));
  }
  return false;
}

std::string decodedWithFreeImage(const fs::path& path) {
  FIBITMAP* image = FreeImage_Load(FIF_JPEG, path.c_str(), JPEG_ACCURATE);
  std::string pixels;
  if (!image) return pixels;
  const unsigned rowBytes = FreeImage_GetWidth(image) * FreeImage_GetBPP(image) / 8;
  for (unsigned y = FreeImage_GetHeight(image); y-- > 0;)
    pixels.append(reinterpret_cast<const char*>(FreeImage_GetScanLine(image, static_cast<int>(y))), rowBytes);
  FreeImage_Unload(image);
  return pixels;
}

// Debian's interpreter, which its python3-pil goes with, before any other.
std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

bool havePython() { return std::system((python() + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0; }

// The raw pixels Python's imaging library decodes, or "" when it cannot.
std::string decodedWithPython(const fs::path& path, const fs::path& raw) {
  const std::string command = python() + " -c 'import sys; from PIL import Image; "
                              "open(sys.argv[2], \"wb\").write(Image.open(sys.argv[1]).tobytes())' '" +
                              path.string() + "' '" + raw.string() + "'";
  return std::system(command.c_str()) == 0 ? test::readFile(raw) : "";
}

class BigPictureEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { FreeImage_Initialise(); }
  void SetUp() override { test::writeBmp(dir / "picture.bmp", bigPicture()); }
  void TearDown() override { unsetenv("TARVEX_THREADS"); }

  // Converts the picture into a folder of its own; the JPEG's path.
  fs::path convert(const std::string& name, std::vector<std::string> args) {
    fs::create_directories(dir / name);
    fs::copy_file(dir / "picture.bmp", dir / name / "picture.bmp");
    args.insert(args.begin(), {"-q", "-i", (dir / name / "picture.bmp").string()});
    test::RunResult result = test::runProgram(args, home);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return dir / name / "picture.jpg";
  }

  test::TempDir home;
  test::TempDir dir;
};

TEST_F(BigPictureEndToEnd, TheFileIsTheSameAtAnyThreadCount) {
  std::string first;
  for (const char* threads : {"1", "3", "8"}) {
    setenv("TARVEX_THREADS", threads, 1);
    const std::string jpeg = test::readFile(convert(std::string("threads") + threads, {}));
    EXPECT_TRUE(hasRestartInterval(jpeg)) << "encoded in strips";
    if (first.empty()) first = jpeg;
    EXPECT_TRUE(jpeg == first) << "TARVEX_THREADS=" << threads << " wrote other bytes";
  }
}

struct ChromaCase {
  const char* name;
  std::vector<std::string> args;
};

class BigPictureChroma : public BigPictureEndToEnd, public ::testing::WithParamInterface<ChromaCase> {};

TEST_P(BigPictureChroma, StripsDecodeToThePixelsOfTheOnePassFile) {
  std::vector<std::string> args = GetParam().args;
  const fs::path strips = convert("strips", args);
  args.push_back("--jpg-save-as=OPTIMIZED");
  const fs::path onePass = convert("one-pass", args);
  ASSERT_TRUE(hasRestartInterval(test::readFile(strips)));
  ASSERT_FALSE(hasRestartInterval(test::readFile(onePass)));
  const std::string expected = decodedWithFreeImage(onePass);
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(decodedWithFreeImage(strips) == expected);
  if (!havePython()) GTEST_SKIP() << "python3 with PIL is not installed: decoded by one decoder only";
  const std::string python = decodedWithPython(strips, dir / "strips.raw");
  ASSERT_FALSE(python.empty());
  EXPECT_TRUE(python == decodedWithPython(onePass, dir / "one-pass.raw"));
}

// clang-format off
const ChromaCase kChromaCases[] = {
    {"None",   {"--jpg-chroma=NONE"}},
    {"Low",    {"--jpg-chroma=LOW"}},
    {"Medium", {"--jpg-chroma=MEDIUM"}},
    {"High",   {"--jpg-chroma=HIGH"}},
    {"Grey",   {"--jpg-bpp=8"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Chroma, BigPictureChroma, ::testing::ValuesIn(kChromaCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
