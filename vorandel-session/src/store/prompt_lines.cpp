// The prompt-history walk inside one session file: lines read backwards and forwards, and the
// prompt a line holds.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "store/file_io.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"
#include "vorandel_session/store.h"

namespace vorandel_session::store {

namespace {

using vorandel_platform::Failure;
using vorandel_platform::JsonView;
using vorandel_platform::lenient_member;
using vorandel_platform::ReadResult;
using vorandel_platform::UniqueFd;

// The text of a read that ended before the bytes it had to fill.
constexpr std::string_view kShortReadText = "failed to fill whole buffer";

ReadResult<PromptHistoryMessageSupplement> read_supplement(JsonView v) {
  PromptHistoryMessageSupplement supplement;
  auto status = vorandel_platform::read_struct(
      v, "PromptHistoryMessageSupplement",
      {vorandel_platform::optional_field("displayText", supplement.display_text)});
  return vorandel_platform::finish(std::move(status), std::move(supplement));
}

ReadResult<PromptHistorySupplements> read_meta(JsonView v) {
  PromptHistorySupplements messages;
  auto status = vorandel_platform::read_struct(
      v, "PromptHistorySessionMeta",
      {vorandel_platform::defaulted_field("messages", messages, [](JsonView m) {
        return vorandel_platform::read_map(m, read_supplement);
      })});
  return vorandel_platform::finish(std::move(status), std::move(messages));
}

// The text of a message's "content": a string, or its text blocks; trimmed, blanks dropped.
std::optional<std::string> content_text(const nlohmann::json& message) {
  auto content = message.find("content");
  if (content == message.end()) return std::nullopt;
  if (content->is_string()) {
    std::string_view text = vorandel_platform::trim(content->get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    return std::string(text);
  }
  if (!content->is_array()) return std::nullopt;
  std::string joined;
  bool any = false;
  for (const auto& block : *content) {
    auto text = lenient_member<std::string>(block, "text");
    if (lenient_member<std::string>(block, "type") != "text" || !text) continue;
    std::string_view trimmed = vorandel_platform::trim(*text);
    if (trimmed.empty()) continue;
    if (any) joined += '\n';
    joined += trimmed;
    any = true;
  }
  if (!any) return std::nullopt;
  return joined;
}

// Opens a session file for the walk. A file that has gone since the listing is a session
// without prompts, and so is one that is no regular file any more, or a link that leads to no
// file (the listing is cached).
SessionResult<std::optional<UniqueFd>> open_session_file(const std::filesystem::path& file) {
  auto fd = vorandel_platform::open_regular_file(file, O_RDONLY);
  if (!fd) {
    if (fd.error().not_found()) return std::optional<UniqueFd>();
    if (auto why = detail::passed_over_reason(fd.error())) {
      detail::warn_passed_over(file, *why);
      return std::optional<UniqueFd>();
    }
    return Failure{SessionError::io(fd.error().message())};
  }
  return std::optional<UniqueFd>(std::move(*fd));
}

SessionResult<std::optional<std::string>> prompt_of(std::string_view line,
                                                    const PromptHistorySupplements& supplements) {
  auto prompt = parse_prompt_history_value(line, supplements);
  if (!prompt) return Failure{SessionError::deserialize(std::move(prompt).error())};
  return std::move(*prompt);
}

}  // namespace

ReadResult<PromptHistoryDirection> read_prompt_history_direction(JsonView v) {
  // `at` only places an error: the name's own value in parsed text.
  auto named = [](std::string_view name, JsonView at) -> ReadResult<PromptHistoryDirection> {
    if (name == "older") return PromptHistoryDirection::Older;
    if (name == "newer") return PromptHistoryDirection::Newer;
    return Failure{vorandel_platform::unknown_variant(at, name, {"older", "newer"})};
  };
  // The one-key object form names the variant by its key, with nothing in it. The key is read
  // as text: request params arrive as an nlohmann value, whose keys have no view of their own.
  if (v.is_object() && v.size() == 1) {
    vorandel_platform::JsonMember member = *v.members().begin();
    if (!member.value.is_null()) {
      return Failure{vorandel_platform::invalid_type(member.value, "unit variant")};
    }
    return named(member.key, member.key_view);
  }
  if (!v.is_string()) return Failure{vorandel_platform::invalid_type(v, "string or map")};
  return named(v.as_string(), v);
}

ReadResult<PromptHistorySupplements> read_prompt_history_meta_text(std::string_view text) {
  return vorandel_platform::read_json_text(text, read_meta);
}

vorandel_platform::Result<std::optional<std::string>> parse_prompt_history_value(
    std::string_view line, const PromptHistorySupplements& supplements) {
  line = vorandel_platform::trim(line);
  if (line.empty()) return std::optional<std::string>();
  auto record = read_stored_record(line);
  if (!record) return Failure{std::move(record).error()};
  const nlohmann::json& message = record->message;
  if (lenient_member<std::string>(message, "role") != "user") {
    return std::optional<std::string>();
  }
  if (record->record_id) {
    auto found = supplements.find(std::string(vorandel_platform::trim(*record->record_id)));
    if (found != supplements.end() && found->second.display_text) {
      std::string_view shown = vorandel_platform::trim(*found->second.display_text);
      if (!shown.empty()) return std::optional<std::string>(std::string(shown));
    }
  }
  return content_text(message);
}

SessionResult<ReverseLineReader> ReverseLineReader::open(UniqueFd file,
                                                         std::optional<std::uint64_t> start) {
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return Failure{SessionError::io_errno(errno)};
  const auto length = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t position = start && *start <= length ? *start : length;
  return ReverseLineReader(std::move(file), position);
}

SessionResult<std::optional<std::pair<std::string, std::uint64_t>>> ReverseLineReader::next_line() {
  using Line = std::optional<std::pair<std::string, std::uint64_t>>;
  auto hand_out = [](std::string_view bytes, std::uint64_t offset) {
    if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    return Line(std::make_pair(vorandel_platform::utf8_lossy(bytes), offset));
  };
  while (true) {
    if (auto end = buffer_.rfind('\n'); end != std::string::npos) {
      Line line = hand_out(std::string_view(buffer_).substr(end + 1), position_ + end + 1);
      buffer_.resize(end);
      return line;
    }
    if (position_ == 0) {
      if (buffer_.empty()) return Line();
      Line line = hand_out(buffer_, 0);
      buffer_.clear();
      return line;
    }
    const std::uint64_t n = std::min<std::uint64_t>(position_, kPromptHistoryChunk);
    position_ -= n;
    std::string chunk(static_cast<std::size_t>(n), '\0');
    std::size_t filled = 0;
    while (filled < chunk.size()) {
      const ssize_t got = ::pread(file_.get(), chunk.data() + filled, chunk.size() - filled,
                                  static_cast<off_t>(position_ + filled));
      if (got < 0) {
        if (errno == EINTR) continue;
        return Failure{SessionError::io_errno(errno)};
      }
      if (got == 0) return Failure{SessionError::io(std::string(kShortReadText))};
      filled += static_cast<std::size_t>(got);
    }
    buffer_.insert(0, chunk);
  }
}

SessionResult<std::optional<FoundPrompt>> find_prompt_reverse(
    const std::filesystem::path& file, std::optional<std::uint64_t> start,
    const PromptHistorySupplements& supplements) {
  auto fd = open_session_file(file);
  if (!fd) return Failure{std::move(fd).error()};
  if (!*fd) return std::optional<FoundPrompt>();
  auto reader = ReverseLineReader::open(std::move(**fd), start);
  if (!reader) return Failure{std::move(reader).error()};
  while (true) {
    auto line = reader->next_line();
    if (!line) return Failure{std::move(line).error()};
    if (!*line) return std::optional<FoundPrompt>();
    auto prompt = prompt_of((*line)->first, supplements);
    if (!prompt) return Failure{std::move(prompt).error()};
    if (*prompt)
      return std::optional<FoundPrompt>(FoundPrompt{std::move(**prompt), (*line)->second});
  }
}

SessionResult<std::optional<FoundPrompt>> find_prompt_forward(
    const std::filesystem::path& file, std::optional<std::uint64_t> start,
    const PromptHistorySupplements& supplements) {
  auto fd = open_session_file(file);
  if (!fd) return Failure{std::move(fd).error()};
  if (!*fd) return std::optional<FoundPrompt>();
  const int raw = (*fd)->get();
  std::uint64_t offset = start.value_or(0);  // of the next byte not yet handed out
  if (::lseek(raw, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return Failure{SessionError::io_errno(errno)};
  }

  std::string buffer;
  bool at_end = false;
  // The next line through its "\n" (or to the end of the file); empty at the end.
  auto read_line = [&]() -> SessionResult<std::string> {
    while (true) {
      if (auto end = buffer.find('\n'); end != std::string::npos || at_end) {
        const std::size_t take = end == std::string::npos ? buffer.size() : end + 1;
        std::string line = buffer.substr(0, take);
        buffer.erase(0, take);
        if (!vorandel_platform::is_valid_utf8(line)) {
          return Failure{SessionError::io(std::string(vorandel_platform::kInvalidUtf8Text))};
        }
        return line;
      }
      char chunk[kPromptHistoryChunk];
      const ssize_t got = ::read(raw, chunk, sizeof chunk);
      if (got < 0) {
        if (errno == EINTR) continue;
        return Failure{SessionError::io_errno(errno)};
      }
      if (got == 0) at_end = true;
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
  };

  if (start) {
    // The line the cursor names was handed out by the previous step.
    auto named = read_line();
    if (!named) return Failure{std::move(named).error()};
    offset += named->size();
  }
  while (true) {
    const std::uint64_t line_offset = offset;
    auto line = read_line();
    if (!line) return Failure{std::move(line).error()};
    if (line->empty()) return std::optional<FoundPrompt>();
    offset += line->size();
    auto prompt = prompt_of(*line, supplements);
    if (!prompt) return Failure{std::move(prompt).error()};
    if (*prompt) return std::optional<FoundPrompt>(FoundPrompt{std::move(**prompt), line_offset});
  }
}

}  // namespace vorandel_session::store
