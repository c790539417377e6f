// git's settings as "-c KEY=VALUE" and every other road gives them, and the
// variables of its environment: which run nothing, which name a command
// (and how git runs it), which name more settings or a folder whose files
// git runs, which change the refs a push or a fetch deletes or forces
// (read by git_refs.cpp). The keys follow git-config(1) of git 2.39 (and the keys of
// gitattributes(5), git-interpret-trailers(1) and newer git that run
// something); a key the table does not know may run anything.

#include <algorithm>

#include "policy/shell_line/programs/git.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

// What a key's value is to git.
enum class KeyUse : std::uint8_t {
  Nothing,         // a value git uses itself
  ShellLine,       // a command git hands "sh -c" (core.pager, diff.external)
  Program,         // a program git starts with words of its own (gpg.program)
  ProgramWords,    // a program and its words, split by git (instaweb.httpd)
  SettingsFile,    // a file of more settings (include.path)
  SettingsFolder,  // a folder whose every file may run (core.hooksPath)
  Alias,           // "!LINE", else git's own words
  PagerOrBoolean,  // pager.<cmd>: a boolean, else a pager's command
  HookOrBoolean,   // core.fsmonitor: a boolean, else a hook's command
  ToolName,        // diff.tool: a diff or merge tool by its name
  BrowserName,     // web.browser: a browser by its name
  ManViewer,       // man.viewer: man, woman, konqueror, else a tool by its name
  Strategy,        // pull.twohead: a merge strategy by its name
  CredentialHelper,
  GitProxy,         // "COMMAND for DOMAIN"
  NeverOnly,        // protocol.allow: anything but "never" lets ext:: run commands
  AutoCorrect,      // help.autoCorrect: a number or "immediate" runs a guessed subcommand
  SmtpServer,       // a host, or a program by its absolute path
  SubmoduleUpdate,  // "!LINE", else a mode
  RemoteHelper,     // remote.<name>.vcs: runs git-remote-<vcs>
  // What refs a push or a fetch updates or prunes (remote.<name>.push,
  // fetch.prune): read by the commands they change (Use::Setting).
  Refs,
};

// A key's pattern: "section.name", "section.*.name" (any subsection),
// "section.*" (any key of the section, with a subsection or without).
// Sections and names in lower case; the first pattern that matches decides.
struct KeyRole {
  std::string_view pattern;
  KeyUse use;
};

using enum KeyUse;

constexpr KeyRole kKeys[] = {
    // Keys that run a command, read as that command.
    {"alias.*", Alias},
    {"core.sshcommand", ShellLine},
    {"core.pager", ShellLine},
    {"core.editor", ShellLine},
    {"core.fsmonitor", HookOrBoolean},
    {"core.hookspath", SettingsFolder},
    {"core.askpass", Program},
    {"core.gitproxy", GitProxy},
    {"core.alternaterefscommand", ShellLine},
    {"sequence.editor", ShellLine},
    {"pager.*", PagerOrBoolean},
    {"interactive.difffilter", ShellLine},
    {"diff.external", ShellLine},
    {"diff.tool", ToolName},
    {"diff.guitool", ToolName},
    {"diff.*.command", ShellLine},
    {"diff.*.textconv", ShellLine},
    {"merge.tool", ToolName},
    {"merge.guitool", ToolName},
    {"merge.*.driver", ShellLine},
    {"filter.*.clean", ShellLine},
    {"filter.*.smudge", ShellLine},
    {"filter.*.process", ShellLine},
    {"difftool.*.cmd", ShellLine},
    {"difftool.*.path", Program},
    {"mergetool.*.cmd", ShellLine},
    {"mergetool.*.path", Program},
    {"credential.helper", CredentialHelper},
    {"credential.*.helper", CredentialHelper},
    {"gpg.program", Program},
    {"gpg.*.program", Program},
    {"gpg.ssh.defaultkeycommand", ProgramWords},
    {"remote.*.uploadpack", ShellLine},
    {"remote.*.receivepack", ShellLine},
    {"remote.*.vcs", RemoteHelper},
    {"remote.*.push", Refs},
    {"remote.*.mirror", Refs},
    {"remote.*.fetch", Refs},
    {"remote.*.prune", Refs},
    {"remote.*.prunetags", Refs},
    {"fetch.prune", Refs},
    {"fetch.prunetags", Refs},
    {"web.browser", BrowserName},
    {"help.browser", BrowserName},
    {"instaweb.browser", BrowserName},
    {"browser.*.cmd", ShellLine},
    {"browser.*.path", Program},
    {"man.viewer", ManViewer},
    {"man.*.cmd", ShellLine},
    {"man.*.path", Program},
    {"instaweb.httpd", ProgramWords},
    {"sendemail.sendmailcmd", ShellLine},
    {"sendemail.tocmd", ShellLine},
    {"sendemail.cccmd", ShellLine},
    {"sendemail.headercmd", ShellLine},
    {"sendemail.smtpserver", SmtpServer},
    {"sendemail.*.sendmailcmd", ShellLine},
    {"sendemail.*.tocmd", ShellLine},
    {"sendemail.*.cccmd", ShellLine},
    {"sendemail.*.headercmd", ShellLine},
    {"sendemail.*.smtpserver", SmtpServer},
    {"imap.tunnel", ShellLine},
    {"guitool.*.cmd", ShellLine},
    {"trailer.*.command", ShellLine},
    {"trailer.*.cmd", ShellLine},
    {"submodule.*.update", SubmoduleUpdate},
    {"uploadpack.packobjectshook", ShellLine},
    {"protocol.allow", NeverOnly},
    {"protocol.ext.allow", NeverOnly},
    {"include.path", SettingsFile},
    {"includeif.*.path", SettingsFile},
    {"init.templatedir", SettingsFolder},
    {"help.autocorrect", AutoCorrect},
    {"pull.twohead", Strategy},
    {"pull.octopus", Strategy},
    // core's keys one by one: a new one may name a command.
    {"core.filemode", Nothing},
    {"core.hidedotfiles", Nothing},
    {"core.ignorecase", Nothing},
    {"core.precomposeunicode", Nothing},
    {"core.protecthfs", Nothing},
    {"core.protectntfs", Nothing},
    {"core.fsmonitorhookversion", Nothing},
    {"core.trustctime", Nothing},
    {"core.splitindex", Nothing},
    {"core.untrackedcache", Nothing},
    {"core.checkstat", Nothing},
    {"core.quotepath", Nothing},
    {"core.eol", Nothing},
    {"core.safecrlf", Nothing},
    {"core.autocrlf", Nothing},
    {"core.checkroundtripencoding", Nothing},
    {"core.symlinks", Nothing},
    {"core.ignorestat", Nothing},
    {"core.prefersymlinkrefs", Nothing},
    {"core.alternaterefsprefixes", Nothing},
    {"core.bare", Nothing},
    // The work tree's place: the settings and hooks stay in the repository.
    {"core.worktree", Nothing},
    {"core.logallrefupdates", Nothing},
    {"core.repositoryformatversion", Nothing},
    {"core.sharedrepository", Nothing},
    {"core.warnambiguousrefs", Nothing},
    {"core.compression", Nothing},
    {"core.loosecompression", Nothing},
    {"core.packedgitwindowsize", Nothing},
    {"core.packedgitlimit", Nothing},
    {"core.deltabasecachelimit", Nothing},
    {"core.bigfilethreshold", Nothing},
    {"core.excludesfile", Nothing},
    // Attributes name drivers only the settings define.
    {"core.attributesfile", Nothing},
    {"core.commentchar", Nothing},
    {"core.commentstring", Nothing},
    {"core.filesreflocktimeout", Nothing},
    {"core.packedrefstimeout", Nothing},
    {"core.whitespace", Nothing},
    {"core.fsync", Nothing},
    {"core.fsyncmethod", Nothing},
    {"core.fsyncobjectfiles", Nothing},
    {"core.preloadindex", Nothing},
    {"core.unsetenvvars", Nothing},
    {"core.restrictinheritedhandles", Nothing},
    {"core.createobject", Nothing},
    {"core.notesref", Nothing},
    {"core.commitgraph", Nothing},
    {"core.usereplacerefs", Nothing},
    {"core.multipackindex", Nothing},
    {"core.sparsecheckout", Nothing},
    {"core.sparsecheckoutcone", Nothing},
    {"core.abbrev", Nothing},
    {"core.maxtreedepth", Nothing},
    {"core.longpaths", Nothing},
    {"core.fscache", Nothing},
    {"core.usebuiltinfsmonitor", Nothing},
    // Sections whose every other key only sets a value git uses itself.
    {"add.*", Nothing},
    {"advice.*", Nothing},
    {"am.*", Nothing},
    {"apply.*", Nothing},
    {"author.*", Nothing},
    {"blame.*", Nothing},
    {"branch.*", Nothing},
    {"browser.*", Nothing},
    {"bundle.*", Nothing},
    {"checkout.*", Nothing},
    {"clean.*", Nothing},
    {"clone.*", Nothing},
    {"color.*", Nothing},
    {"column.*", Nothing},
    {"commit.*", Nothing},
    {"commitgraph.*", Nothing},
    {"committer.*", Nothing},
    {"completion.*", Nothing},
    {"credential.*", Nothing},
    {"credentialcache.*", Nothing},
    {"credentialstore.*", Nothing},
    {"diff.*", Nothing},
    {"difftool.*", Nothing},
    {"extensions.*", Nothing},
    {"fastimport.*", Nothing},
    {"feature.*", Nothing},
    {"fetch.*", Nothing},
    {"filter.*", Nothing},
    {"format.*", Nothing},
    {"fsck.*", Nothing},
    {"fsmonitor.*", Nothing},
    {"gc.*", Nothing},
    {"gitcvs.*", Nothing},
    {"gitweb.*", Nothing},
    {"gpg.*", Nothing},
    {"grep.*", Nothing},
    {"gui.*", Nothing},
    {"guitool.*", Nothing},
    {"help.*", Nothing},
    {"http.*", Nothing},
    {"i18n.*", Nothing},
    {"imap.*", Nothing},
    {"index.*", Nothing},
    {"init.*", Nothing},
    {"instaweb.*", Nothing},
    {"interactive.*", Nothing},
    {"log.*", Nothing},
    {"lsrefs.*", Nothing},
    {"mailinfo.*", Nothing},
    {"mailmap.*", Nothing},
    {"maintenance.*", Nothing},
    {"man.*", Nothing},
    {"merge.*", Nothing},
    {"mergetool.*", Nothing},
    {"notes.*", Nothing},
    {"pack.*", Nothing},
    {"pretty.*", Nothing},
    {"protocol.*", Nothing},
    {"pull.*", Nothing},
    {"push.*", Nothing},
    {"rebase.*", Nothing},
    {"receive.*", Nothing},
    {"remote.*", Nothing},
    {"remotes.*", Nothing},
    {"repack.*", Nothing},
    {"rerere.*", Nothing},
    {"revert.*", Nothing},
    {"safe.*", Nothing},
    {"sendemail.*", Nothing},
    {"sequence.*", Nothing},
    {"showbranch.*", Nothing},
    {"sparse.*", Nothing},
    {"splitindex.*", Nothing},
    {"ssh.*", Nothing},
    {"stash.*", Nothing},
    {"status.*", Nothing},
    {"submodule.*", Nothing},
    {"tag.*", Nothing},
    {"tar.*", Nothing},
    {"trace2.*", Nothing},
    {"trailer.*", Nothing},
    {"transfer.*", Nothing},
    {"uploadarchive.*", Nothing},
    {"uploadpack.*", Nothing},
    {"uploadpackfilter.*", Nothing},
    {"url.*", Nothing},
    {"user.*", Nothing},
    {"versionsort.*", Nothing},
    {"web.*", Nothing},
    {"worktree.*", Nothing},
};

// A key split as git reads it: the section and the name in any letter
// case, the subsection (all between them) as written.
struct Key {
  std::string section;
  std::optional<std::string> subsection;
  std::string name;
};

std::optional<Key> split_key(std::string_view key) {
  const std::size_t first = key.find('.');
  const std::size_t last = key.rfind('.');
  if (first == std::string_view::npos || first == 0 || last + 1 == key.size()) return std::nullopt;
  Key split{vorandel_platform::to_lower_ascii(key.substr(0, first)), std::nullopt,
            vorandel_platform::to_lower_ascii(key.substr(last + 1))};
  if (last != first) split.subsection = std::string(key.substr(first + 1, last - first - 1));
  return split;
}

bool matches(std::string_view pattern, const Key& key) {
  const std::size_t dot = pattern.find('.');
  if (pattern.substr(0, dot) != key.section) return false;
  const std::string_view rest = pattern.substr(dot + 1);
  if (rest == "*") return true;
  const std::size_t last = rest.rfind('.');
  if (last == std::string_view::npos) return !key.subsection && rest == key.name;
  // "section.SUB.name": any subsection for "*", else that one.
  const std::string_view subsection = rest.substr(0, last);
  return key.subsection && (subsection == "*" || subsection == *key.subsection) &&
         rest.substr(last + 1) == key.name;
}

const KeyRole* role_of(const Key& key) {
  const auto found = std::find_if(std::begin(kKeys), std::end(kKeys),
                                  [&](const KeyRole& role) { return matches(role.pattern, key); });
  return found == std::end(kKeys) ? nullptr : found;
}

// git's booleans: a key alone, "true", "yes", "on", "false", "no", "off",
// nothing, or a number.
bool is_boolean(std::optional<std::string_view> value) {
  if (!value) return true;
  const std::string lowered = vorandel_platform::to_lower_ascii(*value);
  if (lowered.empty() || all_digits(lowered) ||
      (lowered.starts_with('-') && all_digits(lowered.substr(1)))) {
    return true;
  }
  return lowered == "true" || lowered == "yes" || lowered == "on" || lowered == "false" ||
         lowered == "no" || lowered == "off";
}

bool one_of(std::string_view value, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), value) != names.end();
}

ValueRun run(Use use, std::string text) { return {use, literal_word(std::move(text))}; }

std::vector<ValueRun> unreadable() { return {{Use::Unreadable, literal_word("")}}; }

// An alias that is no "!LINE": git's own words, split as git splits them
// (quotes keep blanks), read as "git WORDS" where no character of the
// shell's would change them.
std::vector<ValueRun> alias_runs(std::string_view value) {
  if (value.starts_with('!')) return {run(Use::ShellLine, std::string(value.substr(1)))};
  if (value.find_first_of("$`\\;&|<>(){}*?[~#\n") != std::string_view::npos) return unreadable();
  return {run(Use::ShellLine, "git " + std::string(value))};
}

std::vector<ValueRun> credential_helper_runs(std::string_view value) {
  if (value.empty()) return {};
  if (value.starts_with('!')) return {run(Use::ShellLine, std::string(value.substr(1)))};
  // An absolute path, with its words, runs as it is; a name runs the
  // helper "git credential-NAME", each through the shell.
  if (value.starts_with('/')) return {run(Use::ShellLine, std::string(value))};
  return {run(Use::ShellLine, "git credential-" + std::string(value))};
}

std::vector<ValueRun> runs_of(KeyUse use, std::optional<std::string_view> value) {
  const std::string text(value.value_or(""));
  switch (use) {
    case Nothing:
      return {};
    case ShellLine:
      return {run(Use::ShellLine, text)};
    case Program:
      return {run(Use::Program, text)};
    case ProgramWords:
      return {run(Use::ProgramWords, text)};
    case SettingsFile:
      return {run(Use::Settings, text)};
    case SettingsFolder:
      return {run(Use::Settings, text.ends_with('/') ? text : text + "/")};
    case Alias:
      return alias_runs(text);
    case PagerOrBoolean:
    case HookOrBoolean:
      if (is_boolean(value)) return {};
      return {run(Use::ShellLine, text)};
    case ToolName:
      return git_tool_runs(literal_word(text));
    case BrowserName:
      return git_browser_runs(literal_word(text));
    case ManViewer:
      if (one_of(text, {"man", "woman", "konqueror"})) return {};
      return unreadable();
    case Strategy:
      return git_strategy_runs(literal_word(text));
    case CredentialHelper:
      return credential_helper_runs(text);
    case GitProxy: {
      const std::string command = text.substr(0, text.find(" for "));
      if (command == "none" || command.empty()) return {};
      return {run(Use::Program, command)};
    }
    case NeverOnly:
      if (vorandel_platform::to_lower_ascii(text) == "never") return {};
      return unreadable();
    case AutoCorrect: {
      const std::string lowered = vorandel_platform::to_lower_ascii(text);
      if (value && (lowered == "0" || one_of(lowered, {"false", "no", "off", "never", "show"}))) {
        return {};
      }
      return unreadable();
    }
    case SmtpServer:
      if (text.starts_with('/')) return {run(Use::Program, text)};
      return {};
    case SubmoduleUpdate:
      if (text.starts_with('!')) return {run(Use::ShellLine, text.substr(1))};
      return {};
    case RemoteHelper:
      return {run(Use::Program, "git-remote-" + text)};
    case Refs:
      break;
  }
  return unreadable();
}

// "KEY=VALUE", or "KEY" alone: the key, and the value's word where the
// setting gives one. None where the key is known only when the line runs.
struct Setting {
  std::string key;
  std::optional<Word> value;
};

std::optional<Setting> split_setting(const Word& setting) {
  const std::size_t equals = setting.text.find('=');
  std::string key = setting.text.substr(0, equals);
  if (!known_text(setting)) {
    // The key is known where the first piece is literal text through "=".
    if (setting.globs || setting.pieces.empty() ||
        setting.pieces.front().kind != Piece::Kind::Literal ||
        setting.pieces.front().text.find('=') == std::string::npos ||
        !setting.pieces.front().text.starts_with(key + "=")) {
      return std::nullopt;
    }
  }
  if (equals == std::string::npos) return Setting{std::move(key), std::nullopt};
  return Setting{std::move(key), part_of(setting, equals + 1)};
}

// A setting of refs handed on as "section.subsection.name=VALUE", its
// section and name in lower case as git compares them, or "KEY" alone;
// its value a word known only when the line runs where it is not known.
std::vector<ValueRun> ref_setting_runs(const Key& key, const std::optional<Word>& value) {
  std::string text = key.section + "." + (key.subsection ? *key.subsection + "." : "") + key.name;
  if (!value) return {run(Use::Setting, text)};
  text += '=';
  const auto known = known_text(*value);
  if (known) return {run(Use::Setting, text + *known)};
  Word unknown = literal_word(text);
  unknown.expands = true;
  unknown.pieces = {{Piece::Kind::Literal, text}, {Piece::Kind::Unknown, {}}};
  return {{Use::Setting, std::move(unknown)}};
}

}  // namespace

std::vector<ValueRun> git_setting_runs(const Word& setting) {
  const auto split = split_setting(setting);
  // git refuses an empty key ("GIT_CONFIG_KEY_0" unset) and runs nothing.
  if (split && split->key.empty()) return {};
  const auto key = split ? split_key(split->key) : std::nullopt;
  const KeyRole* role = key ? role_of(*key) : nullptr;
  if (role == nullptr) return unreadable();
  if (role->use == Nothing) return {};
  if (role->use == Refs) return ref_setting_runs(*key, split->value);
  std::optional<std::string> value;
  if (split->value) {
    value = known_text(*split->value);
    if (!value) return unreadable();
  }
  return runs_of(role->use, value);
}

std::vector<ValueRun> git_setting_from_environment_runs(const Word& setting) {
  const auto split = split_setting(setting);
  const auto key = split ? split_key(split->key) : std::nullopt;
  const KeyRole* role = key ? role_of(*key) : nullptr;
  if (role != nullptr && role->use == Nothing) return {};
  // The variable's value: known only when git runs.
  if (role != nullptr && role->use == Refs) return ref_setting_runs(*key, unknown_word());
  return unreadable();
}

std::vector<ValueRun> git_parameters_runs(const Word& value) {
  const auto text = known_text(value);
  if (!text) return unreadable();
  // Each part quoted as git's sq_quote does: '...', a quote within as '\''.
  std::vector<ValueRun> runs;
  std::string_view rest = *text;
  const auto quoted = [&]() -> std::optional<std::string> {
    std::string part;
    if (!rest.starts_with('\'')) return std::nullopt;
    rest.remove_prefix(1);
    for (;;) {
      const std::size_t close = rest.find('\'');
      if (close == std::string_view::npos) return std::nullopt;
      part += rest.substr(0, close);
      rest.remove_prefix(close + 1);
      if (!rest.starts_with("\\'")) return part;
      part += '\'';
      rest.remove_prefix(2);
      if (!rest.starts_with('\'')) return std::nullopt;
      rest.remove_prefix(1);
    }
  };
  while (!rest.empty()) {
    if (rest.front() == ' ') {
      rest.remove_prefix(1);
      continue;
    }
    auto key = quoted();
    if (!key) return unreadable();
    if (rest.starts_with('=')) {
      rest.remove_prefix(1);
      const auto setting_value = quoted();
      if (!setting_value) return unreadable();
      *key += "=" + *setting_value;
    }
    for (ValueRun& one : git_setting_runs(literal_word(*key))) runs.push_back(std::move(one));
  }
  return runs;
}

std::vector<ValueRun> git_tool_runs(const Word& name) {
  // The tools of git's mergetools folder, with their variants.
  static constexpr std::string_view kTools[] = {
      "araxis",    "bc",        "bc3",       "bc4",           "codecompare", "deltawalker",
      "diffmerge", "diffuse",   "ecmerge",   "emerge",        "examdiff",    "guiffy",
      "gvimdiff",  "gvimdiff1", "gvimdiff2", "gvimdiff3",     "kdiff3",      "kompare",
      "meld",      "nvimdiff",  "nvimdiff1", "nvimdiff2",     "nvimdiff3",   "opendiff",
      "p4merge",   "smerge",    "tkdiff",    "tortoisemerge", "vimdiff",     "vimdiff1",
      "vimdiff2",  "vimdiff3",  "winmerge",  "xxdiff",        "vscode"};
  const auto text = known_text(name);
  if (text && std::find(std::begin(kTools), std::end(kTools), *text) != std::end(kTools)) {
    return {};
  }
  return unreadable();
}

std::vector<ValueRun> git_browser_runs(const Word& name) {
  // The browsers git-web--browse knows by name.
  static constexpr std::string_view kBrowsers[] = {
      "firefox",   "iceweasel",     "seamonkey", "iceape",
      "chrome",    "google-chrome", "chromium",  "chromium-browser",
      "konqueror", "opera",         "w3m",       "elinks",
      "links",     "lynx",          "dillo",     "open",
      "start",     "cygstart",      "xdg-open"};
  const auto text = known_text(name);
  if (text && std::find(std::begin(kBrowsers), std::end(kBrowsers), *text) != std::end(kBrowsers)) {
    return {};
  }
  return unreadable();
}

std::vector<ValueRun> git_strategy_runs(const Word& name) {
  const auto text = known_text(name);
  if (text && one_of(*text, {"ort", "recursive", "resolve", "octopus", "ours", "subtree"})) {
    return {};
  }
  return unreadable();
}

std::vector<ValueRun> git_repository_settings(std::string_view path, bool git_dir) {
  std::vector<ValueRun> runs;
  const auto add = [&](const std::string& repository) {
    for (const std::string_view file : {"config", "config.worktree", "commondir", "hooks/"}) {
      runs.push_back(run(Use::Settings, repository + std::string(file)));
    }
  };
  std::string folder(path);
  if (git_dir) {
    add(folder.ends_with('/') ? folder : folder + "/");
    return runs;
  }
  // The repository git finds there: its ".git" (a folder, or a file that
  // names one), and the same in every folder above within the path.
  for (;;) {
    const std::string base = folder.empty() || folder.ends_with('/') ? folder : folder + "/";
    runs.push_back(run(Use::Settings, base + ".git"));
    add(base + ".git/");
    const std::size_t slash = folder.find_last_of('/', folder.size() > 1 ? folder.size() - 2 : 0);
    if (folder.empty() || folder == "/" || slash == std::string::npos) break;
    folder = slash == 0 ? "/" : folder.substr(0, slash);
  }
  return runs;
}

std::span<const ValueUse> git_environment() {
  static constexpr ValueUse kEnvironment[] = {
      {"GIT_SSH_COMMAND", Use::ShellLine},
      // A program git hands a host and the command for it, as ssh takes
      // them.
      {"GIT_SSH", Use::RemoteShell},
      {"GIT_PROXY_COMMAND", Use::Program},
      {"GIT_EXTERNAL_DIFF", Use::ShellLine},
      {"GIT_EDITOR", Use::ShellLine},
      {"GIT_SEQUENCE_EDITOR", Use::ShellLine},
      {"VISUAL", Use::ShellLine},
      {"EDITOR", Use::ShellLine},
      {"GIT_PAGER", Use::ShellLine},
      {"PAGER", Use::ShellLine},
      {"GIT_ASKPASS", Use::Program},
      {"SSH_ASKPASS", Use::Program},
      {"GIT_ALLOW_PROTOCOL", Use::Text,
       [](const Word& value) -> std::vector<ValueRun> {
         // "ext" among the protocols lets a URL's command run.
         const auto text = known_text(value);
         if (!text) return unreadable();
         const std::string list = ":" + *text + ":";
         if (list.find(":ext:") != std::string::npos) return unreadable();
         return {};
       }},
      {"GIT_CONFIG_KEY_*", Use::Text, git_setting_runs, "GIT_CONFIG_VALUE_"},
      {"GIT_CONFIG_PARAMETERS", Use::Text, git_parameters_runs},
      {"GIT_CONFIG_GLOBAL", Use::Settings},
      {"GIT_CONFIG_SYSTEM", Use::Settings},
      {"GIT_CONFIG", Use::Settings},
      {"XDG_CONFIG_HOME", Use::Text,
       [](const Word& value) -> std::vector<ValueRun> {
         const auto text = known_text(value);
         if (!text) return unreadable();
         return {run(Use::Settings, *text + "/git/config")};
       }},
      {"GIT_EXEC_PATH", Use::Text,
       [](const Word& value) -> std::vector<ValueRun> {
         const auto text = known_text(value);
         if (!text) return unreadable();
         return {run(Use::Settings, *text + "/")};
       }},
      {"GIT_TEMPLATE_DIR", Use::Text,
       [](const Word& value) -> std::vector<ValueRun> {
         const auto text = known_text(value);
         if (!text) return unreadable();
         return {run(Use::Settings, *text + "/")};
       }},
      {"GIT_DIR", Use::Text,
       [](const Word& value) -> std::vector<ValueRun> {
         const auto text = known_text(value);
         if (!text) return unreadable();
         return git_repository_settings(*text, true);
       }},
      {"GIT_COMMON_DIR", Use::Text,
       [](const Word& value) -> std::vector<ValueRun> {
         const auto text = known_text(value);
         if (!text) return unreadable();
         return git_repository_settings(*text, true);
       }},
  };
  return kEnvironment;
}

}  // namespace vorandel_tools::policy::shell_line
