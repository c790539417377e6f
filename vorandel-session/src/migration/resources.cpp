/*
 * Copies one legacy session's store files and images to the target directories and leaves alone
 * what is already there. migrate_session_resources drives the work: records and meta files are
 * parsed so that their image refs can follow the session to its new id, while compaction files and
 * images are streamed unchanged. should_copy decides for the store files whether to copy, and the
 * image walk makes its own check for each file. Writes go through atomic replacement, and failures
 * come back as migration errors. The listing and JSON helpers also serve the tombstone copy.
 */
#include "migration/resources.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "store/file_io.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/ids.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/os.h"
#include "vorandel_platform/text.h"
#include "vorandel_platform/unique_fd.h"
#include "vorandel_session/image_store.h"

namespace vorandel_session::migration::detail {

namespace {

namespace fs = std::filesystem;
using vorandel_platform::Failure;
using vorandel_platform::UniqueFd;

LegacyStoreMigrationError io_error(const vorandel_platform::IoError& error) {
  return LegacyStoreMigrationError::io(error.message());
}

// Takes the code as an argument so that callers read errno before another call can change it.
LegacyStoreMigrationError errno_error(int code) {
  return io_error(vorandel_platform::io_error_from_errno(code));
}

MigrationResult<void> make_dirs(const fs::path& dir) {
  // A bare file name has an empty parent path, which leaves nothing to make.
  if (dir.empty()) return {};
  if (auto made = vorandel_platform::ensure_private_dir(dir); !made) {
    return Failure{io_error(made.error())};
  }
  return {};
}

MigrationResult<std::string> read_text(const fs::path& path) {
  // SIZE_MAX lifts the size limit: a session file is read whole, however long it has grown.
  auto text = vorandel_platform::read_utf8_file(path, SIZE_MAX);
  if (!text) return Failure{io_error(text.error())};
  return std::move(*text);
}

MigrationResult<void> write_atomic(const fs::path& path, std::string_view bytes) {
  // Making the parent here spares callers a separate step; the target's tombstones directory comes
  // into being this way.
  if (auto made = make_dirs(path.parent_path()); !made) return made;
  if (auto written = vorandel_platform::atomic_write_file(path, bytes, 0600); !written) {
    return Failure{io_error(written.error())};
  }
  return {};
}

// Streams `source` into a fresh temporary file beside `target`, syncs it and renames it into
// place: images can be large, and a cut-short copy must never appear under the target name.
MigrationResult<void> copy_atomic(const fs::path& source, const fs::path& target) {
  if (auto made = make_dirs(target.parent_path()); !made) return made;
  auto opened = vorandel_platform::open_regular_file(source, O_RDONLY);
  if (!opened) return Failure{io_error(opened.error())};
  const UniqueFd in = std::move(*opened);
  // The temporary file sits in the target's own directory because a rename works only within one
  // file system. The process id and the random part keep two runs from choosing the same name.
  const fs::path temp =
      target.parent_path() / fmt::format(".{}.tmp-{}-{}", target.filename().string(), ::getpid(),
                                         vorandel_platform::new_uuid_v4_simple());
  // O_EXCL makes the open fail if the name already exists, so the bytes can only go into a file
  // created here.
  UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return Failure{errno_error(errno)};
  // For failures after the temporary file exists: closes and removes it. The error is built before
  // the call, so the cleanup cannot overwrite its errno.
  auto fail = [&](LegacyStoreMigrationError error) -> MigrationResult<void> {
    out.reset();
    ::unlink(temp.c_str());
    return Failure{std::move(error)};
  };
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got < 0) {
      // A read interrupted by a signal has taken no data and is simply tried again.
      if (errno == EINTR) continue;
      return fail(errno_error(errno));
    }
    if (got == 0) break;
    if (auto written = vorandel_platform::write_all(
            out.get(), std::string_view(buffer, static_cast<std::size_t>(got)));
        !written) {
      return fail(io_error(written.error()));
    }
  }
  // The data has to reach the disk before the rename, or a crash could leave the final name on a
  // file with missing content.
  if (auto flushed = vorandel_platform::os::flush_to_disk(
          out.get(), vorandel_platform::os::FlushScope::DataAndMetadata);
      !flushed) {
    return fail(errno_error(flushed.error()));
  }
  // Some file systems report a failed write only on close, so the result is checked before the
  // file gets its final name.
  if (!out.close()) return fail(errno_error(errno));
  // A rename replaces an existing file without asking, which is why callers check first that the
  // target is free.
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno_error(errno));
  // Makes the new directory entry itself durable. The temporary name is gone by now, so a failure
  // returns directly and leaves the finished target in place.
  if (auto synced = vorandel_platform::sync_directory(target.parent_path()); !synced) {
    return Failure{io_error(synced.error())};
  }
  return {};
}

// Copy-if-missing: whether `source` is there to copy and `target` still free. A source that is
// no regular file (a FIFO or directory under a store file's name) is passed over like a missing
// one: reading it could wait forever. So is a symbolic link that leads to no file.
MigrationResult<bool> should_copy(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  const fs::file_status source_status = fs::status(source, ec);
  // Tested before the missing-file case because a dangling link reports the same error, and would
  // otherwise be passed over without a warning.
  if (ec && vorandel_platform::is_unresolved_link(source, ec.value())) {
    store::detail::warn_passed_over(source, vorandel_platform::kUnresolvedLinkText);
    return false;
  }
  if (ec && ec != std::errc::no_such_file_or_directory) return Failure{errno_error(ec.value())};
  if (!fs::exists(source_status)) return false;
  if (!fs::is_regular_file(source_status)) {
    store::detail::warn_passed_over(source, vorandel_platform::kNotRegularFileText);
    return false;
  }
  // Whatever is found at the target counts as taken, a directory included; its content is not
  // compared.
  auto target_exists = path_exists(target);
  if (!target_exists) return target_exists;
  return !*target_exists;
}

}  // namespace

// A directory that does not exist gives an empty list, so a legacy store without images or
// tombstones is no error. Entries come in the order the system returns them.
MigrationResult<std::vector<ListedDirEntry>> list_dir_entries(const fs::path& dir) {
  std::vector<ListedDirEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return entries;
    return Failure{errno_error(ec.value())};
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return Failure{errno_error(ec.value())};
    // Describes the entry itself and not what a link points to, so a symbolic link is neither a
    // file nor a directory to the callers.
    fs::file_status status = it->symlink_status(ec);
    if (ec) return Failure{errno_error(ec.value())};
    entries.push_back(ListedDirEntry{it->path(), it->path().filename().native(),
                                     fs::is_regular_file(status), fs::is_directory(status)});
  }
  // A failed increment turns the iterator into the end iterator, which stops the loop at once.
  // Without this check a partial listing would pass for a complete one.
  if (ec) return Failure{errno_error(ec.value())};
  return entries;
}

// Follows links, so one that leads to nothing counts as absent. Errors other than a missing path
// are returned, so that a target that cannot be examined is not mistaken for a free one.
MigrationResult<bool> path_exists(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return Failure{errno_error(ec.value())};
  return fs::exists(status);
}

MigrationResult<void> write_json_atomic(const fs::path& path, const nlohmann::json& value) {
  return write_atomic(path, vorandel_platform::write_json_pretty(value));
}

// Keeps the two failures apart: Io when the text cannot be read, Deserialize when it is not JSON.
// The parse error does not add the path.
MigrationResult<nlohmann::json> read_json_file(const fs::path& path) {
  auto text = read_text(path);
  if (!text) return Failure{std::move(text).error()};
  auto value = vorandel_platform::parse_json_value(*text);
  if (!value) return Failure{LegacyStoreMigrationError::deserialize(value.error().message())};
  return std::move(*value);
}

// Uses the same conversion as the image store's sanitize_conversation_id, so that image
// directories and the refs pointing into them agree on the name.
std::string sanitize_session_id(std::string_view id) {
  return vorandel_platform::file_name_form(id);
}

fs::path legacy_session_path(const fs::path& dir, std::string_view id, std::string_view suffix) {
  return dir / (sanitize_session_id(id) + std::string(suffix));
}

// True when the file was written, false when it was passed over or the target is taken. The output
// is gathered in memory and written once, so a line that does not parse fails the copy without
// leaving a partial target.
MigrationResult<bool> copy_jsonl_with_ref_rewrite(const fs::path& source, const fs::path& target,
                                                  std::string_view legacy_id,
                                                  std::string_view target_id) {
  auto copy = should_copy(source, target);
  if (!copy || !*copy) return copy;
  auto text = read_text(source);
  if (!text) return Failure{std::move(text).error()};
  std::string output;
  std::string_view rest(*text);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = vorandel_platform::trim(rest.substr(0, end));
    // The last line may lack its newline: `end` is then npos, the substr above takes all that is
    // left, and `rest` becomes empty to end the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    auto value = vorandel_platform::parse_json_value(line);
    if (!value) return Failure{LegacyStoreMigrationError::deserialize(value.error().message())};
    rewrite_managed_image_refs(*value, legacy_id, target_id);
    // Lines are written anew from the parsed value and each gets a newline. Blank lines vanish,
    // and spacing may differ from the source.
    vorandel_platform::write_json_to(output, *value);
    output += '\n';
  }
  if (auto written = write_atomic(target, output); !written) return Failure{written.error()};
  return true;
}

MigrationResult<bool> copy_json_with_ref_rewrite(const fs::path& source, const fs::path& target,
                                                 std::string_view legacy_id,
                                                 std::string_view target_id) {
  auto copy = should_copy(source, target);
  if (!copy || !*copy) return copy;
  auto value = read_json_file(source);
  if (!value) return Failure{std::move(value).error()};
  rewrite_managed_image_refs(*value, legacy_id, target_id);
  if (auto written = write_json_atomic(target, *value); !written) return Failure{written.error()};
  return true;
}

MigrationResult<bool> copy_file_if_missing(const fs::path& source, const fs::path& target) {
  auto copy = should_copy(source, target);
  if (!copy || !*copy) return copy;
  if (auto copied = copy_atomic(source, target); !copied) return Failure{copied.error()};
  return true;
}

// Merges the tree below `source` into `target` and returns the number of files copied. A missing
// source creates nothing, while an empty one still creates the target directory.
MigrationResult<std::uint64_t> copy_directory_contents_if_missing(const fs::path& source,
                                                                  const fs::path& target) {
  auto exists = path_exists(source);
  if (!exists) return Failure{std::move(exists).error()};
  if (!*exists) return std::uint64_t{0};
  std::uint64_t copied = 0;
  // An explicit stack in place of recursion, so deeply nested directories cannot exhaust the call
  // stack. Each entry pairs a directory with its counterpart in the target.
  std::vector<std::pair<fs::path, fs::path>> stack{{source, target}};
  while (!stack.empty()) {
    // The pair is moved out first because pop_back destroys the element.
    auto [from, to] = std::move(stack.back());
    stack.pop_back();
    if (auto made = make_dirs(to); !made) return Failure{made.error()};
    auto entries = list_dir_entries(from);
    if (!entries) return Failure{std::move(entries).error()};
    for (const auto& entry : *entries) {
      const fs::path destination = to / entry.file_name;
      if (entry.is_dir) {
        stack.emplace_back(entry.path, destination);
      } else if (entry.is_file) {
        auto taken = path_exists(destination);
        if (!taken) return Failure{std::move(taken).error()};
        // A file that is already there is kept and not counted, which lets a later run pick up
        // where an earlier one stopped.
        if (*taken) continue;
        if (auto done = copy_atomic(entry.path, destination); !done) return Failure{done.error()};
        ++copied;
      } else {
        // Symbolic links end up here too, since the listing reports them as neither file nor
        // directory.
        store::detail::warn_passed_over(entry.path, vorandel_platform::kNotRegularFileText);
      }
    }
  }
  return copied;
}

// Copies records, meta, compaction and images in that order and stops at the first error, leaving
// the earlier copies in place. Each part is decided on its own, so a target that holds only some
// of them gets the rest.
MigrationResult<CopiedResources> migrate_session_resources(const fs::path& legacy_sessions_dir,
                                                           const fs::path& legacy_images_dir,
                                                           const fs::path& target_sessions_dir,
                                                           const fs::path& target_images_dir,
                                                           std::string_view legacy_id,
                                                           std::string_view target_id) {
  const std::string target_stem = sanitize_session_id(target_id);
  CopiedResources copied;
  auto records = copy_jsonl_with_ref_rewrite(
      legacy_session_path(legacy_sessions_dir, legacy_id, ".jsonl"),
      target_sessions_dir / (target_stem + ".jsonl"), legacy_id, target_id);
  if (!records) return Failure{std::move(records).error()};
  auto meta = copy_json_with_ref_rewrite(
      legacy_session_path(legacy_sessions_dir, legacy_id, ".meta.json"),
      target_sessions_dir / (target_stem + ".meta.json"), legacy_id, target_id);
  if (!meta) return Failure{std::move(meta).error()};
  // Compaction summaries hold no image refs: copied byte for byte.
  auto compaction =
      copy_file_if_missing(legacy_session_path(legacy_sessions_dir, legacy_id, ".compaction.json"),
                           target_sessions_dir / (target_stem + ".compaction.json"));
  if (!compaction) return Failure{std::move(compaction).error()};
  // The target directory has the same name that the rewritten refs carry; a different one would
  // leave the copied records pointing at images that are not there.
  auto images = copy_directory_contents_if_missing(
      legacy_images_dir / sanitize_session_id(legacy_id), target_images_dir / target_stem);
  if (!images) return Failure{std::move(images).error()};
  copied.images = *images;
  copied.session_files = *records || *meta || *compaction;
  return copied;
}

}  // namespace vorandel_session::migration::detail

namespace vorandel_session::migration {

void rewrite_managed_image_refs(nlohmann::json& value, std::string_view legacy_id,
                                std::string_view target_id) {
  const std::string old_prefix =
      std::string(image_store::kImageRefPrefix) + detail::sanitize_session_id(legacy_id) + "/";
  const std::string new_prefix =
      std::string(image_store::kImageRefPrefix) + detail::sanitize_session_id(target_id) + "/";
  // Compares the file-name forms, so two ids that differ only in what the conversion changes need
  // no walk.
  if (old_prefix == new_prefix) return;
  // A lambda cannot name itself, so it receives itself as `self` to descend into arrays and
  // objects.
  auto walk = [&](auto& self, nlohmann::json& v) -> void {
    if (v.is_string()) {
      auto& text = v.get_ref<std::string&>();
      if (text.starts_with(old_prefix)) text.replace(0, old_prefix.size(), new_prefix);
    } else if (v.is_array() || v.is_object()) {
      for (auto& child : v) self(self, child);
    }
  };
  walk(walk, value);
}

}  // namespace vorandel_session::migration
