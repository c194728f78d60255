// A picture large enough for the strip encoder, through the built binary: the
// file is the same at any thread count, and the files of every mode decode,
// with the decoder FreeImage links and with Python's imaging library when it
// is installed, to the same pixels (the library tests hold the strips to the
// one-pass file).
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

TEST_F(BigPictureEndToEnd, TheFileIsTheSameAtAnyThreadCountInEveryMode) {
  for (const char* mode : {"STANDARD", "OPTIMIZED", "PROGRESSIVE"}) {
    std::string first;
    for (const char* threads : {"1", "3", "8"}) {
      setenv("TARVEX_THREADS", threads, 1);
      const std::string name = std::string(mode) + threads;
      const std::string jpeg = test::readFile(convert(name, {std::string("--jpg-save-as=") + mode}));
      EXPECT_TRUE(hasRestartInterval(jpeg)) << name << ": encoded in strips";
      if (first.empty()) first = jpeg;
      EXPECT_TRUE(jpeg == first) << name << " wrote other bytes";
    }
  }
}

struct ChromaCase {
  const char* name;
  std::vector<std::string> args;
};

class BigPictureChroma : public BigPictureEndToEnd, public ::testing::WithParamInterface<ChromaCase> {};

// The optimized and the progressive file, in strips too, have the
// coefficients of the standard one: they decode to its pixels.
TEST_P(BigPictureChroma, EveryModeDecodesToThePixelsOfTheStandardFile) {
  std::vector<std::string> args = GetParam().args;
  const fs::path standard = convert("standard", args);
  ASSERT_TRUE(hasRestartInterval(test::readFile(standard)));
  const std::string expected = decodedWithFreeImage(standard);
  ASSERT_FALSE(expected.empty());
  const bool python = havePython();
  const std::string expectedByPython = python ? decodedWithPython(standard, dir / "standard.raw") : "";
  for (const char* mode : {"OPTIMIZED", "PROGRESSIVE"}) {
    std::vector<std::string> withMode = args;
    withMode.push_back(std::string("--jpg-save-as=") + mode);
    const fs::path file = convert(mode, withMode);
    EXPECT_TRUE(hasRestartInterval(test::readFile(file))) << mode;
    EXPECT_TRUE(decodedWithFreeImage(file) == expected) << mode;
    if (python) {
      EXPECT_TRUE(decodedWithPython(file, dir / (std::string(mode) + ".raw")) == expectedByPython) << mode;
    }
  }
  if (!python) GTEST_SKIP() << "python3 with PIL is not installed: decoded by one decoder only";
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
