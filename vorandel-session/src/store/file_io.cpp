#include "store/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "store/log_target.h"
#include "vorandel_platform/file_warnings.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/os.h"
#include "vorandel_platform/text.h"
#include "vorandel_platform/unique_fd.h"

namespace vorandel_session::store::detail {

using vorandel_platform::Failure;
using vorandel_platform::io_error_from_errno;
using vorandel_platform::kInvalidUtf8Text;
using vorandel_platform::UniqueFd;

namespace {

constexpr std::string_view kTornLineCut =
    "{}: cut off a final line of {} bytes that an interrupted append left";
constexpr std::string_view kPassedOver = "{}: passed over, {}";

vorandel_platform::Status pread_exact(int fd, char* out, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, out, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failure{io_error_from_errno(errno).message()};
    if (got == 0) return Failure{io_error_from_errno(EIO).message()};  // shrank under us
    out += got;
    size -= static_cast<std::size_t>(got);
    offset += got;
  }
  return {};
}

// Where the file's last line starts: just after its last line feed, 0 when it has none.
// Read backwards in pieces: a torn line can be as long as the append it came from.
vorandel_platform::Result<off_t> last_line_start(int fd, off_t size) {
  char piece[65536];
  off_t end = size;
  while (end > 0) {
    const auto length = static_cast<std::size_t>(std::min<off_t>(end, sizeof piece));
    const off_t begin = end - static_cast<off_t>(length);
    if (auto read = pread_exact(fd, piece, length, begin); !read) return Failure{read.error()};
    for (std::size_t i = length; i-- > 0;) {
      if (piece[i] == '\n') return begin + static_cast<off_t>(i) + 1;
    }
    end = begin;
  }
  return off_t{0};
}

// What must go before appended lines so that they start on a line of their own. A final
// line that lacks its line feed is ended first when it is a record (a hand-edited file) and
// cut off when it is torn (a crash during an append), so the new record never fuses with it
// into one unreadable line and the torn bytes do not stay in the middle of the file.
vorandel_platform::Result<std::string_view> line_start_prefix(int fd,
                                                              const std::filesystem::path& path,
                                                              IsTornLine is_torn) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Failure{io_error_from_errno(errno).message()};
  if (st.st_size == 0) return std::string_view();
  char last = '\n';
  if (auto read = pread_exact(fd, &last, 1, st.st_size - 1); !read) return Failure{read.error()};
  if (last == '\n') return std::string_view();
  auto start = last_line_start(fd, st.st_size);
  if (!start) return Failure{std::move(start).error()};
  std::string final_line(static_cast<std::size_t>(st.st_size - *start), '\0');
  if (auto read = pread_exact(fd, final_line.data(), final_line.size(), *start); !read) {
    return Failure{read.error()};
  }
  if (!is_torn(final_line)) return std::string_view("\n");
  if (::ftruncate(fd, *start) != 0) return Failure{io_error_from_errno(errno).message()};
  vorandel_platform::log_warn(
      kLogTarget, fmt::format(kTornLineCut, path.filename().string(), final_line.size()));
  return std::string_view();
}

// Opens for appending (read access too, for line_start_prefix), creating the file 0600 when
// missing; `created` tells whether this call made it.
vorandel_platform::Result<UniqueFd> open_for_append(const std::filesystem::path& path,
                                                    bool& created) {
  constexpr int kFlags = O_RDWR | O_APPEND | O_NOFOLLOW;
  while (true) {
    // A FIFO in the file's place would take the records and block once its buffer is full.
    auto fd = vorandel_platform::open_regular_file(path, kFlags);
    if (fd) {
      created = false;
      return std::move(*fd);
    }
    if (!fd.error().not_found()) return Failure{fd.error().message()};
    UniqueFd made(::open(path.c_str(), kFlags | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (made) {
      created = true;
      return made;
    }
    if (errno != EEXIST) return Failure{io_error_from_errno(errno).message()};
    // Another writer made it in between: open that one.
  }
}

// Hands the lines of `rest` to `on_line` by the rules of for_each_line(): every line that
// ends in a line feed and, when `at_end`, the last one without. What is left in `rest` is the
// start of a line still to be read; `from` says where a line end may first lie in it.
vorandel_platform::Status hand_out_lines(std::string_view& rest, std::size_t from, bool at_end,
                                         bool& wanted, const LineVisitor& on_line) {
  while (true) {
    std::size_t end = rest.find('\n', from);
    const bool unterminated = end == std::string_view::npos;
    if (unterminated) {
      if (!at_end) break;
      if (rest.empty()) break;
      end = rest.size();  // the last line has no line end
    }
    const std::string_view line = rest.substr(0, end);
    // A line end is never part of a multi-byte sequence, so checking line by line checks
    // the whole file. A last line without its line end may be cut short in the middle of a
    // character by an interrupted append: the caller judges it.
    if (!unterminated && !vorandel_platform::is_valid_utf8(line)) {
      return Failure{std::string(kInvalidUtf8Text)};
    }
    if (wanted) {
      const std::string_view content = vorandel_platform::trim(line);
      if (!content.empty()) wanted = on_line(content, unterminated);
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
    from = 0;
  }
  return {};
}

}  // namespace

vorandel_platform::Status append_to_file(const std::filesystem::path& path, std::string_view bytes,
                                         IsTornLine is_torn) {
  bool created = false;
  auto fd = open_for_append(path, created);
  if (!fd) return Failure{std::move(fd).error()};
  std::string text;
  if (!bytes.empty()) {
    auto prefix = line_start_prefix(fd->get(), path, is_torn);
    if (!prefix) return Failure{std::move(prefix).error()};
    if (!prefix->empty()) {
      text.reserve(prefix->size() + bytes.size());
      text.append(*prefix).append(bytes);
      bytes = text;
    }
  }
  if (auto written = vorandel_platform::write_all(fd->get(), bytes); !written) {
    return Failure{written.error().message()};
  }
  // The caller reports the append as done (a chat sends "done"): it must survive a crash.
  if (auto flushed =
          vorandel_platform::os::flush_to_disk(fd->get(), vorandel_platform::os::FlushScope::Data);
      !flushed) {
    return Failure{io_error_from_errno(flushed.error()).message()};
  }
  if (created && path.has_parent_path()) {
    if (auto synced = vorandel_platform::sync_directory(path.parent_path()); !synced) {
      return Failure{synced.error().message()};
    }
  }
  if (!fd->close()) return Failure{io_error_from_errno(errno).message()};
  return {};
}

vorandel_platform::IoResult<std::optional<std::string>> read_file_bytes(
    const std::filesystem::path& path) {
  auto fd = vorandel_platform::open_regular_file(path, O_RDONLY);
  if (!fd) {
    if (fd.error().not_found()) return std::optional<std::string>();
    return Failure{std::move(fd).error()};
  }
  // Sized from fstat up front: sessions reach tens of megabytes, and growing the buffer
  // chunk by chunk costs copies and fresh pages on every step.
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return Failure{io_error_from_errno(errno)};
  auto bytes =
      vorandel_platform::read_fd(fd->get(), SIZE_MAX, static_cast<std::size_t>(st.st_size));
  if (!bytes) return Failure{std::move(bytes).error()};
  return std::optional<std::string>(std::move(*bytes));
}

vorandel_platform::IoResult<std::optional<std::string>> read_text_file(
    const std::filesystem::path& path) {
  auto text = read_file_bytes(path);
  if (!text) return text;
  if (*text && !vorandel_platform::is_valid_utf8(**text)) {
    return Failure{vorandel_platform::io_error(std::string(kInvalidUtf8Text))};
  }
  return text;
}

void warn_passed_over(const std::filesystem::path& file, std::string_view why) {
  vorandel_platform::warn_once_per_file_state(kLogTarget, file,
                                              fmt::format(kPassedOver, file.string(), why));
}

std::optional<std::string_view> passed_over_reason(const vorandel_platform::IoError& error) {
  if (error.not_regular_file) return vorandel_platform::kNotRegularFileText;
  if (error.unresolved_link) return vorandel_platform::kUnresolvedLinkText;
  return std::nullopt;
}

vorandel_platform::Status for_each_line(
    const std::filesystem::path& path,
    const std::function<bool(std::string_view line, bool unterminated)>& on_line) {
  auto opened = vorandel_platform::open_regular_file(path, O_RDONLY);
  if (!opened) {
    if (opened.error().not_found()) return {};
    return Failure{opened.error().message()};
  }
  const UniqueFd fd = std::move(*opened);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Failure{io_error_from_errno(errno).message()};
  // An eighth of the file, within bounds: reads stay few, and the buffer small beside what
  // the lines become. A line longer than the buffer grows it to its size.
  constexpr std::size_t kSmallest = 64 * 1024;
  constexpr std::size_t kLargest = 1024 * 1024;
  std::size_t capacity = std::clamp(static_cast<std::size_t>(st.st_size) / 8, kSmallest, kLargest);
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  std::size_t filled = 0;  // bytes in the buffer: the start of a line, then what was read
  bool wanted = true;
  bool at_end = false;
  while (!at_end) {
    if (filled == capacity) {  // one line fills the buffer: make room for the rest of it
      capacity *= 2;
      auto larger = std::make_unique_for_overwrite<char[]>(capacity);
      std::memcpy(larger.get(), buffer.get(), filled);
      buffer = std::move(larger);
    }
    const ssize_t got = ::read(fd.get(), buffer.get() + filled, capacity - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure{io_error_from_errno(errno).message()};
    }
    at_end = got == 0;
    const std::size_t scanned = filled;
    filled += static_cast<std::size_t>(got);

    std::string_view rest(buffer.get(), filled);
    if (auto handed = hand_out_lines(rest, scanned, at_end, wanted, on_line); !handed) {
      return handed;
    }
    // Keep the unfinished line at the start of the buffer.
    if (!rest.empty() && rest.data() != buffer.get()) {
      std::memmove(buffer.get(), rest.data(), rest.size());
    }
    filled = rest.size();
  }
  return {};
}

vorandel_platform::Status for_each_line_of_text(std::string_view text, const LineVisitor& on_line) {
  bool wanted = true;
  return hand_out_lines(text, 0, true, wanted, on_line);
}

}  // namespace vorandel_session::store::detail
