// temporal.resolve end to end: the real `vorandel stdio`, one request and its reply at a time.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "agent/stdio_driver.h"
#include "vorandel_binary.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace {

using nlohmann::json;
using vorandel_cli_core::testing::kVorandelBinary;
using vorandel_cli_core::testing::StdioDriver;

// Checks how phrases such as "next Monday at 9:30am" turn into dates and times, by talking to a
// live server. SetUp starts one server per test, and exchange() sends a line and waits for its
// reply before the next goes out, so replies need no matching by id. Tests that care about the
// exact text compare whole lines through exchange(); the table of phrases goes through resolve(),
// which parses the reply and returns its result. The reference time and zone come with each
// request, so the expected dates do not depend on the day the tests run.
class TemporalResolveEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(temp_.path() / "home");
    driver_ = std::make_unique<StdioDriver>(
        std::vector<std::string>{kVorandelBinary, "stdio"},
        std::vector<std::pair<std::string, std::string>>{
            {"HOME", (temp_.path() / "home").string()},
            {"PATH", "/usr/bin:/bin"},
            {"VORANDEL_LOCK_FILE", (temp_.path() / "stdio.lock").string()}},
        temp_.path() / "stderr.log");
    // A fatal failure in SetUp makes gtest skip the test body, so no test talks to a server that
    // did not start.
    ASSERT_TRUE(driver_->started());
  }

  // Sends one request line and returns the reply line.
  std::string exchange(const std::string& request) {
    EXPECT_TRUE(driver_->send(request));
    // A missing reply becomes a text that equals no expected line, so the comparison fails and
    // shows what happened.
    return driver_->next_line().value_or("(no reply)");
  }

  json resolve(const json& params) {
    const std::string line =
        exchange(json{{"id", "t"}, {"method", "temporal.resolve"}, {"params", params}}.dump());
    // With exceptions turned off, text that is not JSON gives a discarded value, which contains
    // nothing, so the check below fails and prints the raw line.
    json reply = json::parse(line, nullptr, false);
    EXPECT_TRUE(reply.contains("result")) << line;
    return reply.value("result", json());
  }

  // Declared before driver_ and so destroyed after it: the directory with the home and the lock
  // outlives the driver that uses it.
  vorandel_platform::testing::TempDir temp_{"vorandel-temporal-e2e"};
  std::unique_ptr<StdioDriver> driver_;
};

TEST_F(TemporalResolveEndToEnd, RepliesWithAllFifteenKeysInAscendingOrder) {
  // Whole lines are compared because the order of the keys is part of the check, and a parsed
  // object would not show it. The phrase asks for the second Wednesday of next month: February
  // 2024 begins on a Thursday, so its Wednesdays are the 7th and the 14th.
  EXPECT_EQ(
      exchange(R"({"id":"1","method":"temporal.resolve","params":{"text":"下个月的第二个星期三",)"
               R"("reference_time":"2024-01-17T10:30:00","timezone":"Asia/Shanghai"}})"),
      R"({"id":"1","result":{"calendar_compute_metadata":{"kind":"nth_weekday_of_month",)"
      R"("month_offset":1,"ordinal":2,"weekday":3,"year_offset":0},"kind":"Date",)"
      R"("language":"ZhHans","matched":true,"matched_expression":"下个月的第二个星期三",)"
      R"("normalized_query_text":"下个月的第二个星期三","reference_date":"2024-01-17",)"
      R"("reference_time":"10:30","reference_weekday":"Wednesday","scope":"CalendarCompute",)"
      R"("target_date":"2024-02-14","target_time":null,"target_time_is_authoritative":false,)"
      R"("target_weekday":"Wednesday","timezone":"Asia/Shanghai"}})");
  // The spaces around the phrase are gone from the reply and the unknown key "extra" is ignored.
  // The reference is half an hour before midnight on the 9th, so tomorrow is the 10th, the day New
  // York's clocks go forward.
  EXPECT_EQ(
      exchange(R"({"id":"2","method":"temporal.resolve","params":{"text":" tomorrow at 3 pm ",)"
               R"("reference_time":"2024-03-09T23:30:00","timezone":"America/New_York",)"
               R"("locale_hint":"en","extra":1}})"),
      R"({"id":"2","result":{"calendar_compute_metadata":null,"kind":"Time","language":"En",)"
      R"("matched":true,"matched_expression":"tomorrow at 3 pm",)"
      R"("normalized_query_text":"tomorrow at 3 pm","reference_date":"2024-03-09",)"
      R"("reference_time":"23:30","reference_weekday":"Saturday","scope":"Relative",)"
      R"("target_date":"2024-03-10","target_time":"15:00","target_time_is_authoritative":true,)"
      R"("target_weekday":"Sunday","timezone":"America/New_York"}})");
  // Two ideographic spaces normalize to nothing. That is no error: the reply still has all its
  // keys, with null where nothing was found, and a null locale_hint is accepted.
  EXPECT_EQ(
      exchange(R"({"id":"3","method":"temporal.resolve","params":{"text":"\u3000\u3000",)"
               R"("reference_time":"2024-06-01T00:00:00","timezone":"UTC","locale_hint":null}})"),
      R"({"id":"3","result":{"calendar_compute_metadata":null,"kind":null,"language":"Unknown",)"
      R"("matched":false,"matched_expression":null,"normalized_query_text":"",)"
      R"("reference_date":"2024-06-01","reference_time":"00:00","reference_weekday":"Saturday",)"
      R"("scope":"Unsupported","target_date":null,"target_time":null,)"
      R"("target_time_is_authoritative":false,"target_weekday":null,"timezone":"UTC"}})");
}

TEST_F(TemporalResolveEndToEnd, ResolvesEnglishAndChineseInSeveralZones) {
  struct Case {
    const char* text;
    const char* reference_time;
    const char* zone;
    json locale_hint;  // null: none given
    // Expected:
    const char* language;
    // The expected values are json, not char pointers, so that a row can ask for null.
    json date;
    json time;
    json weekday;
    const char* scope;
    json expression;
  };
  // A default-built json is null; the rows use it both for a hint that is not given and for a
  // value that must be null.
  const json null;
  // From Wednesday the 17th, 下周五 is the Friday of the following week, the 26th, not the 19th.
  // 3月15日 has passed by the end of May 2024 and so moves to 2025. Ranges answer with their start:
  // 周一到周五 gives the Monday, and "from 3 to 5pm" gives 15:00, the pm applying to the 3 as well.
  // "this week" on Sunday the 27th gives the Monday before it, the 21st. Phrases that ask for a
  // time, such as 明天几点开会, match nothing even though they name a day.
  const Case cases[] = {
      {"下周五", "2024-01-17T10:30:00", "Asia/Shanghai", null, "ZhHans", "2024-01-26", null,
       "Friday", "Relative", "下周五"},
      {"明天下午三点半", "2024-01-17T10:30:00", "Asia/Shanghai", null, "ZhHans", "2024-01-18",
       "15:30", "Thursday", "Relative", "明天下午三点半"},
      {"本月最后一个星期五", "2024-01-17T10:30:00", "Asia/Shanghai", null, "ZhHans", "2024-01-26",
       null, "Friday", "CalendarCompute", "本月最后一个星期五"},
      {"今天", "2024-01-17T10:30:00", "Asia/Shanghai", null, "ZhHans", "2024-01-17", null,
       "Wednesday", "Current", "今天"},
      {"下週三下午三點", "2024-05-31T20:15:00", "Asia/Taipei", null, "ZhHant", "2024-06-05",
       "15:00", "Wednesday", "Relative", "下週三下午三點"},
      {"周一到周五", "2024-05-31T20:15:00", "Asia/Taipei", "zh-Hant", "ZhHant", "2024-06-03", null,
       "Monday", "Relative", "周一到周五"},
      {"3月15日", "2024-05-31T20:15:00", "Asia/Taipei", null, "ZhHans", "2025-03-15", null,
       "Saturday", "Relative", "3月15日"},
      // A Sunday ends its week: "next Monday" is the next day.
      {"next Monday at 9:30am", "2024-10-27T03:30:00", "Europe/Berlin", null, "En", "2024-10-28",
       "09:30", "Monday", "Relative", "next Monday at 9:30am"},
      {"in 2 hours", "2024-10-27T03:30:00", "Europe/Berlin", "EN", "En", "2024-10-27", "05:30",
       "Sunday", "Relative", "in 2 hours"},
      {"this week", "2024-10-27T03:30:00", "Europe/Berlin", null, "En", "2024-10-21", null,
       "Monday", "Current", "this week"},
      {"from 3 to 5pm", "2024-02-29T09:00:00", "America/Los_Angeles", null, "En", "2024-02-29",
       "15:00", "Thursday", "Relative", "from 3 to 5pm"},
      {"12:30", "2024-02-29T09:00:00", "America/Los_Angeles", "zh-CN", "Unknown", "2024-02-29",
       "12:30", "Thursday", "Relative", "12:30"},
      {"明天", "2024-12-31T23:50:00", "Asia/Kolkata", null, "ZhHans", "2025-01-01", null,
       "Wednesday", "Relative", "明天"},
      {"what time is the meeting tomorrow", "2024-12-31T23:50:00", "Asia/Kolkata", null, "En", null,
       null, null, "Unsupported", null},
      {"明天几点开会", "2024-12-31T23:50:00", "Asia/Kolkata", null, "ZhHans", null, null, null,
       "Unsupported", null},
      {"明年的第二个星期三", "2024-12-31T23:50:00", "Asia/Kolkata", null, "ZhHans", null, null,
       null, "Unsupported", null},
  };
  for (const Case& c : cases) {
    json params = {{"text", c.text}, {"reference_time", c.reference_time}, {"timezone", c.zone}};
    // The key is left out when no hint is given, so these rows cover a missing hint as opposed to
    // a null one.
    if (!c.locale_hint.is_null()) params["locale_hint"] = c.locale_hint;
    const json result = resolve(params);
    EXPECT_EQ(result.value("language", json()), c.language) << c.text;
    // The table has no column for this: a phrase counts as matched exactly when a date is
    // expected.
    EXPECT_EQ(result.value("matched", json()), !c.date.is_null()) << c.text;
    EXPECT_EQ(result.value("target_date", json()), c.date) << c.text;
    EXPECT_EQ(result.value("target_time", json()), c.time) << c.text;
    EXPECT_EQ(result.value("target_weekday", json()), c.weekday) << c.text;
    EXPECT_EQ(result.value("scope", json()), c.scope) << c.text;
    EXPECT_EQ(result.value("matched_expression", json()), c.expression) << c.text;
    // The zone comes back as it was sent, for phrases that match nothing too.
    EXPECT_EQ(result.value("timezone", json()), c.zone) << c.text;
    // A missing key reads as null in the checks above, just like an expected null, so the count is
    // what shows that no key was dropped.
    EXPECT_EQ(result.size(), 15u) << c.text;
  }
}

TEST_F(TemporalResolveEndToEnd, RefusesBadRequestsWithExactTexts) {
  // Missing and null params get one text, while params of the wrong type or without a needed key
  // get another. The reference time has to be a plain local time: a fraction or a Z is trailing
  // input, and a space in place of the T is an invalid character. New York's clocks skip 02:30 on
  // 10 March 2024 and pass 01:30 twice on 3 November, and Berlin's skip 02:15 on 31 March. Both
  // kinds are refused with the same "ambiguous" text, since neither names a single moment.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"id":"e","method":"temporal.other"})",
       R"({"id":"e","error":{"code":-1,"message":"unknown temporal method: temporal.other"}})"},
      {R"({"id":"e","method":"temporal.resolve"})",
       R"({"id":"e","error":{"code":-2,"message":"missing params"}})"},
      {R"({"id":"e","method":"temporal.resolve","params":null})",
       R"({"id":"e","error":{"code":-2,"message":"missing params"}})"},
      {R"({"id":"e","method":"temporal.resolve","params":"tomorrow"})",
       R"({"id":"e","error":{"code":-2,"message":"invalid temporal.resolve params"}})"},
      {R"({"id":"e","method":"temporal.resolve","params":{"text":5,)"
       R"("reference_time":"2024-01-17T10:30:00","timezone":"UTC"}})",
       R"({"id":"e","error":{"code":-2,"message":"invalid temporal.resolve params"}})"},
      {R"({"id":"e","method":"temporal.resolve","params":{"text":"today",)"
       R"("reference_time":"2024-01-17T10:30:00"}})",
       R"({"id":"e","error":{"code":-2,"message":"invalid temporal.resolve params"}})"},
      {R"({"id":"e","method":"temporal.resolve","params":{"text":"today",)"
       R"("reference_time":"2024-01-17T10:30:00","timezone":"UTC","locale_hint":7}})",
       R"({"id":"e","error":{"code":-2,"message":"invalid temporal.resolve params"}})"},
      {R"({"id":"e","method":"temporal.resolve","params":{"text":"today",)"
       R"("reference_time":"2024-01-17T10:30:00","timezone":"Mars/Base"}})",
       R"({"id":"e","error":{"code":-2,"message":)"
       R"("invalid timezone Mars/Base: not found in the time-zone database"}})"},
      {R"({"id":"e","method":"temporal.resolve","params":{"text":"today",)"
       R"("reference_time":"2024-01-17T10:30:00.250","timezone":"UTC"}})",
       R"({"id":"e","error":{"code":-2,"message":)"
       R"("invalid datetime 2024-01-17T10:30:00.250: trailing input"}})"},
      {R"({"id":"e","method":"temporal.resolve","params":{"text":"today",)"
       R"("reference_time":"2024-01-17T10:30:00Z","timezone":"UTC"}})",
       R"({"id":"e","error":{"code":-2,"message":)"
       R"("invalid datetime 2024-01-17T10:30:00Z: trailing input"}})"},
      {R"({"id":"e","method":"temporal.resolve","params":{"text":"today",)"
       R"("reference_time":"2024-01-17 10:30:00","timezone":"UTC"}})",
       R"({"id":"e","error":{"code":-2,"message":)"
       R"("invalid datetime 2024-01-17 10:30:00: input contains invalid characters"}})"},
      {R"({"id":"e","method":"temporal.resolve","params":{"text":"today",)"
       R"("reference_time":"2024-03-10T02:30:00","timezone":"America/New_York"}})",
       R"({"id":"e","error":{"code":-2,"message":)"
       R"("ambiguous local datetime 2024-03-10T02:30:00 for timezone America/New_York"}})"},
      {R"({"id":"e","method":"temporal.resolve","params":{"text":"today",)"
       R"("reference_time":"2024-11-03T01:30:00","timezone":"America/New_York"}})",
       R"({"id":"e","error":{"code":-2,"message":)"
       R"("ambiguous local datetime 2024-11-03T01:30:00 for timezone America/New_York"}})"},
      {R"({"id":"e","method":"temporal.resolve","params":{"text":"heute",)"
       R"("reference_time":"2024-03-31T02:15:00","timezone":"Europe/Berlin"}})",
       R"({"id":"e","error":{"code":-2,"message":)"
       R"("ambiguous local datetime 2024-03-31T02:15:00 for timezone Europe/Berlin"}})"},
  };
  // All the requests go to one server, so each row after the first also shows that a refusal did
  // not stop it from answering the next request.
  for (const auto& [request, reply] : cases) EXPECT_EQ(exchange(request), reply) << request;
}

}  // namespace
