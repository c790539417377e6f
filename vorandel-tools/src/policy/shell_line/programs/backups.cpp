// Backup and sync tools: restic (0.14 to 0.17), borg (1.2, and 1.4's and
// 2's names), rclone (1.60 to 1.69), duplicity (0.8 and 2), rdiff-backup
// (2.2) and rsnapshot (1.4). They run the commands a line gives them for a
// password, for the connection to a repository (an ssh command, rclone
// as a backend, a remote schema), for the data to save (borg create's and
// restic backup's command) and around a lock (borg with-lock); their files
// of settings name such commands too (rclone.conf, rsnapshot's cmd_*
// lines). What they remove or overwrite by their own means (forget, prune,
// sync, a restore) is theirs, as cp's copies are.

#include <algorithm>
#include <array>

#include "policy/shell_line/program_grammar.h"
#include "policy/shell_line/programs/command_values.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using Names = std::string_view;

// A command given after a program's own words, for the words the program
// reads with `options` (the operands after "--", or after the first
// `skipped` operands).
std::optional<std::vector<Word>> command_after_operands(std::span<const Word> words,
                                                        const OptionGrammar& options,
                                                        std::size_t skipped) {
  std::vector<Word> all = {literal_word("program")};
  all.insert(all.end(), words.begin(), words.end());
  OptionGrammar until_operands = options;
  until_operands.permutes = false;
  const ReadWords read = read_words(until_operands, all, 1);
  // A value that may be no text moves where the command starts.
  if (read.unknown || !read.bare_options.empty()) return std::nullopt;
  std::size_t from = read.first_operand + skipped;
  // "--" ends the options, and with them the operands skipped.
  for (std::size_t i = 1; i < read.first_operand; ++i) {
    if (all[i].text == "--" && is_literal(all[i])) from = read.first_operand;
  }
  if (from >= all.size()) return std::vector<Word>{};
  return std::vector<Word>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
}

// restic's extended options (-o KEY=VALUE): the command it connects to an
// sftp server with, and rclone as a backend, its program and words.
std::vector<ValueRun> restic_option(const Word& value) {
  const std::size_t equals = value.text.find('=');
  if (equals == std::string::npos) return {};
  const std::string key = vorandel_platform::to_lower_ascii(value.text.substr(0, equals));
  const Word setting = part_of(value, equals + 1);
  if (key == "sftp.command") return command_line(setting);
  if (key == "rclone.program") return program_named(setting);
  if (!is_literal(setting) && (key == "sftp.args" || key == "rclone.args")) {
    return unreadable_value(setting);
  }
  if (key == "sftp.args") return command_line(literal_word("ssh " + setting.text));
  if (key == "rclone.args") return command_line(literal_word("rclone " + setting.text));
  return {};
}

// rclone's settings of a remote, given in a remote's name
// (":sftp,ssh='CMD':path", "remote,bearer_token_command=CMD:") or to
// "rclone config create/update": the ssh command, and the commands for a
// token, a checksum or a server.
bool names_rclone_command(std::string_view key) {
  const std::string lowered = vorandel_platform::to_lower_ascii(key);
  return lowered == "ssh" || lowered.ends_with("command") || lowered.ends_with("mapper") ||
         lowered == "auth_proxy" || lowered == "config_file";
}

std::vector<ValueRun> rclone_remote(const Word& operand) {
  std::string_view text = operand.text;
  if (text.starts_with(':')) text.remove_prefix(1);
  // The remote's name and its settings end at the first ":" outside quotes.
  char quote = 0;
  std::size_t end = 0;
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ':') {
      break;
    }
  }
  const std::string_view remote = text.substr(0, end);
  if (remote.find(',') == std::string_view::npos) return {};
  // Parameters known only when the line runs may name any of them.
  if (!is_literal(operand)) return unreadable_value(operand);
  for (const std::string& part : split_text(remote, ',')) {
    if (names_rclone_command(part.substr(0, part.find('=')))) return unreadable_value(operand);
  }
  return {};
}

// "rclone config create NAME TYPE KEY=VALUE ..." and its kin write
// settings that later runs read.
std::vector<ValueRun> rclone_config_operand(const Word& operand) {
  const std::size_t equals = operand.text.find('=');
  if (equals == std::string::npos) return {};
  if (!is_literal(operand) || names_rclone_command(operand.text.substr(0, equals))) {
    return unreadable_value(operand);
  }
  return {};
}

// RCLONE_FLAG sets --flag; RCLONE_CONFIG_REMOTE_KEY a remote's setting.
std::vector<ValueRun> rclone_variable(const Word& setting) {
  const std::size_t equals = setting.text.find('=');
  if (equals == std::string::npos) return {};
  const std::string name = vorandel_platform::to_lower_ascii(setting.text.substr(0, equals));
  if (!name.starts_with("rclone_")) return {};
  const Word value = part_of(setting, equals + 1);
  const std::string flag = name.substr(7);
  if (flag == "config") return {{Use::Settings, value}};
  if (flag == "password_command" || flag == "metadata_mapper" ||
      flag == "webdav_bearer_token_command") {
    return command_line(value);
  }
  if (flag == "sftp_ssh") return command_line(value);
  if (flag.starts_with("config_") && names_rclone_command(flag.substr(flag.rfind('_') + 1))) {
    return unreadable_value(setting);
  }
  if (flag.ends_with("_ssh") || flag.ends_with("_command") || flag == "auth_proxy") {
    return unreadable_value(setting);
  }
  return {};
}

// restic's options and each subcommand's (cobra: options anywhere among
// the operands, long names never shortened), as restic 0.14 (Debian 12)
// takes them, with those 0.15 to 0.17 (Homebrew's, on macOS) added. A
// subcommand takes the global options too; -v counts, "--verbose=N" sets
// the level.
constexpr Names kResticGlobalFlags[] = {"--cleanup-cache",   "--help",    "--insecure-no-password",
                                        "--insecure-tls",    "--json",    "--no-cache",
                                        "--no-extra-verify", "--no-lock", "--quiet",
                                        "--verbose"};
constexpr Names kResticGlobalValues[] = {
    "--cacert",         "--cache-dir",        "--compression",   "--http-user-agent",
    "--key-hint",       "--limit-download",   "--limit-upload",  "--option",
    "--pack-size",      "--password-command", "--password-file", "--read-concurrency",
    "--repo",           "--repository-file",  "--retry-lock",    "--stuck-request-timeout",
    "--tls-client-cert"};
constexpr Names kResticBackupFlags[] = {
    "--dry-run", "--exclude-caches",     "--exclude-cloud-files",
    "--force",   "--ignore-ctime",       "--ignore-inode",
    "--no-scan", "--one-file-system",    "--skip-if-unchanged",
    "--stdin",   "--stdin-from-command", "--with-atime"};
constexpr Names kResticBackupValues[] = {
    "--exclude",       "--exclude-file", "--exclude-if-present", "--exclude-larger-than",
    "--exclude-xattr", "--files-from",   "--files-from-raw",     "--files-from-verbatim",
    "--group-by",      "--host",         "--iexclude",           "--iexclude-file",
    "--include-xattr", "--parent",       "--stdin-filename",     "--tag",
    "--time"};
constexpr auto kResticBackupFlagNames = joined(kResticGlobalFlags, kResticBackupFlags);
constexpr auto kResticBackupValueNames = joined(kResticGlobalValues, kResticBackupValues);
constexpr Names kResticCacheFlags[] = {"--cleanup", "--no-size"};
constexpr Names kResticCacheValues[] = {"--max-age"};
constexpr auto kResticCacheFlagNames = joined(kResticGlobalFlags, kResticCacheFlags);
constexpr auto kResticCacheValueNames = joined(kResticGlobalValues, kResticCacheValues);
constexpr auto kResticCatFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticCatValueNames = std::to_array(kResticGlobalValues);
constexpr Names kResticCheckFlags[] = {"--read-data", "--with-cache"};
constexpr Names kResticCheckValues[] = {"--read-data-subset"};
constexpr auto kResticCheckFlagNames = joined(kResticGlobalFlags, kResticCheckFlags);
constexpr auto kResticCheckValueNames = joined(kResticGlobalValues, kResticCheckValues);
constexpr Names kResticDiffFlags[] = {"--metadata"};
constexpr auto kResticDiffFlagNames = joined(kResticGlobalFlags, kResticDiffFlags);
constexpr auto kResticDiffValueNames = std::to_array(kResticGlobalValues);
constexpr Names kResticDumpValues[] = {"--archive", "--host", "--path", "--tag", "--target"};
constexpr auto kResticDumpFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticDumpValueNames = joined(kResticGlobalValues, kResticDumpValues);
constexpr auto kResticFeaturesFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticFeaturesValueNames = std::to_array(kResticGlobalValues);
constexpr Names kResticFindFlags[] = {"--blob", "--human-readable", "--ignore-case",  "--long",
                                      "--pack", "--reverse",        "--show-pack-id", "--tree"};
constexpr Names kResticFindValues[] = {"--host", "--newest",   "--oldest",
                                       "--path", "--snapshot", "--tag"};
constexpr auto kResticFindFlagNames = joined(kResticGlobalFlags, kResticFindFlags);
constexpr auto kResticFindValueNames = joined(kResticGlobalValues, kResticFindValues);
constexpr Names kResticForgetFlags[] = {"--compact",
                                        "--dry-run",
                                        "--prune",
                                        "--repack-cacheable-only",
                                        "--repack-small",
                                        "--repack-uncompressed",
                                        "--unsafe-allow-remove-all"};
constexpr Names kResticForgetValues[] = {"--group-by",
                                         "--host",
                                         "--keep-daily",
                                         "--keep-hourly",
                                         "--keep-last",
                                         "--keep-monthly",
                                         "--keep-tag",
                                         "--keep-weekly",
                                         "--keep-within",
                                         "--keep-within-daily",
                                         "--keep-within-hourly",
                                         "--keep-within-monthly",
                                         "--keep-within-weekly",
                                         "--keep-within-yearly",
                                         "--keep-yearly",
                                         "--max-repack-size",
                                         "--max-unused",
                                         "--path",
                                         "--tag"};
constexpr auto kResticForgetFlagNames = joined(kResticGlobalFlags, kResticForgetFlags);
constexpr auto kResticForgetValueNames = joined(kResticGlobalValues, kResticForgetValues);
constexpr Names kResticGenerateValues[] = {"--bash-completion", "--fish-completion", "--man",
                                           "--powershell-completion", "--zsh-completion"};
constexpr auto kResticGenerateFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticGenerateValueNames = joined(kResticGlobalValues, kResticGenerateValues);
constexpr auto kResticHelpFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticHelpValueNames = std::to_array(kResticGlobalValues);
constexpr Names kResticInitFlags[] = {"--copy-chunker-params", "--from-insecure-no-password"};
constexpr Names kResticInitValues[] = {"--from-key-hint",        "--from-password-command",
                                       "--from-password-file",   "--from-repo",
                                       "--from-repository-file", "--repository-version"};
constexpr auto kResticInitFlagNames = joined(kResticGlobalFlags, kResticInitFlags);
constexpr auto kResticInitValueNames = joined(kResticGlobalValues, kResticInitValues);
constexpr Names kResticKeyValues[] = {"--host", "--new-password-file", "--user"};
constexpr auto kResticKeyFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticKeyValueNames = joined(kResticGlobalValues, kResticKeyValues);
constexpr auto kResticListFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticListValueNames = std::to_array(kResticGlobalValues);
constexpr Names kResticLsFlags[] = {"--human-readable", "--long", "--ncdu", "--recursive",
                                    "--reverse"};
constexpr Names kResticLsValues[] = {"--host", "--path", "--sort", "--tag"};
constexpr auto kResticLsFlagNames = joined(kResticGlobalFlags, kResticLsFlags);
constexpr auto kResticLsValueNames = joined(kResticGlobalValues, kResticLsValues);
constexpr Names kResticMigrateFlags[] = {"--force"};
constexpr auto kResticMigrateFlagNames = joined(kResticGlobalFlags, kResticMigrateFlags);
constexpr auto kResticMigrateValueNames = std::to_array(kResticGlobalValues);
constexpr Names kResticMountFlags[] = {"--allow-other", "--no-default-permissions", "--owner-root"};
constexpr Names kResticMountValues[] = {"--host", "--path", "--path-template", "--tag",
                                        "--time-template"};
constexpr auto kResticMountFlagNames = joined(kResticGlobalFlags, kResticMountFlags);
constexpr auto kResticMountValueNames = joined(kResticGlobalValues, kResticMountValues);
constexpr auto kResticOptionsFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticOptionsValueNames = std::to_array(kResticGlobalValues);
constexpr Names kResticPruneFlags[] = {"--dry-run", "--repack-cacheable-only", "--repack-small",
                                       "--repack-uncompressed"};
constexpr Names kResticPruneValues[] = {"--max-repack-size", "--max-unused",
                                        "--unsafe-recover-no-free-space"};
constexpr auto kResticPruneFlagNames = joined(kResticGlobalFlags, kResticPruneFlags);
constexpr auto kResticPruneValueNames = joined(kResticGlobalValues, kResticPruneValues);
constexpr Names kResticRebuildIndexFlags[] = {"--read-all-packs"};
constexpr auto kResticRebuildIndexFlagNames = joined(kResticGlobalFlags, kResticRebuildIndexFlags);
constexpr auto kResticRebuildIndexValueNames = std::to_array(kResticGlobalValues);
constexpr auto kResticRecoverFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticRecoverValueNames = std::to_array(kResticGlobalValues);
constexpr Names kResticRepairFlags[] = {"--dry-run", "--forget", "--read-all-packs"};
constexpr Names kResticRepairValues[] = {"--host", "--path", "--tag"};
constexpr auto kResticRepairFlagNames = joined(kResticGlobalFlags, kResticRepairFlags);
constexpr auto kResticRepairValueNames = joined(kResticGlobalValues, kResticRepairValues);
constexpr Names kResticRestoreFlags[] = {"--delete", "--dry-run", "--sparse", "--verify"};
constexpr Names kResticRestoreValues[] = {
    "--exclude",       "--exclude-file", "--exclude-xattr", "--host",    "--iexclude",
    "--iexclude-file", "--iinclude",     "--iinclude-file", "--include", "--include-file",
    "--include-xattr", "--overwrite",    "--path",          "--tag",     "--target"};
constexpr auto kResticRestoreFlagNames = joined(kResticGlobalFlags, kResticRestoreFlags);
constexpr auto kResticRestoreValueNames = joined(kResticGlobalValues, kResticRestoreValues);
constexpr Names kResticRewriteFlags[] = {"--dry-run", "--forget", "--snapshot-summary"};
constexpr Names kResticRewriteValues[] = {"--exclude",  "--exclude-file",  "--host",
                                          "--iexclude", "--iexclude-file", "--new-host",
                                          "--new-time", "--path",          "--tag"};
constexpr auto kResticRewriteFlagNames = joined(kResticGlobalFlags, kResticRewriteFlags);
constexpr auto kResticRewriteValueNames = joined(kResticGlobalValues, kResticRewriteValues);
constexpr Names kResticSelfUpdateValues[] = {"--output"};
constexpr auto kResticSelfUpdateFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticSelfUpdateValueNames = joined(kResticGlobalValues, kResticSelfUpdateValues);
constexpr Names kResticSnapshotsFlags[] = {"--compact"};
constexpr Names kResticSnapshotsValues[] = {"--group-by", "--host", "--latest", "--path", "--tag"};
constexpr auto kResticSnapshotsFlagNames = joined(kResticGlobalFlags, kResticSnapshotsFlags);
constexpr auto kResticSnapshotsValueNames = joined(kResticGlobalValues, kResticSnapshotsValues);
constexpr Names kResticStatsValues[] = {"--host", "--mode", "--path", "--tag"};
constexpr auto kResticStatsFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticStatsValueNames = joined(kResticGlobalValues, kResticStatsValues);
constexpr Names kResticTagValues[] = {"--add", "--host", "--path", "--remove", "--set", "--tag"};
constexpr auto kResticTagFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticTagValueNames = joined(kResticGlobalValues, kResticTagValues);
constexpr Names kResticUnlockFlags[] = {"--remove-all"};
constexpr auto kResticUnlockFlagNames = joined(kResticGlobalFlags, kResticUnlockFlags);
constexpr auto kResticUnlockValueNames = std::to_array(kResticGlobalValues);
constexpr auto kResticVersionFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticVersionValueNames = std::to_array(kResticGlobalValues);
constexpr ValueUse kResticRoles[] = {{"o", Use::Text, restic_option},
                                     {"--option", Use::Text, restic_option},
                                     {"--password-command", Use::Text, command_line},
                                     {"--from-password-command", Use::Text, command_line}};
constexpr OptionGrammar restic_options(std::string_view flag_letters,
                                       std::string_view value_letters,
                                       std::span<const Names> flag_names,
                                       std::span<const Names> value_names) {
  return {.flag_letters = flag_letters,
          .value_letters = value_letters,
          .flag_names = flag_names,
          .value_names = value_names,
          .whole_long_names = true,
          .permutes = true};
}
constexpr OptionGrammar kResticBackupOptions =
    restic_options("fhnqvx", "Hegopr", kResticBackupFlagNames, kResticBackupValueNames);
constexpr OptionGrammar kResticCacheOptions =
    restic_options("hqv", "opr", kResticCacheFlagNames, kResticCacheValueNames);
constexpr OptionGrammar kResticCatOptions =
    restic_options("hqv", "opr", kResticCatFlagNames, kResticCatValueNames);
constexpr OptionGrammar kResticCheckOptions =
    restic_options("hqv", "opr", kResticCheckFlagNames, kResticCheckValueNames);
constexpr OptionGrammar kResticDiffOptions =
    restic_options("hqv", "opr", kResticDiffFlagNames, kResticDiffValueNames);
constexpr OptionGrammar kResticDumpOptions =
    restic_options("hqv", "Haoprt", kResticDumpFlagNames, kResticDumpValueNames);
constexpr OptionGrammar kResticFeaturesOptions =
    restic_options("hqv", "opr", kResticFeaturesFlagNames, kResticFeaturesValueNames);
constexpr OptionGrammar kResticFindOptions =
    restic_options("hilqv", "HNOoprs", kResticFindFlagNames, kResticFindValueNames);
constexpr OptionGrammar kResticForgetOptions =
    restic_options("chnqv", "Hdglmoprwy", kResticForgetFlagNames, kResticForgetValueNames);
constexpr OptionGrammar kResticGenerateOptions =
    restic_options("hqv", "opr", kResticGenerateFlagNames, kResticGenerateValueNames);
constexpr OptionGrammar kResticHelpOptions =
    restic_options("hqv", "opr", kResticHelpFlagNames, kResticHelpValueNames);
constexpr OptionGrammar kResticInitOptions =
    restic_options("hqv", "opr", kResticInitFlagNames, kResticInitValueNames);
constexpr OptionGrammar kResticKeyOptions =
    restic_options("hqv", "opr", kResticKeyFlagNames, kResticKeyValueNames);
constexpr OptionGrammar kResticListOptions =
    restic_options("hqv", "opr", kResticListFlagNames, kResticListValueNames);
constexpr OptionGrammar kResticLsOptions =
    restic_options("hlqv", "Hoprs", kResticLsFlagNames, kResticLsValueNames);
constexpr OptionGrammar kResticMigrateOptions =
    restic_options("fhqv", "opr", kResticMigrateFlagNames, kResticMigrateValueNames);
constexpr OptionGrammar kResticMountOptions =
    restic_options("hqv", "Hopr", kResticMountFlagNames, kResticMountValueNames);
constexpr OptionGrammar kResticOptionsOptions =
    restic_options("hqv", "opr", kResticOptionsFlagNames, kResticOptionsValueNames);
constexpr OptionGrammar kResticPruneOptions =
    restic_options("hnqv", "opr", kResticPruneFlagNames, kResticPruneValueNames);
constexpr OptionGrammar kResticRebuildIndexOptions =
    restic_options("hqv", "opr", kResticRebuildIndexFlagNames, kResticRebuildIndexValueNames);
constexpr OptionGrammar kResticRecoverOptions =
    restic_options("hqv", "opr", kResticRecoverFlagNames, kResticRecoverValueNames);
constexpr OptionGrammar kResticRepairOptions =
    restic_options("hnqv", "Hopr", kResticRepairFlagNames, kResticRepairValueNames);
constexpr OptionGrammar kResticRestoreOptions =
    restic_options("hqv", "Heioprt", kResticRestoreFlagNames, kResticRestoreValueNames);
constexpr OptionGrammar kResticRewriteOptions =
    restic_options("hnqsv", "Heopr", kResticRewriteFlagNames, kResticRewriteValueNames);
constexpr OptionGrammar kResticSelfUpdateOptions =
    restic_options("hqv", "opr", kResticSelfUpdateFlagNames, kResticSelfUpdateValueNames);
constexpr OptionGrammar kResticSnapshotsOptions =
    restic_options("chqv", "Hgopr", kResticSnapshotsFlagNames, kResticSnapshotsValueNames);
constexpr OptionGrammar kResticStatsOptions =
    restic_options("hqv", "Hopr", kResticStatsFlagNames, kResticStatsValueNames);
constexpr OptionGrammar kResticTagOptions =
    restic_options("hqv", "Hopr", kResticTagFlagNames, kResticTagValueNames);
constexpr OptionGrammar kResticUnlockOptions =
    restic_options("hqv", "opr", kResticUnlockFlagNames, kResticUnlockValueNames);
constexpr OptionGrammar kResticVersionOptions =
    restic_options("hqv", "opr", kResticVersionFlagNames, kResticVersionValueNames);
// restic backup --stdin-from-command saves what its command prints.
std::optional<std::vector<Word>> restic_backup_command(std::span<const Word> words) {
  const bool from_command = std::any_of(words.begin(), words.end(), [](const Word& word) {
    return word.text.starts_with("--stdin-from-command");
  });
  if (!from_command) return std::vector<Word>{};
  std::vector<Word> all = {literal_word("restic")};
  all.insert(all.end(), words.begin(), words.end());
  const ReadWords read = read_words(kResticBackupOptions, all, 1);
  // A value that may be no text moves where the command starts.
  if (read.unknown || !read.bare_options.empty()) return std::nullopt;
  std::vector<Word> command;
  for (const std::size_t operand : read.operands) command.push_back(all[operand]);
  return command;
}
// copy, which bears the name of a program the refusing rules name, is left
// out: the line is asked about, as it always was.
constexpr SubcommandGrammar kResticSubcommands[] = {
    {.name = "backup",
     .options = kResticBackupOptions,
     .values = kResticRoles,
     .command_of = restic_backup_command},
    {.name = "cache", .options = kResticCacheOptions, .values = kResticRoles},
    {.name = "cat", .options = kResticCatOptions, .values = kResticRoles},
    {.name = "check", .options = kResticCheckOptions, .values = kResticRoles},
    {.name = "diff", .options = kResticDiffOptions, .values = kResticRoles},
    {.name = "dump", .options = kResticDumpOptions, .values = kResticRoles},
    {.name = "features", .options = kResticFeaturesOptions, .values = kResticRoles},
    {.name = "find", .options = kResticFindOptions, .values = kResticRoles},
    {.name = "forget", .options = kResticForgetOptions, .values = kResticRoles},
    {.name = "generate", .options = kResticGenerateOptions, .values = kResticRoles},
    {.name = "help", .options = kResticHelpOptions, .values = kResticRoles},
    {.name = "init", .options = kResticInitOptions, .values = kResticRoles},
    {.name = "key", .options = kResticKeyOptions, .values = kResticRoles},
    {.name = "list", .options = kResticListOptions, .values = kResticRoles},
    {.name = "ls", .options = kResticLsOptions, .values = kResticRoles},
    {.name = "migrate", .options = kResticMigrateOptions, .values = kResticRoles},
    {.name = "mount", .options = kResticMountOptions, .values = kResticRoles},
    {.name = "options", .options = kResticOptionsOptions, .values = kResticRoles},
    {.name = "prune", .options = kResticPruneOptions, .values = kResticRoles},
    {.name = "rebuild-index", .options = kResticRebuildIndexOptions, .values = kResticRoles},
    {.name = "recover", .options = kResticRecoverOptions, .values = kResticRoles},
    {.name = "repair", .options = kResticRepairOptions, .values = kResticRoles},
    {.name = "restore", .options = kResticRestoreOptions, .values = kResticRoles},
    {.name = "rewrite", .options = kResticRewriteOptions, .values = kResticRoles},
    {.name = "self-update", .options = kResticSelfUpdateOptions, .values = kResticRoles},
    {.name = "snapshots", .options = kResticSnapshotsOptions, .values = kResticRoles},
    {.name = "stats", .options = kResticStatsOptions, .values = kResticRoles},
    {.name = "tag", .options = kResticTagOptions, .values = kResticRoles},
    {.name = "unlock", .options = kResticUnlockOptions, .values = kResticRoles},
    {.name = "version", .options = kResticVersionOptions, .values = kResticRoles},
};
constexpr ValueUse kResticOwnEnvironment[] = {
    {"RESTIC_PASSWORD_COMMAND", Use::Text, command_line},
    {"RESTIC_FROM_PASSWORD_COMMAND", Use::Text, command_line},
    // rclone as its backend reads its own.
    {"RCLONE_*", Use::Text, rclone_variable, {}, true}};
// rclone's files of settings, which a repository "rclone:REMOTE:PATH" reads.
constexpr Names kRcloneSettings[] = {"~/.config/rclone/rclone.conf", "~/.rclone.conf"};

// borg's options and each subcommand's (argparse: a unique prefix of a
// long option, options among the operands), as borg 1.2 (Debian 12) takes
// them; every subcommand takes the common options too, and a subcommand's
// own subcommands (key export, debug dump-manifest) its options.
constexpr Names kBorgCommonFlags[] = {"--bypass-lock", "--consider-part-files",
                                      "--critical",    "--debug",
                                      "--error",       "--help",
                                      "--iec",         "--info",
                                      "--log-json",    "--progress",
                                      "--show-rc",     "--show-version",
                                      "--verbose",     "--warning"};
constexpr Names kBorgCommonValues[] = {
    "--debug-profile",    "--debug-topic", "--lock-wait", "--remote-buffer", "--remote-path",
    "--remote-ratelimit", "--rsh",         "--umask",     "--upload-buffer", "--upload-ratelimit"};
// borg's filter for a tar it exports or imports: "auto" picks one by the
// file's name.
std::vector<ValueRun> tar_filter(const Word& value) {
  if (is_literal(value) && value.text == "auto") return {};
  return command_line(value);
}
constexpr ValueUse kBorgRoles[] = {{"--rsh", Use::Text, command_line},
                                   {"--remote-path", Use::ShellLine},
                                   {"--tar-filter", Use::Text, tar_filter}};
constexpr OptionGrammar borg_options(std::string_view flag_letters, std::string_view value_letters,
                                     std::span<const Names> flag_names,
                                     std::span<const Names> value_names) {
  return {.flag_letters = flag_letters,
          .value_letters = value_letters,
          .flag_names = flag_names,
          .value_names = value_names,
          .permutes = true};
}
constexpr OptionGrammar kBorgBenchmarkOptions =
    borg_options("hpv", "", kBorgCommonFlags, kBorgCommonValues);
constexpr OptionGrammar kBorgBreakLockOptions =
    borg_options("hpv", "", kBorgCommonFlags, kBorgCommonValues);
constexpr Names kBorgCheckFlags[] = {"--archives-only", "--repair", "--repository-only",
                                     "--save-space", "--verify-data"};
constexpr Names kBorgCheckValues[] = {"--first",        "--glob-archives", "--last",
                                      "--max-duration", "--prefix",        "--sort-by"};
constexpr auto kBorgCheckFlagNames = joined(kBorgCommonFlags, kBorgCheckFlags);
constexpr auto kBorgCheckValueNames = joined(kBorgCommonValues, kBorgCheckValues);
constexpr OptionGrammar kBorgCheckOptions =
    borg_options("hpv", "Pa", kBorgCheckFlagNames, kBorgCheckValueNames);
constexpr Names kBorgCompactFlags[] = {"--cleanup-commits"};
constexpr Names kBorgCompactValues[] = {"--threshold"};
constexpr auto kBorgCompactFlagNames = joined(kBorgCommonFlags, kBorgCompactFlags);
constexpr auto kBorgCompactValueNames = joined(kBorgCommonValues, kBorgCompactValues);
constexpr OptionGrammar kBorgCompactOptions =
    borg_options("hpv", "", kBorgCompactFlagNames, kBorgCompactValueNames);
constexpr Names kBorgConfigFlags[] = {"--cache", "--delete", "--list"};
constexpr auto kBorgConfigFlagNames = joined(kBorgCommonFlags, kBorgConfigFlags);
constexpr OptionGrammar kBorgConfigOptions =
    borg_options("cdhlpv", "", kBorgConfigFlagNames, kBorgCommonValues);
constexpr Names kBorgCreateFlags[] = {"--atime",
                                      "--content-from-command",
                                      "--dry-run",
                                      "--exclude-caches",
                                      "--exclude-nodump",
                                      "--json",
                                      "--keep-exclude-tags",
                                      "--list",
                                      "--no-cache-sync",
                                      "--noacls",
                                      "--noatime",
                                      "--nobirthtime",
                                      "--nobsdflags",
                                      "--noctime",
                                      "--noflags",
                                      "--noxattrs",
                                      "--numeric-ids",
                                      "--numeric-owner",
                                      "--one-file-system",
                                      "--paths-from-command",
                                      "--paths-from-stdin",
                                      "--read-special",
                                      "--sparse",
                                      "--stats"};
constexpr Names kBorgCreateValues[] = {
    "--checkpoint-interval", "--chunker-params", "--comment",
    "--compression",         "--exclude",        "--exclude-from",
    "--exclude-if-present",  "--files-cache",    "--filter",
    "--paths-delimiter",     "--pattern",        "--patterns-from",
    "--stdin-group",         "--stdin-mode",     "--stdin-name",
    "--stdin-user",          "--timestamp"};
constexpr auto kBorgCreateFlagNames = joined(kBorgCommonFlags, kBorgCreateFlags);
constexpr auto kBorgCreateValueNames = joined(kBorgCommonValues, kBorgCreateValues);
constexpr OptionGrammar kBorgCreateOptions =
    borg_options("hnpsvx", "Cce", kBorgCreateFlagNames, kBorgCreateValueNames);
constexpr Names kBorgDebugFlags[] = {"--ghost"};
constexpr Names kBorgDebugValues[] = {"--offset", "--segment"};
constexpr auto kBorgDebugFlagNames = joined(kBorgCommonFlags, kBorgDebugFlags);
constexpr auto kBorgDebugValueNames = joined(kBorgCommonValues, kBorgDebugValues);
constexpr OptionGrammar kBorgDebugOptions =
    borg_options("hpv", "", kBorgDebugFlagNames, kBorgDebugValueNames);
constexpr Names kBorgDiffFlags[] = {"--content-only",  "--json-lines",          "--numeric-ids",
                                    "--numeric-owner", "--same-chunker-params", "--sort"};
constexpr Names kBorgDiffValues[] = {"--exclude", "--exclude-from", "--pattern", "--patterns-from"};
constexpr auto kBorgDiffFlagNames = joined(kBorgCommonFlags, kBorgDiffFlags);
constexpr auto kBorgDiffValueNames = joined(kBorgCommonValues, kBorgDiffValues);
constexpr OptionGrammar kBorgDiffOptions =
    borg_options("hpv", "e", kBorgDiffFlagNames, kBorgDiffValueNames);
constexpr Names kBorgExportTarFlags[] = {"--list"};
constexpr Names kBorgExportTarValues[] = {"--exclude",       "--exclude-from",     "--pattern",
                                          "--patterns-from", "--strip-components", "--tar-filter"};
constexpr auto kBorgExportTarFlagNames = joined(kBorgCommonFlags, kBorgExportTarFlags);
constexpr auto kBorgExportTarValueNames = joined(kBorgCommonValues, kBorgExportTarValues);
constexpr OptionGrammar kBorgExportTarOptions =
    borg_options("hpv", "e", kBorgExportTarFlagNames, kBorgExportTarValueNames);
constexpr Names kBorgExtractFlags[] = {
    "--dry-run",  "--list",        "--noacls",        "--nobsdflags", "--noflags",
    "--noxattrs", "--numeric-ids", "--numeric-owner", "--sparse",     "--stdout"};
constexpr Names kBorgExtractValues[] = {"--exclude", "--exclude-from", "--pattern",
                                        "--patterns-from", "--strip-components"};
constexpr auto kBorgExtractFlagNames = joined(kBorgCommonFlags, kBorgExtractFlags);
constexpr auto kBorgExtractValueNames = joined(kBorgCommonValues, kBorgExtractValues);
constexpr OptionGrammar kBorgExtractOptions =
    borg_options("hnpv", "e", kBorgExtractFlagNames, kBorgExtractValueNames);
constexpr Names kBorgHelpFlags[] = {"--epilog-only", "--usage-only"};
constexpr auto kBorgHelpFlagNames = joined(kBorgCommonFlags, kBorgHelpFlags);
constexpr OptionGrammar kBorgHelpOptions =
    borg_options("hpv", "", kBorgHelpFlagNames, kBorgCommonValues);
constexpr Names kBorgImportTarFlags[] = {"--ignore-zeros", "--json", "--list", "--stats"};
constexpr Names kBorgImportTarValues[] = {
    "--checkpoint-interval", "--chunker-params", "--comment", "--compression", "--filter",
    "--tar-filter",          "--timestamp"};
constexpr auto kBorgImportTarFlagNames = joined(kBorgCommonFlags, kBorgImportTarFlags);
constexpr auto kBorgImportTarValueNames = joined(kBorgCommonValues, kBorgImportTarValues);
constexpr OptionGrammar kBorgImportTarOptions =
    borg_options("hpsv", "Cc", kBorgImportTarFlagNames, kBorgImportTarValueNames);
constexpr Names kBorgInfoFlags[] = {"--json"};
constexpr Names kBorgInfoValues[] = {"--first", "--glob-archives", "--last", "--prefix",
                                     "--sort-by"};
constexpr auto kBorgInfoFlagNames = joined(kBorgCommonFlags, kBorgInfoFlags);
constexpr auto kBorgInfoValueNames = joined(kBorgCommonValues, kBorgInfoValues);
constexpr OptionGrammar kBorgInfoOptions =
    borg_options("hpv", "Pa", kBorgInfoFlagNames, kBorgInfoValueNames);
constexpr Names kBorgInitFlags[] = {"--append-only", "--make-parent-dirs"};
constexpr Names kBorgInitValues[] = {"--encryption", "--storage-quota"};
constexpr auto kBorgInitFlagNames = joined(kBorgCommonFlags, kBorgInitFlags);
constexpr auto kBorgInitValueNames = joined(kBorgCommonValues, kBorgInitValues);
constexpr OptionGrammar kBorgInitOptions =
    borg_options("hpv", "e", kBorgInitFlagNames, kBorgInitValueNames);
constexpr Names kBorgKeyFlags[] = {"--paper", "--qr-html"};
constexpr auto kBorgKeyFlagNames = joined(kBorgCommonFlags, kBorgKeyFlags);
constexpr OptionGrammar kBorgKeyOptions =
    borg_options("hpv", "", kBorgKeyFlagNames, kBorgCommonValues);
constexpr Names kBorgListFlags[] = {"--consider-checkpoints", "--json", "--json-lines", "--short"};
constexpr Names kBorgListValues[] = {
    "--exclude", "--exclude-from", "--first",         "--format", "--glob-archives",
    "--last",    "--pattern",      "--patterns-from", "--prefix", "--sort-by"};
constexpr auto kBorgListFlagNames = joined(kBorgCommonFlags, kBorgListFlags);
constexpr auto kBorgListValueNames = joined(kBorgCommonValues, kBorgListValues);
constexpr OptionGrammar kBorgListOptions =
    borg_options("hpv", "Pae", kBorgListFlagNames, kBorgListValueNames);
constexpr Names kBorgMountFlags[] = {"--consider-checkpoints", "--foreground", "--numeric-ids",
                                     "--numeric-owner"};
constexpr Names kBorgMountValues[] = {
    "--exclude", "--exclude-from",  "--first",  "--glob-archives", "--last",
    "--pattern", "--patterns-from", "--prefix", "--sort-by",       "--strip-components"};
constexpr auto kBorgMountFlagNames = joined(kBorgCommonFlags, kBorgMountFlags);
constexpr auto kBorgMountValueNames = joined(kBorgCommonValues, kBorgMountValues);
constexpr OptionGrammar kBorgMountOptions =
    borg_options("fhpv", "Paeo", kBorgMountFlagNames, kBorgMountValueNames);
constexpr Names kBorgPruneFlags[] = {"--dry-run", "--force", "--list", "--save-space", "--stats"};
constexpr Names kBorgPruneValues[] = {"--checkpoint-interval", "--glob-archives", "--keep-daily",
                                      "--keep-hourly",         "--keep-last",     "--keep-minutely",
                                      "--keep-monthly",        "--keep-secondly", "--keep-weekly",
                                      "--keep-within",         "--keep-yearly",   "--prefix"};
constexpr auto kBorgPruneFlagNames = joined(kBorgCommonFlags, kBorgPruneFlags);
constexpr auto kBorgPruneValueNames = joined(kBorgCommonValues, kBorgPruneValues);
constexpr OptionGrammar kBorgPruneOptions =
    borg_options("hnpsv", "HPacdmwy", kBorgPruneFlagNames, kBorgPruneValueNames);
constexpr Names kBorgRecreateFlags[] = {"--dry-run", "--exclude-caches", "--keep-exclude-tags",
                                        "--list", "--stats"};
constexpr Names kBorgRecreateValues[] = {"--checkpoint-interval",
                                         "--chunker-params",
                                         "--comment",
                                         "--compression",
                                         "--exclude",
                                         "--exclude-from",
                                         "--exclude-if-present",
                                         "--filter",
                                         "--pattern",
                                         "--patterns-from",
                                         "--recompress",
                                         "--target",
                                         "--timestamp"};
constexpr auto kBorgRecreateFlagNames = joined(kBorgCommonFlags, kBorgRecreateFlags);
constexpr auto kBorgRecreateValueNames = joined(kBorgCommonValues, kBorgRecreateValues);
constexpr OptionGrammar kBorgRecreateOptions =
    borg_options("hnpsv", "Cce", kBorgRecreateFlagNames, kBorgRecreateValueNames);
constexpr OptionGrammar kBorgRenameOptions =
    borg_options("hpv", "", kBorgCommonFlags, kBorgCommonValues);
constexpr Names kBorgServeFlags[] = {"--append-only"};
constexpr Names kBorgServeValues[] = {"--restrict-to-path", "--restrict-to-repository",
                                      "--storage-quota"};
constexpr auto kBorgServeFlagNames = joined(kBorgCommonFlags, kBorgServeFlags);
constexpr auto kBorgServeValueNames = joined(kBorgCommonValues, kBorgServeValues);
constexpr OptionGrammar kBorgServeOptions =
    borg_options("hpv", "", kBorgServeFlagNames, kBorgServeValueNames);
constexpr OptionGrammar kBorgUmountOptions =
    borg_options("hpv", "", kBorgCommonFlags, kBorgCommonValues);
constexpr Names kBorgUpgradeFlags[] = {"--disable-tam", "--dry-run", "--force", "--inplace",
                                       "--tam"};
constexpr auto kBorgUpgradeFlagNames = joined(kBorgCommonFlags, kBorgUpgradeFlags);
constexpr OptionGrammar kBorgUpgradeOptions =
    borg_options("hnpv", "", kBorgUpgradeFlagNames, kBorgCommonValues);
// Its options stand before the command; the command's words are its own.
constexpr OptionGrammar kBorgWithLockOptions = [] {
  OptionGrammar options = borg_options("hpv", "", kBorgCommonFlags, kBorgCommonValues);
  options.permutes = false;
  return options;
}();
// borg create --content-from-command or --paths-from-command: the command
// after the archive (after "--").
std::optional<std::vector<Word>> borg_create_command(std::span<const Word> words) {
  const bool from_command = std::any_of(words.begin(), words.end(), [](const Word& word) {
    return word.text.starts_with("--content-from") || word.text.starts_with("--paths-from-c");
  });
  if (!from_command) return std::vector<Word>{};
  return command_after_operands(words, kBorgCreateOptions, 1);
}
// borg with-lock REPOSITORY COMMAND ...
std::optional<std::vector<Word>> borg_locked_command(std::span<const Word> words) {
  return command_after_operands(words, kBorgWithLockOptions, 1);
}
// delete, which bears the name of a program the refusing rules name, is
// left out: the line is asked about, as it always was. So are borg 2's
// subcommands, whose options are not borg 1's.
constexpr SubcommandGrammar kBorgSubcommands[] = {
    {.name = "benchmark", .options = kBorgBenchmarkOptions, .values = kBorgRoles},
    {.name = "break-lock", .options = kBorgBreakLockOptions, .values = kBorgRoles},
    {.name = "check", .options = kBorgCheckOptions, .values = kBorgRoles},
    {.name = "compact", .options = kBorgCompactOptions, .values = kBorgRoles},
    {.name = "config", .options = kBorgConfigOptions, .values = kBorgRoles},
    {.name = "create",
     .options = kBorgCreateOptions,
     .values = kBorgRoles,
     .command_of = borg_create_command},
    {.name = "debug", .options = kBorgDebugOptions, .values = kBorgRoles},
    {.name = "diff", .options = kBorgDiffOptions, .values = kBorgRoles},
    {.name = "export-tar", .options = kBorgExportTarOptions, .values = kBorgRoles},
    {.name = "extract", .options = kBorgExtractOptions, .values = kBorgRoles},
    {.name = "help", .options = kBorgHelpOptions, .values = kBorgRoles},
    {.name = "import-tar", .options = kBorgImportTarOptions, .values = kBorgRoles},
    {.name = "info", .options = kBorgInfoOptions, .values = kBorgRoles},
    {.name = "init", .options = kBorgInitOptions, .values = kBorgRoles},
    {.name = "key", .options = kBorgKeyOptions, .values = kBorgRoles},
    {.name = "list", .options = kBorgListOptions, .values = kBorgRoles},
    {.name = "mount", .options = kBorgMountOptions, .values = kBorgRoles},
    {.name = "prune", .options = kBorgPruneOptions, .values = kBorgRoles},
    {.name = "recreate", .options = kBorgRecreateOptions, .values = kBorgRoles},
    {.name = "rename", .options = kBorgRenameOptions, .values = kBorgRoles},
    {.name = "serve", .options = kBorgServeOptions, .values = kBorgRoles},
    {.name = "umount", .options = kBorgUmountOptions, .values = kBorgRoles},
    {.name = "upgrade", .options = kBorgUpgradeOptions, .values = kBorgRoles},
    {.name = "with-lock",
     .options = kBorgWithLockOptions,
     .values = kBorgRoles,
     .command_of = borg_locked_command},
};
constexpr Names kBorgVersion[] = {"--version"};
constexpr auto kBorgTopFlags = joined(kBorgCommonFlags, kBorgVersion);
constexpr ValueUse kBorgEnvironment[] = {{"BORG_RSH", Use::Text, command_line},
                                         {"BORG_PASSCOMMAND", Use::Text, command_line},
                                         {"BORG_NEW_PASSCOMMAND", Use::Text, command_line},
                                         {"BORG_REMOTE_PATH", Use::ShellLine},
                                         // Python's logging setup, which evaluates its text.
                                         {"BORG_LOGGING_CONF", Use::Settings}};

// rclone's flags (pflag: anywhere, never shortened) that take a value, and
// those that run a program.
constexpr Names kRcloneValues[] = {"--config",
                                   "--password-command",
                                   "--sftp-ssh",
                                   "--sftp-server-command",
                                   "--sftp-md5sum-command",
                                   "--sftp-sha1sum-command",
                                   "--webdav-bearer-token-command",
                                   "--metadata-mapper",
                                   "--auth-proxy",
                                   "--transfers",
                                   "--checkers",
                                   "--bwlimit",
                                   "--bwlimit-file",
                                   "--log-file",
                                   "--log-level",
                                   "--log-format",
                                   "--stats",
                                   "--stats-log-level",
                                   "--stats-unit",
                                   "--exclude",
                                   "--exclude-from",
                                   "--exclude-if-present",
                                   "--include",
                                   "--include-from",
                                   "--filter",
                                   "--filter-from",
                                   "--files-from",
                                   "--files-from-raw",
                                   "--min-size",
                                   "--max-size",
                                   "--min-age",
                                   "--max-age",
                                   "--max-depth",
                                   "--max-transfer",
                                   "--max-duration",
                                   "--max-backlog",
                                   "--backup-dir",
                                   "--suffix",
                                   "--compare-dest",
                                   "--copy-dest",
                                   "--cache-dir",
                                   "--temp-dir",
                                   "--timeout",
                                   "--contimeout",
                                   "--retries",
                                   "--retries-sleep",
                                   "--low-level-retries",
                                   "--tpslimit",
                                   "--tpslimit-burst",
                                   "--user-agent",
                                   "--header",
                                   "--header-upload",
                                   "--header-download",
                                   "--ca-cert",
                                   "--client-cert",
                                   "--client-key",
                                   "--bind",
                                   "--buffer-size",
                                   "--multi-thread-streams",
                                   "--multi-thread-cutoff",
                                   "--order-by",
                                   "--track-renames-strategy",
                                   "--delete-before",
                                   "--dump",
                                   "--use-json-log",
                                   "--rc-addr",
                                   "--rc-user",
                                   "--rc-pass",
                                   "--rc-htpasswd",
                                   "--rc-files",
                                   "--addr",
                                   "--user",
                                   "--pass",
                                   "--htpasswd",
                                   "--vfs-cache-mode",
                                   "--vfs-cache-max-size",
                                   "--vfs-cache-max-age",
                                   "--dir-cache-time",
                                   "--poll-interval",
                                   "--option",
                                   "--fuse-flag",
                                   "--volname",
                                   "--password",
                                   "--format",
                                   "--separator",
                                   "--hash",
                                   "--checkfile",
                                   "--output-file",
                                   "--combined",
                                   "--missing-on-src",
                                   "--missing-on-dst",
                                   "--match",
                                   "--differ",
                                   "--error",
                                   "--dedupe-mode",
                                   "--by-hash",
                                   "--expire",
                                   "--timestamp",
                                   "--localtime",
                                   "--sftp-key-file",
                                   "--sftp-host",
                                   "--sftp-user",
                                   "--sftp-port",
                                   "--sftp-pass",
                                   "--s3-provider",
                                   "--s3-region",
                                   "--s3-endpoint",
                                   "--drive-scope",
                                   "--crypt-remote",
                                   "--crypt-password"};
constexpr ValueUse kRcloneRoles[] = {{"--config", Use::Settings},
                                     {"--password-command", Use::Text, command_line},
                                     {"--sftp-ssh", Use::Text, command_line},
                                     {"--sftp-server-command", Use::ShellLine},
                                     {"--sftp-md5sum-command", Use::ShellLine},
                                     {"--sftp-sha1sum-command", Use::ShellLine},
                                     {"--webdav-bearer-token-command", Use::Text, command_line},
                                     {"--metadata-mapper", Use::Text, command_line},
                                     {"--auth-proxy", Use::Text, program_named}};
constexpr OptionGrammar kRcloneOptions = {.flag_letters = "hvqnPLlxcuIMiV",
                                          .value_letters = "o",
                                          .value_names = kRcloneValues,
                                          .whole_long_names = true,
                                          .permutes = true,
                                          .lenient = true};
// As restic's, without copy, delete and move.
constexpr Names kRcloneCommands[] = {"about",
                                     "authorize",
                                     "backend",
                                     "bisync",
                                     "cat",
                                     "check",
                                     "checksum",
                                     "cleanup",
                                     "completion",
                                     "copyto",
                                     "copyurl",
                                     "cryptcheck",
                                     "cryptdecode",
                                     "dedupe",
                                     "deletefile",
                                     "gendocs",
                                     "genautocomplete",
                                     "hashsum",
                                     "help",
                                     "link",
                                     "listremotes",
                                     "ls",
                                     "lsd",
                                     "lsf",
                                     "lsjson",
                                     "lsl",
                                     "md5sum",
                                     "mkdir",
                                     "mount",
                                     "moveto",
                                     "nfsmount",
                                     "obscure",
                                     "purge",
                                     "rc",
                                     "rcat",
                                     "rcd",
                                     "rmdir",
                                     "rmdirs",
                                     "selfupdate",
                                     "serve",
                                     "settier",
                                     "sha1sum",
                                     "size",
                                     "sync",
                                     "test",
                                     "touch",
                                     "tree",
                                     "version",
                                     "archive",
                                     "convmv",
                                     "cmount",
                                     "mountlib"};
constexpr auto kRclonePlainSubcommands =
    subcommands_named(kRcloneCommands, kRcloneOptions, kRcloneRoles, rclone_remote);
constexpr auto kRcloneSubcommands = [] {
  std::array<SubcommandGrammar, std::size(kRcloneCommands) + 1> all{};
  std::size_t at = 0;
  for (const SubcommandGrammar& one : kRclonePlainSubcommands) all[at++] = one;
  all[at] = {.name = "config",
             .options = kRcloneOptions,
             .values = kRcloneRoles,
             .operand_reader = rclone_config_operand};
  return all;
}();
constexpr ValueUse kRcloneEnvironment[] = {{"RCLONE_*", Use::Text, rclone_variable, {}, true}};
constexpr auto kResticEnvironment = joined(kResticOwnEnvironment);

// duplicity (optparse, so a unique prefix of a long option): the ssh and
// rsync options its backends hand on, its scp and sftp commands, gpg and
// its options; GNUPGHOME's files name the programs gpg starts.
constexpr Names kDuplicityFlags[] = {"--allow-source-mismatch",
                                     "--asynchronous-upload",
                                     "--b2-hide-files",
                                     "--compare-data",
                                     "--copy-links",
                                     "--do-not-restore-ownership",
                                     "--dry-run",
                                     "--exclude-device-files",
                                     "--exclude-other-filesystems",
                                     "--force",
                                     "--ftp-passive",
                                     "--ftp-regular",
                                     "--gio",
                                     "--help",
                                     "--ignore-errors",
                                     "--imap-full-address",
                                     "--log-timestamp",
                                     "--mf-purge",
                                     "--no-compression",
                                     "--no-encryption",
                                     "--no-files-changed",
                                     "--no-print-statistics",
                                     "--null-separator",
                                     "--numeric-owner",
                                     "--old-filenames",
                                     "--progress",
                                     "--pydevd",
                                     "--s3-european-buckets",
                                     "--s3-unencrypted-connection",
                                     "--s3-use-deep-archive",
                                     "--s3-use-glacier",
                                     "--s3-use-glacier-ir",
                                     "--s3-use-ia",
                                     "--s3-use-multiprocessing",
                                     "--s3-use-new-style",
                                     "--s3-use-onezone-ia",
                                     "--s3-use-rrs",
                                     "--s3-use-server-side-encryption",
                                     "--s3-use-server-side-kms-encryption",
                                     "--short-filenames",
                                     "--ssh-askpass",
                                     "--ssl-no-check-certificate",
                                     "--use-agent",
                                     "--version"};
constexpr Names kDuplicityValues[] = {"--archive-dir",
                                      "--azure-blob-tier",
                                      "--azure-max-block-size",
                                      "--azure-max-connections",
                                      "--azure-max-single-put-size",
                                      "--backend-retry-delay",
                                      "--cf-backend",
                                      "--config-dir",
                                      "--current-time",
                                      "--encrypt-key",
                                      "--encrypt-secret-keyring",
                                      "--encrypt-sign-key",
                                      "--exclude",
                                      "--exclude-filelist",
                                      "--exclude-globbing-filelist",
                                      "--exclude-if-present",
                                      "--exclude-older-than",
                                      "--exclude-regexp",
                                      "--fail-on-volume",
                                      "--file-changed",
                                      "--file-prefix",
                                      "--file-prefix-archive",
                                      "--file-prefix-manifest",
                                      "--file-prefix-signature",
                                      "--file-to-restore",
                                      "--full-if-older-than",
                                      "--gpg-binary",
                                      "--gpg-options",
                                      "--hidden-encrypt-key",
                                      "--idr-fakeroot",
                                      "--imap-mailbox",
                                      "--include",
                                      "--include-filelist",
                                      "--include-globbing-filelist",
                                      "--include-regexp",
                                      "--log-fd",
                                      "--log-file",
                                      "--max-blocksize",
                                      "--metadata-sync-mode",
                                      "--mp-segment-size",
                                      "--name",
                                      "--num-retries",
                                      "--par2-options",
                                      "--par2-redundancy",
                                      "--par2-volumes",
                                      "--progress-rate",
                                      "--rename",
                                      "--restore-time",
                                      "--rsync-options",
                                      "--s3-endpoint-url",
                                      "--s3-kms-grant",
                                      "--s3-kms-key-id",
                                      "--s3-multipart-chunk-size",
                                      "--s3-multipart-max-procs",
                                      "--s3-multipart-max-timeout",
                                      "--s3-region-name",
                                      "--scp-command",
                                      "--sftp-command",
                                      "--show-changes-in-set",
                                      "--sign-key",
                                      "--skip-volume",
                                      "--ssh-options",
                                      "--ssl-cacert-file",
                                      "--ssl-cacert-path",
                                      "--swift-storage-policy",
                                      "--tempdir",
                                      "--time",
                                      "--time-separator",
                                      "--timeout",
                                      "--verbosity",
                                      "--volsize"};
std::vector<ValueRun> given_to_ssh(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  return command_line(literal_word("ssh " + value.text));
}
std::vector<ValueRun> given_to_rsync(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  return command_line(literal_word("rsync " + value.text));
}
std::vector<ValueRun> given_to_gpg(const Word& value) {
  if (!is_literal(value)) return unreadable_value(value);
  return command_line(literal_word("gpg " + value.text));
}
constexpr ValueUse kDuplicityRoles[] = {{"--gpg-binary", Use::Text, program_named},
                                        {"--gpg-options", Use::Text, given_to_gpg},
                                        {"--ssh-options", Use::Text, given_to_ssh},
                                        {"--rsync-options", Use::Text, given_to_rsync},
                                        {"--scp-command", Use::Text, command_line},
                                        {"--sftp-command", Use::Text, command_line},
                                        {"--pydevd", Use::Unreadable}};
constexpr ValueUse kDuplicityOwnEnvironment[] = {{"GNUPGHOME", Use::Text, program_folder}};
constexpr auto kDuplicityEnvironment = joined(kDuplicityOwnEnvironment, kRcloneEnvironment);
// rclone's as a backend, and lftp's, whose settings may define commands.
constexpr Names kDuplicitySettings[] = {"~/.config/rclone/rclone.conf", "~/.rclone.conf",
                                        "~/.lftprc", "~/.lftp/rc", "~/.config/lftp/rc"};

// rdiff-backup runs its remote schema through the shell, "%s" standing for
// the host. Its options, read as one table: 2.2's own and its actions'
// (backup, restore, list files ...), and those of the older form it still
// takes ("rdiff-backup -r 3D h::b dir", "--remove-older-than 1W").
constexpr Names kRdiffBackupFlags[] = {"--acls",
                                       "--allow-duplicate-timestamps",
                                       "--backup-mode",
                                       "--calculate-average",
                                       "--carbonfile",
                                       "--check-destination-dir",
                                       "--compare",
                                       "--compare-full",
                                       "--compare-hash",
                                       "--compare-inode",
                                       "--compression",
                                       "--create-full-path",
                                       "--debug",
                                       "--eas",
                                       "--exclude-device-files",
                                       "--exclude-fifos",
                                       "--exclude-filelist-stdin",
                                       "--exclude-globbing-filelist-stdin",
                                       "--exclude-other-filesystems",
                                       "--exclude-sockets",
                                       "--exclude-special-files",
                                       "--exclude-symbolic-links",
                                       "--file-statistics",
                                       "--force",
                                       "--fsync",
                                       "--hard-links",
                                       "--help",
                                       "--include-device-files",
                                       "--include-fifos",
                                       "--include-filelist-stdin",
                                       "--include-globbing-filelist-stdin",
                                       "--include-other-filesystems",
                                       "--include-sockets",
                                       "--include-special-files",
                                       "--include-symbolic-links",
                                       "--increment",
                                       "--list-increment-sizes",
                                       "--list-increments",
                                       "--never-drop-acls",
                                       "--new",
                                       "--no-acls",
                                       "--no-carbonfile",
                                       "--no-compare-inode",
                                       "--no-compression",
                                       "--no-eas",
                                       "--no-file-statistics",
                                       "--no-fsync",
                                       "--no-hard-links",
                                       "--no-new",
                                       "--no-print-statistics",
                                       "--no-resource-forks",
                                       "--no-size",
                                       "--no-ssh-compression",
                                       "--no-unique",
                                       "--null-separator",
                                       "--parsable-output",
                                       "--preserve-numerical-ids",
                                       "--print-statistics",
                                       "--resource-forks",
                                       "--restore",
                                       "--server",
                                       "--size",
                                       "--ssh-compression",
                                       "--ssh-no-compression",
                                       "--test-server",
                                       "--unique",
                                       "--use-compatible-timestamps",
                                       "--verify",
                                       "--version"};
constexpr Names kRdiffBackupValues[] = {"--api-version",
                                        "--at",
                                        "--changed-since",
                                        "--chars-to-quote",
                                        "--compare-at-time",
                                        "--compare-full-at-time",
                                        "--compare-hash-at-time",
                                        "--current-time",
                                        "--cword",
                                        "--exclude",
                                        "--exclude-filelist",
                                        "--exclude-globbing-filelist",
                                        "--exclude-if-present",
                                        "--exclude-regexp",
                                        "--group-mapping-file",
                                        "--include",
                                        "--include-filelist",
                                        "--include-globbing-filelist",
                                        "--include-if-present",
                                        "--include-regexp",
                                        "--list-at-time",
                                        "--list-changed-since",
                                        "--max-file-size",
                                        "--method",
                                        "--min-file-size",
                                        "--no-compression-regexp",
                                        "--not-compressed-regexp",
                                        "--older-than",
                                        "--override-chars-to-quote",
                                        "--remote-schema",
                                        "--remote-tempdir",
                                        "--remove-older-than",
                                        "--restore-as-of",
                                        "--restrict",
                                        "--restrict-mode",
                                        "--restrict-path",
                                        "--restrict-read-only",
                                        "--restrict-update-only",
                                        "--tempdir",
                                        "--terminal-verbosity",
                                        "--user-mapping-file",
                                        "--verbosity",
                                        "--verify-at-time"};
constexpr ValueUse kRdiffBackupRoles[] = {{"--remote-schema", Use::ShellLine}};

// rsnapshot: its file of settings names every program it runs (cmd_rm,
// cmd_rsync, cmd_ssh, cmd_preexec, backup_exec lines); without -c, the
// system's.
constexpr ValueUse kRsnapshotRoles[] = {{"c", Use::Settings}};
constexpr Names kRsnapshotSettings[] = {"/etc/rsnapshot.conf"};

const std::array kBackups = {
    ProgramGrammar{.name = "restic",
                   .other_names = {},
                   .options = {.flag_letters = "hqv",
                               .value_letters = "opr",
                               .flag_names = kResticGlobalFlags,
                               .value_names = kResticGlobalValues,
                               .whole_long_names = true},
                   .values = kResticRoles,
                   .subcommands = kResticSubcommands,
                   .environment = kResticEnvironment,
                   .settings_files = kRcloneSettings},
    ProgramGrammar{.name = "borg",
                   .options = {.flag_letters = "Vhpv",
                               .flag_names = kBorgTopFlags,
                               .value_names = kBorgCommonValues},
                   .values = kBorgRoles,
                   .subcommands = kBorgSubcommands,
                   .environment = kBorgEnvironment},
    ProgramGrammar{.name = "rclone",
                   .options = {.flag_letters = "hvqnPLlxcuIMiV",
                               .value_names = kRcloneValues,
                               .whole_long_names = true,
                               .lenient = true},
                   .values = kRcloneRoles,
                   .subcommands = kRcloneSubcommands,
                   .environment = kRcloneEnvironment,
                   .settings_files = kRcloneSettings},
    ProgramGrammar{.name = "duplicity",
                   .options = {.flag_letters = "hV",
                               .value_letters = "rtv",
                               .flag_names = kDuplicityFlags,
                               .value_names = kDuplicityValues,
                               .permutes = true},
                   .values = kDuplicityRoles,
                   .environment = kDuplicityEnvironment,
                   .settings_files = kDuplicitySettings},
    ProgramGrammar{.name = "rdiff-backup",
                   .options = {.flag_letters = "Vbhl",
                               .value_letters = "rv",
                               .flag_names = kRdiffBackupFlags,
                               .value_names = kRdiffBackupValues,
                               .permutes = true},
                   .values = kRdiffBackupRoles},
    ProgramGrammar{.name = "rsnapshot",
                   .options = {.flag_letters = "vtxqVD", .value_letters = "c"},
                   .values = kRsnapshotRoles,
                   .settings_files = kRsnapshotSettings},
};

}  // namespace

std::span<const ProgramGrammar> backup_grammars() { return kBackups; }

}  // namespace vorandel_tools::policy::shell_line
