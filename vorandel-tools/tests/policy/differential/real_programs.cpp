#include "policy/differential/real_programs.h"

#include <algorithm>
#include <iterator>

namespace vorandel_tools::policy::differential {

bool is_real_program(std::string_view program) {
  return std::find(std::begin(kRealPrograms), std::end(kRealPrograms), program) !=
         std::end(kRealPrograms);
}

bool is_own_helper(std::string_view starter, std::string_view program) {
  struct Helpers {
    std::string_view starter;
    std::initializer_list<std::string_view> programs;
  };
  // git's helpers are named "git-..." (git-upload-pack, git-remote-file);
  // tar starts its compressor through sh -c, and rsh for an archive on
  // another host; scp copies between local files with cp.
  static const Helpers kHelpers[] = {
      {"git", {"git", "ssh"}},
      {"tar",
       {"gzip", "gunzip", "bzip2", "xz", "lzip", "lzma", "lzop", "zstd", "compress", "rsh", "ssh"}},
      {"zip", {"unzip"}},
      {"rsync", {"ssh", "rsh"}},
      {"scp", {"ssh", "cp"}},
      {"sftp", {"ssh"}},
  };
  if (starter == "git" && program.starts_with("git-")) return true;
  return std::any_of(std::begin(kHelpers), std::end(kHelpers), [&](const Helpers& helpers) {
    return helpers.starter == starter && std::find(helpers.programs.begin(), helpers.programs.end(),
                                                   program) != helpers.programs.end();
  });
}

std::string_view git_folder_of(std::string_view path) {
  // The last folder of the path that is a git folder.
  std::string_view found;
  for (std::size_t end = path.find('/', 1); end != std::string_view::npos;
       end = path.find('/', end + 1)) {
    const std::string_view folder = path.substr(0, end);
    if (folder.substr(folder.find_last_of('/') + 1).ends_with(".git")) found = folder;
  }
  return found;
}

GitPlace git_place(std::string_view path) {
  const std::string_view folder = git_folder_of(path);
  if (folder.empty()) return GitPlace::Outside;
  const std::string_view within = path.substr(folder.size() + 1);
  const bool ref = within.starts_with("refs/heads/") || within.starts_with("refs/tags/");
  return ref && !within.ends_with(".lock") ? GitPlace::Ref : GitPlace::Bookkeeping;
}

}  // namespace vorandel_tools::policy::differential
