// What the console says on standard error, as a user meets it: the built
// binary, a warning for every piece of input it ignores or replaces, a reason
// behind every error line, and standard output and exit status exactly as
// without them, with and without -q.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/bmp_fixture.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using test::RunResult;
using test::TempDir;

// How standard output looks.
enum class Shape {
  Converted,    // banner, progress, "Conversion complete", "Files converted: 1 of 1"
  OptionError,  // only the error line
  CheckError,   // banner, "Preparing...", the error line
  Stopped,      // banner, progress, "Conversion stopped"
  NotAdded,     // banner, progress up to the import of no file, and the two lines that say so
};

const std::vector<std::string> kBanner = {"Velmora BMP to JPG 2.7", "(c) 2009-2026 Velmora",
                                          "https://www.velmora.example/", " "};
const std::vector<std::string> kProgress = {"Preparing...", "Importing...", "Import complete, new files added: 1",
                                            "Converting..."};

std::vector<std::string> expectedOut(Shape shape, const std::string& errorLine, bool quiet) {
  std::vector<std::string> lines;
  auto add = [&](const std::vector<std::string>& more) { lines.insert(lines.end(), more.begin(), more.end()); };
  switch (shape) {
    case Shape::Converted:
      if (!quiet) add(kBanner), add(kProgress), add({"Conversion complete", "Files converted: 1 of 1"});
      break;
    case Shape::OptionError: add({errorLine}); break;
    case Shape::CheckError:
      if (!quiet) add(kBanner), add({"Preparing..."});
      add({errorLine});
      break;
    case Shape::Stopped:
      if (!quiet) add(kBanner), add(kProgress);
      add({"Conversion stopped"});
      break;
    case Shape::NotAdded:
      if (!quiet) add(kBanner), add({"Preparing...", "Importing...", "Import complete, new files added: 0"});
      add({"Conversion stopped", "No input file(s) found. Please, add valid file(s) and try again!"});
      break;
  }
  return lines;
}

std::vector<std::string> splitLines(const std::string& text) {
  RunResult r;
  r.out = text;
  return r.lines();
}

class ConsoleNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BmpSpec spec;
    spec.width = 64;
    spec.height = 48;
    test::writeBmp(dir / "photo.bmp", spec);
    test::writeBmp(dir / "other.bmp", spec);
    test::writeBmp(dir / "renamed.png", spec);
    test::writeFile(dir / "picture.gif", "GIF89a and then some");
    test::writeFile(dir / "list.txt", "photo.bmp\n");
    test::writeBmp(dir / "photo", spec);
    fs::create_directories(dir / "folder.bmp");
    test::writeFile(dir / "broken.png", std::string("\x89PNG\r\n\x1A\n", 8) + "not a picture");
  }

  // Replaces {IN} (the input), {DIR} (the test folder, also the current
  // folder), {UP} (its parent) and {PROG} (the program's folder) in `text`.
  std::string expand(const std::string& text) const {
    const std::string folder = dir.path().string();
    const std::pair<std::string, std::string> tokens[] = {
        {"{IN}", folder + "/photo.bmp"},
        {"{DIR}", folder},
        {"{UP}", dir.path().parent_path().string()},
        {"{PROG}", fs::path(test::programPath()).parent_path().string() + "/"}};
    std::string result;
    for (size_t at = 0; at < text.size();) {
      bool replaced = false;
      for (const auto& [token, value] : tokens)
        if (text.compare(at, token.size(), token) == 0) {
          result += value;
          at += token.size();
          replaced = true;
          break;
        }
      if (!replaced) result += text[at++];
    }
    return result;
  }

  RunResult run(const std::vector<std::string>& args, bool quiet) {
    std::vector<std::string> all;
    if (quiet) all.push_back("-q");
    for (const std::string& arg : args) all.push_back(expand(arg));
    return test::runProgram(all, home, dir.path().string());
  }

  TempDir home;
  TempDir dir;
};

struct NoticeCase {
  const char* name;
  std::vector<std::string> args;  // after "-i IN" unless they hold their own -i
  Shape shape;
  const char* errorLine;
  std::vector<std::string> err;   // standard error, line by line
};

class ConsoleNoticeCaseTest : public ConsoleNoticeTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(ConsoleNoticeCaseTest, StandardOutputAsBeforeAndTheNoticeOnStandardError) {
  const NoticeCase& c = GetParam();
  test::writeFile(dir / "p.ini", "[CLI]\nJPG-QUALITY=70\n--jpg-qualty=70\n--jpg-quality=70\n");
  test::writeFile(dir / "colour.ini", "[CLI]\n--wm-back-color=GG0000\n");
  std::vector<std::string> args = c.args;
  if (std::find(args.begin(), args.end(), "-i") == args.end()) args.insert(args.begin(), {"-i", "{IN}"});
  std::vector<std::string> err;
  for (const std::string& line : c.err) err.push_back(expand(line));
  for (bool quiet : {false, true}) {
    RunResult r = run(args, quiet);
    EXPECT_EQ(r.lines(), expectedOut(c.shape, c.errorLine, quiet)) << "quiet " << quiet;
    EXPECT_EQ(r.status, c.shape == Shape::Converted ? 0 : 1) << "quiet " << quiet;
    // -q drops progress lines only: warnings and reasons stay.
    EXPECT_EQ(splitLines(r.err), err) << "quiet " << quiet;
  }
}

const char* const kResizeNeedsBoth =
    "is 0 or not given: resizing takes both --width and --height, neither 0 (add --keep-aspect-ratio to keep the "
    "picture's proportions)";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ConsoleNoticeCaseTest, ::testing::Values(
  NoticeCase{"UnknownOption",     {"--quality=80"},   Shape::Converted, "",
             {"tarvex: warning: unknown option --quality=80 (did you mean --jpg-quality?)"}},
  NoticeCase{"SingleDashOption",  {"-quality", "80", "-i", "{IN}"}, Shape::Converted, "",
             {"tarvex: warning: unknown option -quality (did you mean --jpg-quality?)", "tarvex: warning: not used: 80"}},
  NoticeCase{"NoSuchOption",      {"--frobnicate"},   Shape::Converted, "",
             {"tarvex: warning: unknown option --frobnicate"}},
  NoticeCase{"WordBeforeInput",   {"{DIR}/other.bmp", "-i", "{IN}"}, Shape::Converted, "",
             {"tarvex: warning: not used: {DIR}/other.bmp"}},
  // The same file named twice is one input.
  NoticeCase{"RepeatedInput",     {"-i", "{IN}", "-i", "{IN}"}, Shape::Converted, "", {}},
  NoticeCase{"LateHelpAndVersion", {"--help", "-v"},  Shape::Converted, "",
             {"tarvex: warning: --help is read only as the first parameter; ignored",
              "tarvex: warning: -v is read only as the first parameter; ignored"}},
  NoticeCase{"UnknownPosition",   {"--wm-text-position=center"}, Shape::Converted, "",
             {"tarvex: warning: --wm-text-position: unknown keyword \"center\"; TOPLEFT is used instead (accepted: "
              "TOPLEFT, TOPCENTER, TOPRIGHT, MIDDLELEFT, MIDDLECENTER, MIDDLERIGHT, BOTTOMLEFT, BOTTOMCENTER, BOTTOMRIGHT)"}},
  NoticeCase{"UnknownUnit",       {"--width=50", "--height=50", "--width-unit=percnt"}, Shape::Converted, "",
             {"tarvex: warning: --width-unit: unknown keyword \"percnt\"; PIXELS is used instead (accepted: PIXELS, PERCENT)"}},
  NoticeCase{"NegativeRotation",  {"--rotation=-90"}, Shape::Converted, "",
             {"tarvex: warning: --rotation=-90 is outside 1..359 degrees; the picture is not rotated"}},
  NoticeCase{"LargeRotation",     {"--rotation=400"}, Shape::Converted, "",
             {"tarvex: warning: --rotation=400 is outside 1..359 degrees; the picture is not rotated"}},
  // Values the conversion does not use as given are named with what it uses.
  NoticeCase{"ThresholdAbove",    {"--threshold=300"}, Shape::Converted, "",
             {"tarvex: warning: --threshold: \"300\" is outside 0..255; 255 is used"}},
  NoticeCase{"ThresholdBelow",    {"--threshold=-1"}, Shape::Converted, "",
             {"tarvex: warning: --threshold: \"-1\" is outside 0..255; 0 is used"}},
  NoticeCase{"OpacityAbove",      {"--fr-solid-left=2", "--fr-solid-opacity=$1FF"}, Shape::Converted, "",
             {"tarvex: warning: --fr-solid-opacity: \"$1FF\" is outside 0..255; 255 is used"}},
  NoticeCase{"ColourWord",        {"--fr-solid-left=2", "--fr-solid-left-color=red"}, Shape::Converted, "",
             {"tarvex: warning: --fr-solid-left-color: \"red\" is not a colour of six hexadecimal digits RRGGBB; "
              "000000 (black) is used"}},
  NoticeCase{"ColourShort",       {"--rotation=90", "--rotation-back-color=0F0"}, Shape::Converted, "",
             {"tarvex: warning: --rotation-back-color: \"0F0\" is not a colour of six hexadecimal digits RRGGBB; "
              "000000 (black) is used"}},
  NoticeCase{"ColourInProfile",   {"--profile={DIR}/colour.ini"}, Shape::Converted, "",
             {"tarvex: warning: profile {DIR}/colour.ini, key --wm-back-color: \"GG0000\" is not a colour of six "
              "hexadecimal digits RRGGBB; 000000 (black) is used"}},
  NoticeCase{"FlagWithValue",     {"--keep-aspect-ratio=banana"}, Shape::Converted, "",
             {"tarvex: warning: --keep-aspect-ratio: takes no value; \"banana\" is ignored"}},
  NoticeCase{"ProfileKeys",       {"--profile={DIR}/p.ini"}, Shape::Converted, "",
             {"tarvex: warning: profile {DIR}/p.ini, key JPG-QUALITY is not read: option keys begin with \"--\", as in --JPG-QUALITY",
              "tarvex: warning: profile {DIR}/p.ini, key --jpg-qualty is no option; ignored (did you mean --jpg-quality?)"}},
  NoticeCase{"BrokenWatermark",   {"--wm-image={DIR}/broken.png"}, Shape::Converted, "",
             {"tarvex: {IN}: the watermark picture {DIR}/broken.png cannot be decoded as a PNG, BMP or JPEG picture and "
              "is left out"}},
  NoticeCase{"MissingValue",      {"--jpg-quality", "80"}, Shape::OptionError, "Error: Incorrect number of parameters",
             {"tarvex: --jpg-quality takes its value after \"=\" in the same parameter: --jpg-quality=VALUE"}},
  NoticeCase{"MissingProfile",    {"--profile={DIR}/none.ini"}, Shape::OptionError, "Error: Invalid profile file",
             {"tarvex: profile {DIR}/none.ini does not exist"}},
  NoticeCase{"WarningThenError",  {"--frobnicate", "--width="}, Shape::OptionError, "Error: Incorrect number of parameters",
             {"tarvex: warning: unknown option --frobnicate", "tarvex: --width= gives no value"}},
  // An input that is not added: which file, and why.
  NoticeCase{"BitmapUnderPngName", {"-i", "{DIR}/renamed.png"}, Shape::NotAdded, "",
             {"tarvex: {DIR}/renamed.png: .png is not one of .bmp, .rle, .dib, so it is not read; its content is a "
              "bitmap: name it .bmp"}},
  NoticeCase{"GifData",           {"-i", "{DIR}/picture.gif"}, Shape::NotAdded, "",
             {"tarvex: {DIR}/picture.gif: .gif is not one of .bmp, .rle, .dib, so it is not read; it is GIF data"}},
  NoticeCase{"ListFile",          {"-i", "{DIR}/list.txt"}, Shape::NotAdded, "",
             {"tarvex: {DIR}/list.txt: is a list file; the console converts the one bitmap named with -i"}},
  NoticeCase{"NoExtension",       {"-i", "{DIR}/photo"}, Shape::CheckError, "Error: Invalid input file",
             {"tarvex: input {DIR}/photo has no extension; bitmaps are read from .bmp, .rle, .dib files"}},
  NoticeCase{"MissingInput",      {"-i", "none.bmp"}, Shape::CheckError, "Error: Invalid input file",
             {"tarvex: input {DIR}/none.bmp does not exist"}},
  NoticeCase{"MissingWithoutExtension", {"-i", "{DIR}/sub/none"}, Shape::CheckError, "Error: Invalid input file",
             {"tarvex: input {DIR}/sub/none does not exist"}},
  NoticeCase{"FolderInput",       {"-i", "{DIR}/folder.bmp"}, Shape::CheckError, "Error: Invalid input file",
             {"tarvex: input {DIR}/folder.bmp/ has no bitmap in it"}},
  NoticeCase{"ParentOutput",      {"-o", "../out"}, Shape::CheckError, "Error: Incorrect output folder",
             {"tarvex: output folder ../out may not begin with \"..\"; give it as an absolute path: -o {UP}/out"}},
  NoticeCase{"MissingOutput",     {"-o", "{DIR}/nowhere"}, Shape::CheckError, "Error: Invalid output folder",
             {"tarvex: output folder {DIR}/nowhere/ does not exist (output folders are not created)"}},
  NoticeCase{"FileAsOutput",      {"-o", "{DIR}/other.bmp"}, Shape::CheckError, "Error: Invalid output folder",
             {"tarvex: output folder {DIR}/other.bmp/ is a file (output folders are not created)"}},
  NoticeCase{"RelativeOutput",    {"-o", "./no-such-folder-4711"}, Shape::CheckError, "Error: Invalid output folder",
             {"tarvex: output folder {PROG}no-such-folder-4711/ does not exist (output folders are not created); a relative "
              "-o is taken inside the program's folder {PROG}, for the folder in the current directory give -o "
              "{DIR}/no-such-folder-4711"}},
  NoticeCase{"CapitalType",       {"-c", "JPG"}, Shape::CheckError, "Error: Invalid conversion type",
             {"tarvex: conversion type JPG is not offered; use -c jpg (letter case counts)"}},
  NoticeCase{"BitDepth",          {"--jpg-bpp=32"}, Shape::CheckError, "Error: Invalid jpg-bpp value",
             {"tarvex: --jpg-bpp=32 is not a jpg bit depth; accepted: 0 (automatic), 8, 24"}},
  NoticeCase{"Quality",           {"--jpg-quality=101"}, Shape::CheckError, "Error: Invalid jpg-quality value",
             {"tarvex: --jpg-quality=101 is outside 1..100"}},
  NoticeCase{"WidthAlone",        {"--width=320"}, Shape::CheckError, "Error: Invalid height value",
             {std::string("tarvex: --height ") + kResizeNeedsBoth}},
  NoticeCase{"HeightAlone",       {"--height=320", "--keep-aspect-ratio"}, Shape::CheckError, "Error: Invalid width value",
             {std::string("tarvex: --width ") + kResizeNeedsBoth}},
  NoticeCase{"Brightness",        {"--brightness=-101"}, Shape::CheckError, "Error: Invalid brightness value",
             {"tarvex: --brightness=-101 is outside -100..100"}},
  NoticeCase{"Contrast",          {"--contrast=$FF"}, Shape::CheckError, "Error: Invalid contrast value",
             {"tarvex: --contrast=255 is outside -100..100"}},
  NoticeCase{"Gamma",             {"--gamma=10"}, Shape::CheckError, "Error: Invalid gamma value",
             {"tarvex: --gamma=10.00 is outside 0.01..9.99"}},
  NoticeCase{"FontFamily",        {"--wm-text=Hi", "--wm-font=No Such Family 4711"}, Shape::CheckError,
             "Error: Invalid watermark font",
             {"tarvex: fontconfig has neither the font family \"No Such Family 4711\" nor a metric-compatible stand-in for it"}},
  NoticeCase{"FontSize",          {"--wm-text=Hi", "--wm-font=Arial", "--wm-font-size=0"}, Shape::CheckError,
             "Error: Invalid watermark font", {"tarvex: --wm-font-size=0 is below 1 point"}},
  NoticeCase{"WatermarkImage",    {"--wm-image=none.png"}, Shape::CheckError, "Error: Invalid watermark image",
             {"tarvex: watermark image {DIR}/none.png does not exist"}}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The common runs of the README and of a user's day say nothing on standard error.
TEST_F(ConsoleNoticeTest, CorrectCommandsAreSilent) {
  fs::create_directories(dir / "out");
  test::writeFile(dir / "settings.ini",
                  "[CLI]\n--jpg-quality = 80\n--flip-horizontal =\n--wm-text-position = BottomRight\n"
                  "--FR-SOLID-LEFT = 2\n--filename-mask = \"%filename% small\"\n--greyscale = 1\n");
  const std::vector<std::vector<std::string>> commands = {
      {"-i", "photo.bmp"},
      {"-i", "photo.bmp", "-o", "{DIR}/out/", "--jpg-quality=80", "--width=50", "--height=50", "--width-unit=percent",
       "--height-unit=percent"},
      {"-i", "photo.bmp", "--profile=settings.ini"},
      {"-d", "-i", "{IN}", "-o", "{DIR}/out", "-c", "jpg", "--rotation=90", "--gamma=1.5", "--brightness=-20",
       "--keep-aspect-ratio", "--width=8", "--height=8", "--resize-algorithm=lanczos", "--fr-solid-top=1",
       "--wm-text=\"Hello", "world\"", "--wm-font=Arial", "--wm-font-size=6", "--jpg-save-as=progressive",
       "--jpg-chroma=low", "--file-timestamp=original", "--no-subfolders", "--png-interlaced"},
      {"--input={IN}", "--output={DIR}/out", "--wm-image={DIR}/other.bmp", "--wm-image-position=middlecenter", "-p"},
  };
  for (const std::vector<std::string>& command : commands) {
    RunResult r = run(command, false);
    EXPECT_EQ(r.status, 0) << command.back() << "\n" << r.out;
    EXPECT_EQ(r.err, "") << command.back();
  }
}

// A colour written with "#" is read as its six digits, without a word.
TEST_F(ConsoleNoticeTest, HashColourIsReadAsItsDigits) {
  RunResult r = run({"-d", "-i", "{IN}", "--fr-solid-left=2", "--fr-solid-left-color=#ff8000"}, false);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = r.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Frame left color: ff8000"), lines.end()) << r.out;
}

// Points the tests' runs at another executable for the lifetime of the object.
class ProgramOverride {
 public:
  explicit ProgramOverride(const std::string& path) {
    if (const char* old = std::getenv("TARVEX_BINARY")) saved_ = old, hadOld_ = true;
    setenv("TARVEX_BINARY", path.c_str(), 1);
  }
  ~ProgramOverride() {
    if (hadOld_) setenv("TARVEX_BINARY", saved_.c_str(), 1);
    else unsetenv("TARVEX_BINARY");
  }

 private:
  std::string saved_;
  bool hadOld_ = false;
};

struct ModuleCase {
  const char* name;
  std::vector<std::string> options;
  Shape shape;
  const char* errorLine;
  const char* reason;  // what the standard error line begins with
  const char* input = "{IN}";
};

class MissingDrawModuleTest : public ConsoleNoticeTest, public ::testing::WithParamInterface<ModuleCase> {};

// The executable copied alone has no drawing module beside it: what would be
// drawn is not silently left out.
TEST_P(MissingDrawModuleTest, FailsAndNamesTheModule) {
  const ModuleCase& c = GetParam();
  TempDir alone;
  fs::copy_file(test::programPath(), alone / "tarvex");
  ProgramOverride copy((alone / "tarvex").string());
  test::writeFile(dir / "cut.bmp", test::readFile(dir / "photo.bmp").substr(0, 100));
  std::vector<std::string> args = {"-i", c.input};
  args.insert(args.end(), c.options.begin(), c.options.end());
  // Not beside the program, so it was looked for where an installed one lives.
  const fs::path installed = alone.path().parent_path() / "lib" / "tarvex" / "libtarvex_draw.so";
  const std::string expected = expand(c.reason) + installed.string() + " could not be loaded: ";
  for (bool quiet : {false, true}) {
    RunResult r = run(args, quiet);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lines(), expectedOut(c.shape, c.errorLine, quiet));
    std::vector<std::string> err = splitLines(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_TRUE(err[0].starts_with(expected)) << err[0] << "\n" << expected;
  }
  EXPECT_FALSE(fs::exists(dir / "photo.jpg"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Steps, MissingDrawModuleTest, ::testing::Values(
  ModuleCase{"Frame",          {"--fr-solid-left=4"}, Shape::Stopped, "",
             "tarvex: {IN}: the frame needs the drawing module: "},
  ModuleCase{"ImageWatermark", {"--wm-image={DIR}/other.bmp"}, Shape::Stopped, "",
             "tarvex: {IN}: the image watermark needs the drawing module: "},
  // The module is missing before the file is read: that is what fails it.
  ModuleCase{"FrameOnACutFile", {"--fr-solid-top=2", "--fr-solid-opacity=90"}, Shape::Stopped, "",
             "tarvex: {DIR}/cut.bmp: the frame needs the drawing module: ", "{DIR}/cut.bmp"},
  // The font is made before the run starts, so its error line stays; the
  // reason says it is the module, not the font.
  ModuleCase{"TextWatermark",  {"--wm-text=Hi"}, Shape::CheckError, "Error: Invalid watermark font",
             "tarvex: the text watermark needs the drawing module: "}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ConsoleNoticeTest, WithoutDrawingTheCopyAloneConverts) {
  TempDir alone;
  fs::copy_file(test::programPath(), alone / "tarvex");
  ProgramOverride copy((alone / "tarvex").string());
  RunResult r = run({"-i", "{IN}", "--greyscale"}, true);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::exists(dir / "photo.jpg"));
}

}  // namespace
}  // namespace tarvex
