/*
 * Checks the server-sent-events reader: how bytes become payloads, when it stops, and what it
 * reports for a broken body. FakeBody plays the transport and counts reads, payloads_from_events
 * pulls chunks from it on demand, and drain gathers payloads and errors until the end. Framing
 * cases run whole, cut in two at every position and byte by byte, so a result may not depend on
 * where chunks fall. Broken bodies must yield what was complete, then one error, then the end.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorandel_ai/sse.h"

namespace vorandel_ai::sse {
namespace {

using vorandel_platform::Failure;

}  // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, which does not see into an unnamed
// namespace, so both printers stand outside it.
void PrintTo(const SsePayload& p, std::ostream* os) {
  *os << "{event=" << testing::PrintToString(p.event) << " data=" << testing::PrintToString(p.data)
      << " id=" << testing::PrintToString(p.id) << "}";
}
void PrintTo(const SseError& e, std::ostream* os) { *os << testing::PrintToString(e.detail); }

namespace {

// A body delivered in the given chunks, then either its end or a transport error.
struct FakeBody {
  std::vector<std::string> chunks;
  std::optional<std::string> error_at_end;
  // Index of the next chunk. While chunks remain it equals the number already taken (empty ones
  // included), which the tests use to see how far the stream has read. It keeps growing after the
  // end.
  std::size_t next = 0;
  // Counts reads made after the end or error has been reported once. The first such read finds
  // next equal to the chunk count and is not counted.
  int reads_after_end = 0;

  BodyReader reader() {
    // Captures this, and the views it returns point into chunks, so the body must stay in place
    // and outlive the stream reading from it.
    return [this]() -> vorandel_platform::Result<std::string_view, std::string> {
      while (next < chunks.size() && chunks[next].empty()) ++next;  // empty means the end
      if (next < chunks.size()) return std::string_view(chunks[next++]);
      if (next++ > chunks.size()) ++reads_after_end;
      // The error is returned again on each further read, so stopping after it is up to the
      // stream.
      if (error_at_end) return Failure{*error_at_end};
      return std::string_view();
    };
  }
};

struct Drained {
  std::vector<SsePayload> payloads;
  std::vector<SseError> errors;
};

Drained drain(PayloadStream stream) {
  Drained out;
  // Two layers: an empty optional is the end, while an item holds either a payload or an error.
  // Reading goes on after an error, so that a second one would be noticed.
  while (auto item = stream.next()) {
    if (*item) {
      out.payloads.push_back(**item);
    } else {
      out.errors.push_back(item->error());
    }
  }
  EXPECT_FALSE(stream.next().has_value());  // the end is sticky
  return out;
}

Drained drain_chunks(std::vector<std::string> chunks) {
  // The body is a local that lives until drain has returned, as its reader requires.
  FakeBody body{std::move(chunks), std::nullopt};
  return drain(payloads_from_events(body.reader()));
}

struct FramingCase {
  std::string name;
  std::string body;
  std::vector<SsePayload> expected;
};

class SseFraming : public testing::TestWithParam<FramingCase> {};

TEST_P(SseFraming, WholeBodyAndEveryTwoWaySplitGiveTheSamePayloads) {
  const FramingCase& c = GetParam();
  Drained whole = drain_chunks({c.body});
  EXPECT_TRUE(whole.errors.empty());
  EXPECT_EQ(whole.payloads, c.expected);
  // Both ends are included: cuts at 0 and at the full size leave one empty chunk, which the reader
  // skips. Cuts also fall inside field names, line ends and multibyte characters.
  for (std::size_t cut = 0; cut <= c.body.size(); ++cut) {
    Drained split = drain_chunks({c.body.substr(0, cut), c.body.substr(cut)});
    EXPECT_TRUE(split.errors.empty()) << "cut at " << cut;
    EXPECT_EQ(split.payloads, c.expected) << "cut at " << cut;
  }
  std::vector<std::string> bytes;
  for (char ch : c.body) bytes.emplace_back(1, ch);
  EXPECT_EQ(drain_chunks(bytes).payloads, c.expected) << "byte by byte";
}

// A blank line dispatches if any data line was seen, even an empty one; otherwise nothing is sent
// and the event name is dropped. The name falls back to "message" after each event, while the id
// persists until a new one arrives, and a bare id line clears it. An id containing NUL is ignored.
// One space after the colon is removed, no more. [DONE] is compared with white space trimmed, so "
// [DONE] \n" ends the stream, but delivered data is left untrimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SseFraming,
    testing::Values(
        FramingCase{"plain", "data: hello\n\n", {{"message", "hello", ""}}},
        FramingCase{"two_data_lines", "data: a\ndata: b\n\n", {{"message", "a\nb", ""}}},
        FramingCase{"named_event", "event: ping\ndata: {}\n\n", {{"ping", "{}", ""}}},
        FramingCase{"event_type_resets_after_dispatch",
                    "event: delta\ndata: 1\n\ndata: 2\n\n",
                    {{"delta", "1", ""}, {"message", "2", ""}}},
        FramingCase{"id_persists", "id: 7\ndata: a\n\ndata: b\n\nid\ndata: c\n\n",
                    {{"message", "a", "7"}, {"message", "b", "7"}, {"message", "c", ""}}},
        FramingCase{"id_with_nul_is_ignored",
                    std::string("id: 1\ndata: a\n\nid: 2\0x\ndata: b\n\n", 33),
                    {{"message", "a", "1"}, {"message", "b", "1"}}},
        FramingCase{"one_space_after_colon_dropped", "data:  two\ndata:none\n\n",
                    {{"message", " two\nnone", ""}}},
        FramingCase{"comments_and_unknown_fields", ": keep-alive\nfoo: bar\nretry: 10\ndata: x\n\n",
                    {{"message", "x", ""}}},
        FramingCase{"field_without_colon", "data\n\ndata\ndata\n\n",
                    {{"message", "", ""}, {"message", "\n", ""}}},
        FramingCase{"no_data_no_dispatch", "event: x\n\ndata: y\n\n", {{"message", "y", ""}}},
        FramingCase{"crlf_and_cr_line_ends", "data: a\r\n\r\ndata: b\r\rdata: c\n\r\n",
                    {{"message", "a", ""}, {"message", "b", ""}, {"message", "c", ""}}},
        FramingCase{"byte_order_mark", "\xEF\xBB\xBF" "data: x\n\n", {{"message", "x", ""}}},
        FramingCase{"unfinished_event_at_end_is_dropped", "data: a\n\ndata: b\n",
                    {{"message", "a", ""}}},
        FramingCase{"data_untrimmed", "data:  [DONE]x \n\n", {{"message", " [DONE]x ", ""}}},
        FramingCase{"multibyte_text", "data: h\xC3\xA9llo \xF0\x9F\x98\x80\n\n",
                    {{"message", "h\xC3\xA9llo \xF0\x9F\x98\x80", ""}}},
        FramingCase{"done_ends_the_stream", "data: a\n\ndata: [DONE]\n\ndata: b\n\n",
                    {{"message", "a", ""}}},
        FramingCase{"done_with_white_space", "data: 1\n\ndata:  [DONE] \ndata:\n\ndata: 2\n\n",
                    {{"message", "1", ""}}},
        FramingCase{"done_prefix_is_data", "data: [DONE]!\n\n", {{"message", "[DONE]!", ""}}}),
    [](const testing::TestParamInfo<FramingCase>& info) { return info.param.name; });

TEST(SseStream, StopsReadingAtDone) {
  FakeBody body{{"data: [DONE]\n\n", "data: later\n\n"}, std::nullopt};
  PayloadStream stream = payloads_from_events(body.reader());
  EXPECT_FALSE(stream.next().has_value());
  // The second chunk was never asked for: on a live connection that read could block after the
  // answer is complete.
  EXPECT_EQ(body.next, 1u);
}

TEST(SseStream, PayloadIsHandedOnBeforeTheRestOfTheBodyIsRead) {
  // The first chunk ends inside the second event, so "sec" must stay buffered until "ond" arrives.
  FakeBody body{{"data: first\n\ndata: sec", "ond\n\n"}, std::nullopt};
  PayloadStream stream = payloads_from_events(body.reader());
  auto first = stream.next();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->data, "first");
  // One read was enough for the first payload; waiting for more would delay streamed text.
  EXPECT_EQ(body.next, 1u);
  auto second = stream.next();
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->data, "second");
}

struct BrokenBodyCase {
  std::string name;
  std::vector<std::string> chunks;
  std::optional<std::string> transport_error;
  std::vector<std::string> expected_data;
  SseError expected_error;
};

class SseBrokenBody : public testing::TestWithParam<BrokenBodyCase> {};

// The drain asks again after the error, so the stream itself must remember that it has ended.
TEST_P(SseBrokenBody, DeliversWhatCameBeforeThenExactlyOneErrorThenTheEnd) {
  const BrokenBodyCase& c = GetParam();
  FakeBody body{c.chunks, c.transport_error};
  Drained out = drain(payloads_from_events(body.reader()));
  std::vector<std::string> data;
  for (const SsePayload& p : out.payloads) data.push_back(p.data);
  EXPECT_EQ(data, c.expected_data);
  // Stops the test here unless there is one error, as the next line indexes it.
  ASSERT_EQ(out.errors.size(), 1u);
  EXPECT_EQ(out.errors[0], c.expected_error);
  // After the end or the failure, the stream must not call the reader again.
  EXPECT_EQ(body.reads_after_end, 0);
}

// Offsets count from 0 over the whole body, across chunks. In the first invalid case "data: a\n\n"
// is 9 bytes and "data: " 6, so the bad byte is 15. The position is that of the byte that breaks
// the sequence: 0xED at 7 is a valid lead, so the surrogate is reported at 8, while 0xC0 can never
// lead and is reported at its own place, 6. A sequence cut by the end reports the body's length, 9
// + 2 = 11. Nothing after the fault is delivered, nor is an unfinished event.
INSTANTIATE_TEST_SUITE_P(
    Cases, SseBrokenBody,
    testing::Values(
        BrokenBodyCase{"cut_mid_event",
                       {"data: a\n\ndata: {\"par"},
                       "transfer closed with outstanding read data remaining",
                       {"a"},
                       {SseError::Kind::Transport,
                        "transfer closed with outstanding read data remaining"}},
        BrokenBodyCase{"invalid_byte_after_an_event",
                       {"data: a\n\ndata: \xFF\n\ndata: c\n\n"},
                       std::nullopt,
                       {"a"},
                       {SseError::Kind::Utf8, "invalid utf-8 sequence at byte 15 of the body"}},
        BrokenBodyCase{"surrogate_encoding",
                       {"data: x", "\xED\xA0\x80\n\n"},
                       std::nullopt,
                       {},
                       {SseError::Kind::Utf8, "invalid utf-8 sequence at byte 8 of the body"}},
        BrokenBodyCase{"overlong_encoding",
                       {"data: \xC0\xAF\n\n"},
                       std::nullopt,
                       {},
                       {SseError::Kind::Utf8, "invalid utf-8 sequence at byte 6 of the body"}},
        BrokenBodyCase{"sequence_cut_by_the_end",
                       {"data: a\n\n\xE2\x82"},
                       std::nullopt,
                       {"a"},
                       {SseError::Kind::Utf8,
                        "incomplete utf-8 byte sequence at the end of the body (byte 11)"}}),
    [](const testing::TestParamInfo<BrokenBodyCase>& info) { return info.param.name; });

TEST(SseStream, SequenceSplitAcrossChunksIsValid) {
  // One four-byte character over three chunks. Validation must carry its state between reads,
  // because no chunk here is valid UTF-8 alone.
  Drained out = drain_chunks({"data: \xF0\x9F", "\x98", "\x80\n\n"});
  EXPECT_TRUE(out.errors.empty());
  ASSERT_EQ(out.payloads.size(), 1u);
  EXPECT_EQ(out.payloads[0].data, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace vorandel_ai::sse
