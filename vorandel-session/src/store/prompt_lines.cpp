// The prompt-history walk inside one session file: lines read backwards and forwards, and the
// prompt a line holds.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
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

// Reads exactly `size` bytes at `offset`, a chunk at a time at most.
SessionResult<void> read_at(int fd, char* out, std::size_t size, std::uint64_t offset) {
  std::size_t filled = 0;
  while (filled < size) {
    const std::size_t piece = std::min(size - filled, kPromptHistoryChunk);
    const ssize_t got = ::pread(fd, out + filled, piece, static_cast<off_t>(offset + filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure{SessionError::io_errno(errno)};
    }
    if (got == 0) return Failure{SessionError::io(std::string(kShortReadText))};
    filled += static_cast<std::size_t>(got);
  }
  return {};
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
  auto hand_out = [](std::string bytes, std::uint64_t offset) {
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    if (!vorandel_platform::is_valid_utf8(bytes)) bytes = vorandel_platform::utf8_lossy(bytes);
    return Line(std::make_pair(std::move(bytes), offset));
  };
  const std::string_view held(buffer_.get(), held_);
  if (auto feed = held.rfind('\n'); feed != std::string_view::npos) {
    Line line = hand_out(std::string(held.substr(feed + 1)), position_ + feed + 1);
    held_ = feed;
    return line;
  }
  if (position_ == 0 && held_ == 0) return Line();

  // The line ends where the bytes held end and starts before them, after the line feed that
  // the chunks before them hold, or at the start of the file.
  auto chunk = std::make_unique_for_overwrite<char[]>(kPromptHistoryChunk);
  std::uint64_t chunk_at = position_;
  std::size_t chunk_size = 0;
  std::optional<std::size_t> feed;
  while (!feed && chunk_at > 0) {
    chunk_size = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_at, kPromptHistoryChunk));
    chunk_at -= chunk_size;
    if (auto read = read_at(file_.get(), chunk.get(), chunk_size, chunk_at); !read) {
      return Failure{std::move(read).error()};
    }
    if (auto at = std::string_view(chunk.get(), chunk_size).rfind('\n');
        at != std::string_view::npos) {
      feed = at;
    }
  }
  // Its bytes: the end of the chunk it starts in, the chunks after that (read again rather than
  // kept, so that the line is put together once, in a string of its own), then the bytes held.
  const std::size_t starts_at = feed ? *feed + 1 : 0;
  const std::size_t head = chunk_size - starts_at;
  const auto middle = static_cast<std::size_t>(position_ - (chunk_at + chunk_size));
  std::string bytes(head + middle + held_, '\0');
  std::memcpy(bytes.data(), chunk.get() + starts_at, head);
  if (auto read = read_at(file_.get(), bytes.data() + head, middle, chunk_at + chunk_size); !read) {
    return Failure{std::move(read).error()};
  }
  if (held_ > 0) std::memcpy(bytes.data() + head + middle, buffer_.get(), held_);
  // The chunk it starts in holds the lines before it.
  buffer_ = std::move(chunk);
  held_ = feed.value_or(0);
  position_ = chunk_at;
  return hand_out(std::move(bytes), chunk_at + starts_at);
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
  std::size_t begin = 0;     // the first byte not handed out yet
  std::size_t searched = 0;  // the bytes from `begin` up to here hold no line feed
  bool at_end = false;
  // The next line through its "\n" (or to the end of the file); empty at the end.
  auto read_line = [&]() -> SessionResult<std::string> {
    while (true) {
      const std::size_t end = buffer.find('\n', searched);
      if (end != std::string::npos || at_end) {
        const std::size_t stop = end == std::string::npos ? buffer.size() : end + 1;
        std::string line = buffer.substr(begin, stop - begin);
        begin = searched = stop;
        if (!vorandel_platform::is_valid_utf8(line)) {
          return Failure{SessionError::io(std::string(vorandel_platform::kInvalidUtf8Text))};
        }
        return line;
      }
      // What was handed out makes way before more is read: the buffer holds no more than the
      // line being read and one chunk.
      buffer.erase(0, begin);
      begin = 0;
      searched = buffer.size();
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
