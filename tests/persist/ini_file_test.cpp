#include "persist/ini_file.h"

#include <gtest/gtest.h>

#include <random>

#include "support/program.h"

namespace tarvex {
namespace {

struct LookupCase {
  const char* name;
  const char* text;
  const char* group;
  const char* key;
  std::optional<std::string> expected;
};

// clang-format off
const LookupCase kLookupCases[] = {
  {"CrLfWithMark",          "\xEF\xBB\xBF\r\n[General]\r\nCFG = 17\r\n; \r\n",  "General", "CFG",      "17"},
  {"LfWithoutMark",         "[General]\nCFG = 17\n",                              "General", "CFG",      "17"},
  {"LastLineWithoutEnd",    "[General]\r\nCFG = 17",                              "General", "CFG",      "17"},
  {"GroupInOtherCase",      "[GENERAL]\r\nCFG = 5\r\n",                           "General", "CFG",      "5"},
  {"KeyInOtherCase",        "[Output]\r\njpg quality = 80\r\n",                   "Output",  "JPG Quality", "80"},
  {"BlanksAroundKey",       "[A]\r\n \t Key \t=\t  value\r\n",                    "A",       "Key",      "value"},
  {"TrailingBlanksKept",    "[A]\r\nKey = value  \t\r\n",                         "A",       "Key",      "value  \t"},
  {"NoBlanksAroundEquals",  "[A]\r\nKey=value\r\n",                               "A",       "Key",      "value"},
  {"EmptyValue",            "[A]\r\nKey = \r\n",                                  "A",       "Key",      ""},
  {"EqualsInsideValue",     "[A]\r\nKey = a = b\r\n",                             "A",       "Key",      "a = b"},
  {"FirstOccurrenceWins",   "[A]\r\nKey = 1\r\nKEY = 2\r\n",                      "A",       "Key",      "1"},
  {"RepeatedGroupJoined",   "[A]\r\nX = 1\r\n[B]\r\nKey = 2\r\n[a]\r\nKey = 3\r\n", "A",     "Key",      "3"},
  {"FirstGroupFirstWins",   "[A]\r\nKey = 1\r\n[A]\r\nKey = 2\r\n",               "A",       "Key",      "1"},
  {"KeyOnlyInItsGroup",     "[B]\r\nKey = 1\r\n[A]\r\n",                          "A",       "Key",      std::nullopt},
  {"MissingGroup",          "[B]\r\nKey = 1\r\n",                                 "A",       "Key",      std::nullopt},
  {"CommentLine",           "[A]\r\n; Key = 1\r\n  ;Key = 2\r\nKey = 3\r\n",      "A",       "Key",      "3"},
  {"LineWithoutEquals",     "[A]\r\nKey\r\nKey = 4\r\n",                          "A",       "Key",      "4"},
  {"BeforeAnyGroup",        "Key = 1\r\n[A]\r\n",                                 "A",       "Key",      std::nullopt},
  {"BlanksInHeader",        "  [ A ]  \r\nKey = 1\r\n",                           "A",       "Key",      "1"},
  {"HeaderWithoutBracket",  "[A\r\nKey = 1\r\n",                                  "A",       "Key",      "1"},
  {"MarkOnlyAtStart",       "[A]\r\n\xEF\xBB\xBFKey = 1\r\n",                     "A",       "\xEF\xBB\xBFKey", "1"},
  {"Utf8Value",             "[A]\r\nText = \xC2\xA9 caf\xC3\xA9\r\n",             "A",       "Text",     "\xC2\xA9 caf\xC3\xA9"},
  {"BareCrStaysInLine",     "[A]\r\nKey = a\rb\r\n",                              "A",       "Key",      "a\rb"},
  {"EmptyText",             "",                                                   "A",       "Key",      std::nullopt},
};
// clang-format on

class IniLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(IniLookupTest, FindsWhatTheReadingRulesGive) {
  const LookupCase& c = GetParam();
  IniFile file{std::string(c.text)};
  EXPECT_EQ(file.lookup(c.group, c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, IniLookupTest, ::testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IniFileTest, EntriesOfAGroupInFileOrderWithRepeats) {
  IniFile file{std::string("[CLI]\r\n--A = 1\r\n[Other]\r\n--B = 2\r\n[cli]\r\n--a = 3\r\n--C =  x \r\n")};
  std::vector<IniEntry> entries = file.entriesOf("CLI");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, "--A");
  EXPECT_EQ(entries[0].value, "1");
  EXPECT_EQ(entries[1].key, "--a");
  EXPECT_EQ(entries[1].value, "3");
  EXPECT_EQ(entries[2].key, "--C");
  EXPECT_EQ(entries[2].value, "x ");
  EXPECT_TRUE(file.hasGroup("Other"));
  EXPECT_TRUE(file.hasGroup("cLi"));
  EXPECT_FALSE(file.hasGroup("General"));
}

TEST(IniFileTest, GroupWithoutKeysExists) {
  IniFile file{std::string("[Window]\r\n; \r\n")};
  EXPECT_TRUE(file.hasGroup("Window"));
  EXPECT_TRUE(file.entriesOf("Window").empty());
}

// Random bytes drawn from the characters the parser reacts to.
TEST(IniFileTest, GarbageParsesWithoutHarm) {
  const char alphabet[] = "[]=; \t\r\nAbc\xEF\xBB\xBF";
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string text(random() % 2000, '\0');
    for (char& c : text) c = alphabet[random() % (sizeof alphabet)];  // includes the NUL
    IniFile file{text};
    (void)file.lookup("A", "b");
    (void)file.entriesOf("Abc");
  }
}

TEST(IniFileTest, ReadsAFileAndFailsOnAMissingOne) {
  test::TempDir dir;
  test::writeFile(dir / "a.ini", "\xEF\xBB\xBF\r\n[A]\r\nKey = 1\r\n");
  std::optional<IniFile> file = readIniFile((dir / "a.ini").string());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->lookup("a", "key"), "1");
  EXPECT_FALSE(readIniFile((dir / "missing.ini").string()));
  EXPECT_FALSE(readIniFile(dir.path().string()));  // a folder
  EXPECT_FALSE(readIniFile(""));
}

TEST(IniFileTest, ReadsNoFurtherThanTheCap) {
  test::TempDir dir;
  std::string text = "[A]\r\nFirst = 1\r\nFill = " + std::string(kMaxIniBytes, 'x') + "\r\nLast = 2\r\n";
  test::writeFile(dir / "big.ini", text);
  std::optional<IniFile> file = readIniFile((dir / "big.ini").string());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->lookup("A", "First"), "1");
  EXPECT_FALSE(file->lookup("A", "Last"));
}

TEST(IniWriterTest, WritesMarkBlankLineGroupsAndCommentLines) {
  IniWriter writer;
  writer.beginGroup("General");
  writer.writeKey("CFG", "17");
  writer.writeKey("Language", "en  ");
  writer.endGroup();
  writer.beginGroup("Window");
  writer.endGroup();
  EXPECT_EQ(writer.text(), "\xEF\xBB\xBF\r\n[General]\r\nCFG = 17\r\nLanguage = en  \r\n; \r\n[Window]\r\n; \r\n");
}

// A folder name may hold a line break on this system; written as it stands it
// would end the line and plant its rest as keys of their own.
TEST(IniWriterTest, LineBreaksInAValueStayInsideTheLine) {
  IniWriter writer;
  writer.beginGroup("File");
  writer.writeKey("Recent Out Folders", "/a\r\n[General]\nCFG = 3\r/");
  writer.endGroup();
  IniFile file{writer.text()};
  EXPECT_EQ(file.lookup("File", "Recent Out Folders"), "/a[General]CFG = 3/");
  EXPECT_FALSE(file.hasGroup("General"));
}

}  // namespace
}  // namespace tarvex
