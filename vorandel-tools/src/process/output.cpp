#include "vorandel_tools/process/output.h"

#include <fmt/format.h>

#include <algorithm>

#include "vorandel_platform/text.h"

namespace vorandel_tools::run_process {
namespace {

// A tail keeps the shown bytes plus room to find where its first character
// begins; it is compacted only when it has grown to twice that, so appending
// stays cheap.
constexpr std::size_t kKeptBytes = kMaxOutputBytes + 64;
constexpr std::size_t kHeadBytes = 4096;
// The longest run of continuation bytes a UTF-8 sequence has.
constexpr std::size_t kMaxContinuationBytes = 3;

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The decoded kept bytes, an exact end of the whole stream's decoding. When the
// tail has dropped its beginning it may start inside a character: the
// continuation bytes there are skipped, after which the decoding is in step
// with the whole stream's (no sequence has more than three of them).
std::string decoded_tail(const OutputTail& tail) {
  std::string_view raw = tail.kept();
  if (!tail.complete()) {
    std::size_t skip = 0;
    while (skip < kMaxContinuationBytes && skip < raw.size() && is_continuation_byte(raw[skip])) {
      ++skip;
    }
    raw.remove_prefix(skip);
  }
  return decode_process_output(raw);
}

// Where the last `lines` lines of `text` begin: after the line feed that has
// lines - 1 others after it; 0 when `text` has fewer.
std::size_t start_of_last_lines(std::string_view text, std::size_t lines) {
  std::size_t seen = 0;
  for (std::size_t i = text.size(); i > 0; --i) {
    if (text[i - 1] == '\n' && ++seen == lines) return i;
  }
  return 0;
}

}  // namespace

void OutputTail::append(std::string_view bytes) {
  total_bytes_ += bytes.size();
  line_feeds_ += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  if (head_.size() < kHeadBytes) head_.append(bytes.substr(0, kHeadBytes - head_.size()));
  if (bytes.size() >= kKeptBytes) {
    kept_.assign(bytes.substr(bytes.size() - kKeptBytes));
    return;
  }
  kept_.append(bytes);
  if (kept_.size() > 2 * kKeptBytes) kept_.erase(0, kept_.size() - kKeptBytes);
}

std::string decode_process_output(std::string_view bytes) {
  return vorandel_platform::utf8_lossy(bytes);
}

std::string assemble_output(const OutputTail& out, const OutputTail& err) {
  const std::uint64_t lines = out.line_feeds() + err.line_feeds() + 1;
  // `text` is an exact end of the joined output: all of it when `whole`, else
  // more than the byte limit. stderr comes last, so when its own tail is
  // partial, stdout cannot show at all.
  std::string text;
  bool whole = false;
  if (!err.complete()) {
    text = decoded_tail(err);
  } else {
    text = decoded_tail(out) + decode_process_output(err.kept());
    whole = out.complete();
  }
  if (whole && text.size() <= kMaxOutputBytes && lines <= kMaxOutputLines) return text;

  std::string_view shown = text;
  if (lines > kMaxOutputLines) shown.remove_prefix(start_of_last_lines(text, kMaxOutputLines));
  if (shown.size() > kMaxOutputBytes) {
    std::size_t cut = shown.size() - kMaxOutputBytes;
    while (!vorandel_platform::is_char_boundary(shown, cut)) ++cut;
    shown.remove_prefix(cut);
  }
  if (lines <= kMaxOutputLines) return std::string(shown);
  return fmt::format("[... {} lines truncated ...]\n{}", lines - kMaxOutputLines, shown);
}

types::ToolResult live_output(const OutputTail& out, const OutputTail& err) {
  return types::ToolResult::text(assemble_output(out, err));
}

types::ToolResult finalize_output(const OutputTail& out, const OutputTail& err,
                                  std::optional<int> exit_code, bool success) {
  std::string text = assemble_output(out, err);
  if (!exit_code) {
    text += '\n';
    text += kKilledBySignal;
  } else if (*exit_code != 0) {
    text += fmt::format("\n[Exit code: {}]", *exit_code);
  }
  if (exit_code && text.empty()) text = kNoOutput;
  types::ToolResult result = types::ToolResult::text(std::move(text));
  result.is_error = !success;
  return result;
}

types::ToolResult finalize_output(std::string_view out, std::string_view err,
                                  std::optional<int> exit_code, bool success) {
  OutputTail out_tail;
  OutputTail err_tail;
  out_tail.append(out);
  err_tail.append(err);
  return finalize_output(out_tail, err_tail, exit_code, success);
}

types::ToolResult prepend_run_process_note(types::ToolResult result, std::string_view note) {
  for (auto& item : result.content) {
    if (auto* text = std::get_if<types::TextContent>(&item)) {
      text->text = fmt::format("{}\n\n{}", note, text->text);
      return result;
    }
  }
  result.content.insert(result.content.begin(), types::TextContent{std::string(note)});
  return result;
}

}  // namespace vorandel_tools::run_process
