#include "persist/preferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "core/formats.h"
#include "core/program.h"
#include "persist/child_process.h"
#include "persist/ini_file.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "support/program.h"
#include "persist/session.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMark = "\xEF\xBB\xBF";

DesktopSize wideDesktop() { return {1920, 1080}; }

// Text of one setting as the writer would put it.
std::string valueOf(std::string_view group, std::string_view key) {
  const SettingDescriptor* row = findSetting(group, key);
  return row ? settingToText(settings(), *row) : "<no such row>";
}

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedInputs_ = formats().inputExtensions;
    savedOutputs_ = formats().outputExtensions;
    setDesktopSizeProvider(wideDesktop);
    path_ = (dir_ / "config.ini").string();
  }
  void TearDown() override {
    formats().inputExtensions = savedInputs_;
    formats().outputExtensions = savedOutputs_;
    setDesktopSizeProvider(nullptr);
  }
  // Loads a file made of `body` behind the mark and the blank first line.
  void loadBody(const std::string& body) {
    test::writeFile(path_, std::string(kMark) + "\r\n" + body);
    ASSERT_TRUE(LoadPreferences(path_));
  }
  std::string saveAndRead() {
    EXPECT_TRUE(SavePreferences(path_));
    return test::readFile(path_);
  }

  test::TempDir dir_;
  std::string path_;
  std::vector<std::string> savedInputs_, savedOutputs_;
};

struct EdgeCase {
  const char* name;
  const char* body;           // the file after its first blank line
  const char* group;
  const char* key;
  const char* expected;       // the value in memory, as the writer puts it
  const char* savedLine;      // a line the next save holds, or nullptr
};

// clang-format off
const EdgeCase kEdgeCases[] = {
  {"MaskGetsExtensionBelow11",  "[General]\r\nCFG = 10\r\n[Advanced]\r\nFilename Mask = %filename%_small\r\n",      "Advanced", "Filename Mask", "%filename%_small.%ext%", "Filename Mask = %filename%_small.%ext%"},
  {"MaskKeptFrom11",            "[General]\r\nCFG = 11\r\n[Advanced]\r\nFilename Mask = %filename%_small\r\n",      "Advanced", "Filename Mask", "%filename%_small",       nullptr},
  {"MaskKeptAt17",              "[General]\r\nCFG = 17\r\n[Advanced]\r\nFilename Mask = %filename%_small\r\n",      "Advanced", "Filename Mask", "%filename%_small",       nullptr},
  {"MaskWithExtensionKept",     "[General]\r\nCFG = 10\r\n[Advanced]\r\nFilename Mask = %ext%-%filename%\r\n",      "Advanced", "Filename Mask", "%ext%-%filename%",       nullptr},
  {"MaskExtensionCaseCounts",   "[General]\r\nCFG = 10\r\n[Advanced]\r\nFilename Mask = %filename%.%EXT%\r\n",      "Advanced", "Filename Mask", "%filename%.%EXT%.%ext%", nullptr},
  {"NoCfgMeansOldest",          "[Advanced]\r\nFilename Mask = a\r\n[Input]\r\nRAW Load As = 1\r\n",               "Advanced", "Filename Mask", "a.%ext%",                nullptr},
  {"RawShiftedBelow14",         "[General]\r\nCFG = 13\r\n[Input]\r\nRAW Load As = 1\r\n",                         "Input",    "RAW Load As",   "3",                      nullptr},
  {"RawZeroStaysBelow14",       "[General]\r\nCFG = 13\r\n[Input]\r\nRAW Load As = 0\r\n",                         "Input",    "RAW Load As",   "0",                      nullptr},
  {"RawKeptFrom14",             "[General]\r\nCFG = 14\r\n[Input]\r\nRAW Load As = 1\r\n",                         "Input",    "RAW Load As",   "1",                      nullptr},
  {"CfgNotChangedByLoading",    "[General]\r\nCFG = 10\r\n",                                                       "General",  "CFG",           "10",                     "CFG = 17"},
  {"SmallCutToLow8Bits",        "[Advanced]\r\nOut Folders Number = 200\r\n",                                      "Advanced", "Out Folders Number", "-56",               "Out Folders Number = -56"},
  {"SmallNegativeKept",         "[Advanced]\r\nOut Folders Number = -56\r\n",                                      "Advanced", "Out Folders Number", "-56",               "Out Folders Number = -56"},
  {"TrimmedTextLosesBlanks",    "[Watermark]\r\nText = Hello world   \r\n",                                        "Watermark", "Text",         "Hello world",            "Text = Hello world"},
  {"TextKeepsTrailingBlanks",   "[General]\r\nLanguage = en   \r\n",                                              "General",  "Language",      "en   ",                  "Language = en   "},
  {"TextLosesLeadingBlanks",    "[General]\r\nLanguage =    en\r\n",                                              "General",  "Language",      "en",                     "Language = en"},
  {"KeyInLowerCase",            "[Output]\r\njpg quality = 80\r\n",                                                "Output",   "JPG Quality",   "80",                     "JPG Quality = 80"},
  {"GroupInUpperCase",          "[OUTPUT]\r\nJPG Quality = 81\r\n",                                                "Output",   "JPG Quality",   "81",                     nullptr},
  {"FirstOccurrenceCounts",     "[Output]\r\nJPG Quality = 70\r\nJPG Quality = 90\r\n",                            "Output",   "JPG Quality",   "70",                     nullptr},
  {"GammaWithSixDecimals",      "[Adjustment]\r\nImage Gamma = 0.5\r\n",                                          "Adjustment", "Image Gamma", "0.500000",               "Image Gamma = 0.500000"},
  {"GammaInfinity",             "[Adjustment]\r\nImage Gamma = +Infinity\r\n",                                    "Adjustment", "Image Gamma", "+Infinity",              "Image Gamma = +Infinity"},
  {"GammaMinusInfinity",        "[Adjustment]\r\nImage Gamma = -Infinity\r\n",                                    "Adjustment", "Image Gamma", "-Infinity",              "Image Gamma = -Infinity"},
  {"GammaNotANumber",           "[Adjustment]\r\nImage Gamma = NaN\r\n",                                          "Adjustment", "Image Gamma", "NaN",                    "Image Gamma = NaN"},
  {"MalformedNumberIsZero",     "[Output]\r\nJPG Quality = high\r\n",                                              "Output",   "JPG Quality",   "0",                      nullptr},
  {"LeadingDigitsCount",        "[Output]\r\nJPG Quality = 85%\r\n",                                               "Output",   "JPG Quality",   "85",                     nullptr},
  {"MissingKeyTakesItsDefault", "[Output]\r\n",                                                                    "Output",   "JPG Quality",   "95",                     nullptr},
  {"MissingXIsNotCentred",      "[Window]\r\nWidth = 600\r\n",                                                     "Window",   "X",             "100",                    "X = 100"},
  {"MissingYIsNotCentred",      "[Window]\r\n",                                                                    "Window",   "Y",             "100",                    "Y = 100"},
  {"MissingKeepAspectIsOn",     "[Transform]\r\n",                                                                 "Transform", "Keep Aspect Ratio", "1",                 nullptr},
  {"UnofferedFormatKeyRead",    "[Output]\r\nPNG Compression = 9\r\n",                                             "Output",   "PNG Compression", "9",                    nullptr},
  {"LfLineEnds",                "[Output]\nJPG Quality = 60\n",                                                    "Output",   "JPG Quality",   "60",                     nullptr},
  // The window takes its geometry as it stands: an absurd one is brought onto a screen's scale.
  {"HugeWidthIsCut",            "[Window]\r\nWidth = 999999999\r\n",                                             "Window",   "Width",         "8192",                   "Width = 8192"},
  {"NegativeHeightIsOne",       "[Window]\r\nHeight = -260\r\n",                                                 "Window",   "Height",        "1",                      nullptr},
  {"WidthNotANumberIsOne",      "[Window]\r\nWidth = wide\r\n",                                                  "Window",   "Width",         "1",                      nullptr},
  {"FarLeftXIsCut",             "[Window]\r\nX = -2147483648\r\n",                                               "Window",   "X",             "-32768",                 nullptr},
  {"FarDownYIsCut",             "[Window]\r\nY = 40000000\r\n",                                                  "Window",   "Y",             "32767",                  nullptr},
  {"NegativeXKept",             "[Window]\r\nX = -1200\r\n",                                                     "Window",   "X",             "-1200",                  nullptr},
  // A file from before the Preview window kept its place: it was never placed.
  {"PreviewNotPlacedInOldFile", "[Window]\r\nWidth = 600\r\nX = 40\r\n",                                      "Window",   "Preview Width", "0",                      "Preview Width = 0"},
  {"HugePreviewHeightIsCut",    "[Window]\r\nPreview Height = 99999\r\n",                                       "Window",   "Preview Height", "8192",                 "Preview Height = 8192"},
  {"NegativePreviewWidthIsNotPlaced", "[Window]\r\nPreview Width = -640\r\n",                                   "Window",   "Preview Width", "0",                      nullptr},
  {"FarPreviewXIsCut",          "[Window]\r\nPreview X = -2147483648\r\n",                                      "Window",   "Preview X",     "-32768",                 nullptr},
  // Other numbers are kept as read and written back; their users check them.
  {"QualityOutsideRangeKept",   "[Output]\r\nJPG Quality = 400\r\n",                                             "Output",   "JPG Quality",   "400",                    "JPG Quality = 400"},
};
// clang-format on

class PreferencesEdgeTest : public PreferencesTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(PreferencesEdgeTest, LoadsAndSavesAsTheFileRulesSay) {
  const EdgeCase& c = GetParam();
  loadBody(c.body);
  EXPECT_EQ(valueOf(c.group, c.key), c.expected);
  if (c.savedLine) {
    EXPECT_NE(saveAndRead().find("\r\n" + std::string(c.savedLine) + "\r\n"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PreferencesEdgeTest, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreferencesTest, AFileWithoutMarkLoads) {
  test::writeFile(path_, "[Output]\r\nJPG Quality = 33\r\n");
  ASSERT_TRUE(LoadPreferences(path_));
  EXPECT_EQ(settings().jpgQuality, 33);
}

TEST_F(PreferencesTest, FirstRunCreatesTheFoldersAndTakesTheWindowedDefaults) {
  std::string oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  std::string folder = ensureApplicationDataFolder(kVendorFolder, kProgramFolder);
  if (oldConfig.empty()) {
    unsetenv("XDG_CONFIG_HOME");
  } else {
    setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
  }

  EXPECT_EQ(folder, (dir_ / "config" / "Velmora" / "tarvex").string() + "/");
  EXPECT_TRUE(fs::is_directory(folder));
  programPaths().preferencesPath = folder + "config.ini";
  settings().jpgQuality = 1;
  EXPECT_FALSE(LoadPreferences());
  const ConversionSettings& s = settings();
  EXPECT_EQ(s.cfg, 17);
  EXPECT_EQ(s.jpgQuality, 95);
  EXPECT_EQ(s.keepAspectRatio, 1);
  EXPECT_EQ(s.filenameMask, "%filename%.%ext%");
  EXPECT_EQ(s.x, (1920 - 510) / 2);
  EXPECT_EQ(s.y, (1080 - 260) / 2);
  EXPECT_FALSE(fs::exists(folder + "config.ini"));  // loading writes nothing
  programPaths().preferencesPath.clear();
}

TEST_F(PreferencesTest, WithoutSavedPositionTheWindowGroupIsEmpty) {
  applyDefaults(false);
  settings().saveWindowPosition = 0;
  settings().width = 800;
  std::string text = saveAndRead();
  EXPECT_NE(text.find("\r\nSave Window Position = 0\r\n; \r\n[Window]\r\n; \r\n[Interface]\r\n"), std::string::npos);

  setDesktopSizeProvider(nullptr);
  ASSERT_TRUE(LoadPreferences(path_));
  EXPECT_EQ(settings().width, 510);
  EXPECT_EQ(settings().height, 260);
  EXPECT_EQ(settings().x, 100);
  EXPECT_EQ(settings().y, 100);
}

// Only the offered formats write their keys; the others are kept in memory.
TEST_F(PreferencesTest, FormatKeysFollowTheOfferedLists) {
  applyDefaults(false);
  std::string text = saveAndRead();
  EXPECT_NE(text.find("[Input]\r\nFormat = bmp\r\n; \r\n"), std::string::npos);
  EXPECT_NE(text.find("[Output]\r\nFormat = jpg\r\nJPG BPP = 0\r\nJPG Quality = 95\r\nJPG Chroma = 0\r\n"
                      "JPG Save As = 0\r\n; \r\n"),
            std::string::npos);

  formats().inputExtensions = {"bmp", "tiff", "raw"};
  formats().outputExtensions = {"png", "jpg"};
  text = saveAndRead();
  EXPECT_NE(text.find("[Input]\r\nFormat = bmp\r\nTIFF Frame Loading = 0\r\nRAW Load As = 0\r\n"
                      "RAW Header Size = 0\r\nRAW Image Width = 0\r\nRAW Image Height = 0\r\nRAW Tone Mapping = 2\r\n; \r\n"),
            std::string::npos);
  EXPECT_NE(text.find("[Output]\r\nFormat = jpg\r\nPNG BPP = 0\r\nPNG Compression = 0\r\nPNG Interlaced = 0\r\n"
                      "JPG BPP = 0\r\n"),
            std::string::npos);
}

// Every row gets a value of its own, different from its default where the kind
// allows; with every format offered the whole table goes through the file.
TEST_F(PreferencesTest, SaveThenLoadGivesBackEveryRow) {
  formats().inputExtensions = {"bmp", "dds", "gif", "ico", "raw", "tiff"};
  formats().outputExtensions = {"bmp", "dds", "exr", "gif", "hdr", "ico", "j2k", "jng", "jp2", "jpg", "jxr", "pbm",
                                "pcx", "pfm", "pgm", "png", "ppm", "psd", "tga", "tiff", "wbmp", "webp", "xpm"};
  applyDefaults(false);
  ConversionSettings& s = settings();
  int number = 0;
  for (const SettingDescriptor& row : settingTable()) {
    ++number;
    std::string text;
    switch (row.kind) {
      case SettingKind::Int: text = std::to_string(1000 + number); break;
      case SettingKind::Small: text = std::to_string(number % 2 ? -number % 128 : number % 128); break;
      case SettingKind::Flag: text = defaultTextOf(row, false, true) == "1" ? "0" : "1"; break;
      case SettingKind::Real: text = std::to_string(number) + ".25"; break;
      case SettingKind::Date: text = std::to_string(1600000000LL + number); break;
      case SettingKind::Text: text = "text \xC3\xA9 " + std::string(row.key) + "  "; break;
      case SettingKind::TrimmedText:
      case SettingKind::Colour: text = "trimmed " + std::string(row.key); break;
    }
    setSettingFromText(s, row, text);
  }
  s.cfg = 17;
  s.saveWindowPosition = 1;
  ConversionSettings expected = s;
  ASSERT_TRUE(SavePreferences(path_));
  applyDefaults(false);
  ASSERT_TRUE(LoadPreferences(path_));
  for (const SettingDescriptor& row : settingTable())
    EXPECT_EQ(settingToText(settings(), row), settingToText(expected, row)) << row.group << " / " << row.key;
}

// Written out from the file layout, not from the code, so that a change in
// either shows.
TEST_F(PreferencesTest, DefaultsAreSavedByteForByte) {
  setDesktopSizeProvider(nullptr);
  applyDefaults(false);
  settings().updateDate = 1700000000;
  settings().customTimestamp = 1700000001;
  const std::string colours = "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF";
  const std::vector<std::string> lines = {
      "", "[General]", "CFG = 17", "Language = en", "Update Range = 2", "Update Date = 1700000000",
      "Save Window Position = 1", "; ",
      "[Window]", "IsMaximized = 0", "Width = 510", "Height = 260", "X = 100", "Y = 100",
      "Preview Width = 0", "Preview Height = 0", "Preview X = 0", "Preview Y = 0", "; ",
      "[Interface]", "UI Theme = handdrawn", "UI Size = 2", "; ",
      "[Input]", "Format = bmp", "; ",
      "[Output]", "Format = jpg", "JPG BPP = 0", "JPG Quality = 95", "JPG Chroma = 0", "JPG Save As = 0", "; ",
      "[Transform]", "Do Image Rotation = 0", "Image Rotation Type = 0", "Image Rotation = 0",
      "Image Rotation Back Color = 000000", "Do Image Resize = 0", "Image Width = 0", "Image Width Unit = 0",
      "Image Height = 0", "Image Height Unit = 0", "Keep Aspect Ratio = 1", "Image Resize Type = 0",
      "Image Resize Algorithm = 3", "Do Image Flip Horizontal = 0", "Do Image Flip Vertical = 0", "; ",
      "[Adjustment]", "Do Image Color Correction = 0", "Image Brightness = 0", "Image Contrast = 0",
      "Image Gamma = 1.000000", "Image Invert = 0", "Do Image Greyscale = 0", "Do Image Threshold = 0",
      "Image Threshold = 0", "; ",
      "[Frame]", "Do Frame = 0", "Solid Left = 0", "Solid Right = 0", "Solid Top = 0", "Solid Bottom = 0",
      "Solid Left Color = 000000", "Solid Right Color = 000000", "Solid Top Color = 000000",
      "Solid Bottom Color = 000000", "Solid Opacity = 255", "; ",
      "[Watermark]", "Do Watermark = 0", "Text = " + std::string(kNoticeLine), "Fonts = Arial,Tahoma,Verdana",
      "Font = Arial", "Font Size = 14", "Font Leading = 0", "Font Colors = " + colours, "Font Color = FFFFFF",
      "Font Style = 0", "Font Effect = 0", "Text Antialiasing = 0", "Text Alignment = 0", "Text Padding = 0",
      "Text Opacity = 255", "Back Colors = " + colours, "Back Color = 000000", "Back Opacity = 1",
      "Text Boundary = 0", "Text Position = 8", "Text X Offset = 10", "Text Y Offset = 10", "Text Rotation = 0",
      "Text Size = 0", "Text Scale = 10", "Image = ", "Image Greyscale = 0", "Image Opacity = 255",
      "Image Boundary = 0", "Image Position = 8", "Image X Offset = 10", "Image Y Offset = 10",
      "Image Rotation = 0", "Image Size = 0", "Image Scale = 10", "; ",
      "[Advanced]", "Filename Mask = %filename%.%ext%", "File Timestamp = 0", "Custom Timestamp = 1700000001",
      "Out Folders History = 1", "Out Folders Number = 5", "Keep Subfolders = 1", "Exists = 0", "Fsync = 0", "; ",
      "[File]", "Recent Out Folders = ", "Recent Files = ", "; ",
      "[Privacy]", "Clean Recent Files = 0", "; "};
  std::string expected(kMark);
  for (const std::string& line : lines) expected += line + "\r\n";
  EXPECT_EQ(saveAndRead(), expected);
}

TEST_F(PreferencesTest, SavingWritesCfg17WithoutChangingMemory) {
  loadBody("[General]\r\nCFG = 12\r\n");
  std::string text = saveAndRead();
  EXPECT_NE(text.find("\r\nCFG = 17\r\n"), std::string::npos);
  EXPECT_EQ(settings().cfg, 12);
  ASSERT_TRUE(LoadPreferences(path_));
  EXPECT_EQ(settings().cfg, 17);
}

// A cut-off file keeps what it still holds; the rest takes the defaults.
TEST_F(PreferencesTest, ATruncatedFileLoadsWhatItHolds) {
  applyDefaults(false);
  settings().jpgQuality = 42;
  settings().fontSize = 30;
  settings().textOpacity = 7;
  std::string whole = preferencesText(settings());
  test::writeFile(path_, whole.substr(0, whole.find("Font Size = 30") + 13));
  applyDefaults(false);
  ASSERT_TRUE(LoadPreferences(path_));
  EXPECT_EQ(settings().jpgQuality, 42);
  EXPECT_EQ(settings().fontSize, 3);
  EXPECT_EQ(settings().textOpacity, 255);
}

TEST_F(PreferencesTest, AFailedSaveLeavesTheOldFile) {
  applyDefaults(false);
  ASSERT_TRUE(SavePreferences(path_));
  const std::string old = test::readFile(path_);
  settings().jpgQuality = 12;
  fs::permissions(dir_.path(), fs::perms(0755));
  fs::permissions(path_, fs::perms(0644));
  int status = test::runInChild({.unprivileged = true}, [&] {
    if (access(dir_.path().c_str(), W_OK) == 0) chmod(dir_.path().c_str(), 0555);
    return SavePreferences(path_) ? 0 : 3;
  });
  chmod(dir_.path().c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(test::readFile(path_), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(PreferencesTest, AnInterruptedSaveLeavesTheOldFileWhole) {
  applyDefaults(false);
  ASSERT_TRUE(SavePreferences(path_));
  const std::string old = test::readFile(path_);
  settings().recentOutFolders = std::string(50000, 'f');
  int status = test::runInChild({.fileSizeLimit = 200}, [&] { return SavePreferences(path_) ? 0 : 3; });
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(test::readFile(path_), old);
}

TEST_F(PreferencesTest, SavingKeepsTheFilePermissions) {
  applyDefaults(false);
  ASSERT_TRUE(SavePreferences(path_));
  chmod(path_.c_str(), 0600);
  ASSERT_TRUE(SavePreferences(path_));
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(PreferencesTest, GarbageFilesLoad) {
  std::string garbage;
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 256);
  for (const std::string& text : {garbage, std::string("[Output]\r\nJPG Quality = ") + std::string(100000, '9'),
                                  std::string("[General]\r\n=\r\n==\r\n[\r\n]\r\n;\r\n"), std::string()}) {
    test::writeFile(path_, text);
    EXPECT_TRUE(LoadPreferences(path_));
  }
}

}  // namespace
}  // namespace tarvex
