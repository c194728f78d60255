// The console conversion as a user meets it: the built binary on real bitmaps,
// its lines, its exit status and the JPEG it wrote.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/bmp_fixture.h"
#include "support/jpeg_info.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using test::BmpSpec;
using test::runProgram;
using test::TempDir;

class ConsoleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { FreeImage_Initialise(); }

  // A 64x48 24-bit picture: red left half, blue right half.
  fs::path makeInput(const std::string& name, BmpSpec spec = {}) {
    if (spec.width == 5 && spec.height == 3) {
      spec.width = 64;
      spec.height = 48;
      spec.pixel = [](int x, int) { return x < 32 ? 0xFFFF0000u : 0xFF0000FFu; };
    }
    fs::path path = dir / name;
    test::writeBmp(path, spec);
    return path;
  }

  test::RunResult run(std::vector<std::string> args, const std::string& cwd = "") {
    return runProgram(args, home, cwd);
  }

  TempDir home;
  TempDir dir;
};

const std::vector<std::string> kBanner = {"Velmora BMP to JPG 2.7", "(c) 2009-2026 Velmora",
                                          "https://www.velmora.example/", " "};

TEST_F(ConsoleTest, ConvertsBesideTheInputAndReportsEachStep) {
  fs::path input = makeInput("photo.bmp");
  test::RunResult r = run({"-i", input.string()});
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> expected = kBanner;
  for (const char* line : {"Preparing...", "Importing...", "Import complete, new files added: 1", "Converting...",
                           "Conversion complete", "Files converted: 1 of 1"})
    expected.push_back(line);
  EXPECT_EQ(r.lines(), expected);
  std::string jpeg = test::readFile(dir / "photo.jpg");
  test::JpegInfo info = test::readJpegInfo(jpeg);
  ASSERT_TRUE(info.valid);
  EXPECT_EQ(info.width, 64);
  EXPECT_EQ(info.height, 48);
  EXPECT_EQ(info.components, 3);
  EXPECT_FALSE(info.progressive);
  EXPECT_EQ(info.horizontal, (std::vector<int>{1, 1, 1}));  // 4:4:4 by default

  FIBITMAP* decoded = FreeImage_Load(FIF_JPEG, (dir / "photo.jpg").c_str(), 0);
  ASSERT_NE(decoded, nullptr);
  RGBQUAD left, right;
  FreeImage_GetPixelColor(decoded, 5, 20, &left);
  FreeImage_GetPixelColor(decoded, 60, 20, &right);
  EXPECT_GT(left.rgbRed, 240);
  EXPECT_LT(left.rgbBlue, 15);
  EXPECT_GT(right.rgbBlue, 240);
  EXPECT_LT(right.rgbRed, 15);
  FreeImage_Unload(decoded);
}

TEST_F(ConsoleTest, BareFileNameWritesIntoTheCurrentFolder) {
  makeInput("photo.bmp");
  test::RunResult r = run({"-q", "-i", "photo.bmp"}, dir.path().string());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");  // quiet prints nothing at all on success
  EXPECT_TRUE(fs::exists(dir / "photo.jpg"));
}

TEST_F(ConsoleTest, OutputFolderAndQuietDebug) {
  fs::path input = makeInput("photo.bmp");
  fs::create_directories(dir / "out");
  test::RunResult r = run({"-q", "-d", "-i", input.string(), "-o", (dir / "out").string()});
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> lines = r.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Input: " + input.string());
  EXPECT_EQ(lines[1], "Output: " + (dir / "out").string());
  EXPECT_EQ(lines[2], "Conversion: jpg");
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  for (const char* line : {"JPG BPP: 0", "JPG Quality: 95", "JPG Chroma Subsampling: NONE", "JPG Save As: STANDARD",
                           "Flip Horizontal: 0", "Flip Vertical: 0", "Greyscale: 0", "Frame: NONE", "Watermark: NONE",
                           "Filename Mask: %filename%.%ext%", "File Timestamp: CURRENT", "Keep Subfolders: 1",
                           "OK"})
    EXPECT_TRUE(has(line)) << line << "\n" << r.out;
  EXPECT_TRUE(has("Processing: " + input.string())) << r.out;
  EXPECT_TRUE(has("Saving As: " + (dir / "out" / "photo.jpg").string())) << r.out;
  EXPECT_FALSE(has("Preparing...")) << "status lines are quiet";
  EXPECT_TRUE(fs::exists(dir / "out" / "photo.jpg"));
}

TEST_F(ConsoleTest, DebugListingOfTheEnabledSteps) {
  fs::path input = makeInput("photo.bmp");
  test::RunResult r = run({"-d", "-q", "-i", input.string(), "--width=32", "--height=24", "--width-unit=percent",
                           "--gamma=1.5", "--rotation=90", "--fr-solid-left=2", "--file-timestamp=custom",
                           "--file-timestamp-custom=1000"});
  std::vector<std::string> lines = r.lines();
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  for (const char* line :
       {"Image Rotation Type: SIMPLE", "Image Rotation: 90", "Image Rotation Back Color: 000000", "Width: 32 PERCENT",
        "Height: 24 PIXELS", "Keep Aspect Ratio: 0", "Image Resize Type: ALLIMAGES", "Image Resize Algorithm: BICUBIC",
        "Brightness: 0", "Contrast: 0", "Gamma: 1.50", "Invert: 0", "Frame: SOLID", "Frame left: 2",
        "Frame left color: 000000", "Frame opacity: 255", "File Timestamp: CUSTOM", "Custom Timestamp: 1000"})
    EXPECT_TRUE(has(line)) << line << "\n" << r.out;
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;  // "IN" is replaced by the input path
  const char* line;
};

class ConsoleErrorTest : public ConsoleTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ConsoleErrorTest, PrintsOneErrorLineAndWritesNothing) {
  fs::path input = makeInput("photo.bmp");
  fs::create_directories(dir / "noext");
  test::writeFile(dir / "empty.bmp", "");
  test::writeFile(dir / "fake.bmp", "\xFF\xD8\xFF\xE0 not a bitmap at all");
  test::writeFile(dir / "list.txt", input.string() + "\n");
  fs::copy_file(input, dir / "photo.png");
  // Nothing writes to these: opening one the ordinary way would wait forever.
  mkfifo((dir / "fifo.bmp").c_str(), 0600);
  mkfifo((dir / "fifo.ini").c_str(), 0600);
  std::vector<std::string> args;
  for (const std::string& a : GetParam().args) {
    std::string arg = a;
    for (size_t at; (at = arg.find("DIR")) != std::string::npos;) arg.replace(at, 3, dir.path().string());
    args.push_back(arg == "IN" ? input.string() : arg);
  }
  test::RunResult r = run(args);
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines = r.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), GetParam().line) << r.out;
  EXPECT_FALSE(fs::exists(dir / "photo.jpg"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Checks, ConsoleErrorTest, ::testing::Values(
  ErrorCase{"MissingValue",     {"-i", "IN", "--jpg-quality", "80"},       "Error: Incorrect number of parameters"},
  ErrorCase{"InputLast",        {"-i"},                                     "Error: Incorrect number of parameters"},
  ErrorCase{"NoExtension",      {"-i", "DIR/photo"},                        "Error: Invalid input file"},
  ErrorCase{"Folder",           {"-i", "DIR/noext"},                        "Error: Invalid input file"},
  ErrorCase{"Missing",          {"-i", "DIR/none.bmp"},                     "Error: Invalid input file"},
  ErrorCase{"Empty",            {"-i", "DIR/empty.bmp"},                    "Error: Invalid input file"},
  ErrorCase{"Fifo",             {"-i", "DIR/fifo.bmp"},                     "Error: Invalid input file"},
  ErrorCase{"FifoProfile",      {"-i", "IN", "--profile=DIR/fifo.ini"},     "Error: Invalid profile file"},
  ErrorCase{"FifoWatermark",    {"-i", "IN", "--wm-image=DIR/fifo.bmp"},    "Error: Invalid watermark image"},
  ErrorCase{"ParentOutput",     {"-i", "IN", "-o", "../out"},               "Error: Incorrect output folder"},
  ErrorCase{"MissingOutput",    {"-i", "IN", "-o", "DIR/nowhere"},          "Error: Invalid output folder"},
  ErrorCase{"CapitalType",      {"-i", "IN", "-c", "JPG"},                  "Error: Invalid conversion type"},
  ErrorCase{"OtherType",        {"-i", "IN", "-c", "png"},                  "Error: Invalid conversion type"},
  ErrorCase{"Bpp32",            {"-i", "IN", "--jpg-bpp=32"},               "Error: Invalid jpg-bpp value"},
  ErrorCase{"Quality0",         {"-i", "IN", "--jpg-quality=0"},            "Error: Invalid jpg-quality value"},
  ErrorCase{"Quality101",       {"-i", "IN", "--jpg-quality=101"},          "Error: Invalid jpg-quality value"},
  ErrorCase{"WidthOnly",        {"-i", "IN", "--width=100"},                "Error: Invalid height value"},
  ErrorCase{"HeightOnly",       {"-i", "IN", "--height=100"},               "Error: Invalid width value"},
  ErrorCase{"Brightness",       {"-i", "IN", "--brightness=101"},           "Error: Invalid brightness value"},
  ErrorCase{"Contrast",         {"-i", "IN", "--contrast=-101"},            "Error: Invalid contrast value"},
  ErrorCase{"Gamma",            {"-i", "IN", "--gamma=10"},                 "Error: Invalid gamma value"},
  ErrorCase{"WatermarkImage",   {"-i", "IN", "--wm-image=DIR/none.png"},    "Error: Invalid watermark image"},
  ErrorCase{"Profile",          {"-i", "IN", "--profile=DIR/none.ini"},     "Error: Invalid profile file"},
  ErrorCase{"FailedLoad",       {"-i", "DIR/fake.bmp"},                     "Conversion stopped"},
  ErrorCase{"ListFile",         {"-i", "DIR/list.txt"},                     "No input file(s) found. Please, add valid file(s) and try again!"},
  ErrorCase{"OtherExtension",   {"-i", "DIR/photo.png"},                    "No input file(s) found. Please, add valid file(s) and try again!"},
  ErrorCase{"OutputIsInput",    {"-i", "IN", "--filename-mask=%filename%.bmp"}, "Conversion stopped"}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ConsoleTest, RelativeOutputFolderIsInsideTheProgramsFolder) {
  fs::path input = makeInput("photo.bmp");
  const std::string name = "e2e-out-" + std::to_string(getpid());
  fs::path folder = fs::path(test::programPath()).parent_path() / name;
  fs::create_directories(folder);
  test::RunResult r = run({"-q", "-i", input.string(), "-o", "./" + name}, dir.path().string());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::exists(folder / "photo.jpg"));
  fs::remove_all(folder);
}

TEST_F(ConsoleTest, GammaAtTheLowerLimitPasses) {
  fs::path input = makeInput("photo.bmp");
  EXPECT_EQ(run({"-q", "-i", input.string(), "--gamma=0.01"}).status, 0);
}

TEST_F(ConsoleTest, ListAndForeignFilesAreNotAdded) {
  test::writeFile(dir / "list.txt", "photo.bmp\n");
  test::RunResult r = run({"-i", (dir / "list.txt").string()});
  std::vector<std::string> lines = r.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Import complete, new files added: 0");
  EXPECT_EQ(lines[lines.size() - 2], "Conversion stopped");
  EXPECT_EQ(r.status, 1);
}

TEST_F(ConsoleTest, FailedPipelineLeavesNoFile) {
  test::writeFile(dir / "fake.bmp", "\xFF\xD8\xFF\xE0 not a bitmap at all");
  test::RunResult r = run({"-d", "-i", (dir / "fake.bmp").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\nNot OK\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.lines().back(), "Conversion stopped");
  EXPECT_FALSE(fs::exists(dir / "fake.jpg"));
}

TEST_F(ConsoleTest, OutputNamingTheInputIsNotWritten) {
  fs::path input = makeInput("photo.bmp");
  std::string before = test::readFile(input);
  test::RunResult r = run({"-i", input.string(), "--filename-mask=%filename%.bmp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(test::readFile(input), before);
}

struct JpegCase {
  const char* name;
  std::vector<std::string> options;
  int bitCount;        // of the input
  bool greyPalette;    // 8-bit input with a grey ramp
  int components;
  bool progressive;
  std::vector<int> horizontal;
  std::vector<int> vertical;
};

class JpegOutputTest : public ConsoleTest, public ::testing::WithParamInterface<JpegCase> {};

TEST_P(JpegOutputTest, WritesTheRequestedJpeg) {
  const JpegCase& c = GetParam();
  BmpSpec spec;
  spec.width = 32;
  spec.height = 16;
  spec.bitCount = c.bitCount;
  if (c.bitCount <= 8) {
    spec.pixel = [](int x, int y) { return static_cast<std::uint32_t>((x + y) % 4); };
  }
  fs::path input = dir / "in.bmp";
  test::writeBmp(input, spec);
  if (c.greyPalette) {
    // Turn the palette into a grey ramp (black and white for 1 bit).
    std::string bytes = test::readFile(input);
    const size_t palette = 14 + 40;
    const int entries = 1 << c.bitCount;
    for (int i = 0; i < entries; ++i)
      for (size_t k = 0; k < 3; ++k)
        bytes[palette + 4 * static_cast<size_t>(i) + k] = static_cast<char>(i * 255 / (entries - 1));
    test::writeFile(input, bytes);
  }
  std::vector<std::string> args = {"-q", "-i", input.string()};
  args.insert(args.end(), c.options.begin(), c.options.end());
  test::RunResult r = run(args);
  ASSERT_EQ(r.status, 0) << r.out;
  test::JpegInfo info = test::readJpegInfo(test::readFile(dir / "in.jpg"));
  ASSERT_TRUE(info.valid);
  EXPECT_EQ(info.components, c.components);
  EXPECT_EQ(info.progressive, c.progressive);
  if (!c.horizontal.empty()) {
    EXPECT_EQ(info.horizontal, c.horizontal);
    EXPECT_EQ(info.vertical, c.vertical);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Options, JpegOutputTest, ::testing::Values(
  JpegCase{"Default",        {},                            24, false, 3, false, {1, 1, 1}, {1, 1, 1}},
  JpegCase{"ChromaLow",      {"--jpg-chroma=low"},          24, false, 3, false, {2, 1, 1}, {1, 1, 1}},
  JpegCase{"ChromaMedium",   {"--jpg-chroma=medium"},       24, false, 3, false, {2, 1, 1}, {2, 1, 1}},
  JpegCase{"ChromaHigh",     {"--jpg-chroma=high"},         24, false, 3, false, {4, 1, 1}, {1, 1, 1}},
  JpegCase{"Progressive",    {"--jpg-save-as=progressive"}, 24, false, 3, true,  {}, {}},
  JpegCase{"Optimized",      {"--jpg-save-as=optimized"},   24, false, 3, false, {}, {}},
  JpegCase{"Baseline",       {"--jpg-save-as=simple"},      24, false, 3, false, {}, {}},
  JpegCase{"Grey8Explicit",  {"--jpg-bpp=8"},               24, false, 1, false, {}, {}},
  JpegCase{"Explicit24",     {"--jpg-bpp=24"},              8,  true,  3, false, {}, {}},
  JpegCase{"ColourPalette",  {},                            8,  false, 3, false, {}, {}},
  JpegCase{"GreyPalette",    {},                            8,  true,  1, false, {}, {}},
  JpegCase{"BlackAndWhite",  {},                            1,  true,  1, false, {}, {}},
  JpegCase{"OneBitColour",   {},                            1,  false, 3, false, {}, {}},
  JpegCase{"FourBit",        {},                            4,  false, 3, false, {}, {}},
  JpegCase{"ThirtyTwo",      {},                            32, false, 3, false, {}, {}}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct KindCase {
  const char* name;
  int bitCount;
  test::BmpCompression compression;
  test::BmpMasks masks;
  bool topDown;
};

class BitmapKindTest : public ConsoleTest, public ::testing::WithParamInterface<KindCase> {};

// Every ordinary kind of bitmap converts to a JPEG whose pixels match the
// picture: 8x8 blocks of one colour each, checked at the blocks' centres.
TEST_P(BitmapKindTest, ConvertsToTheSamePicture) {
  const KindCase& c = GetParam();
  BmpSpec spec;
  spec.width = 48;
  spec.height = 32;
  spec.bitCount = c.bitCount;
  spec.compression = c.compression;
  spec.masks = c.masks;
  spec.topDown = c.topDown;
  const bool indexed = c.bitCount <= 8;
  const int colours = c.bitCount == 1 ? 2 : c.bitCount == 4 ? 16 : 64;
  auto block = [colours](int x, int y) { return (x / 8 + 3 * (y / 8)) % colours; };
  spec.pixel = [=](int x, int y) {
    return indexed ? static_cast<std::uint32_t>(block(x, y)) : 0xFF000000u | test::bmpPaletteColour(block(x, y));
  };
  fs::path input = dir / "kind.bmp";
  test::writeBmp(input, spec);
  test::RunResult r = run({"-q", "-i", input.string()});
  ASSERT_EQ(r.status, 0) << r.out;
  FIBITMAP* decoded = FreeImage_Load(FIF_JPEG, (dir / "kind.jpg").c_str(), 0);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(decoded), 48u);
  EXPECT_EQ(FreeImage_GetHeight(decoded), 32u);
  const int tolerance = c.bitCount == 16 ? 14 : 8;  // 5-bit channels lose up to 7 levels
  for (int y = 4; y < 32; y += 8)
    for (int x = 4; x < 48; x += 8) {
      std::uint32_t expected = test::bmpPaletteColour(block(x, y));
      RGBQUAD got;
      FreeImage_GetPixelColor(decoded, static_cast<unsigned>(x), static_cast<unsigned>(31 - y), &got);
      EXPECT_NEAR(got.rgbRed, static_cast<int>(expected >> 16 & 0xFF), tolerance) << x << "," << y;
      EXPECT_NEAR(got.rgbGreen, static_cast<int>(expected >> 8 & 0xFF), tolerance) << x << "," << y;
      EXPECT_NEAR(got.rgbBlue, static_cast<int>(expected & 0xFF), tolerance) << x << "," << y;
    }
  FreeImage_Unload(decoded);
}

using test::BmpCompression;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, BitmapKindTest, ::testing::Values(
  KindCase{"OneBit",     1,  BmpCompression::None,      test::kMasks555,  false},
  KindCase{"FourBit",    4,  BmpCompression::None,      test::kMasks555,  false},
  KindCase{"FourBitRle", 4,  BmpCompression::Rle4,      test::kMasks555,  false},
  KindCase{"EightBit",   8,  BmpCompression::None,      test::kMasks555,  false},
  KindCase{"EightBitRle",8,  BmpCompression::Rle8,      test::kMasks555,  false},
  KindCase{"Rgb555",     16, BmpCompression::None,      test::kMasks555,  false},
  KindCase{"Rgb565",     16, BmpCompression::BitFields, test::kMasks565,  false},
  KindCase{"TrueColour", 24, BmpCompression::None,      test::kMasks555,  false},
  KindCase{"TopDown",    24, BmpCompression::None,      test::kMasks555,  true},
  KindCase{"Bgra",       32, BmpCompression::None,      test::kMasks555,  false},
  KindCase{"BgraFields", 32, BmpCompression::BitFields, test::kMasksBgra, false}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ConsoleTest, ProfileSetsAndLaterOptionsOverride) {
  fs::path input = makeInput("photo.bmp");
  test::writeFile(dir / "p.ini",
                  "\xEF\xBB\xBF[General]\r\n--jpg-quality = 10\r\n[cli]\r\n--jpg-quality = 90\r\n"
                  "--FR-SOLID-OPACITY = 7\r\n--filename-mask = \" %filename% x\"\r\n--flip-horizontal = 0\r\n");
  test::RunResult r = run({"-q", "-d", "-i", input.string(), "--jpg-quality=50", "--profile=" + (dir / "p.ini").string(),
                           "--jpg-save-as=progressive"});
  std::vector<std::string> lines = r.lines();
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("JPG Quality: 90")) << r.out;
  EXPECT_TRUE(has("JPG Save As: PROGRESSIVE")) << r.out;
  EXPECT_TRUE(has("Flip Horizontal: 1")) << r.out;
  EXPECT_TRUE(has("Filename Mask:  %filename% x")) << r.out;
  r = run({"-q", "-d", "-i", input.string(), "--profile=" + (dir / "p.ini").string(), "--jpg-quality=70"});
  lines = r.lines();
  EXPECT_TRUE(has("JPG Quality: 70")) << r.out;
}

TEST_F(ConsoleTest, PauseNeverHangsWithoutATerminal) {
  fs::path input = makeInput("photo.bmp");
  test::RunResult r = run({"-p", "-i", input.string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines().back(), "Press any key to exit.");
}

}  // namespace
}  // namespace tarvex
