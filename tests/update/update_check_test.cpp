#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

#include "i18n/catalogue.h"
#include "update/local_server.h"
#include "update/update_check.h"
#include "update/web_address.h"
#include "update/web_links.h"

namespace tarvex {
namespace {

using test::LocalServer;

// What the check showed and did, in order.
struct Recorder {
  bool answer = false;
  std::vector<std::string> events;
  int fetches = 0;

  UpdateDialogs dialogs(const WebRequestLimits& limits = {}) {
    UpdateDialogs d;
    d.ask = [this](std::string_view title, std::string_view text) {
      events.push_back("ask " + std::string(title) + " / " + std::string(text));
      return answer;
    };
    d.showInformation = [this](const std::string& title, const std::string& text) {
      events.push_back("info " + title + " / " + text);
    };
    d.showError = [this](const std::string& text) { events.push_back("error " + text); };
    d.openPage = [this](const std::string& page) { events.push_back("open " + page); };
    d.fetch = [this, limits](const std::string& url, const std::string& agent) {
      ++fetches;
      return FetchWebText(url, agent, limits);
    };
    return d;
  }
};

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadCatalogue(); }
  void TearDown() override { unsetenv(kVendorServerVariable); }
  void pointAt(const LocalServer& server) { setenv(kVendorServerVariable, server.address().c_str(), 1); }
};

const std::string kNoUpdate =
    "info No Update / There is no update of Velmora BMP to JPG yet. You're using the most recent version.";
const std::string kProblem = "error Internet connection problems!";
const std::string kAskDownload =
    "ask New Update / New Update Text";

struct BodyCase {
  const char* name;
  const char* body;
  bool yes;
  UpdateOutcome outcome;
  std::vector<std::string> events;
};

class UpdateAnswerTest : public UpdateCheckTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(UpdateAnswerTest, ShowsWhatTheServerNumberCallsFor) {
  const BodyCase& c = GetParam();
  LocalServer server(LocalServer::Mode::Reply, std::string("HTTP/1.0 200 OK\r\nX: y\r\n\r\n") + c.body);
  pointAt(server);
  Recorder recorder;
  recorder.answer = c.yes;
  EXPECT_EQ(CheckForUpdate(recorder.dialogs()), c.outcome);
  EXPECT_EQ(recorder.events, c.events);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0],
            "GET /files/tarvex.dat HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: */*\r\nUser-Agent: Velmora BMP to JPG 2.7\r\n"
            "Connection: close\r\n\r\n");
}

const std::string kOpenProduct = "open https://www.velmora.example/tarvex/";

INSTANTIATE_TEST_SUITE_P(
    Bodies, UpdateAnswerTest,
    ::testing::Values(BodyCase{"Newer_Yes", "271", true, UpdateOutcome::NewVersion, {kAskDownload, kOpenProduct}},
                      BodyCase{"Newer_No", "271", false, UpdateOutcome::NewVersion, {kAskDownload}},
                      BodyCase{"LeadingSpaces", "  2715", true, UpdateOutcome::NewVersion, {kAskDownload, kOpenProduct}},
                      BodyCase{"TextAfter", "271 beta", false, UpdateOutcome::NewVersion, {kAskDownload}},
                      BodyCase{"Hex", "$FF", false, UpdateOutcome::NoUpdate, {kNoUpdate}},
                      BodyCase{"Same", "270", true, UpdateOutcome::NoUpdate, {kNoUpdate}},
                      BodyCase{"Older", "100", true, UpdateOutcome::NoUpdate, {kNoUpdate}},
                      BodyCase{"Negative", "-5", true, UpdateOutcome::NoUpdate, {kNoUpdate}},
                      BodyCase{"Zero", "0", true, UpdateOutcome::ConnectionProblem, {kProblem}},
                      BodyCase{"Letters", "abc", true, UpdateOutcome::ConnectionProblem, {kProblem}},
                      BodyCase{"Empty", "", true, UpdateOutcome::ConnectionProblem, {kProblem}}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

TEST_F(UpdateCheckTest, NoServerOrASilentOneGivesTheErrorBox) {
  int port;
  {
    LocalServer gone(LocalServer::Mode::Reply);
    port = gone.port();
  }
  setenv(kVendorServerVariable, ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
  Recorder refused;
  EXPECT_EQ(CheckForUpdate(refused.dialogs()), UpdateOutcome::ConnectionProblem);
  EXPECT_EQ(refused.events, std::vector<std::string>{kProblem});

  LocalServer silent(LocalServer::Mode::Silent);
  pointAt(silent);
  WebRequestLimits shortened;
  shortened.timeoutMs = 200;
  Recorder waited;
  EXPECT_EQ(CheckForUpdate(waited.dialogs(shortened)), UpdateOutcome::ConnectionProblem);
  EXPECT_EQ(waited.events, std::vector<std::string>{kProblem});
}

constexpr DateValue kDay = 24 * 60 * 60;
constexpr DateValue kNow = 1'800'000'000;

struct ScheduleCase {
  const char* name;
  int range;
  DateValue lastCheck;
  bool yes;
  bool asks;
  int fetches;
};

class ScheduledCheckTest : public UpdateCheckTest, public ::testing::WithParamInterface<ScheduleCase> {};

// The question comes only when the interval has passed; the date then moves
// to now whatever the answer, and stays otherwise.
TEST_P(ScheduledCheckTest, AsksOnlyWhenDueAndMovesTheDate) {
  const ScheduleCase& c = GetParam();
  LocalServer server(LocalServer::Mode::Reply, "H\r\n\r\n270");
  pointAt(server);
  ConversionSettings s;
  s.updateRange = c.range;
  s.updateDate = c.lastCheck;
  Recorder recorder;
  recorder.answer = c.yes;
  EXPECT_EQ(RunScheduledUpdateCheck(recorder.dialogs(), s, kNow), c.asks);
  EXPECT_EQ(s.updateDate, c.asks ? kNow : c.lastCheck);
  EXPECT_EQ(recorder.fetches, c.fetches);
  if (c.asks) {
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(recorder.events[0], "ask Check for Updates / Ask check for updates");
    EXPECT_EQ(recorder.events.size(), c.yes ? 2u : 1u);
  } else {
    EXPECT_TRUE(recorder.events.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, ScheduledCheckTest,
    ::testing::Values(ScheduleCase{"WeekPassed_No", 1, kNow - 8 * kDay, false, true, 0},
                      ScheduleCase{"WeekPassed_Yes", 1, kNow - 8 * kDay, true, true, 1},
                      ScheduleCase{"WithinTheWeek", 1, kNow - 6 * kDay, true, false, 0},
                      ScheduleCase{"DayExactly", 0, kNow - kDay, true, false, 0},
                      ScheduleCase{"DayAndASecond", 0, kNow - kDay - 1, true, true, 1},
                      ScheduleCase{"HalfYear", 4, kNow - 179 * kDay, true, false, 0},
                      ScheduleCase{"UnknownRangeIsAMonth", 17, kNow - 31 * kDay, false, true, 0},
                      ScheduleCase{"Never", 5, kNow - 5000 * kDay, true, false, 0},
                      ScheduleCase{"NeverEvenFromZero", 5, 0, true, false, 0},
                      ScheduleCase{"DamagedDateFarBack", 0, std::numeric_limits<DateValue>::min(), false, true, 0},
                      ScheduleCase{"DamagedDateFarAhead", 0, std::numeric_limits<DateValue>::max(), true, false, 0}),
    [](const ::testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.name); });

struct SearchCase {
  const char* source;
  const char* target;
  const char* address;
};

class ConverterSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(ConverterSearchTest, BuildsTheFindAddress) {
  EXPECT_EQ(converterSearchAddress(GetParam().source, GetParam().target), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ConverterSearchTest,
    ::testing::Values(SearchCase{"JPEG-2000", "png", "https://www.velmora.example/find/jpeg2000-png/"},
                      SearchCase{"BMP", "Tiff", "https://www.velmora.example/find/bmp-tiff/"},
                      SearchCase{"abcdefghijklmnop", "x", "https://www.velmora.example/find/abcdefghijkl-x/"},
                      SearchCase{"a.b.c.d.e.f.gh", "x", "https://www.velmora.example/find/abcdef-x/"},
                      SearchCase{"\xC3\xA9t\xC3\xA9", "x", "https://www.velmora.example/find/t-x/"},
                      SearchCase{"\"; rm -rf ~", "png", "https://www.velmora.example/find/rmrf-png/"},
                      SearchCase{"...", "png", ""},
                      SearchCase{"bmp", "", ""}));

TEST(WebLinks, AddressesOfTheCommands) {
  EXPECT_EQ(productPageAddress(), "https://www.velmora.example/tarvex/");
  EXPECT_EQ(uninstallPageAddress(), "https://www.velmora.example/tarvex/uninstall.html");
  EXPECT_EQ(feedbackMailAddress(), "mailto:support@velmora.example?subject=Velmora%20BMP%20to%20JPG%202.7%20Feedback");
  EXPECT_EQ(percentEncode("a b/&?#%~\xC3\xA9"), "a%20b%2F%26%3F%23%25~%C3%A9");
}

}  // namespace
}  // namespace tarvex
