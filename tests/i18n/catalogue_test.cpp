#include "i18n/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace tarvex {
namespace {

constexpr const char* kMissing = "%NO_STRING_ERROR%";

// Every test starts from the built-in English catalogue, so tests that load a
// table of their own do not leak it into the next one.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadCatalogue()); }
  void TearDown() override {
    setMessageHandler(nullptr);
    LoadCatalogue();
  }
};

struct LookupCase {
  const char* name;
  const char* group;
  const char* key;
  const char* expected;
};

// clang-format off
const LookupCase kLookupCases[] = {
    {"exact case",               "Msg",              "Warning",                 "Warning"},
    {"lower group upper key",    "msg",              "WARNING",                 "Warning"},
    {"mixed case",               "pReFeReNcEs",      "iMaGe wIdTh",             "Image Width:"},
    {"about title",              "About",            "Title",                   "About..."},
    {"uninstall title",          "Uninstall",        "Title",                   "Uninstall"},
    {"converter title",          "Custom-Converter", "Title",                   "Find a File Converter"},
    {"preferences title",        "Preferences",      "Title",                   "Preferences..."},
    {"menu input files",         "Menu",             "Select Input Files",      "Add Input Files..."},
    {"dialog input files",       "Dialog",           "Select Input Files",      "Select Input Files"},
    {"menu convert",             "Menu",             "Convert",                 "Convert"},
    {"twice listed key",         "Preferences",      "Medium",                  "Medium"},
    {"prefix alone",             "Preferences",      "Image",                   "Image:"},
    {"prefix plus width",        "Preferences",      "Image Width",             "Image Width:"},
    {"prefix plus rotation",     "Preferences",      "Image Rotation",          "Image Rotation:"},
    {"prefix plus flip",         "Preferences",      "Image Flip Vertical",     "Flip Vertical:"},
    {"first key of group",       "Menu",             "File",                    "File"},
    {"last key of group",        "Uninstall",        "Next",                    "Next"},
    {"last row of table",        "Preferences",      "Clean Recent Files",      "Clean Recent Files List on Exit"},
    {"unused row",               "Msg",              "Insufficient memory",     "Insufficient Memory"},
    {"placeholder text",         "Msg",              "Files converted",         "Files converted: %s1% of %s2%"},
    {"line breaks",              "Msg",              "Invalid output folder",
     "The following output folder is invalid or doesn't exist:\r\n%s1%\r\n\r\n"
     "Please, correct the output path and try again!"},
    {"apostrophe",               "Msg",              "No Update Text",
     "There is no update of Velmora BMP to JPG yet. You're using the most recent version."},
    {"missing key",              "Msg",              "No Such Key",             kMissing},
    {"missing group",            "No Such Group",    "Error",                   kMissing},
    {"key of other group",       "Menu",             "Warning",                 kMissing},
    {"key prefix only",          "Preferences",      "Imag",                    kMissing},
    {"key with extra tail",      "Preferences",      "Image Widths",            kMissing},
    {"key after last of letter", "Preferences",      "Image Zzz",               kMissing},
    {"empty key",                "Msg",              "",                        kMissing},
    {"empty group",              "",                 "Error",                   kMissing},
    {"marker is no group",       "_GROUP_",          "Menu",                    kMissing},
    {"utf8 first byte",          "Msg",              "\xC3\x89rror",            kMissing},
    {"high first byte",          "Msg",              "\xFF",                    kMissing},
    {"control first byte",       "Msg",              "\x01",                    kMissing},
};
// clang-format on

// Failure messages name the case rather than dumping its bytes.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class LookupTest : public CatalogueTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTest, FindsTextOrReportsMissing) {
  const LookupCase& c = GetParam();
  EXPECT_EQ(LookupText(c.group, c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(English, LookupTest, ::testing::ValuesIn(kLookupCases), [](const auto& info) {
  std::string name = info.param.name;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
  return name;
});

// The group cache must follow the group asked for, whatever came before:
// the same keys asked alternately of two groups, then of a missing group.
TEST_F(CatalogueTest, GroupCacheFollowsEveryChangeOfGroup) {
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(LookupText("About", "Title"), "About...");
    EXPECT_EQ(LookupText("About", "Website"), "Web:");
    EXPECT_EQ(LookupText("Uninstall", "Title"), "Uninstall");
    EXPECT_EQ(LookupText("Nowhere", "Title"), kMissing);
    EXPECT_EQ(LookupText("ABOUT", "title"), "About...");
  }
}

// Looking up every row of the built-in table by its own key (in lower case)
// gives its text, except the later of two equal keys, which gives the first's.
TEST_F(CatalogueTest, EveryRowIsFoundInItsGroup) {
  std::string group;
  int checked = 0;
  for (const CatalogueRow& row : englishTable()) {
    if (row.key == "_GROUP_") {
      group = row.text;
      continue;
    }
    if (row.key == "_END_") break;
    std::string lower(row.key);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(LookupText(group, lower), row.text) << group << " / " << row.key;
    ++checked;
  }
  EXPECT_EQ(checked, 350);
}

TEST_F(CatalogueTest, EnglishTableHasItsGroupsAndRows) {
  const MessageCatalogue& catalogue = messageCatalogue();
  // clang-format off
  const std::vector<std::pair<std::string, int>> expected = {
      {"MENU",             28},
      {"GENERAL",          11},
      {"MSG",              50},
      {"DIALOG",           17},
      {"PREFERENCES",     220},
      {"ABOUT",             4},
      {"CUSTOM-CONVERTER",  4},
      {"UNINSTALL",         3},
      {"PREVIEW",          13},
  };
  // clang-format on
  ASSERT_EQ(catalogue.groups.size(), expected.size() + 1);
  EXPECT_EQ(catalogue.groups[0].name, "");
  EXPECT_EQ(catalogue.keys.size(), 351u);
  EXPECT_EQ(catalogue.texts.size(), 351u);
  EXPECT_EQ(catalogue.keys[0], "");
  std::int32_t next = 1;
  for (std::size_t g = 1; g < catalogue.groups.size(); ++g) {
    const CatalogueGroup& group = catalogue.groups[g];
    EXPECT_EQ(group.name, expected[g - 1].first);
    EXPECT_EQ(group.first, next) << group.name;
    EXPECT_EQ(group.last - group.first + 1, expected[g - 1].second) << group.name;
    next = group.last + 1;
  }
  EXPECT_EQ(next, 351);
}

// Keys upper case, sorted within each group, and the first-letter index
// pointing at the first key with each first byte (0 where there is none).
TEST_F(CatalogueTest, GroupsAreSortedAndIndexed) {
  const MessageCatalogue& catalogue = messageCatalogue();
  for (std::size_t g = 1; g < catalogue.groups.size(); ++g) {
    const CatalogueGroup& group = catalogue.groups[g];
    std::array<std::int32_t, 256> index{};
    for (std::int32_t i = group.first; i <= group.last; ++i) {
      const std::string& key = catalogue.keys[i];
      EXPECT_TRUE(std::none_of(key.begin(), key.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << key;
      if (i > group.first) {
        EXPECT_LE(catalogue.keys[i - 1], key) << group.name;
      }
      auto& slot = index[static_cast<unsigned char>(key[0])];
      if (slot == 0) slot = i;
    }
    EXPECT_EQ(group.firstLetter, index) << group.name;
  }
}

struct FormatCase {
  const char* name;
  const char* text;
  std::array<const char*, 4> values;
  const char* expected;
};

// clang-format off
const FormatCase kFormatCases[] = {
    {"two values",          "Files converted: %s1% of %s2%",   {"3", "10", "", ""},           "Files converted: 3 of 10"},
    {"no values",           "Unable to open the file: %s1%!",  {"", "", "", ""},              "Unable to open the file: %s1%!"},
    {"empty text",          "",                                {"a", "b", "c", "d"},          ""},
    {"capital S",           "(%S1%/%s2%)",                     {"1", "2", "", ""},            "(1/2)"},
    {"every occurrence",    "%s1%-%s1%-%S1%",                  {"x", "", "", ""},             "x-x-x"},
    {"all four",            "%s4%%s3%%s2%%s1%",                {"a", "b", "c", "d"},          "dcba"},
    {"empty leaves slot",   "%s1% %s2% %s3%",                  {"a", "", "c", ""},            "a %s2% c"},
    {"later fills value",   "name: %s1%",                      {"<%s2%>", "two", "", ""},     "name: <two>"},
    {"earlier not refill",  "%s2%",                            {"one", "%s1%", "", ""},       "%s1%"},
    {"own slot not refill", "%s1%",                            {"%s1%!", "", "", ""},         "%s1%!"},
    {"partial placeholder", "%s1 and s1% and %s5%",            {"x", "y", "z", "w"},          "%s1 and s1% and %s5%"},
    {"utf8 value",          "File: %s1%",                      {"\xC3\xA9t\xC3\xA9.bmp", "", "", ""}, "File: \xC3\xA9t\xC3\xA9.bmp"},
    {"line breaks kept",    "a:\r\n%s1%\r\n",                  {"/tmp/out/", "", "", ""},     "a:\r\n/tmp/out/\r\n"},
};
// clang-format on

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, FillsPlaceholdersInOrder) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatText(c.text, c.values[0], c.values[1], c.values[2], c.values[3]), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, FormatTest, ::testing::ValuesIn(kFormatCases), [](const auto& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
});

// A table of our own shows the building rules that the English table does
// not exercise: markers in any case, an empty group, rows after the end.
TEST_F(CatalogueTest, BuildsFromAnyTable) {
  // clang-format off
  const CatalogueRow table[] = {
      {"_group_", "First"},
      {"beta",    "B"},
      {"Alpha",   "A"},
      {"alpha",   "second A"},
      {"_Group_", "Empty"},
      {"_GROUP_", "Last"},
      {"\xC3\x89t\xC3\xA9", "summer"},
      {"z",       "Z"},
      {"_end_",   ""},
      {"after",   "never"},
  };
  // clang-format on
  ASSERT_TRUE(LoadCatalogue(table));
  const MessageCatalogue& catalogue = messageCatalogue();
  ASSERT_EQ(catalogue.groups.size(), 4u);
  EXPECT_EQ(catalogue.keys.size(), 6u);
  EXPECT_EQ(catalogue.groups[2].name, "EMPTY");
  EXPECT_EQ(catalogue.groups[2].first, catalogue.groups[2].last + 1);
  EXPECT_EQ(catalogue.keys[1], "ALPHA");
  EXPECT_EQ(catalogue.texts[1], "A");  // equal keys keep the order of their texts

  // clang-format off
  const LookupCase cases[] = {
      {"equal keys",     "first", "ALPHA",                 "A"},
      {"unsorted input", "First", "Beta",                  "B"},
      {"empty group",    "Empty", "beta",                  kMissing},
      {"non-ascii key",  "Last",  "\xC3\x89t\xC3\xA9",     "summer"},
      {"ascii only up",  "Last",  "\xC3\xA9t\xC3\xA9",     kMissing},
      {"after the end",  "Last",  "after",                 kMissing},
      {"end marker",     "Last",  "_END_",                 kMissing},
  };
  // clang-format on
  for (const LookupCase& c : cases) EXPECT_EQ(LookupText(c.group, c.key), c.expected) << c.name;
}

TEST_F(CatalogueTest, EmptyTableFindsNothing) {
  ASSERT_TRUE(LoadCatalogue({}));
  EXPECT_EQ(messageCatalogue().groups.size(), 1u);
  EXPECT_EQ(LookupText("", "Error"), kMissing);
  EXPECT_EQ(LookupText("Msg", "Error"), kMissing);
}

struct ShownMessage {
  MessageKind kind;
  std::string title;
  std::string text;
};
std::vector<ShownMessage> shown;

void recordMessage(MessageKind kind, std::string_view title, std::string_view text) {
  shown.push_back({kind, std::string(title), std::string(text)});
}

TEST_F(CatalogueTest, MessagesGoToTheInstalledHandler) {
  shown.clear();
  setMessageHandler(recordMessage);
  ShowWarning("careful");
  ShowError(FormatText(LookupText("Msg", "Invalid watermark font"), "Nonesuch Sans"));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].kind, MessageKind::Warning);
  EXPECT_EQ(shown[0].title, "Warning");
  EXPECT_EQ(shown[0].text, "careful");
  EXPECT_EQ(shown[1].kind, MessageKind::Error);
  EXPECT_EQ(shown[1].title, "Error");
  EXPECT_EQ(shown[1].text, "Unable to load selected font for a watermark: Nonesuch Sans");
}

TEST_F(CatalogueTest, DefaultHandlerWritesOneLineToStandardError) {
  setMessageHandler(recordMessage);
  setMessageHandler(nullptr);
  ::testing::internal::CaptureStderr();
  ShowError("Selected watermark image is invalid/empty!");
  ShowWarning("careful");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error: Selected watermark image is invalid/empty!\nWarning: careful\n");
}

}  // namespace
}  // namespace tarvex
