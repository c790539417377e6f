/*
 * Pins down what the extractor reads from Chinese text, measured from one fixed reference:
 * Wednesday 17 January 2024 at 10:30, as the row for 现在 shows. Most tests are tables whose rows
 * give the text, the part that must be matched and the expected value, and each row must yield a
 * single finding. The last two tests call the extractor directly, for sentences with surrounding
 * words and for texts that must yield nothing.
 */
#include <gtest/gtest.h>

#include "extract_test_support.h"

namespace vorandel_temporal::extract {
namespace {

TEST(ChineseExtractor, ReadsDaysWeekdaysAndPeriods) {
  // Weeks start on Monday, so 本周 is the 15th and 本周日 the 21st. A bare weekday may be the reference
  // day itself, as 礼拜三 is, while 下周五 means Friday of the following week, the 26th and not the
  // 19th. Weeks, months, quarters and years are given as their first day with the matching grain,
  // and a weekend as its Saturday.
  expect_single_findings(
      {
          {"明天", "明天", day(2024, 1, 18)},
          {"後天", "後天", day(2024, 1, 19)},
          {"大前天", "大前天", day(2024, 1, 14)},
          {"周五", "周五", day(2024, 1, 19)},
          {"星期天", "星期天", day(2024, 1, 21)},
          {"礼拜三", "礼拜三", day(2024, 1, 17)},
          {"下周五", "下周五", day(2024, 1, 26)},
          {"下週五", "下週五", day(2024, 1, 26)},
          {"下个星期二", "下个星期二", day(2024, 1, 23)},
          {"下禮拜一", "下禮拜一", day(2024, 1, 22)},
          {"上周一", "上周一", day(2024, 1, 8)},
          {"这周一", "这周一", day(2024, 1, 15)},
          {"本周日", "本周日", day(2024, 1, 21)},
          {"本周", "本周", day(2024, 1, 15, Grain::Week)},
          {"下周", "下周", day(2024, 1, 22, Grain::Week)},
          {"上上周", "上上周", day(2024, 1, 1, Grain::Week)},
          {"周末", "周末", day(2024, 1, 20)},
          {"下周末", "下周末", day(2024, 1, 27)},
          {"下个月", "下个月", day(2024, 2, 1, Grain::Month)},
          {"上個月", "上個月", day(2023, 12, 1, Grain::Month)},
          {"本月", "本月", day(2024, 1, 1, Grain::Month)},
          {"下季度", "下季度", day(2024, 4, 1, Grain::Quarter)},
          {"明年", "明年", day(2025, 1, 1, Grain::Year)},
          {"去年", "去年", day(2023, 1, 1, Grain::Year)},
      },
      Locale::Chinese, kWednesday);
}

TEST(ChineseExtractor, ReadsCalendarDates) {
  // A date with parts left out takes the next one to come. 3月15日 is still ahead and stays in 2024,
  // but 1月10号 is over and moves to 2025; likewise 20号 stays in January and 15号 moves to February.
  // A year or month that is named, as in 明年3月5日 or 下个月5号, settles the matter instead.
  expect_single_findings(
      {
          {"3月15日", "3月15日", day(2024, 3, 15)},
          {"三月十五號", "三月十五號", day(2024, 3, 15)},
          {"1月10号", "1月10号", day(2025, 1, 10)},  // passed this year
          {"2024年3月15日", "2024年3月15日", day(2024, 3, 15)},
          {"二〇二四年三月十五日", "二〇二四年三月十五日", day(2024, 3, 15)},
          {"2025年", "2025年", day(2025, 1, 1, Grain::Year)},
          {"今年三月", "今年三月", day(2024, 3, 1, Grain::Month)},
          {"三月份", "三月份", day(2024, 3, 1, Grain::Month)},
          {"明年3月5日", "明年3月5日", day(2025, 3, 5)},
          {"20号", "20号", day(2024, 1, 20)},
          {"15号", "15号", day(2024, 2, 15)},  // passed this month
          {"下个月5号", "下个月5号", day(2024, 2, 5)},
          {"下个月的5号", "下个月的5号", day(2024, 2, 5)},
          {"2024-03-15", "2024-03-15", day(2024, 3, 15)},
      },
      Locale::Chinese, kWednesday);
}

TEST(ChineseExtractor, ReadsTimesOfDay) {
  // A bare hour up to twelve takes whichever half of the day is still to come: 三点 is 15:00, while
  // 十一点一刻 stays at 11:15. 10点 stays in the morning because the hour from 10:00 is still running at
  // 10:30, but 十点一刻 names a minute that has passed and becomes 22:15. A word for the part of the
  // day decides directly, and 晚上12点 is midnight, already the 18th. The grain is the smallest unit
  // spoken, and 下午 alone gives only the day.
  expect_single_findings(
      {
          {"三点", "三点", clock(2024, 1, 17, 15, 0, Grain::Hour)},
          {"10点", "10点", clock(2024, 1, 17, 10, 0, Grain::Hour)},
          {"八点整", "八点整", clock(2024, 1, 17, 20, 0, Grain::Hour)},
          {"三点钟", "三点钟", clock(2024, 1, 17, 15, 0, Grain::Hour)},
          {"三點半", "三點半", clock(2024, 1, 17, 15, 30, Grain::Minute)},
          {"十一点一刻", "十一点一刻", clock(2024, 1, 17, 11, 15, Grain::Minute)},
          {"十点一刻", "十点一刻", clock(2024, 1, 17, 22, 15, Grain::Minute)},  // 10:15 is over
          {"十一点三刻", "十一点三刻", clock(2024, 1, 17, 11, 45, Grain::Minute)},
          {"三点二十", "三点二十", clock(2024, 1, 17, 15, 20, Grain::Minute)},
          {"三点零五", "三点零五", clock(2024, 1, 17, 15, 5, Grain::Minute)},
          {"三点五分", "三点五分", clock(2024, 1, 17, 15, 5, Grain::Minute)},
          {"三点二十五分十秒", "三点二十五分十秒", clock(2024, 1, 17, 15, 25, Grain::Second, 10)},
          {"15点30分", "15点30分", clock(2024, 1, 17, 15, 30, Grain::Minute)},
          {"15时30分", "15时30分", clock(2024, 1, 17, 15, 30, Grain::Minute)},
          {"15:30", "15:30", clock(2024, 1, 17, 15, 30, Grain::Minute)},
          {"一点开会", "一点", clock(2024, 1, 17, 13, 0, Grain::Hour)},
          {"上午9点", "上午9点", clock(2024, 1, 17, 9, 0, Grain::Hour)},
          {"下午两点", "下午两点", clock(2024, 1, 17, 14, 0, Grain::Hour)},
          {"中午1点", "中午1点", clock(2024, 1, 17, 13, 0, Grain::Hour)},
          {"中午12点", "中午12点", clock(2024, 1, 17, 12, 0, Grain::Hour)},
          {"凌晨2点", "凌晨2点", clock(2024, 1, 17, 2, 0, Grain::Hour)},
          {"晚上8点", "晚上8点", clock(2024, 1, 17, 20, 0, Grain::Hour)},
          {"晚上12点", "晚上12点", clock(2024, 1, 18, 0, 0, Grain::Hour)},
          {"正午", "正午", clock(2024, 1, 17, 12, 0, Grain::Hour)},
          {"现在", "现在", clock(2024, 1, 17, 10, 30, Grain::Second)},
          {"下午", "下午", day(2024, 1, 17)},
      },
      Locale::Chinese, kWednesday);
}

TEST(ChineseExtractor, ReadsOffsets) {
  // Offsets in days, weeks or months give a plain date and drop the time of day. Those in hours or
  // minutes count from 10:30 and keep the minutes, so 两小时后 is 12:30 although its grain is the
  // hour.
  expect_single_findings(
      {
          {"三天后", "三天后", day(2024, 1, 20)},
          {"3天前", "3天前", day(2024, 1, 14)},
          {"两周后", "两周后", day(2024, 1, 31)},
          {"一个月后", "一个月后", day(2024, 2, 17)},
          {"兩個星期以後", "兩個星期以後", day(2024, 1, 31)},
          {"两小时后", "两小时后", clock(2024, 1, 17, 12, 30, Grain::Hour)},
          {"半小时后", "半小时后", clock(2024, 1, 17, 11, 0, Grain::Minute)},
          {"十分钟前", "十分钟前", clock(2024, 1, 17, 10, 20, Grain::Minute)},
      },
      Locale::Chinese, kWednesday);
}

TEST(ChineseExtractor, CombinesDaysWithTimes) {
  // Choosing the coming half of the day applies to the reference day only, so 明天3点 stays at 3:00,
  // whereas 明天下午3点 is 15:00. Spaces between the parts do not split a finding, and a day with just
  // a part of the day, as in 明天上午, has no clock time.
  expect_single_findings(
      {
          {"明天下午3点", "明天下午3点", clock(2024, 1, 18, 15, 0, Grain::Hour)},
          {"明天下午三点半", "明天下午三点半", clock(2024, 1, 18, 15, 30, Grain::Minute)},
          {"后天上午十点一刻", "后天上午十点一刻", clock(2024, 1, 19, 10, 15, Grain::Minute)},
          {"明天 下午 3點", "明天 下午 3點", clock(2024, 1, 18, 15, 0, Grain::Hour)},
          {"下周五晚上8点", "下周五晚上8点", clock(2024, 1, 26, 20, 0, Grain::Hour)},
          {"今晚8点", "今晚8点", clock(2024, 1, 17, 20, 0, Grain::Hour)},
          {"明早7点", "明早7点", clock(2024, 1, 18, 7, 0, Grain::Hour)},
          {"明天上午", "明天上午", day(2024, 1, 18)},
          {"3月15日下午2点30分", "3月15日下午2点30分", clock(2024, 3, 15, 14, 30, Grain::Minute)},
          {"三天后下午3点", "三天后下午3点", clock(2024, 1, 20, 15, 0, Grain::Hour)},
          {"明天3点", "明天3点", clock(2024, 1, 18, 3, 0, Grain::Hour)},  // another day: as written
      },
      Locale::Chinese, kWednesday);
}

TEST(ChineseExtractor, ReadsRanges) {
  // The end is read from the start, not from the reference. This week's Monday is over, so 周一到周五
  // starts on the 22nd and ends on the 26th, though 周五 alone would be the 19th. In 下午3点到5点 the end
  // inherits the afternoon, and in 晚上10点到凌晨2点 it falls on the next day. 之前 leaves the start open
  // and 以后 the end.
  expect_single_findings(
      {
          {"周一到周五", "周一到周五", range(day(2024, 1, 22), day(2024, 1, 26))},
          {"下周一到周五", "下周一到周五", range(day(2024, 1, 22), day(2024, 1, 26))},
          {"从周一至周三", "从周一至周三", range(day(2024, 1, 22), day(2024, 1, 24))},
          {"下午3点到5点", "下午3点到5点",
           range(clock(2024, 1, 17, 15, 0, Grain::Hour), clock(2024, 1, 17, 17, 0, Grain::Hour))},
          {"明天下午3点到5点", "明天下午3点到5点",
           range(clock(2024, 1, 18, 15, 0, Grain::Hour), clock(2024, 1, 18, 17, 0, Grain::Hour))},
          {"晚上10点到凌晨2点", "晚上10点到凌晨2点",
           range(clock(2024, 1, 17, 22, 0, Grain::Hour), clock(2024, 1, 18, 2, 0, Grain::Hour))},
          {"3月1日到5日", "3月1日到5日", range(day(2024, 3, 1), day(2024, 3, 5))},
          {"9:00-11:30", "9:00-11:30",
           range(clock(2024, 1, 17, 9, 0, Grain::Minute),
                 clock(2024, 1, 17, 11, 30, Grain::Minute))},
          {"周五之前", "周五之前", range(std::nullopt, day(2024, 1, 19))},
          {"下午5点以后", "下午5点以后",
           range(clock(2024, 1, 17, 17, 0, Grain::Hour), std::nullopt)},
      },
      Locale::Chinese, kWednesday);
}

TEST(ChineseExtractor, FindsExpressionsInsideSentences) {
  // The match has to stop at the last time word and leave the place and the verb out.
  EXPECT_EQ(find_time_expressions("我们明天下午三点在会议室开会", Locale::Chinese, kWednesday),
            (std::vector<Finding>{{"明天下午三点", clock(2024, 1, 18, 15, 0, Grain::Hour)}}));
  // Separate days stay separate findings, listed in the order of the text.
  EXPECT_EQ(find_time_expressions("今天不行，后天吧", Locale::Chinese, kWednesday),
            (std::vector<Finding>{{"今天", day(2024, 1, 17)}, {"后天", day(2024, 1, 19)}}));
}

TEST(ChineseExtractor, LeavesOrdinaryWordsAlone) {
  // Here 一点 means "a little" and 几点 is a question, so neither is a clock time, unlike 一点开会 above.
  // An impossible date is dropped whole: 2月30日 must not fall back to February, nor 十三月 to some
  // shorter reading.
  for (const char* text : {"", "你好", "早一点", "有一点", "一点点", "三个人", "第三", "几点",
                           "一时半会", "二十五", "2月30日", "十三月"}) {
    EXPECT_EQ(find_time_expressions(text, Locale::Chinese, kWednesday), std::vector<Finding>{})
        << text;
  }
}

}  // namespace
}  // namespace vorandel_temporal::extract
