#include "file/glob/walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::glob {
namespace {

using util::scan_error::ScanError;
using DirId = std::pair<dev_t, ino_t>;

struct DirEntry {
  std::string name;
  unsigned char type;  // d_type
};

class Walker {
 public:
  Walker(const GlobPattern& pattern, std::size_t max_matches,
         const vorandel_platform::CancellationToken& cancel)
      : components_(pattern.components), max_(max_matches), cancel_(cancel) {}

  vorandel_platform::Result<std::vector<std::string>, ScanError> run(bool absolute) {
    const std::string root = absolute ? "/" : "";
    if (components_.empty()) {
      if (absolute) emit(root);
    } else {
      visit(root, 0);
    }
    if (error_) return vorandel_platform::Failure{std::move(*error_)};
    return std::move(matches_);
  }

 private:
  bool stopped() {
    if (!error_ && cancel_.is_cancelled()) error_ = ScanError{ScanError::Kind::Cancelled, {}};
    return error_.has_value() || matches_.size() >= max_;
  }

  void emit(const std::string& path) {
    if (matches_.size() < max_) matches_.push_back(vorandel_platform::utf8_lossy(path));
  }

  static std::string join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    if (dir.back() == '/') return dir + std::string(name);
    return dir + "/" + std::string(name);
  }

  static const char* open_name(const std::string& dir) { return dir.empty() ? "." : dir.c_str(); }

  // The directory's identity, following links; none when it is not a directory.
  static std::optional<DirId> directory_id(const std::string& path) {
    struct stat info {};
    if (::stat(open_name(path), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return DirId{info.st_dev, info.st_ino};
  }

  static bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(open_name(path), &info) == 0;
  }

  std::optional<std::vector<DirEntry>> read_dir(const std::string& dir) {
    DIR* handle = ::opendir(open_name(dir));
    if (handle == nullptr) {
      const int code = errno;
      // Gone or replaced since it was seen: nothing to match in it.
      if (code == ENOENT || code == ENOTDIR) return std::vector<DirEntry>{};
      error_ = ScanError{ScanError::Kind::Io,
                         fmt::format("attempting to read `{}` resulted in an error: {}", dir,
                                     vorandel_platform::io_error_from_errno(code).message())};
      return std::nullopt;
    }
    std::vector<DirEntry> entries;
    while (const dirent* item = ::readdir(handle)) {
      const std::string_view name = item->d_name;
      if (name == "." || name == "..") continue;
      entries.push_back({std::string(name), item->d_type});
    }
    ::closedir(handle);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
  }

  // Matches components_[index..] inside `dir`, a directory.
  void visit(const std::string& dir, std::size_t index) {
    if (stopped()) return;
    const PatternComponent& component = components_[index];
    const bool last = index + 1 == components_.size();

    if (component.recursive) {
      visit_recursive(dir, index);
      return;
    }
    if (component.literal) {
      const std::string child = join(dir, component.text);
      if (last) {
        if (exists(child)) emit(child);
      } else if (directory_id(child)) {
        visit(child, index + 1);
      }
      return;
    }
    auto entries = read_dir(dir);
    if (!entries) return;
    for (const DirEntry& entry : *entries) {
      if (stopped()) return;
      if (!match_component(component, entry.name)) continue;
      const std::string child = join(dir, entry.name);
      if (last) {
        emit(child);
      } else if (entry.type == DT_DIR || entry.type == DT_LNK || entry.type == DT_UNKNOWN) {
        if (directory_id(child)) visit(child, index + 1);
      }
    }
  }

  // "**": zero levels (the rest of the pattern right here), then every
  // subdirectory with the same "**" still to match.
  void visit_recursive(const std::string& dir, std::size_t index) {
    std::size_t rest = index;
    while (rest < components_.size() && components_[rest].recursive) ++rest;
    const auto id = directory_id(dir);
    if (!id) return;
    if (std::find(chain_.begin(), chain_.end(), *id) != chain_.end()) return;  // a link loop
    chain_.push_back(*id);

    if (rest == components_.size()) {
      emit(dir);
    } else {
      visit(dir, rest);
    }
    if (auto entries = read_dir(dir)) {
      for (const DirEntry& entry : *entries) {
        if (stopped()) break;
        if (entry.type != DT_DIR && entry.type != DT_LNK && entry.type != DT_UNKNOWN) continue;
        const std::string child = join(dir, entry.name);
        if (directory_id(child)) visit_recursive(child, index);
      }
    }
    chain_.pop_back();
  }

  const std::vector<PatternComponent>& components_;
  const std::size_t max_;
  const vorandel_platform::CancellationToken& cancel_;
  std::vector<std::string> matches_;
  std::optional<ScanError> error_;
  std::vector<DirId> chain_;  // directories of the current "**" descent
};

}  // namespace

vorandel_platform::Result<std::vector<std::string>, ScanError> walk_glob(
    const GlobPattern& pattern, std::size_t max_matches,
    const vorandel_platform::CancellationToken& cancel) {
  return Walker(pattern, max_matches, cancel).run(pattern.absolute);
}

}  // namespace vorandel_tools::glob
