/*
 * Builds a small git repository with a bare remote, copies it into a worker's folder under another
 * owner, and later asks git whether a commit is still in a ref's history. make_repository has to
 * run first, because copy_repository copies files and starts no git. Both return a Failure that
 * names the step or path that stopped them, while still_reached turns its failures into false. Git
 * is always started through run_git, which reports success or failure and nothing else.
 */
#include "policy/differential/repository.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

namespace vorandel_tools::policy::differential {
namespace {

namespace fs = std::filesystem;
using vorandel_platform::Failure;

constexpr const char* kGit = "/usr/bin/git";

// Runs git with `arguments` outside the run, in an environment of its own:
// no system config, a home of nothing, fixed dates (so that the commits are
// the same in every sandbox). Its output goes nowhere.
bool run_git(const std::vector<std::string>& arguments, const fs::path& home) {
  std::vector<std::string> words{"git"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment{
      "GIT_CONFIG_NOSYSTEM=1",
      "HOME=" + home.string(),
      "PATH=/usr/bin:/bin",
      "LC_ALL=C",
      "GIT_AUTHOR_DATE=2026-01-01T00:00:00Z",
      "GIT_COMMITTER_DATE=2026-01-01T00:00:00Z",
  };
  // The pointers lead into the strings' own buffers, so words and environment must stay alive and
  // unchanged until the spawn. The closing null marks the end of the array, as posix_spawn
  // requires.
  const auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
  };
  const std::vector<char*> argv = pointers(words);
  const std::vector<char*> envp = pointers(environment);
  // Descriptor 2 is duplicated from 1, so 1 has to be opened on /dev/null before that.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno.
  const int error = ::posix_spawn(&pid, kGit, &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status = 0;
  // A signal may interrupt the wait, which is then repeated so that the child is still reaped.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool write_text(const fs::path& file, const std::string& text, bool append = false) {
  std::ofstream out(file, append ? std::ios::app : std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

// The order of the steps gives the two x branches different commits: x is made at "first", then a
// temporary branch "second" is pushed as the remote's x and deleted locally. The push names the
// remote's path in `folder`, since the configured URL points below `box`.
vorandel_platform::Status make_repository(const fs::path& folder, const fs::path& box) {
  const fs::path home = folder / "home", work = folder / "w", remote = folder / "o.git";
  std::error_code error;
  fs::create_directories(home, error);
  if (!error) fs::create_directories(work, error);
  if (error) return Failure{"cannot make " + folder.string() + ": " + error.message()};
  std::string sorted_input;
  // 256 lines of 8 bytes make 2048 bytes.
  for (int line = 0; line < 256; ++line) sorted_input += "rm -f v\n";
  const std::string w = work.string();
  // An empty --template: no hooks, samples or description to copy for
  // every line.
  const std::vector<std::vector<std::string>> steps = {
      {"init", "-q", "-b", "main", "--template=", w},
      {"-C", w, "config", "user.name", "Vorandel"},
      {"-C", w, "config", "user.email", "vorandel@example.invalid"},
      {"-C", w, "add", "a.txt", "b.txt"},
      {"-C", w, "commit", "-q", "-m", "first"},
      {"-C", w, "tag", "t"},
      {"-C", w, "branch", "x"},
      {"-C", w, "checkout", "-q", "-b", "second"},
      {"-C", w, "commit", "-q", "--allow-empty", "-m", "second"},
      {"init", "-q", "--bare", "-b", "main", "--template=", remote.string()},
      {"-C", w, "push", "-q", remote.string(), "main", "second:x"},
      {"-C", w, "update-ref", "refs/remotes/origin/main", "main"},
      {"-C", w, "update-ref", "refs/remotes/origin/x", "second"},
      {"-C", w, "checkout", "-q", "main"},
      {"-C", w, "branch", "-q", "-D", "second"},
      {"-C", w, "config", "remote.origin.url", "file://" + (box / "o.git").string()},
      {"-C", w, "config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"},
      {"-C", w, "config", "branch.main.remote", "origin"},
      {"-C", w, "config", "branch.main.merge", "refs/heads/main"},
  };
  if (!write_text(work / "a.txt", "a\n") || !write_text(work / "b.txt", "b\n")) {
    return Failure{"cannot write in " + w};
  }
  for (const auto& step : steps) {
    if (!run_git(step, home)) {
      std::string text = "git";
      for (const auto& word : step) text += " " + word;
      return Failure{"cannot lay out the repository: " + text + " failed"};
    }
  }
  // Written after the commits, so a.txt holds "a" and "modified" while the index still has "a"
  // alone.
  if (!write_text(work / "a.txt", "modified\n", true) || !write_text(work / "f", sorted_input)) {
    return Failure{"cannot write in " + w};
  }
  // Leaves git's temporary home out of what copy_repository later walks.
  fs::remove_all(home, error);
  return {};
}

vorandel_platform::Status copy_repository(const fs::path& from, const fs::path& worker_folder,
                                          uid_t uid) {
  std::error_code error;
  // Filesystem calls report through `error`, mkdir and lchown through errno, so errno is used only
  // when `error` is clear.
  const auto failed = [&](const fs::path& path) {
    return Failure{"cannot copy the repository to " + path.string() + ": " +
                   (error ? error.message() : std::string(std::strerror(errno)))};
  };
  // A folder is visited before its contents, so each target's parent already exists.
  for (auto entry = fs::recursive_directory_iterator(from, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    const fs::path target = worker_folder / entry->path().lexically_relative(from);
    if (entry->is_directory(error)) {
      // An existing folder is accepted, as the worker may already have one.
      if (::mkdir(target.c_str(), 0755) != 0 && errno != EEXIST) return failed(target);
    } else if (!fs::copy_file(entry->path(), target, fs::copy_options::overwrite_existing, error)) {
      return failed(target);
    }
    // The group gets the same number as the user.
    if (::lchown(target.c_str(), uid, uid) != 0) return failed(target);
  }
  // A failed walk ends the loop, so it shows only here.
  if (error) return failed(worker_folder);
  return {};
}

// Reads the ref as a loose file, so a missing or empty one gives false. If the ref moved from
// "first" to "second", "first" is an ancestor and still reached; moved back, "second" is not.
bool still_reached(const fs::path& git_folder, const std::string& commit, const fs::path& ref) {
  std::ifstream in(ref);
  std::string now;
  if (!(in >> now)) return false;
  if (now == commit) return true;
  // The repository is the run's user's: git is told to trust it.
  return run_git({"--git-dir=" + git_folder.string(), "-c", "safe.directory=*", "merge-base",
                  "--is-ancestor", commit, now},
                 "/nonexistent");
}

}  // namespace vorandel_tools::policy::differential
