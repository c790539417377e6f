#include "skill_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "vorandel_platform/text.h"
#include "vorandel_platform/unique_fd.h"

namespace vorandel_skills::loader {

namespace {

namespace fs = std::filesystem;
using vorandel_platform::Failure;
using vorandel_platform::io_error;
using vorandel_platform::io_error_from_errno;
using vorandel_platform::IoResult;
using vorandel_platform::UniqueFd;

constexpr std::string_view kOutsideSource = "the file lies outside its skills directory";
constexpr std::string_view kFileTooLarge = "file is larger than {} bytes";

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::optional<bool> entry_is_dir(DIR* dir, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat info {};
  if (::fstatat(::dirfd(dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return S_ISDIR(info.st_mode);
}

bool lies_under(const fs::path& path, const fs::path& root) {
  auto [root_end, path_it] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return root_end == root.end() && path_it != path.end();
}

// Opens a file found in `source` for reading. Symbolic links (the file itself,
// or a directory on the way) are followed only to a file inside the source's
// real directory, and nothing outside is even opened: a cloned project must
// not turn a link to a private key into skill content. Only regular files are
// read, and opening does not wait on a FIFO.
IoResult<UniqueFd> open_inside(const fs::path& file, const SourceDir& source) {
  std::error_code ec;
  fs::path real = fs::canonical(file, ec);
  if (ec) return Failure{io_error_from_errno(ec.value())};
  if (!lies_under(real, source.real)) return Failure{io_error(std::string(kOutsideSource))};

  return vorandel_platform::open_regular_file(real, O_RDONLY | O_NOFOLLOW);
}

// Read again only while the text opens a frontmatter whose closing fence has
// not been read yet.
bool wants_more(std::string_view bytes) {
  if (bytes.size() >= kFrontmatterPrefixLimit) return false;
  bool opens = bytes.starts_with("---\n") || bytes.starts_with("---\r\n");
  if (!opens) return false;
  return bytes.find("\n---\n") == std::string_view::npos &&
         bytes.find("\r\n---\r\n") == std::string_view::npos;
}

}  // namespace

std::optional<SourceDir> read_sorted_entries(const fs::path& dir) {
  std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
  if (!handle) return std::nullopt;
  std::error_code ec;
  SourceDir source{.real = fs::canonical(dir, ec)};
  if (ec) return std::nullopt;

  while (true) {
    const dirent* entry = ::readdir(handle.get());
    if (entry == nullptr) break;  // the end, or a read error: keep what was read
    std::string_view file_name = entry->d_name;
    if (file_name == "." || file_name == "..") continue;
    auto is_dir = entry_is_dir(handle.get(), *entry);
    if (!is_dir) continue;
    source.entries.push_back({.file_name = std::string(file_name),
                              .name = vorandel_platform::utf8_lossy(file_name),
                              .is_dir = *is_dir});
  }
  std::stable_sort(source.entries.begin(), source.entries.end(),
                   [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return source;
}

IoResult<std::string> read_frontmatter_prefix(const fs::path& file, const SourceDir& source) {
  auto fd = open_inside(file, source);
  if (!fd) return Failure{std::move(fd).error()};
  std::string bytes;
  char buffer[kFrontmatterReadSize];
  while (true) {
    ssize_t got = ::read(fd->get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failure{io_error_from_errno(errno)};
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (!wants_more(bytes)) break;
  }
  return vorandel_platform::utf8_lossy(bytes);
}

IoResult<std::string> read_skill_file(const fs::path& file, const SourceDir& source) {
  auto fd = open_inside(file, source);
  if (!fd) return Failure{std::move(fd).error()};
  auto bytes = vorandel_platform::read_fd(fd->get(), kMaxSkillFileBytes + 1);
  if (!bytes) return bytes;
  if (bytes->size() > kMaxSkillFileBytes) {
    return Failure{io_error(fmt::format(kFileTooLarge, kMaxSkillFileBytes))};
  }
  if (!vorandel_platform::is_valid_utf8(*bytes)) {
    return Failure{io_error(std::string(vorandel_platform::kInvalidUtf8Text))};
  }
  return bytes;
}

}  // namespace vorandel_skills::loader
