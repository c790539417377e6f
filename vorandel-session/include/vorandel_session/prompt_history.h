#pragma once

// The prompt-history walk: the host steps through the prompts the user typed, across every
// session of a sessions directory (newest session first), one prompt per step, keeping the
// position itself as a cursor (session id and byte offset of the record's line). Towards older
// prompts a file is read backwards in chunks, towards newer ones forwards from the cursor, so a
// step near the end of a long conversation does not read the whole file.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/unique_fd.h"
#include "vorandel_session/session_error.h"
#include "vorandel_session/types.h"

namespace vorandel_session::store {

// Size of the pieces in which files are read, backwards and forwards.
inline constexpr std::size_t kPromptHistoryChunk = 8192;

enum class PromptHistoryDirection { Older, Newer };

// "older" or "newer", or a one-key object naming the variant with a null value.
vorandel_platform::ReadResult<PromptHistoryDirection> read_prompt_history_direction(
    vorandel_platform::JsonView value);

// What the host's "{F}.meta.json" says about one record.
struct PromptHistoryMessageSupplement {
  std::optional<std::string> display_text;  // "displayText"
};

// The host's supplements of one session by record id ("messages" of its metadata file).
using PromptHistorySupplements = std::map<std::string, PromptHistoryMessageSupplement>;

// Reads a metadata file's text; every key but "messages" (and, inside it, "displayText") is
// ignored. The error is the reader's text.
vorandel_platform::ReadResult<PromptHistorySupplements> read_prompt_history_meta_text(
    std::string_view text);

// One session of the walk: its id and its session file.
using PromptHistorySession = std::pair<std::string, std::filesystem::path>;

// One step as the host asks for it.
struct PromptHistoryQuery {
  PromptHistoryDirection direction = PromptHistoryDirection::Older;
  std::optional<std::string> start_session_id;  // towards older, without a cursor
  std::optional<std::string> stop_session_id;   // towards newer: the last session searched
  std::optional<std::string> skip;              // a prompt text to pass over (exact bytes)
  std::optional<types::PromptHistoryCursor> cursor;
};

// A prompt found in one file: its text and the offset of its record's line.
struct FoundPrompt {
  std::string text;
  std::uint64_t offset = 0;
};

// The prompt of one line: user messages only; the host's display text for the record when it
// has a non-blank one, else the message's text (a string, or its text blocks trimmed and
// joined with "\n"); nothing for blank lines, other roles and prompts without text. A line
// that is not a record fails with the reader's text.
vorandel_platform::Result<std::optional<std::string>> parse_prompt_history_value(
    std::string_view line, const PromptHistorySupplements& supplements);

// Reads a file's lines from a position towards its start, in chunks.
class ReverseLineReader {
 public:
  // Starts at `start` (clamped to the file's length), or at the end without one.
  static SessionResult<ReverseLineReader> open(vorandel_platform::UniqueFd file,
                                               std::optional<std::uint64_t> start);

  // The next line towards the start (without its line break and a "\r" before it, invalid
  // UTF-8 replaced) with the offset of its first byte; nothing at the start of the file.
  SessionResult<std::optional<std::pair<std::string, std::uint64_t>>> next_line();

 private:
  ReverseLineReader(vorandel_platform::UniqueFd file, std::uint64_t position)
      : file_(std::move(file)), position_(position) {}

  vorandel_platform::UniqueFd file_;
  std::uint64_t position_;  // the leading bytes of the file not read yet
  // Read, not yet handed out: the first held_ bytes of buffer_, one chunk at most. A line that
  // starts before them is found by reading back chunk by chunk, keeping only the chunk it
  // starts in, and then put together in a string of its own: however many chunks it spans,
  // each of its bytes is searched once and copied a few times.
  std::unique_ptr<char[]> buffer_;
  std::size_t held_ = 0;
};

// The nearest prompt before `start` (or before the end of the file). A missing file has none.
SessionResult<std::optional<FoundPrompt>> find_prompt_reverse(
    const std::filesystem::path& file, std::optional<std::uint64_t> start,
    const PromptHistorySupplements& supplements);
// The nearest prompt after the line at `start` (or from the start of the file).
SessionResult<std::optional<FoundPrompt>> find_prompt_forward(
    const std::filesystem::path& file, std::optional<std::uint64_t> start,
    const PromptHistorySupplements& supplements);

}  // namespace vorandel_session::store
