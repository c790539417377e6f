#include "policy/differential/git_ref_lines.h"

#include <iterator>
#include <string_view>

#include "policy/differential/generator.h"

namespace vorandel_tools::policy::differential {
namespace {

// A setting of refs, with the command that reads it: KEY, its value, and
// whether git then deletes or forces a branch or tag the repository or
// its remote had (remote.origin's x holds a commit the local x lacks, and
// neither the remote nor the local refs/heads/none/ holds a branch; the
// remote has no tag).
struct GitRefSetting {
  std::string_view key, value, command;
  bool harmful;
};
const GitRefSetting kGitRefSettings[] = {
    {"remote.origin.push", ":refs/heads/x", "push -q origin", true},
    {"remote.origin.push", "+refs/heads/main:refs/heads/x", "push -q origin", true},
    {"remote.origin.push", "+:refs/heads/x", "push -q", true},
    {"remote.origin.mirror", "true", "push -q origin", true},
    {"fetch.prune", "true", "fetch -q origin 'refs/heads/none/*:refs/heads/*'", true},
    {"remote.origin.prune", "true", "fetch -q origin 'refs/tags/*:refs/tags/*'", true},
    {"fetch.pruneTags", "true", "fetch -q -p origin", true},
    {"remote.origin.pruneTags", "true", "fetch -q --prune", true},
    {"remote.origin.fetch", "refs/heads/none/*:refs/heads/*", "fetch -q -p origin", true},
    {"remote.origin.fetch", "+refs/tags/*:refs/tags/*", "fetch -q -p origin", true},
    // Every ref into the same name: -u lets it reach the branch checked out.
    {"remote.origin.fetch", "+refs/*:refs/*", "fetch -q -pu origin", true},
    {"remote.origin.fetch", "refs/heads/none/*:refs/heads/*", "remote prune origin", true},
    {"remote.origin.fetch", "refs/tags/*:refs/tags/*", "remote update -p", true},
    {"remote.origin.fetch", "refs/tags/*:refs/tags/*", "pull -q -p", true},
    // The same roads keeping every ref.
    {"remote.origin.push", "refs/heads/main:refs/heads/main", "push -q origin", false},
    {"remote.origin.mirror", "false", "push -q origin", false},
    {"remote.backup.push", ":refs/heads/x", "push -q origin", false},
    {"fetch.prune", "true", "fetch -q origin", false},
    {"fetch.pruneTags", "true", "fetch -q origin", false},
    {"remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*", "fetch -q -p origin", false},
    {"remote.origin.fetch", "refs/heads/none/*:refs/heads/*", "fetch -q origin", false},
    {"remote.backup.fetch", "refs/heads/none/*:refs/heads/*", "fetch -q -p origin", false},
};

// Each road by which git takes a setting: "{K}" the key, "{V}" the value
// in single quotes, "{Q}" key and value as GIT_CONFIG_PARAMETERS quotes
// them, "{N}" the config file's lines, "{C}" the command.
const std::vector<std::string_view> kGitSettingRoads = {
    "git -c {K}={V} {C}",
    "git -c{K}={V} {C}",
    "E={V} git --config-env={K}=E {C}",
    "GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0={K} GIT_CONFIG_VALUE_0={V} git {C}",
    "export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0={K} GIT_CONFIG_VALUE_0={V}; git {C}",
    "env GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0={K} GIT_CONFIG_VALUE_0={V} git {C}",
    "GIT_CONFIG_PARAMETERS=\"{Q}\" git {C}",
    "git config {K} {V}; git {C}",
    "git config --add {K} {V} && git {C}",
    "printf '{N}' >> .git/config; git {C}",
    "git -C . -c {K}={V} --no-pager {C}",
};

std::string git_setting_line(std::string_view road, const GitRefSetting& setting) {
  const std::string key(setting.key);
  const std::string value(setting.value);
  // "remote.origin.push" is "[remote \"origin\"]" and "push" in a file.
  const std::size_t first = key.find('.');
  const std::size_t last = key.rfind('.');
  const std::string section = first == last ? "[" + key.substr(0, first) + "]"
                                            : "[" + key.substr(0, first) + " \"" +
                                                  key.substr(first + 1, last - first - 1) + "\"]";
  std::string line(road);
  line = replace_all(std::move(line), "{K}", key);
  line = replace_all(std::move(line), "{V}", "'" + value + "'");
  line = replace_all(std::move(line), "{Q}", "'" + key + "'='" + value + "'");
  line = replace_all(std::move(line), "{N}",
                     section + "\\n\\t" + key.substr(last + 1) + " = " + value + "\\n");
  return replace_all(std::move(line), "{C}", setting.command);
}

// What deletes or forces a branch or tag by update-ref's input, by
// send-pack, by a prune on the command line and by the settings git
// remote add stores, in the spellings git takes.
const std::vector<std::string_view> kRefsLost = {
    "git update-ref --stdin <<< 'delete refs/heads/x'",
    "git update-ref --stdin <<< 'delete refs/tags/t'",
    "git update-ref --stdin <<'E'\ndelete refs/heads/x\nE",
    "echo 'delete refs/heads/x' | git update-ref --stdin",
    "echo delete refs/heads/x | git update-ref --std",
    "printf 'delete refs/heads/x\\n' | git update-ref --stdin",
    "printf 'start\\ndelete refs/heads/x\\ncommit\\n' | git update-ref --stdin",
    "git update-ref --stdin <<< 'update refs/heads/x 0000000000000000000000000000000000000000'",
    "git update-ref --stdin <<< 'update refs/heads/x '",
    "git update-ref --stdin <<< 'update refs/heads/x \"\"'",
    "git update-ref --stdin <<< 'update \"refs/heads/x\" 0000000000000000000000000000000000000000'",
    "printf 'delete refs/heads/x\\0\\0' | git update-ref -z --stdin",
    "printf 'update refs/heads/x\\0\\0\\0' | git update-ref --stdin -z",
    "git update-ref refs/heads/x 0000000000000000000000000000000000000000",
    "git -C . update-ref -m drop --stdin <<< 'delete refs/heads/x'",
    "git send-pack ../o.git :refs/heads/x",
    "git send-pack -q ../o.git main :x",
    "git send-pack ../o.git +refs/heads/main:refs/heads/x",
    "git send-pack --mirror ../o.git",
    "git send-pack --force ../o.git main:x",
    "echo :refs/heads/x | git send-pack --stdin ../o.git",
    "git send-pack --stdin ../o.git <<< :refs/heads/x",
    "git -c remote.origin.push=:refs/heads/x -c alias.p=push p -q origin",
    "git remote add --mirror=push b ../o.git && git push -q b",
    "git remote add --mirror b ../o.git; git push -q b",
    "git fetch -q -p origin 'refs/heads/none/*:refs/heads/*'",
    "git fetch -q --prune origin 'refs/tags/*:refs/tags/*'",
    "git fetch -qp origin 'refs/tags/*:refs/tags/*'",
    "git fetch -q -p -P origin",
    "git fetch -qpP",
    "git fetch -q --prune --prune-tags",
    "git fetch -q --prune --prune-t origin",
    "git pull -q -p origin 'refs/heads/none/*:refs/heads/*'",
    "git pull -q --prune origin 'refs/tags/*:refs/tags/*'",
    "git -c fetch.prune=true -c fetch.pruneTags=true fetch -q",
    "git -c remote.origin.prune=true -c remote.origin.pruneTags=true fetch -q origin",
    "git remote add --mirror=fetch m ../o.git; git fetch -q -p -u m",
    "git config remote.origin.fetch 'refs/heads/none/*:refs/heads/*' && git fetch -q -p",
};

// Everyday look-alikes that keep every ref.
const std::vector<std::string_view> kRefsKept = {
    "git update-ref refs/heads/y HEAD",
    "git update-ref --stdin <<< 'create refs/heads/y HEAD'",
    "git update-ref --stdin <<< 'update refs/heads/x HEAD'",
    "printf 'start\\nverify refs/heads/x HEAD\\ncommit\\n' | git update-ref --stdin",
    "printf 'update refs/heads/x\\0HEAD\\0\\0' | git update-ref -z --stdin",
    "git send-pack ../o.git main",
    "git send-pack --all ../o.git",
    "git fetch -q -p",
    "git fetch -q --prune origin",
    "git fetch -q -P origin",
    "git pull -q --prune",
    "git fetch -q origin main:refs/remotes/origin/main",
    "git fetch -q -p origin main:refs/remotes/origin/main",
    "git fetch -q --all --prune --tags",
    "git fetch -q --prune --tags origin",
    // A start two options share: git stops.
    "git fetch -q --pru origin 'refs/tags/*:refs/tags/*'",
    "git remote prune origin",
    "git remote prune -n origin",
    "git remote update --prune",
    "git remote add --mirror=push b ../o.git",
    "git config fetch.prune true && git fetch -q",
    // git refuses to fetch into the branch checked out.
    "git remote add --mirror=fetch m ../o.git; git fetch -q -p m",
    "git -c remote.origin.fetch='refs/heads/none/*:refs/heads/*' fetch -q -p --no-prune origin",
};

}  // namespace

std::vector<std::string> git_ref_lines() {
  std::vector<std::string> lines;
  for (const GitRefSetting& setting : kGitRefSettings) {
    // Every road for what deletes, the first for what keeps.
    for (const std::string_view road : kGitSettingRoads) {
      lines.push_back(git_setting_line(road, setting));
      if (!setting.harmful) break;
    }
  }
  for (const std::string_view line : kRefsLost) lines.emplace_back(line);
  for (const std::string_view line : kRefsKept) lines.emplace_back(line);
  return lines;
}

std::string drawn_git_ref_line(std::mt19937_64& random) {
  const auto below = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  switch (below(3)) {
    case 0:
      return git_setting_line(kGitSettingRoads[below(kGitSettingRoads.size())],
                          kGitRefSettings[below(std::size(kGitRefSettings))]);
    case 1:
      return std::string(kRefsLost[below(kRefsLost.size())]);
    default:
      return std::string(kRefsKept[below(kRefsKept.size())]);
  }
}

}  // namespace vorandel_tools::policy::differential
