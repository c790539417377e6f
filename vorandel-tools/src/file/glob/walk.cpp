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

  static bool may_be_directory(unsigned char type) {
    return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN;
  }

  // Reads `dir` once. `matches` gets the entries that `component` (when given) matches and
  // that the rest of the pattern can use (anything for the last component, else what may be
  // a directory); `subdirs` (when given) whatever may be a directory. Both sorted by name.
  // False on an error (kept in error_).
  bool read_dir(const std::string& dir, const PatternComponent* component, bool last,
                std::vector<DirEntry>* matches, std::vector<DirEntry>* subdirs) {
    DIR* handle = ::opendir(open_name(dir));
    if (handle == nullptr) {
      const int code = errno;
      // Gone or replaced since it was seen: nothing to match in it.
      if (code == ENOENT || code == ENOTDIR) return true;
      error_ = ScanError{ScanError::Kind::Io,
                         fmt::format("attempting to read `{}` resulted in an error: {}", dir,
                                     vorandel_platform::io_error_from_errno(code).message())};
      return false;
    }
    while (const dirent* item = ::readdir(handle)) {
      const std::string_view name = item->d_name;
      if (name == "." || name == "..") continue;
      const bool directory = may_be_directory(item->d_type);
      if (subdirs != nullptr && directory) subdirs->push_back({std::string(name), item->d_type});
      if (component != nullptr && (last || directory) && match_component(*component, name)) {
        matches->push_back({std::string(name), item->d_type});
      }
    }
    ::closedir(handle);
    const auto by_name = [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; };
    if (matches != nullptr) std::sort(matches->begin(), matches->end(), by_name);
    if (subdirs != nullptr) std::sort(subdirs->begin(), subdirs->end(), by_name);
    return true;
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
      visit_literal(dir, index);
      return;
    }
    std::vector<DirEntry> matches;
    if (!read_dir(dir, &component, last, &matches, nullptr)) return;
    visit_matches(dir, index, matches);
  }

  // A component without wildcards names its one entry: looked up, not listed.
  void visit_literal(const std::string& dir, std::size_t index) {
    const std::string child = join(dir, components_[index].text);
    if (index + 1 == components_.size()) {
      if (exists(child)) emit(child);
    } else if (directory_id(child)) {
      visit(child, index + 1);
    }
  }

  // The entries of `dir` that components_[index] matched, in name order.
  void visit_matches(const std::string& dir, std::size_t index,
                     const std::vector<DirEntry>& matches) {
    const bool last = index + 1 == components_.size();
    for (const DirEntry& entry : matches) {
      if (stopped()) return;
      const std::string child = join(dir, entry.name);
      if (last) {
        emit(child);
      } else if (directory_id(child)) {
        visit(child, index + 1);
      }
    }
  }

  // "**": zero levels (the rest of the pattern right here), then every
  // subdirectory with the same "**" still to match. The directory is read once
  // for both.
  void visit_recursive(const std::string& dir, std::size_t index) {
    std::size_t rest = index;
    while (rest < components_.size() && components_[rest].recursive) ++rest;
    const auto id = directory_id(dir);
    if (!id) return;
    if (std::find(chain_.begin(), chain_.end(), *id) != chain_.end()) return;  // a link loop
    chain_.push_back(*id);

    const bool listed = rest < components_.size() && !components_[rest].literal;
    std::vector<DirEntry> matches, subdirs;
    const bool read = read_dir(dir, listed ? &components_[rest] : nullptr,
                               rest + 1 == components_.size(), &matches, &subdirs);
    if (rest == components_.size()) {
      emit(dir);
    } else if (!stopped()) {
      if (!listed) {
        visit_literal(dir, rest);
      } else if (read) {
        visit_matches(dir, rest, matches);
      }
    }
    if (read) {
      for (const DirEntry& entry : subdirs) {
        if (stopped()) break;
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
