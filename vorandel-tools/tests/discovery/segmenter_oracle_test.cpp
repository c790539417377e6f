// The built-in segmenter against the segmenter its dictionary comes from: python3-jieba,
// in accurate mode without new-word discovery, must cut every sample text the same way.
// Skipped when no Python with that package can be found.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "vorandel_platform/process.h"
#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_tools/discovery/segmenter.h"

namespace vorandel_tools::segmenter {
namespace {

using Cuts = std::vector<std::vector<std::string>>;

// Reads a JSON list of texts on stdin, writes the list of their cuts on stdout.
constexpr const char* kOracle = R"(
import json, sys
import jieba
jieba.setLogLevel(60)
texts = json.load(sys.stdin)
json.dump([list(jieba.cut(t, HMM=False)) for t in texts], sys.stdout)
)";

bool can_import_jieba(const std::string& python) {
  vorandel_platform::ProcessSpec spec;
  spec.argv = {python, "-c", "import jieba"};
  auto run = vorandel_platform::run_child_process(spec, vorandel_platform::CancellationToken());
  return run && run->exit_code == 0;
}

// Debian's own interpreter first: the package installs for it, while a python3 earlier
// on PATH may be another installation.
std::optional<std::string> oracle_python() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    if (can_import_jieba(python)) return python;
  }
  return std::nullopt;
}

Cuts oracle_cuts(const std::string& python, const std::vector<std::string>& texts) {
  // The package keeps a cache of its prefix dictionary in the temporary directory.
  vorandel_platform::testing::TempDir cache("vorandel-jieba");
  vorandel_platform::ProcessSpec spec;
  spec.argv = {python, "-c", kOracle};
  spec.env = {{"TMPDIR", cache.path().string()}};
  spec.stdin_data = nlohmann::json(texts).dump();
  auto run = vorandel_platform::run_child_process(spec, vorandel_platform::CancellationToken());
  if (!run || run->exit_code != 0) {
    ADD_FAILURE() << "the oracle failed: " << (run ? run->stderr_data : run.error());
    return {};
  }
  return nlohmann::json::parse(run->stdout_data).get<Cuts>();
}

Cuts our_cuts(const std::vector<std::string>& texts) {
  Cuts cuts;
  for (const std::string& text : texts) {
    auto& pieces = cuts.emplace_back();
    for (std::string_view piece : shared_segmenter().cut(text)) pieces.emplace_back(piece);
  }
  return cuts;
}

void expect_same_cuts(const std::vector<std::string>& texts) {
  const auto python = oracle_python();
  if (!python) GTEST_SKIP() << "python3-jieba is not installed";
  const Cuts expected = oracle_cuts(*python, texts);
  const Cuts actual = our_cuts(texts);
  ASSERT_EQ(expected.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(actual[i], expected[i]) << "text: " << texts[i];
  }
}

TEST(SegmenterOracleTest, SampleSentences) {
  expect_same_cuts({
      "我来到北京清华大学",
      "他来到了网易杭研大厦",
      "小明硕士毕业于中国科学院计算所，后在日本京都大学深造",
      "工信处女干事每月经过下属科室都要亲口交代24口交换机等技术性器件的安装工作",
      "结婚的和尚未结婚的",
      "南京市长江大桥",
      "研究生命起源",
      "发送邮件给张三",
      "创建日历事件并邀请同事参加明天下午的会议",
      "把这个长网址缩短一下",
      "识别图片中的文字",
      "帮我查一下今天上海的天气怎么样？",
      "用Python写一个send email的小工具",
      "C++和c#哪个更适合写游戏引擎",
      "iPhone 15 Pro Max的价格是9999元，比去年贵了3.5%",
      "AT&T在4S店旁边开了一家T恤衫专卖店",
      "B超检查、X光线和IP地址",
      "send email to bob@example.com",
      "Create a calendar event, then SHORTEN the URL!",
      "第一行\r\n第二行\n\t缩进的第三行  两个空格",
      "全角标点：“引号”、《书名号》……——",
      "臺灣的繁體字與簡體字",
      "表情😀和生僻字𠀀，还有〇和㐀",
      "",
      "   ",
      "e-mail_address和file.name以及100%的把握",
      "今天是2024年3月15日星期五",
  });
}

// Random strings of common characters, ASCII and punctuation: many overlapping words,
// and so many close calls between paths.
TEST(SegmenterOracleTest, RandomTexts) {
  const std::vector<std::string> pool = {
      "的", "一", "是", "不", "了", "人", "我", "在", "有", "他", "这", "中", "大", "来",
      "上", "国", "个", "到", "说", "们", "为", "子", "和", "你", "地", "出", "道", "也",
      "时", "年", "得", "就", "那", "要", "下", "以", "生", "会", "自", "着", "去", "之",
      "过", "家", "学", "对", "可", "她", "里", "后", "小", "么", "心", "多", "天", "而",
      "能", "好", "都", "然", "没", "日", "于", "起", "还", "发", "成", "事", "只", "作",
      "当", "想", "看", "文", "无", "开", "手", "十", "用", "主", "行", "方", "又", "如",
      "前", "所", "本", "见", "经", "头", "面", "公", "同", "三", "已", "老", "从", "动",
      "两", "长", "知", "民", "样", "现", "分", "将", "外", "但", "身", "些", "与", "高",
      "意", "进", "把", "法", "此", "实", "回", "二", "理", "美", "点", "月", "明", "其",
      "种", "声", "全", "工", "己", "话", "儿", "者", "向", "情", "部", "正", "名", "定",
      "女", "问", "力", "机", "给", "等", "几", "很", "业", "最", "间", "新", "什", "打",
      "便", "位", "因", "重", "被", "走", "电", "四", "第", "门", "相", "次", "东", "政",
      "海", "口", "使", "教", "西", "再", "平", "真", "听", "世", "气", "信", "北", "少",
      "关", "并", "内", "加", "化", "由", "却", "代", "军", "产", "入", "先", "山", "五",
      "太", "水", "万", "市", "眼", "体", "别", "处", "总", "才", "场", "师", "书", "比",
      "a",  "B",  "c",  "1",  "2",  "+",  "#",  ".",  "-",  "%",  " ",  "，", "。", "!"};
  std::mt19937 random(20240315);
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    std::string text;
    const int length = 2 + static_cast<int>(random() % 30);
    for (int j = 0; j < length; ++j) text += pool[random() % pool.size()];
    texts.push_back(std::move(text));
  }
  expect_same_cuts(texts);
}

}  // namespace
}  // namespace vorandel_tools::segmenter
