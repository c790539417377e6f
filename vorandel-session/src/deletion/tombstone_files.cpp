// Where a deletion keeps its tombstones and removes files, and the tombstone files themselves.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "deletion/tombstone_cache.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/ids.h"
#include "vorandel_platform/text.h"
#include "vorandel_session/deletion.h"

namespace vorandel_session::deletion {

namespace {

namespace fs = std::filesystem;
using vorandel_platform::Failure;

constexpr std::string_view kTooLarge = "file is larger than {} bytes";

DeleteError io_error(const std::error_code& ec) {
  return DeleteError::io(vorandel_platform::io_error_from_errno(ec.value()).message());
}

// Reads the bytes of one tombstone file (see read_tombstone_bytes). The file name is what every
// later step goes by (its worker, its rewrites, its removal), so a file whose id field names
// another tombstone is corrupt.
DeleteResult<SessionDeleteTombstone> parse_tombstone_file(std::string_view bytes,
                                                          const fs::path& path,
                                                          std::string_view expected_id) {
  if (bytes.size() > kMaxTombstoneBytes) {
    return Failure{DeleteError::io(fmt::format(kTooLarge, kMaxTombstoneBytes))};
  }
  if (!vorandel_platform::is_valid_utf8(bytes)) {
    return Failure{DeleteError::io(std::string(vorandel_platform::kInvalidUtf8Text))};
  }
  auto tombstone = read_tombstone_text(bytes);
  if (!tombstone) return Failure{DeleteError::serialize(tombstone.error().message())};
  if (tombstone->tombstone_id != expected_id || !is_valid_tombstone_id(expected_id)) {
    return Failure{DeleteError::serialize("tombstone_id `" + tombstone->tombstone_id +
                                          "` does not match the file name `" +
                                          path.filename().string() + "`")};
  }
  return std::move(*tombstone);
}

// The bytes of one tombstone file, at most one more than a tombstone may hold, and the status
// they were read in: every store request looks at them all, and a huge file must cost it no more
// than that. Only a regular file is read, never through a symbolic link (tombstones have always
// been taken only as regular files): a FIFO planted there must hold no request.
struct TombstoneBytes {
  std::string bytes;
  struct stat status {};
};

vorandel_platform::IoResult<TombstoneBytes> read_tombstone_bytes(const fs::path& path) {
  auto fd = vorandel_platform::open_regular_file(path, O_RDONLY | O_NOFOLLOW);
  if (!fd) return Failure{std::move(fd).error()};
  TombstoneBytes read;
  if (::fstat(fd->get(), &read.status) != 0) {
    return Failure{vorandel_platform::io_error_from_errno(errno)};
  }
  auto bytes = vorandel_platform::read_fd(fd->get(), kMaxTombstoneBytes + 1,
                                          static_cast<std::size_t>(read.status.st_size));
  if (!bytes) return Failure{std::move(bytes).error()};
  read.bytes = std::move(*bytes);
  return read;
}

// The part of a file's bytes that its session ids are read from when it is no tombstone that
// can be driven.
std::vector<std::string> ids_named_in(std::string_view bytes) {
  return named_session_ids(bytes.substr(0, kMaxTombstoneBytes));
}

// Whether a failed read says something about the file itself (its type, a link in its place,
// its permissions, its bytes), which sets that one tombstone apart. A failure of the system (no
// descriptors left, an I/O error) fails the whole scan instead: while it lasts, no deletion in
// progress may be forgotten and its sessions let through. So does a directory that can be
// listed but not searched: it refuses every file in it alike.
bool is_the_files_own(const vorandel_platform::IoError& error, const fs::path& dir) {
  if (error.code == EACCES) return ::faccessat(AT_FDCWD, dir.c_str(), X_OK, AT_EACCESS) == 0;
  return error.not_regular_file || error.code == 0 || error.code == ELOOP || error.code == EPERM;
}

}  // namespace

DeleteResult<void> remove_file_if_exists(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return Failure{DeleteError::io(vorandel_platform::io_error_from_errno(errno).message())};
  }
  return {};
}

DeleteResult<void> remove_dir_if_exists(const fs::path& path) {
  std::error_code ec;
  // remove_all never follows a symbolic link: one in the directory's place, or inside it, is
  // removed itself.
  fs::remove_all(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return Failure{io_error(ec)};
  return {};
}

SessionDeleteController::SessionDeleteController(fs::path sessions_dir,
                                                 image_store::ImageStore images, Clock clock)
    : sessions_dir_(std::move(sessions_dir)),
      images_(std::move(images)),
      clock_(std::move(clock)) {}

fs::path SessionDeleteController::tombstones_dir() const {
  return sessions_dir_ / kTombstonesDirName;
}

DeleteResult<fs::path> SessionDeleteController::tombstone_path(
    std::string_view tombstone_id) const {
  if (!is_valid_tombstone_id(tombstone_id)) {
    return Failure{DeleteError::invalid_id("'" + std::string(tombstone_id) + "'")};
  }
  return tombstones_dir() / (std::string(tombstone_id) + ".json");
}

fs::path SessionDeleteController::session_file_path(std::string_view session_id) const {
  return sessions_dir_ / (vorandel_platform::file_name_form(session_id) + ".jsonl");
}

fs::path SessionDeleteController::compaction_path(std::string_view session_id) const {
  return sessions_dir_ / (vorandel_platform::file_name_form(session_id) + ".compaction.json");
}

fs::path SessionDeleteController::meta_path(std::string_view session_id) const {
  return sessions_dir_ / (vorandel_platform::file_name_form(session_id) + ".meta.json");
}

DeleteResult<void> SessionDeleteController::write_tombstone(
    const SessionDeleteTombstone& tombstone) const {
  auto path = tombstone_path(tombstone.tombstone_id);
  if (!path) return Failure{std::move(path).error()};
  if (auto made = vorandel_platform::ensure_private_dir(tombstones_dir()); !made) {
    return Failure{DeleteError::io(made.error().message())};
  }
  const std::string text = tombstone_file_text(tombstone);
  const auto written = [&] {
    // Read anew next time: a file written twice within a tick of the clock can come back with
    // the same inode, size and times. Held while writing, so that no look that read the old
    // bytes keeps them after they were forgotten.
    std::lock_guard reading(detail::tombstone_cache().reading(*path));
    auto status = vorandel_platform::atomic_write_file(*path, text, 0600, kMaxTombstoneBytes);
    detail::tombstone_cache().forget(*path);
    return status;
  }();
  if (!written) return Failure{DeleteError::io(written.error().message())};
  return {};
}

DeleteResult<TombstoneScan> SessionDeleteController::read_tombstones() const {
  auto files = detail::look_at_tombstones(*this);
  if (!files) return Failure{std::move(files).error()};
  TombstoneScan scan;
  for (const auto& file : *files) {
    if (file.tombstone) {
      scan.tombstones.push_back(*file.tombstone);
    } else {
      scan.unreadable.push_back(*file.unreadable);
    }
  }
  return scan;
}

DeleteResult<std::optional<SessionDeleteTombstone>> SessionDeleteController::load_tombstone(
    std::string_view tombstone_id) const {
  auto path = tombstone_path(tombstone_id);
  if (!path) return Failure{std::move(path).error()};
  auto file = detail::look_at_tombstone(*this, *path, tombstone_id);
  if (!file) return Failure{std::move(file).error()};
  if (!*file) return std::optional<SessionDeleteTombstone>();
  if ((*file)->unreadable) return Failure{(*file)->unreadable->error};
  return std::optional<SessionDeleteTombstone>(*(*file)->tombstone);
}

DeleteResult<void> SessionDeleteController::remove_tombstone_file(
    std::string_view tombstone_id) const {
  auto path = tombstone_path(tombstone_id);
  if (!path) return Failure{std::move(path).error()};
  std::lock_guard reading(detail::tombstone_cache().reading(*path));
  auto removed = remove_file_if_exists(*path);
  detail::tombstone_cache().forget(*path);
  return removed;
}

namespace detail {

DeleteResult<std::optional<TombstoneFile>> look_at_tombstone(
    const SessionDeleteController& controller, const fs::path& path, std::string_view id,
    const TombstoneFile* known) {
  struct stat status {};
  std::optional<FileState> state;
  if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) state.emplace(status);
  if (state && known && known->state == state) return std::optional<TombstoneFile>(*known);
  std::lock_guard reading(tombstone_cache().reading(path));
  if (state) {
    if (auto kept = tombstone_cache().find(path, *state)) return kept;
  }
  auto read = read_tombstone_bytes(path);
  if (!read) {
    // A tombstone collected (or a temporary file renamed) since it was listed is simply gone.
    if (read.error().not_found()) {
      tombstone_cache().forget(path);
      return std::optional<TombstoneFile>();
    }
    if (!is_the_files_own(read.error(), controller.tombstones_dir())) {
      return Failure{DeleteError::io(read.error().message())};
    }
    auto unreadable = std::make_shared<const UnreadableTombstone>(
        UnreadableTombstone{path, {}, DeleteError::io(std::move(read).error().message())});
    return std::optional<TombstoneFile>(TombstoneFile{path, std::nullopt, nullptr, unreadable});
  }
  TombstoneFile file{path, FileState(read->status), nullptr, nullptr};
  auto tombstone = parse_tombstone_file(read->bytes, path, id);
  if (tombstone) {
    file.tombstone = std::make_shared<const SessionDeleteTombstone>(std::move(*tombstone));
  } else {
    // The sessions it was deleting stay blocked, as far as its text names them.
    file.unreadable = std::make_shared<const UnreadableTombstone>(
        UnreadableTombstone{path, ids_named_in(read->bytes), std::move(tombstone).error()});
  }
  tombstone_cache().keep(file);
  return std::optional<TombstoneFile>(std::move(file));
}

DeleteResult<std::vector<TombstoneFile>> look_at_tombstones(
    const SessionDeleteController& controller) {
  const fs::path dir = controller.tombstones_dir();
  std::vector<TombstoneFile> files;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return files;
    return Failure{io_error(ec)};
  }
  std::vector<std::string> seen;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return Failure{io_error(ec)};
    const fs::path& path = it->path();
    // Only "*.json" files: temporary files of a write in progress end otherwise.
    if (path.extension() != ".json") continue;
    auto file = look_at_tombstone(controller, path, path.stem().string());
    if (!file) return Failure{std::move(file).error()};
    if (!*file) continue;
    seen.push_back(path.native());
    files.push_back(std::move(**file));
  }
  if (ec) return Failure{io_error(ec)};
  // What the cache knows of files that are gone goes with them.
  std::sort(seen.begin(), seen.end());
  tombstone_cache().forget_all_but(dir, seen);
  return files;
}

}  // namespace detail

}  // namespace vorandel_session::deletion
