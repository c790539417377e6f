// Keeps every later model request bounded however much a tool printed: non-text
// payloads become a note, and very large texts move to files in a private directory
// with a marked preview left in the history.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "tool_results.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/ids.h"
#include "vorandel_platform/text.h"

namespace vorandel_agent::agent_loop {
namespace {

namespace ai = vorandel_ai::types;

// Calls and result blocks are matched by position. A block beyond the last call counts as not
// being a read.
bool is_read_call(const std::vector<ai::ContentBlock::ToolUse>& calls, std::size_t index) {
  if (index >= calls.size()) return false;
  return calls[index].name == "read" || calls[index].name == "read_file";
}

// The text of a text result: a string content, or a list of exactly one text block.
struct TextResult {
  TextResultMode mode;
  const std::string* text;
};

// The returned pointer leads into the block itself, so it is valid only until that block's content
// is replaced. The mode records which of the two shapes the text had, so that a replacement can
// keep it.
std::optional<TextResult> text_result(const ai::UserContentBlock& block) {
  const auto* result = std::get_if<ToolResultBlock>(&block.value);
  if (result == nullptr) return std::nullopt;
  const std::string* text = ai::text_result_text(result->content);
  if (text == nullptr) return std::nullopt;
  const bool plain = std::holds_alternative<ai::ToolResultContent::Text>(result->content.value);
  return TextResult{plain ? TextResultMode::StringContent : TextResultMode::SingleTextBlock, text};
}

// Finds texts that already went through a replacement, so that a preview is not saved to a file as
// if it were the full output.
bool is_persisted(const std::string& text) { return text.find(kPersistedOutputTag) != std::string::npos; }

// Replaces a list content holding anything but text by a note; true when it did.
bool replace_non_text_payload(ToolResultBlock& result) {
  auto* blocks = std::get_if<ai::ToolResultContent::Blocks>(&result.content.value);
  if (blocks == nullptr) return false;
  std::size_t non_text = 0;
  std::string texts;
  bool first_text = true;
  for (const auto& block : *blocks) {
    if (const auto* text = std::get_if<ai::ToolResultBlock::Text>(&block.value)) {
      if (!first_text) texts += '\n';
      texts += text->text;
      first_text = false;
    } else {
      ++non_text;
    }
  }
  // A list of text blocks alone stays as it is, even with several blocks; text_result then yields
  // nothing for it unless it holds exactly one.
  if (non_text == 0) return false;
  std::string note = fmt::format(
      "{}\nThis tool result contained {} non-text block(s); binary payloads were omitted from "
      "model history.\nThe live tool event still carried the original payload.",
      kPersistedOutputTag, non_text);
  if (!texts.empty()) note += "\n\nPreserved text blocks:\n" + texts;
  note += "\n</persisted-output>";
  // The whole list shrinks to one text block. With two images and the texts "a" and "b", the note
  // counts 2 omitted blocks and ends with "a\nb" before the closing tag.
  result.content = {ai::ToolResultContent::Blocks{{ai::ToolResultBlock::Text{std::move(note)}}}};
  return true;
}

// The first 1500 characters, cut after a line feed when one lies late enough.
std::string_view preview_of(std::string_view text) {
  std::string_view preview = vorandel_platform::first_chars(text, kPreviewChars);
  if (preview.size() == text.size()) return preview;
  std::size_t feed = preview.rfind('\n');
  // A feed in the first half is ignored, as cutting there would throw away most of the preview. In
  // ASCII text, a last feed at offset 1400 gives 1401 characters, while one at offset 300 leaves
  // all 1500.
  if (feed != std::string_view::npos && feed > kPreviewChars / 2) preview = preview.substr(0, feed + 1);
  return preview;
}

// "{pid}-{id}-{nanos}-{counter}.txt": unique across the concurrent chats of a process.
std::string saved_file_name(std::string_view tool_use_id) {
  std::string id = vorandel_platform::file_name_form(tool_use_id);
  // An id that yields no usable characters still needs a readable part in the name.
  if (id.empty()) id = "tool-result";
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives a negative count, which would put an extra minus sign in the
  // name; it becomes 0.
  long long nanos = std::max<long long>(
      0, std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
  return fmt::format("{}-{}-{}-{}.txt", ::getpid(), id, nanos,
                     TOOL_RESULT_PERSIST_COUNTER.fetch_add(1));
}

std::string os_error_text(int code) { return vorandel_platform::io_error_from_errno(code).message(); }

// Owns one descriptor and closes it on every way out of a scope. Copying is forbidden because two
// owners would close the same number twice, the second time perhaps after it was reused for
// another file.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens the private directory, creating it when missing. A directory that is a link,
// belongs to another user or is open to others is refused: the temporary directory
// is shared, and someone else's directory there could read or redirect our output.
vorandel_platform::Result<int, std::string> open_private_dir(const std::filesystem::path& dir) {
  // An existing directory is the usual case after the first save, so EEXIST is no failure; whether
  // that directory is acceptable is decided below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return vorandel_platform::Failure{os_error_text(errno)};
  // The checks that follow run on this descriptor and not on the path, so the directory examined
  // is the very one the file is later created in, even if the path is swapped meanwhile.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return vorandel_platform::Failure{os_error_text(errno)};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Kept before the close, which may overwrite errno.
    int code = errno;
    ::close(fd);
    return vorandel_platform::Failure{os_error_text(code)};
  }
  // The mask 077 covers all group and other bits: mode 0700 passes, while 0755 leaves 055 and is
  // refused.
  if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    ::close(fd);
    return vorandel_platform::Failure{
        fmt::format("{} is not a private directory of this user", dir.string())};
  }
  return fd;
}

vorandel_platform::Result<std::filesystem::path, std::string> save_text(std::string_view tool_use_id,
                                                                        const std::string& text) {
  std::filesystem::path dir = tool_results_dir();
  if (dir.empty()) return vorandel_platform::Failure{std::string("no temporary directory")};
  auto dir_fd = open_private_dir(dir);
  if (!dir_fd) return vorandel_platform::Failure{dir_fd.error()};
  // From here the handle closes the directory on each return; open_private_dir hands over an open
  // descriptor only on success.
  Fd dir_handle(*dir_fd);
  std::string name = saved_file_name(tool_use_id);
  // O_EXCL makes an existing name an error instead of overwriting it, and 0600 keeps the output
  // readable by this user only.
  int fd = ::openat(dir_handle.get(), name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return vorandel_platform::Failure{os_error_text(errno)};
  Fd file(fd);
  std::size_t written = 0;
  // One write may take only part of the text, so the loop goes on from the count reached: if 4096
  // of 10000 bytes were taken, the next write starts at offset 4096 with 5904 left.
  while (written < text.size()) {
    ssize_t n = ::write(file.get(), text.data() + written, text.size() - written);
    if (n < 0) {
      // A signal arrived before anything was written, so the same piece is tried again.
      if (errno == EINTR) continue;
      return vorandel_platform::Failure{os_error_text(errno)};
    }
    written += static_cast<std::size_t>(n);
  }
  return dir / name;
}

}  // namespace

std::filesystem::path tool_results_dir() {
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) return {};
  // The user id in the name gives each user a separate directory, which the ownership check in
  // open_private_dir relies on when the temporary directory is shared.
  return temp / fmt::format("vorandel-tool-results-{}", ::geteuid());
}

// Counts characters, not bytes, in line with the limits it is compared with. A block that is no
// single text counts as 0.
std::size_t text_result_char_count(const ai::UserContentBlock& block) {
  auto text = text_result(block);
  return text ? vorandel_platform::char_count(*text->text) : 0;
}

// Swaps the text for a tagged preview whether or not the save works. A failed save does not reach
// the caller as an error: the note gives the reason in place of the path, and the history then
// holds only the preview.
void replace_tool_result_text(ToolResultBlock& block, TextResultMode mode, const std::string& text) {
  std::size_t chars = vorandel_platform::char_count(text);
  std::string_view preview = preview_of(text);
  std::string ellipsis = chars > kPreviewChars ? "\n..." : "";
  // Counted after the cut at a line feed, so the note states the real length, such as 1401 and not
  // 1500.
  std::size_t preview_chars = vorandel_platform::char_count(preview);
  std::string replacement;
  auto saved = save_text(block.tool_use_id, text);
  if (saved) {
    replacement = fmt::format(
        "{}\nThis non-read tool result was too large ({} characters).\nFull output saved to: {}\n"
        "This is a tool-result preview, not a source-file/read pagination signal.\n"
        "Use the read tool on this saved path with offset/limit only if a specific section is "
        "needed.\n\nPreview (first {} chars):\n{}{}\n</persisted-output>",
        kPersistedOutputTag, chars, saved->string(), preview_chars, preview, ellipsis);
  } else {
    replacement = fmt::format(
        "{}\nThis non-read tool result was too large ({} characters), but saving the full output "
        "failed: {}.\nThis is a tool-result preview, not a source-file/read pagination signal.\n\n"
        "Preview (first {} chars):\n{}{}\n</persisted-output>",
        kPersistedOutputTag, chars, saved.error(), preview_chars, preview, ellipsis);
  }
  // Keeps the shape the result had, a plain string or a list with one text block.
  if (mode == TextResultMode::StringContent) {
    block.content = {std::move(replacement)};
  } else {
    block.content = {ai::ToolResultContent::Blocks{{ai::ToolResultBlock::Text{std::move(replacement)}}}};
  }
}

// Works in two passes: first each oversized result is shortened by itself, then, if the turn as a
// whole is still too large, further results are shortened from the largest down. Blocks keep their
// number and order, which the matching with the calls by index depends on.
std::vector<ai::UserContentBlock> prepare_tool_results_for_history(
    const std::vector<ai::ContentBlock::ToolUse>& calls, std::vector<ai::UserContentBlock> blocks) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    auto* result = std::get_if<ToolResultBlock>(&blocks[i].value);
    // Non-text payloads are replaced even in read results, since this comes before the read check.
    // The note carries the tag, so the second pass leaves it alone.
    if (result == nullptr || replace_non_text_payload(*result)) continue;
    auto text = text_result(blocks[i]);
    if (!text || is_read_call(calls, i) || is_persisted(*text->text)) continue;
    if (vorandel_platform::char_count(*text->text) > kSingleResultCharLimit) {
      // The text lies inside the block about to be overwritten; the copy keeps the argument
      // independent of it.
      std::string copy = *text->text;
      replace_tool_result_text(*result, text->mode, copy);
    }
  }

  std::size_t total = 0;
  // Read results and existing previews count towards the total, although the pass below does not
  // shorten them.
  for (const auto& block : blocks) total += text_result_char_count(block);
  if (total <= kTurnResultsCharLimit) return blocks;

  struct Candidate {
    std::size_t index;
    std::size_t chars;
  };
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    auto text = text_result(blocks[i]);
    if (!text || is_persisted(*text->text) || is_read_call(calls, i)) continue;
    candidates.push_back({i, vorandel_platform::char_count(*text->text)});
  }
  // Largest first, so that as few results as possible lose their full text. The stable sort keeps
  // equal sizes in call order: 400, 900, 400 becomes 900, then the first 400, then the second.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.chars > b.chars; });
  for (const auto& candidate : candidates) {
    if (total <= kTurnResultsCharLimit) break;
    auto& block = blocks[candidate.index];
    auto text = text_result(block);
    std::string copy = *text->text;
    replace_tool_result_text(std::get<ToolResultBlock>(block.value), text->mode, copy);
    // The preview and its note still take up room, so their size is added back: from a total of
    // 9000, replacing 6000 characters by 2000 leaves 5000. Subtracting first cannot go below zero,
    // as the total includes this candidate.
    total = total - candidate.chars + text_result_char_count(block);
  }
  return blocks;
}

}  // namespace vorandel_agent::agent_loop
