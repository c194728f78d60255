#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/json_lines.h"
#include "support/program.h"

namespace tarvex {
namespace {

struct EscapeCase {
  const char* name;
  std::string bytes;
  std::string json;
};

class JsonStringTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringTest, EscapesAnyFileName) { EXPECT_EQ(jsonString(GetParam().bytes), GetParam().json); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, JsonStringTest, ::testing::Values(
  EscapeCase{"plain",      "/in/a b.bmp",                 "\"/in/a b.bmp\""},
  EscapeCase{"quotes",     "say \"hi\"\\now",             "\"say \\\"hi\\\"\\\\now\""},
  EscapeCase{"controls",   std::string("\n\r\t\b\f\x01\x1f\x7f", 8), "\"\\n\\r\\t\\b\\f\\u0001\\u001f\x7f\""},
  EscapeCase{"utf8",       "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7", "\"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7\""},
  EscapeCase{"latin1",     "caf\xe9.bmp",                 "\"caf\\udce9.bmp\""},
  EscapeCase{"cut",        "a\xe2\x82",                   "\"a\\udce2\\udc82\""},
  EscapeCase{"overlong",   "\xc0\xaf",                    "\"\\udcc0\\udcaf\""},
  EscapeCase{"surrogate",  "\xed\xa0\x80",                "\"\\udced\\udca0\\udc80\""},
  EscapeCase{"too_high",   "\xf4\x90\x80\x80",            "\"\\udcf4\\udc90\\udc80\\udc80\""},
  EscapeCase{"nul",        std::string("a\0b", 3),        "\"a\\u0000b\""}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(JsonLines, FileRecordsAndTheSummary) {
  FileRecord converted{"/in/a.bmp", "/out/a.jpg", FileStatus::Converted, "", 640, 480, 51234, 12, {}};
  EXPECT_EQ(fileRecordJson(converted),
            "{\"input\":\"/in/a.bmp\",\"output\":\"/out/a.jpg\",\"status\":\"converted\",\"reason\":null,"
            "\"width\":640,\"height\":480,\"bytes\":51234,\"ms\":12,\"warnings\":[]}");
  FileRecord failed{"/in/b.bmp", "", FileStatus::Failed, "not a bitmap", 0, 0, -1, 1, {"one", "two \"2\""}};
  EXPECT_EQ(fileRecordJson(failed),
            "{\"input\":\"/in/b.bmp\",\"output\":null,\"status\":\"failed\",\"reason\":\"not a bitmap\","
            "\"width\":null,\"height\":null,\"bytes\":null,\"ms\":1,\"warnings\":[\"one\",\"two \\\"2\\\"\"]}");
  FileRecord skipped{"/in/c.bmp", "/out/c.jpg", FileStatus::Skipped, "the output /out/c.jpg exists", 0, 0, -1, 0, {}};
  EXPECT_NE(fileRecordJson(skipped).find("\"status\":\"skipped\",\"reason\":\"the output /out/c.jpg exists\""),
            std::string::npos);
  EXPECT_EQ(summaryJson({500, 497, 1, 2, 12.3456}),
            "{\"added\":500,\"converted\":497,\"skipped\":1,\"failed\":2,\"seconds\":12.346}");
}

// A script reads the lines back, and gets every file name's exact bytes.
TEST(JsonLines, AScriptGetsTheExactNamesBack) {
  if (std::system("python3 -c 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3 to read the lines";
  test::TempDir dir;
  std::string names;
  for (int byte = 1; byte < 256; ++byte) names += static_cast<char>(byte);
  for (const std::string& name : {names, std::string("\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\xb7 caf\xe9")}) {
    FileRecord r{"/in/" + name, "", FileStatus::Failed, "why", 0, 0, -1, 0, {}};
    test::writeFile(dir / "lines", fileRecordJson(r) + "\n");
    const std::string script = "import json,sys,os\n"
                               "for line in open(sys.argv[1], encoding='utf-8'):\n"
                               "    sys.stdout.buffer.write(os.fsencode(json.loads(line)['input']))\n";
    test::writeFile(dir / "read.py", script);
    const std::string command = "PYTHONUTF8=1 python3 " + (dir / "read.py").string() + " " + (dir / "lines").string() +
                                " > " + (dir / "back").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(test::readFile(dir / "back"), "/in/" + name);
  }
}

}  // namespace
}  // namespace tarvex
