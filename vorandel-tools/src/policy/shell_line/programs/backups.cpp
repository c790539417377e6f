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
  // The words arrive without the program that takes them, and reading starts at index 1, so slot 0
  // is filled with a placeholder. `first_operand`, `from` and the loop below are therefore
  // positions in `all`, one higher than the same word's position in `words`. Removing the
  // placeholder without changing the start index would leave the first real word unread.
  std::vector<Word> all = {literal_word("program")};
  all.insert(all.end(), words.begin(), words.end());
  OptionGrammar until_operands = options;
  // Reading has to stop at the first operand, because what follows belongs to the command. In
  // `borg create --content-from-command repo::a tar -j dir`, -j is tar's; if options were still
  // read among the operands, it would count as a borg option that no table lists, and a plain
  // command would end in nullopt. The change is made on a copy, since the grammar passed in is a
  // constant shared with ordinary reading.
  until_operands.permutes = false;
  const ReadWords read = read_words(until_operands, all, 1);
  // A value that may be no text moves where the command starts.
  if (read.unknown || !read.bare_options.empty()) return std::nullopt;
  // For `borg with-lock /r tar c` the words are program, /r, tar, c. The first operand is at 1 and
  // one operand is skipped, so `from` is 2 and the command is "tar c". For `borg with-lock
  // --lock-wait 5 /r tar c` the option and its value move the first operand to 3 and the command
  // to 4.
  std::size_t from = read.first_operand + skipped;
  // "--" ends the options, and with them the operands skipped.
  for (std::size_t i = 1; i < read.first_operand; ++i) {
    // The word must be literal as well as read "--", as a word that is settled only when the line
    // runs can't be relied on to end the options. The scan stays below `first_operand`, so a "--"
    // that stands among the command's own words is never taken for the program's.
    if (all[i].text == "--" && is_literal(all[i])) from = read.first_operand;
  }
  // `borg with-lock /r` names no command: `from` is 2 and `all` holds two words, so the result is
  // an empty vector. That differs from the nullopt above, which means the start of the command
  // couldn't be determined. The check also keeps the iterator below within the vector when
  // `skipped` reaches past the last word.
  if (from >= all.size()) return std::vector<Word>{};
  // The rest of the line is copied as it stands, options included and in order, since the command
  // found here must be judged by its own words and not by what the outer program would make of
  // them. The cast turns an unsigned position into the signed distance that iterators take; the
  // check above has already bounded it.
  return std::vector<Word>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
}

// restic's extended options (-o KEY=VALUE): the command it connects to an
// sftp server with, and rclone as a backend, its program and words.
std::vector<ValueRun> restic_option(const Word& value) {
  // The split is at the first "=", so a setting may hold more of them: in "sftp.command=ssh -o
  // A=b" the key is "sftp.command" and the setting "ssh -o A=b". A value with no "=" has no
  // setting to look at and gives no runs.
  const std::size_t equals = value.text.find('=');
  if (equals == std::string::npos) return {};
  // The key is lowered before it is compared, so "SFTP.Command=..." takes the same branch as
  // "sftp.command=...". The setting keeps its case, since it may hold paths and option letters
  // whose case matters.
  const std::string key = vorandel_platform::to_lower_ascii(value.text.substr(0, equals));
  // The setting is cut out of the Word and not out of its text, so that the result can still be
  // asked whether it is literal. The readers below and the check for the two argument keys depend
  // on that; a plain string would have lost it.
  const Word setting = part_of(value, equals + 1);
  // A whole command and a bare program are read differently. "sftp.command" holds a program with
  // its arguments and goes to `command_line`, while "rclone.program" holds just a program and goes
  // to `program_named`. Both receive the Word itself, so they need no literal check here, unlike
  // the argument keys that follow.
  if (key == "sftp.command") return command_line(setting);
  if (key == "rclone.program") return program_named(setting);
  // The two argument keys are read by gluing a program's name before their text, and the glued
  // word is made literal. That would hide any part settled only when the line runs, so such a
  // setting has to leave here first, as unreadable. Moving this check below the next two lines
  // would present an unknown value as a known one.
  if (!is_literal(setting) && (key == "sftp.args" || key == "rclone.args")) {
    return unreadable_value(setting);
  }
  // The setting holds arguments with no program before them. "sftp.args=-p 2222" becomes the line
  // "ssh -p 2222", so that options of ssh which themselves name a command are read as ssh's and
  // "-p" isn't taken for the program.
  if (key == "sftp.args") return command_line(literal_word("ssh " + setting.text));
  // Here too the program is put back: "rclone.args=serve restic --stdio" becomes "rclone serve
  // restic --stdio", a line for the program whose grammar stands further down. Keys that match
  // none of the branches, such as "s3.connections=10", fall through to the empty result, as they
  // name no command.
  if (key == "rclone.args") return command_line(literal_word("rclone " + setting.text));
  return {};
}

// rclone's settings of a remote, given in a remote's name
// (":sftp,ssh='CMD':path", "remote,bearer_token_command=CMD:") or to
// "rclone config create/update": the ssh command, and the commands for a
// token, a checksum or a server.
bool names_rclone_command(std::string_view key) {
  // Some keys are matched whole and some by their ending. "ends_with" covers a family with one
  // test: "server_command", "md5sum_command" and "bearer_token_command" all end in "command". It
  // also accepts the bare word "command", which `rclone_variable` relies on when it passes just
  // the last piece of a variable's name. "ssh" is matched whole, so a key that merely contains it,
  // such as "ssh_note", doesn't count.
  const std::string lowered = vorandel_platform::to_lower_ascii(key);
  return lowered == "ssh" || lowered.ends_with("command") || lowered.ends_with("mapper") ||
         lowered == "auth_proxy" || lowered == "config_file";
}

// This is the reader that `rclone_command` gives a subcommand's operands unless told otherwise. It
// finds the part before the path, splits it into settings and looks at the keys alone. When a key
// names a command, the whole operand is returned as unreadable and the command itself isn't picked
// out, so the quotes inside a setting need not be undone.
std::vector<ValueRun> rclone_remote(const Word& operand) {
  std::string_view text = operand.text;
  // A leading ":" marks a remote described on the spot, as in ":sftp,ssh=x:dir", where "sftp" is a
  // type and not a configured name. It has to go first, or the scan below would stop at position 0
  // and see an empty remote with no settings.
  if (text.starts_with(':')) text.remove_prefix(1);
  // The remote's name and its settings end at the first ":" outside quotes.
  char quote = 0;
  // `end` is declared outside the loop because its value afterwards is the result. If no ":"
  // stands outside quotes, as in a local path or in text whose quote is never closed, it ends at
  // the text's length and the whole text is examined as if it were the remote.
  std::size_t end = 0;
  for (; end < text.size(); ++end) {
    // In "sftp,ssh='nc a:1':dir" the ":" of "a:1" comes while a quote is open and is passed over;
    // the one after the closing quote ends the remote. Cutting at the first ":" of all would split
    // the setting in two.
    const char c = text[end];
    if (quote != 0) {
      // A quote is closed only by the character that opened it, so "'a\"b'" stays one quoted
      // stretch. A doubled quote, rclone's way to write one inside a quoted setting, needs no case
      // of its own: the first closes the stretch and the second opens it again at once, with no
      // ":" able to slip between them.
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ':') {
      break;
    }
  }
  // `remote` is a view into the operand's own text and the ":" that ended the scan isn't part of
  // it. Nothing here changes the operand, so the view stays valid to the end of the function. For
  // "backup:dir" it is "backup", which has no comma and so returns on the next line with no runs.
  const std::string_view remote = text.substr(0, end);
  if (remote.find(',') == std::string_view::npos) return {};
  // Parameters known only when the line runs may name any of them.
  if (!is_literal(operand)) return unreadable_value(operand);
  // The split takes commas inside quotes too. That can't hide a key: "ssh='a,b'" falls into
  // "ssh='a" and "b'", and the first piece still shows "ssh" before its "=". It can only add
  // pieces, so a quoted value that contains ",ssh=" is counted as naming a command as well.
  for (const std::string& part : split_text(remote, ',')) {
    // Only the text before "=" is tested. For a piece without "=", `find` gives npos and `substr`
    // then takes the whole piece, so the remote's name or type, which comes first, passes through
    // the same test. In "sftp,user=me,ssh=x" the pieces tried are "sftp", "user" and "ssh", and
    // the third makes the operand unreadable.
    if (names_rclone_command(part.substr(0, part.find('=')))) return unreadable_value(operand);
  }
  // Settings were given but none of their keys names a command, as in "s3,region=x:bucket". The
  // settings still change where rclone connects, but they start no program, so there is nothing to
  // report.
  return {};
}

// "rclone config create NAME TYPE KEY=VALUE ..." and its kin write
// settings that later runs read.
std::vector<ValueRun> rclone_config_operand(const Word& operand) {
  // For `rclone config create r sftp user=me` the operands "create", "r" and "sftp" have no "="
  // and give nothing. "user=me" goes on to the check below and gives nothing either, since "user"
  // isn't a key that names a command.
  const std::size_t equals = operand.text.find('=');
  if (equals == std::string::npos) return {};
  // Literalness is asked of the whole operand, not just of its value, because a key built when the
  // line runs could turn out to be "ssh". "ssh=nc h 22" is known text but is still returned as
  // unreadable: the command would start in a later rclone run and not in this one, so it isn't
  // handed on as a command of this line.
  if (!is_literal(operand) || names_rclone_command(operand.text.substr(0, equals))) {
    return unreadable_value(operand);
  }
  // A literal KEY=VALUE whose key names no command, such as "region=x", ends here.
  return {};
}

// RCLONE_FLAG sets --flag; RCLONE_CONFIG_REMOTE_KEY a remote's setting.
std::vector<ValueRun> rclone_variable(const Word& setting) {
  // The argument is the whole assignment, NAME=VALUE, so the name is cut off here and not passed
  // in. Text without "=" sets nothing and gives no runs.
  const std::size_t equals = setting.text.find('=');
  if (equals == std::string::npos) return {};
  const std::string name = vorandel_platform::to_lower_ascii(setting.text.substr(0, equals));
  // The name has already been lowered, so the prefix test and the comparisons below need one
  // spelling each. The same test guards the arithmetic further on: once it passes, the name is at
  // least seven characters long and `substr(7)` can't run past its end.
  if (!name.starts_with("rclone_")) return {};
  // The value stays a Word, so that `command_line` and the settings run below can tell known text
  // from text that is settled later. Only the name has been turned into a plain string.
  const Word value = part_of(setting, equals + 1);
  // Seven is the length of "rclone_". RCLONE_SFTP_SSH gives "sftp_ssh" and RCLONE_CONFIG gives
  // "config". Underscores are kept and not turned into dashes, so the names compared below are
  // spelled with underscores, unlike the same options in `kRcloneRoles`.
  const std::string flag = name.substr(7);
  // RCLONE_CONFIG alone names the file of settings and is matched whole. It must not be confused
  // with RCLONE_CONFIG_..., which sets one key of one remote and is handled further down by its
  // "config_" prefix.
  if (flag == "config") return {{Use::Settings, value}};
  // These mirror the rows of `kRcloneRoles` that use `command_line`: --password-command,
  // --metadata-mapper and --webdav-bearer-token-command. A value given through the environment is
  // thus read just as the same value on the command line would be. This has to come before the
  // ending tests below, where "_command" would catch two of the three and call them unreadable.
  if (flag == "password_command" || flag == "metadata_mapper" ||
      flag == "webdav_bearer_token_command") {
    return command_line(value);
  }
  // --sftp-ssh has its own row in `kRcloneRoles` with the same reader. It too must be tested
  // before the ending "_ssh" below, which would otherwise return the whole assignment as
  // unreadable and lose a command that can be read.
  if (flag == "sftp_ssh") return command_line(value);
  // A remote's name may itself contain underscores, so the key can't be split off from the left.
  // The last piece is enough: RCLONE_CONFIG_MY_BOX_SSH gives "config_my_box_ssh" and the piece
  // "ssh", and a key ending in "_bearer_token_command" gives "command", which the ending test
  // accepts. RCLONE_CONFIG_PASS gives "pass" and is passed over. After "config_" has matched, an
  // underscore is certain to be found.
  if (flag.starts_with("config_") && names_rclone_command(flag.substr(flag.rfind('_') + 1))) {
    return unreadable_value(setting);
  }
  // What is left are flags that name a command but have no reader above. "sftp_server_command" and
  // "sftp_md5sum_command" end here: their options are shell lines in `kRcloneRoles`, while the
  // variables are returned as unreadable, the whole assignment with them. New rclone options that
  // follow the same naming are caught as well, without a change to this list.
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
// Whether a name stands here or among the flags decides where the subcommand is found. In `restic
// --repo /srv/r backup dir` the word after --repo is its value, and "backup" is the first operand.
// If --repo were listed as a flag, "/srv/r" would be taken for the subcommand. A name added to
// restic's global options therefore has to go to the right one of the two tables.
constexpr Names kResticGlobalValues[] = {
    "--cacert",         "--cache-dir",        "--compression",   "--http-user-agent",
    "--key-hint",       "--limit-download",   "--limit-upload",  "--option",
    "--pack-size",      "--password-command", "--password-file", "--read-concurrency",
    "--repo",           "--repository-file",  "--retry-lock",    "--stuck-request-timeout",
    "--tls-client-cert"};
// --stdin-from-command belongs among the flags because the command isn't its value: it is made of
// backup's operands, which `restic_backup_command` collects. Listed as a value option, it would
// swallow the program's name and leave the arguments to stand as the command.
constexpr Names kResticBackupFlags[] = {
    "--dry-run", "--exclude-caches",     "--exclude-cloud-files",
    "--force",   "--ignore-ctime",       "--ignore-inode",
    "--no-scan", "--one-file-system",    "--skip-if-unchanged",
    "--stdin",   "--stdin-from-command", "--with-atime"};
// In `restic backup --stdin-from-command --stdin-filename db.sql pg_dump app`, "db.sql" has to be
// known as a value, or it would head the operands and be taken for the program to run. The same
// holds for every name in this table, which is why a value option missing here matters even if its
// value is of no interest.
constexpr Names kResticBackupValues[] = {
    "--exclude",       "--exclude-file", "--exclude-if-present", "--exclude-larger-than",
    "--exclude-xattr", "--files-from",   "--files-from-raw",     "--files-from-verbatim",
    "--group-by",      "--host",         "--iexclude",           "--iexclude-file",
    "--include-xattr", "--parent",       "--stdin-filename",     "--tag",
    "--time"};
// An `OptionGrammar` is given its names as spans, which own nothing. The joined array therefore
// needs a name of its own with static storage; calling `joined` inside the grammar's initialiser
// would leave the span pointing at a temporary that is gone. That is the reason for the two
// constants between each subcommand's tables and its grammar.
constexpr auto kResticBackupFlagNames = joined(kResticGlobalFlags, kResticBackupFlags);
constexpr auto kResticBackupValueNames = joined(kResticGlobalValues, kResticBackupValues);
// The pattern for the subcommands that follow is the same: a table of own flags, a table of own
// values, each joined with restic's global one, and a grammar over the result further down. A
// subcommand that lacks one of the two kinds has no table for it and uses the global names alone.
constexpr Names kResticCacheFlags[] = {"--cleanup", "--no-size"};
constexpr Names kResticCacheValues[] = {"--max-age"};
constexpr auto kResticCacheFlagNames = joined(kResticGlobalFlags, kResticCacheFlags);
constexpr auto kResticCacheValueNames = joined(kResticGlobalValues, kResticCacheValues);
// A subcommand with no options of its own gets a plain copy of the global table, so that each
// grammar below names its arrays in the same way. When such a subcommand gains an option, the copy
// is replaced by a `joined` call and the grammar stays as it is.
constexpr auto kResticCatFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticCatValueNames = std::to_array(kResticGlobalValues);
constexpr Names kResticCheckFlags[] = {"--read-data", "--with-cache"};
// --read-data is a flag and --read-data-subset takes a value, though the first is the beginning of
// the second. They stay apart because restic's grammars compare whole long names; a reader that
// accepted shortened ones would have to prefer the exact match.
constexpr Names kResticCheckValues[] = {"--read-data-subset"};
constexpr auto kResticCheckFlagNames = joined(kResticGlobalFlags, kResticCheckFlags);
constexpr auto kResticCheckValueNames = joined(kResticGlobalValues, kResticCheckValues);
// --metadata is a flag here, whereas rclone's table further down has both --metadata and the value
// option --metadata-mapper. The tables of the programs are separate, so a name can mean different
// things in each.
constexpr Names kResticDiffFlags[] = {"--metadata"};
constexpr auto kResticDiffFlagNames = joined(kResticGlobalFlags, kResticDiffFlags);
constexpr auto kResticDiffValueNames = std::to_array(kResticGlobalValues);
// With --target listed here, `restic dump --target out.tar latest /etc` leaves "latest" and "/etc"
// as operands. Its letter -t is a value letter in the dump grammar below for the same reason; the
// letter and the long name have to agree on whether a value follows.
constexpr Names kResticDumpValues[] = {"--archive", "--host", "--path", "--tag", "--target"};
constexpr auto kResticDumpFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticDumpValueNames = joined(kResticGlobalValues, kResticDumpValues);
constexpr auto kResticFeaturesFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticFeaturesValueNames = std::to_array(kResticGlobalValues);
// --blob, --pack and --tree only say what kind of ID the operands are, so they are flags and the
// IDs after them remain operands.
constexpr Names kResticFindFlags[] = {"--blob", "--human-readable", "--ignore-case",  "--long",
                                      "--pack", "--reverse",        "--show-pack-id", "--tree"};
// --newest and --oldest take a time, which may be written as several words in one quoted argument;
// it is one value all the same. Their letters N and O stand among the value letters of the find
// grammar.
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
// Most of these names share the beginning "--keep-" and one is even the beginning of others:
// --keep-within is a full name and also starts --keep-within-daily. Whole-name comparison keeps
// them apart. None has a role in `kResticRoles`; they are listed so that a count such as the 7 in
// `--keep-daily 7` isn't left over as an operand, which forget would take for a snapshot.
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
// All five options of generate take a path to write to, so they are values, although names such as
// --bash-completion look like switches.
constexpr Names kResticGenerateValues[] = {"--bash-completion", "--fish-completion", "--man",
                                           "--powershell-completion", "--zsh-completion"};
constexpr auto kResticGenerateFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticGenerateValueNames = joined(kResticGlobalValues, kResticGenerateValues);
constexpr auto kResticHelpFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticHelpValueNames = std::to_array(kResticGlobalValues);
// --from-insecure-no-password is a flag like its global counterpart without "from". The options
// with "from" describe a second repository, the one whose chunker parameters are copied.
constexpr Names kResticInitFlags[] = {"--copy-chunker-params", "--from-insecure-no-password"};
// This is the one table with --from-password-command, and that option starts a program. Listing it
// as a value is half of what is needed; the row in `kResticRoles` that passes its value to
// `command_line` is the other half. Without the row the value would be skipped like any other.
constexpr Names kResticInitValues[] = {"--from-key-hint",        "--from-password-command",
                                       "--from-password-file",   "--from-repo",
                                       "--from-repository-file", "--repository-version"};
constexpr auto kResticInitFlagNames = joined(kResticGlobalFlags, kResticInitFlags);
constexpr auto kResticInitValueNames = joined(kResticGlobalValues, kResticInitValues);
// The words add, list, passwd and remove stand after `key` as operands, and the options of the
// forms that take any are gathered in this one table. A line that gives `key list` an option of
// `key add` is thus read without complaint here; restic itself would refuse it.
constexpr Names kResticKeyValues[] = {"--host", "--new-password-file", "--user"};
constexpr auto kResticKeyFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticKeyValueNames = joined(kResticGlobalValues, kResticKeyValues);
constexpr auto kResticListFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticListValueNames = std::to_array(kResticGlobalValues);
constexpr Names kResticLsFlags[] = {"--human-readable", "--long", "--ncdu", "--recursive",
                                    "--reverse"};
// --sort takes a value here. In borg's diff table further down the same name is a flag, one more
// reason for not sharing tables between the programs.
constexpr Names kResticLsValues[] = {"--host", "--path", "--sort", "--tag"};
constexpr auto kResticLsFlagNames = joined(kResticGlobalFlags, kResticLsFlags);
constexpr auto kResticLsValueNames = joined(kResticGlobalValues, kResticLsValues);
constexpr Names kResticMigrateFlags[] = {"--force"};
constexpr auto kResticMigrateFlagNames = joined(kResticGlobalFlags, kResticMigrateFlags);
constexpr auto kResticMigrateValueNames = std::to_array(kResticGlobalValues);
constexpr Names kResticMountFlags[] = {"--allow-other", "--no-default-permissions", "--owner-root"};
// The templates are text for restic to fill in when it names folders. They may contain "%" signs
// and slashes but start no program, so they have no role and are listed just to keep them out of
// the operands.
constexpr Names kResticMountValues[] = {"--host", "--path", "--path-template", "--tag",
                                        "--time-template"};
constexpr auto kResticMountFlagNames = joined(kResticGlobalFlags, kResticMountFlags);
constexpr auto kResticMountValueNames = joined(kResticGlobalValues, kResticMountValues);
constexpr auto kResticOptionsFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticOptionsValueNames = std::to_array(kResticGlobalValues);
constexpr Names kResticPruneFlags[] = {"--dry-run", "--repack-cacheable-only", "--repack-small",
                                       "--repack-uncompressed"};
// --unsafe-recover-no-free-space takes a value despite its name, so it can't be moved among the
// flags. The two size limits appear in the forget table as well, since forget can prune on its
// own; an option that prune gains for repacking may have to be added in both places.
constexpr Names kResticPruneValues[] = {"--max-repack-size", "--max-unused",
                                        "--unsafe-recover-no-free-space"};
constexpr auto kResticPruneFlagNames = joined(kResticGlobalFlags, kResticPruneFlags);
constexpr auto kResticPruneValueNames = joined(kResticGlobalValues, kResticPruneValues);
// The same --read-all-packs stands in the repair table, because `repair index` does what
// `rebuild-index` does.
constexpr Names kResticRebuildIndexFlags[] = {"--read-all-packs"};
constexpr auto kResticRebuildIndexFlagNames = joined(kResticGlobalFlags, kResticRebuildIndexFlags);
constexpr auto kResticRebuildIndexValueNames = std::to_array(kResticGlobalValues);
constexpr auto kResticRecoverFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticRecoverValueNames = std::to_array(kResticGlobalValues);
// repair has subcommands of its own, such as `repair index` and `repair snapshots`. They aren't
// told apart: the word after "repair" is read as an operand and the options of all its forms are
// pooled here and in the table of values.
constexpr Names kResticRepairFlags[] = {"--dry-run", "--forget", "--read-all-packs"};
constexpr Names kResticRepairValues[] = {"--host", "--path", "--tag"};
constexpr auto kResticRepairFlagNames = joined(kResticGlobalFlags, kResticRepairFlags);
constexpr auto kResticRepairValueNames = joined(kResticGlobalValues, kResticRepairValues);
constexpr Names kResticRestoreFlags[] = {"--delete", "--dry-run", "--sparse", "--verify"};
// The names beginning with "--i" come in pairs, --include and --iinclude, --exclude and
// --iexclude. With whole-name comparison each spelling has to be listed by itself; a missing one
// would be an unknown option and not fall back on its neighbour.
constexpr Names kResticRestoreValues[] = {
    "--exclude",       "--exclude-file", "--exclude-xattr", "--host",    "--iexclude",
    "--iexclude-file", "--iinclude",     "--iinclude-file", "--include", "--include-file",
    "--include-xattr", "--overwrite",    "--path",          "--tag",     "--target"};
constexpr auto kResticRestoreFlagNames = joined(kResticGlobalFlags, kResticRestoreFlags);
constexpr auto kResticRestoreValueNames = joined(kResticGlobalValues, kResticRestoreValues);
constexpr Names kResticRewriteFlags[] = {"--dry-run", "--forget", "--snapshot-summary"};
// --new-host and --new-time change what a snapshot records, while --host and --path select
// snapshots. Both kinds take a value and none is a command, so the difference doesn't show in the
// grammar.
constexpr Names kResticRewriteValues[] = {"--exclude",  "--exclude-file",  "--host",
                                          "--iexclude", "--iexclude-file", "--new-host",
                                          "--new-time", "--path",          "--tag"};
constexpr auto kResticRewriteFlagNames = joined(kResticGlobalFlags, kResticRewriteFlags);
constexpr auto kResticRewriteValueNames = joined(kResticGlobalValues, kResticRewriteValues);
// The value is where the new binary is written. It is a file and not a program to start now, and
// so it has no row in `kResticRoles`.
constexpr Names kResticSelfUpdateValues[] = {"--output"};
constexpr auto kResticSelfUpdateFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticSelfUpdateValueNames = joined(kResticGlobalValues, kResticSelfUpdateValues);
constexpr Names kResticSnapshotsFlags[] = {"--compact"};
// --latest needs a count here: in `restic snapshots --latest 1` the 1 is its value. The bare word
// "latest" given to other subcommands is a snapshot's name and stays an operand.
constexpr Names kResticSnapshotsValues[] = {"--group-by", "--host", "--latest", "--path", "--tag"};
constexpr auto kResticSnapshotsFlagNames = joined(kResticGlobalFlags, kResticSnapshotsFlags);
constexpr auto kResticSnapshotsValueNames = joined(kResticGlobalValues, kResticSnapshotsValues);
constexpr Names kResticStatsValues[] = {"--host", "--mode", "--path", "--tag"};
constexpr auto kResticStatsFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticStatsValueNames = joined(kResticGlobalValues, kResticStatsValues);
// "--tag" here is the option that selects snapshots by an existing tag, and shares its text with
// the subcommand "tag" except for the dashes. --add, --remove and --set take the tags to write.
constexpr Names kResticTagValues[] = {"--add", "--host", "--path", "--remove", "--set", "--tag"};
constexpr auto kResticTagFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticTagValueNames = joined(kResticGlobalValues, kResticTagValues);
constexpr Names kResticUnlockFlags[] = {"--remove-all"};
constexpr auto kResticUnlockFlagNames = joined(kResticGlobalFlags, kResticUnlockFlags);
constexpr auto kResticUnlockValueNames = std::to_array(kResticGlobalValues);
constexpr auto kResticVersionFlagNames = std::to_array(kResticGlobalFlags);
constexpr auto kResticVersionValueNames = std::to_array(kResticGlobalValues);
// A row ties an option to the way its value is read; here each has Use::Text and a function that
// turns the value into runs. A letter is written bare and a long name with its dashes, so -o and
// --option need a row each. The table is shared by the program and its subcommands, though just
// init lists --from-password-command. An option with no row is read for its place on the line and
// its value is then left alone.
constexpr ValueUse kResticRoles[] = {{"o", Use::Text, restic_option},
                                     {"--option", Use::Text, restic_option},
                                     {"--password-command", Use::Text, command_line},
                                     {"--from-password-command", Use::Text, command_line}};
constexpr OptionGrammar restic_options(std::string_view flag_letters,
                                       std::string_view value_letters,
                                       std::span<const Names> flag_names,
                                       std::span<const Names> value_names) {
  // Two settings are the same for each restic subcommand. Long names must be given whole, as cobra
  // demands, so "--pass" is an unknown option and not --password-file or --password-command.
  // Options may stand after operands, so `restic backup dir -r repo` still gives -r its value. The
  // string and the spans are kept as views, so the arguments must outlive the grammar; literals
  // and namespace constants do.
  return {.flag_letters = flag_letters,
          .value_letters = value_letters,
          .flag_names = flag_names,
          .value_names = value_names,
          .whole_long_names = true,
          .permutes = true};
}
// -f, -n and -x stand alone, while -e, -g and -H each take what follows, in the same word or in
// the next one. That matters most with --stdin-from-command, where a value mistaken for an operand
// would become part of the command.
constexpr OptionGrammar kResticBackupOptions =
    restic_options("fhnqvx", "Hegopr", kResticBackupFlagNames, kResticBackupValueNames);
// The letters h, q and v as flags and o, p and r as values occur in each restic grammar, because
// the global options may follow the subcommand. Only letters beyond those six tell the subcommands
// apart. The o has to be in each list: `restic cache -o sftp.command=x` must reach `restic_option`
// just as it does before the subcommand.
constexpr OptionGrammar kResticCacheOptions =
    restic_options("hqv", "opr", kResticCacheFlagNames, kResticCacheValueNames);
constexpr OptionGrammar kResticCatOptions =
    restic_options("hqv", "opr", kResticCatFlagNames, kResticCatValueNames);
constexpr OptionGrammar kResticCheckOptions =
    restic_options("hqv", "opr", kResticCheckFlagNames, kResticCheckValueNames);
constexpr OptionGrammar kResticDiffOptions =
    restic_options("hqv", "opr", kResticDiffFlagNames, kResticDiffValueNames);
// a and t join the global value letters for --archive and --target, so `restic dump -a zip latest
// /` leaves two operands and not three.
constexpr OptionGrammar kResticDumpOptions =
    restic_options("hqv", "Haoprt", kResticDumpFlagNames, kResticDumpValueNames);
constexpr OptionGrammar kResticFeaturesOptions =
    restic_options("hqv", "opr", kResticFeaturesFlagNames, kResticFeaturesValueNames);
// -i is a flag here and -s takes a value. In the restore grammar -i takes a value, and in the
// rewrite grammar -s is a flag. One letter list for the whole program couldn't serve these, which
// is why each subcommand has its own.
constexpr OptionGrammar kResticFindOptions =
    restic_options("hilqv", "HNOoprs", kResticFindFlagNames, kResticFindValueNames);
// -l takes a count here: `restic forget -l 3` uses up the 3. For ls and find it is a flag, so in
// `restic ls -l latest` the word "latest" stays an operand. Copying a letter string from one
// subcommand to another would shift what counts as a value.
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
// H and s take values here and l stands alone. A cluster such as "-lHbox" is read from the left:
// l, then H with the rest of the word, "box", as its value. The order of the letters within these
// strings doesn't matter, just which of the two strings a letter is in.
constexpr OptionGrammar kResticLsOptions =
    restic_options("hlqv", "Hoprs", kResticLsFlagNames, kResticLsValueNames);
constexpr OptionGrammar kResticMigrateOptions =
    restic_options("fhqv", "opr", kResticMigrateFlagNames, kResticMigrateValueNames);
constexpr OptionGrammar kResticMountOptions =
    restic_options("hqv", "Hopr", kResticMountFlagNames, kResticMountValueNames);
constexpr OptionGrammar kResticOptionsOptions =
    restic_options("hqv", "opr", kResticOptionsFlagNames, kResticOptionsValueNames);
// n is a flag as in the other grammars with --dry-run that give it a letter. restore also has
// --dry-run, but its grammar has no n, so there just the long name is known.
constexpr OptionGrammar kResticPruneOptions =
    restic_options("hnqv", "opr", kResticPruneFlagNames, kResticPruneValueNames);
constexpr OptionGrammar kResticRebuildIndexOptions =
    restic_options("hqv", "opr", kResticRebuildIndexFlagNames, kResticRebuildIndexValueNames);
constexpr OptionGrammar kResticRecoverOptions =
    restic_options("hqv", "opr", kResticRecoverFlagNames, kResticRecoverValueNames);
// As with the long names, the letters of all of repair's forms are pooled: n for the forms with a
// dry run, H for the form that selects snapshots by host.
constexpr OptionGrammar kResticRepairOptions =
    restic_options("hnqv", "Hopr", kResticRepairFlagNames, kResticRepairValueNames);
// e, i and t all take a value, so `restic restore -t out -i etc latest` has the single operand
// "latest". i is the letter to watch, as find reads it as a flag.
constexpr OptionGrammar kResticRestoreOptions =
    restic_options("hqv", "Heioprt", kResticRestoreFlagNames, kResticRestoreValueNames);
constexpr OptionGrammar kResticRewriteOptions =
    restic_options("hnqsv", "Heopr", kResticRewriteFlagNames, kResticRewriteValueNames);
constexpr OptionGrammar kResticSelfUpdateOptions =
    restic_options("hqv", "opr", kResticSelfUpdateFlagNames, kResticSelfUpdateValueNames);
// c stands for --compact as in forget, and g takes the value of --group-by as in forget and
// backup. These letters agree wherever they occur in restic's grammars, unlike i, l and s.
constexpr OptionGrammar kResticSnapshotsOptions =
    restic_options("chqv", "Hgopr", kResticSnapshotsFlagNames, kResticSnapshotsValueNames);
constexpr OptionGrammar kResticStatsOptions =
    restic_options("hqv", "Hopr", kResticStatsFlagNames, kResticStatsValueNames);
constexpr OptionGrammar kResticTagOptions =
    restic_options("hqv", "Hopr", kResticTagFlagNames, kResticTagValueNames);
constexpr OptionGrammar kResticUnlockOptions =
    restic_options("hqv", "opr", kResticUnlockFlagNames, kResticUnlockValueNames);
// Even version has a full grammar, because restic's global options, with their commands, are
// accepted after it too. Leaving it with no options would make `restic version --password-command
// x` an unreadable line and not one whose command is known.
constexpr OptionGrammar kResticVersionOptions =
    restic_options("hqv", "opr", kResticVersionFlagNames, kResticVersionValueNames);
// restic backup --stdin-from-command saves what its command prints.
std::optional<std::vector<Word>> restic_backup_command(std::span<const Word> words) {
  // The start of the word is compared, so that "--stdin-from-command=true" counts too. Each word
  // is looked at, whether it is an option, a value or an operand. A value that merely looks like
  // the option therefore also sends the operands on as a command, which asks more of the line and
  // not less.
  const bool from_command = std::any_of(words.begin(), words.end(), [](const Word& word) {
    return word.text.starts_with("--stdin-from-command");
  });
  // Without the option the operands are files to save. The empty vector says that backup runs no
  // command of its own; returning them would have `restic backup rm` judged as a call of rm.
  if (!from_command) return std::vector<Word>{};
  std::vector<Word> all = {literal_word("restic")};
  all.insert(all.end(), words.begin(), words.end());
  // `command_after_operands` isn't used here, because restic takes its own options among the
  // operands, and there is no operand such as an archive to step over. The words are read with the
  // ordinary backup grammar, behind a placeholder for slot 0. A literal name is enough for it, as
  // reading starts at 1.
  const ReadWords read = read_words(kResticBackupOptions, all, 1);
  // A value that may be no text moves where the command starts.
  if (read.unknown || !read.bare_options.empty()) return std::nullopt;
  // The operands are gathered one by one because restic's options may lie between them:
  // `--stdin-from-command pg_dump --tag db app` gives "pg_dump app". After a "--" the options end,
  // so in `-- pg_dump -x app` the -x is pg_dump's and stays in the command, while without the "--"
  // it would be restic's own --one-file-system. With no operands the result is empty.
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
// A command given through the environment goes to the same reader as its option. The name in the
// third row is a pattern for a whole family, and it is in this kind of row that the last field is
// true; `rclone_variable` then has to look at the name itself, which is why it receives the
// assignment and not just the value.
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
// As borg takes a unique beginning of a long name, these lists must be complete even where a value
// is of no interest. "--rs" can be read as --rsh because no other name starts so; "--remote" fits
// --remote-buffer, --remote-path and --remote-ratelimit. If the other two were missing, it would
// seem to be --remote-path, although borg itself would refuse it.
constexpr Names kBorgCommonValues[] = {
    "--debug-profile",    "--debug-topic", "--lock-wait", "--remote-buffer", "--remote-path",
    "--remote-ratelimit", "--rsh",         "--umask",     "--upload-buffer", "--upload-ratelimit"};
// borg's filter for a tar it exports or imports: "auto" picks one by the
// file's name.
std::vector<ValueRun> tar_filter(const Word& value) {
  // The value has to be literal before it may be dismissed: a word settled only when the line runs
  // might become something other than "auto". Such a word goes to `command_line` like a named
  // filter, for instance "zstd -19".
  if (is_literal(value) && value.text == "auto") return {};
  return command_line(value);
}
// --rsh holds a command with its arguments and is split into words by `command_line`.
// --remote-path is marked as a shell line because ssh passes it to a shell on the other side, so
// operators in it would take effect. --tar-filter is listed by export-tar and import-tar alone,
// but the one table serves the whole program.
constexpr ValueUse kBorgRoles[] = {{"--rsh", Use::Text, command_line},
                                   {"--remote-path", Use::ShellLine},
                                   {"--tar-filter", Use::Text, tar_filter}};
constexpr OptionGrammar borg_options(std::string_view flag_letters, std::string_view value_letters,
                                     std::span<const Names> flag_names,
                                     std::span<const Names> value_names) {
  // Unlike `restic_options`, this doesn't set `whole_long_names`, since argparse accepts shortened
  // names. It does set `permutes`, as borg reads options after the archive too;
  // `kBorgWithLockOptions` turns that off again for its own use.
  return {.flag_letters = flag_letters,
          .value_letters = value_letters,
          .flag_names = flag_names,
          .value_names = value_names,
          .permutes = true};
}
// The four tables that pass the common arrays as they are, for benchmark, break-lock, rename and
// umount, have no options of their own. The plain arrays convert to spans directly, so no named
// copy is made as it is for restic. An empty string of value letters means that no single-letter
// option takes a value.
constexpr OptionGrammar kBorgBenchmarkOptions =
    borg_options("hpv", "", kBorgCommonFlags, kBorgCommonValues);
constexpr OptionGrammar kBorgBreakLockOptions =
    borg_options("hpv", "", kBorgCommonFlags, kBorgCommonValues);
constexpr Names kBorgCheckFlags[] = {"--archives-only", "--repair", "--repository-only",
                                     "--save-space", "--verify-data"};
// --sort-by takes a value and has no shorter neighbour in this table, so "--sort name" is the same
// option with the value "name". In diff, --sort is a full name and a flag, and the word after it
// stays an operand. The meaning of a shortened name depends on the subcommand's own list.
constexpr Names kBorgCheckValues[] = {"--first",        "--glob-archives", "--last",
                                      "--max-duration", "--prefix",        "--sort-by"};
constexpr auto kBorgCheckFlagNames = joined(kBorgCommonFlags, kBorgCheckFlags);
constexpr auto kBorgCheckValueNames = joined(kBorgCommonValues, kBorgCheckValues);
// P and a are the letters of --prefix and --glob-archives. They recur with the same meaning in the
// grammars of info, list, mount and prune, the other subcommands that select archives by name.
constexpr OptionGrammar kBorgCheckOptions =
    borg_options("hpv", "Pa", kBorgCheckFlagNames, kBorgCheckValueNames);
constexpr Names kBorgCompactFlags[] = {"--cleanup-commits"};
// --threshold takes a percentage. It has no letter, so the grammar below has no value letters.
constexpr Names kBorgCompactValues[] = {"--threshold"};
constexpr auto kBorgCompactFlagNames = joined(kBorgCommonFlags, kBorgCompactFlags);
constexpr auto kBorgCompactValueNames = joined(kBorgCommonValues, kBorgCompactValues);
constexpr OptionGrammar kBorgCompactOptions =
    borg_options("hpv", "", kBorgCompactFlagNames, kBorgCompactValueNames);
constexpr Names kBorgConfigFlags[] = {"--cache", "--delete", "--list"};
constexpr auto kBorgConfigFlagNames = joined(kBorgCommonFlags, kBorgConfigFlags);
// c, d and l are flags here, for --cache, --delete and --list. For create and prune -c takes a
// value, and for prune -d does too. In `borg config -c repo key` both words are operands; read
// with create's letters, "repo" would vanish into -c.
constexpr OptionGrammar kBorgConfigOptions =
    borg_options("cdhlpv", "", kBorgConfigFlagNames, kBorgCommonValues);
// --content-from-command and --paths-from-command are flags: the command follows the archive as
// further operands, where `borg_create_command` finds it. --paths-from-stdin starts like the
// second but runs nothing. The old and new names for the same thing, such as --numeric-owner and
// --numeric-ids, both stay listed, since a line may use either.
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
// In `borg create --content-from-command --stdin-name db.sql repo::a pg_dump app` the first
// operand must be "repo::a", as one operand is stepped over to reach the command. A value option
// missing from this table would make its value the first operand, and the archive's name would
// then be taken for the program.
constexpr Names kBorgCreateValues[] = {
    "--checkpoint-interval", "--chunker-params", "--comment",
    "--compression",         "--exclude",        "--exclude-from",
    "--exclude-if-present",  "--files-cache",    "--filter",
    "--paths-delimiter",     "--pattern",        "--patterns-from",
    "--stdin-group",         "--stdin-mode",     "--stdin-name",
    "--stdin-user",          "--timestamp"};
// As with restic, the joined names live in constants because the grammar keeps spans into them.
// Here the tables also decide what a shortened name may stand for, so the common names must be in
// the same array as create's: "--st" could be --stats, --stdin-name or several others just because
// all are present.
constexpr auto kBorgCreateFlagNames = joined(kBorgCommonFlags, kBorgCreateFlags);
constexpr auto kBorgCreateValueNames = joined(kBorgCommonValues, kBorgCreateValues);
// C and c both take a value, for the compression and for the checkpoint interval; case is
// significant. e takes a pattern. The flags n, s and x are those of --dry-run, --stats and
// --one-file-system, so `borg create -sx repo::a dir` has two operands.
constexpr OptionGrammar kBorgCreateOptions =
    borg_options("hnpsvx", "Cce", kBorgCreateFlagNames, kBorgCreateValueNames);
// debug is a family of subcommands. Their names, such as "dump-manifest", are read as operands,
// and the options that some of them take are pooled in these two tables. None of them names a
// program.
constexpr Names kBorgDebugFlags[] = {"--ghost"};
constexpr Names kBorgDebugValues[] = {"--offset", "--segment"};
constexpr auto kBorgDebugFlagNames = joined(kBorgCommonFlags, kBorgDebugFlags);
constexpr auto kBorgDebugValueNames = joined(kBorgCommonValues, kBorgDebugValues);
constexpr OptionGrammar kBorgDebugOptions =
    borg_options("hpv", "", kBorgDebugFlagNames, kBorgDebugValueNames);
// --json-lines is the one name here that starts with "--json", so "--json" is read as its short
// form. In the list table both names stand, and there "--json" is a full name. Both are flags, so
// the operands come out the same.
constexpr Names kBorgDiffFlags[] = {"--content-only",  "--json-lines",          "--numeric-ids",
                                    "--numeric-owner", "--same-chunker-params", "--sort"};
constexpr Names kBorgDiffValues[] = {"--exclude", "--exclude-from", "--pattern", "--patterns-from"};
constexpr auto kBorgDiffFlagNames = joined(kBorgCommonFlags, kBorgDiffFlags);
constexpr auto kBorgDiffValueNames = joined(kBorgCommonValues, kBorgDiffValues);
constexpr OptionGrammar kBorgDiffOptions =
    borg_options("hpv", "e", kBorgDiffFlagNames, kBorgDiffValueNames);
constexpr Names kBorgExportTarFlags[] = {"--list"};
// --tar-filter must be listed as a value for its role in `kBorgRoles` to have anything to read.
// Its value is a program that the tar stream passes through, named with its arguments, unless it
// is "auto".
constexpr Names kBorgExportTarValues[] = {"--exclude",       "--exclude-from",     "--pattern",
                                          "--patterns-from", "--strip-components", "--tar-filter"};
constexpr auto kBorgExportTarFlagNames = joined(kBorgCommonFlags, kBorgExportTarFlags);
constexpr auto kBorgExportTarValueNames = joined(kBorgCommonValues, kBorgExportTarValues);
constexpr OptionGrammar kBorgExportTarOptions =
    borg_options("hpv", "e", kBorgExportTarFlagNames, kBorgExportTarValueNames);
// --stdout and --strip-components, from the next table, begin alike, but one stands alone and the
// other takes a count. "--st" therefore can't be settled, and it matters: a wrong choice would
// shift the archive's place among the operands.
constexpr Names kBorgExtractFlags[] = {
    "--dry-run",  "--list",        "--noacls",        "--nobsdflags", "--noflags",
    "--noxattrs", "--numeric-ids", "--numeric-owner", "--sparse",     "--stdout"};
constexpr Names kBorgExtractValues[] = {"--exclude", "--exclude-from", "--pattern",
                                        "--patterns-from", "--strip-components"};
constexpr auto kBorgExtractFlagNames = joined(kBorgCommonFlags, kBorgExtractFlags);
constexpr auto kBorgExtractValueNames = joined(kBorgCommonValues, kBorgExtractValues);
constexpr OptionGrammar kBorgExtractOptions =
    borg_options("hnpv", "e", kBorgExtractFlagNames, kBorgExtractValueNames);
// The topic, as in `borg help patterns`, is an operand. Both options merely choose which part of
// the text is shown.
constexpr Names kBorgHelpFlags[] = {"--epilog-only", "--usage-only"};
constexpr auto kBorgHelpFlagNames = joined(kBorgCommonFlags, kBorgHelpFlags);
constexpr OptionGrammar kBorgHelpOptions =
    borg_options("hpv", "", kBorgHelpFlagNames, kBorgCommonValues);
constexpr Names kBorgImportTarFlags[] = {"--ignore-zeros", "--json", "--list", "--stats"};
// import-tar both reads a tar, hence --tar-filter, and creates an archive, hence the compression,
// chunker and timestamp options that it shares with create. An option that create gains for
// writing archives may belong here too. C and c take values in its grammar as they do in create's.
constexpr Names kBorgImportTarValues[] = {
    "--checkpoint-interval", "--chunker-params", "--comment", "--compression", "--filter",
    "--tar-filter",          "--timestamp"};
constexpr auto kBorgImportTarFlagNames = joined(kBorgCommonFlags, kBorgImportTarFlags);
constexpr auto kBorgImportTarValueNames = joined(kBorgCommonValues, kBorgImportTarValues);
constexpr OptionGrammar kBorgImportTarOptions =
    borg_options("hpsv", "Cc", kBorgImportTarFlagNames, kBorgImportTarValueNames);
constexpr Names kBorgInfoFlags[] = {"--json"};
// --first and --last take a count of archives, so `borg info --last 1 repo` has the one operand
// "repo".
constexpr Names kBorgInfoValues[] = {"--first", "--glob-archives", "--last", "--prefix",
                                     "--sort-by"};
constexpr auto kBorgInfoFlagNames = joined(kBorgCommonFlags, kBorgInfoFlags);
constexpr auto kBorgInfoValueNames = joined(kBorgCommonValues, kBorgInfoValues);
constexpr OptionGrammar kBorgInfoOptions =
    borg_options("hpv", "Pa", kBorgInfoFlagNames, kBorgInfoValueNames);
constexpr Names kBorgInitFlags[] = {"--append-only", "--make-parent-dirs"};
// The value of --encryption is a mode and not a program. It is listed, with the letter e, so that
// the mode isn't taken for the repository.
constexpr Names kBorgInitValues[] = {"--encryption", "--storage-quota"};
constexpr auto kBorgInitFlagNames = joined(kBorgCommonFlags, kBorgInitFlags);
constexpr auto kBorgInitValueNames = joined(kBorgCommonValues, kBorgInitValues);
// e means --encryption here and --exclude in create, diff, export-tar, extract, list, mount and
// recreate. It takes a value in either case, so the words are counted alike.
constexpr OptionGrammar kBorgInitOptions =
    borg_options("hpv", "e", kBorgInitFlagNames, kBorgInitValueNames);
// Both options choose a form for an exported key. The words export, import and change-passphrase
// after "key" are operands, as in debug.
constexpr Names kBorgKeyFlags[] = {"--paper", "--qr-html"};
constexpr auto kBorgKeyFlagNames = joined(kBorgCommonFlags, kBorgKeyFlags);
constexpr OptionGrammar kBorgKeyOptions =
    borg_options("hpv", "", kBorgKeyFlagNames, kBorgCommonValues);
constexpr Names kBorgListFlags[] = {"--consider-checkpoints", "--json", "--json-lines", "--short"};
// --format holds a template with keys in braces that borg fills in itself; nothing in it is
// started. It is listed as a value because such a template often contains spaces and would look
// odd, but harmless to the count, only if it is known to belong to the option.
constexpr Names kBorgListValues[] = {
    "--exclude", "--exclude-from", "--first",         "--format", "--glob-archives",
    "--last",    "--pattern",      "--patterns-from", "--prefix", "--sort-by"};
constexpr auto kBorgListFlagNames = joined(kBorgCommonFlags, kBorgListFlags);
constexpr auto kBorgListValueNames = joined(kBorgCommonValues, kBorgListValues);
constexpr OptionGrammar kBorgListOptions =
    borg_options("hpv", "Pae", kBorgListFlagNames, kBorgListValueNames);
constexpr Names kBorgMountFlags[] = {"--consider-checkpoints", "--foreground", "--numeric-ids",
                                     "--numeric-owner"};
// The options are those of list for choosing archives and those of extract for choosing files, as
// a mount shows both.
constexpr Names kBorgMountValues[] = {
    "--exclude", "--exclude-from",  "--first",  "--glob-archives", "--last",
    "--pattern", "--patterns-from", "--prefix", "--sort-by",       "--strip-components"};
constexpr auto kBorgMountFlagNames = joined(kBorgCommonFlags, kBorgMountFlags);
constexpr auto kBorgMountValueNames = joined(kBorgCommonValues, kBorgMountValues);
// o takes the mount options and exists as a letter alone: the tables above have no long name for
// it. f is the letter of --foreground. In `borg mount -f -o ro repo dir` the operands are "repo"
// and "dir", and "ro" belongs to -o.
constexpr OptionGrammar kBorgMountOptions =
    borg_options("fhpv", "Paeo", kBorgMountFlagNames, kBorgMountValueNames);
constexpr Names kBorgPruneFlags[] = {"--dry-run", "--force", "--list", "--save-space", "--stats"};
// Shortened names are common here. "--keep-d" can only be --keep-daily, but "--keep-m" fits
// --keep-minutely and --keep-monthly, and "--keep-w" fits --keep-weekly and --keep-within. All the
// candidates take a value, so even an unsettled one has a known shape.
constexpr Names kBorgPruneValues[] = {"--checkpoint-interval", "--glob-archives", "--keep-daily",
                                      "--keep-hourly",         "--keep-last",     "--keep-minutely",
                                      "--keep-monthly",        "--keep-secondly", "--keep-weekly",
                                      "--keep-within",         "--keep-yearly",   "--prefix"};
constexpr auto kBorgPruneFlagNames = joined(kBorgCommonFlags, kBorgPruneFlags);
constexpr auto kBorgPruneValueNames = joined(kBorgCommonValues, kBorgPruneValues);
// Each of these value letters takes what follows: in `borg prune -d 7 -w 4 repo` the operand is
// "repo". H is a value letter here and not a second form of the flag h.
constexpr OptionGrammar kBorgPruneOptions =
    borg_options("hnpsv", "HPacdmwy", kBorgPruneFlagNames, kBorgPruneValueNames);
constexpr Names kBorgRecreateFlags[] = {"--dry-run", "--exclude-caches", "--keep-exclude-tags",
                                        "--list", "--stats"};
// recreate writes archives anew, so it has create's options for patterns, chunks and compression
// beside --target, which names the new archive. What it overwrites is its own data; no option here
// starts a program, and the roles that matter for it are those of the common --rsh and
// --remote-path.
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
// rename takes the archive and the new name as operands and adds nothing to the common options.
// These are still needed, as --rsh can start a program on any subcommand that reaches a
// repository.
constexpr OptionGrammar kBorgRenameOptions =
    borg_options("hpv", "", kBorgCommonFlags, kBorgCommonValues);
constexpr Names kBorgServeFlags[] = {"--append-only"};
// --restrict-to-path and --restrict-to-repository may be repeated, and each occurrence takes its
// own path. "--restrict-to" alone could be either one; both take a value.
constexpr Names kBorgServeValues[] = {"--restrict-to-path", "--restrict-to-repository",
                                      "--storage-quota"};
constexpr auto kBorgServeFlagNames = joined(kBorgCommonFlags, kBorgServeFlags);
constexpr auto kBorgServeValueNames = joined(kBorgCommonValues, kBorgServeValues);
constexpr OptionGrammar kBorgServeOptions =
    borg_options("hpv", "", kBorgServeFlagNames, kBorgServeValueNames);
// The operand is the folder where the archive was mounted. The common options are accepted as
// everywhere in borg 1, though umount opens no repository.
constexpr OptionGrammar kBorgUmountOptions =
    borg_options("hpv", "", kBorgCommonFlags, kBorgCommonValues);
// --tam and --disable-tam are two names, not one with a negation, and --force may be shortened
// like the rest. None of them takes a value, so the grammar below joins just the flags and uses
// the common value names unchanged.
constexpr Names kBorgUpgradeFlags[] = {"--disable-tam", "--dry-run", "--force", "--inplace",
                                       "--tam"};
constexpr auto kBorgUpgradeFlagNames = joined(kBorgCommonFlags, kBorgUpgradeFlags);
constexpr OptionGrammar kBorgUpgradeOptions =
    borg_options("hnpv", "", kBorgUpgradeFlagNames, kBorgCommonValues);
// Its options stand before the command; the command's words are its own.
constexpr OptionGrammar kBorgWithLockOptions = [] {
  // The grammar is built by a function called on the spot, so that it can start from
  // `borg_options` and change one field while the result stays a constant. With options read among
  // the operands, `borg with-lock repo rsync -v a b` would give -v to borg, and an option that
  // rsync has and borg lacks would make the line unreadable. `command_after_operands` would stop
  // at the repository anyway, but ordinary reading of the subcommand uses this grammar too.
  OptionGrammar options = borg_options("hpv", "", kBorgCommonFlags, kBorgCommonValues);
  options.permutes = false;
  return options;
}();
// borg create --content-from-command or --paths-from-command: the command
// after the archive (after "--").
std::optional<std::vector<Word>> borg_create_command(std::span<const Word> words) {
  // Beginnings are compared, since argparse accepts a shortened name. "--paths-from-c" is the
  // shortest text that tells --paths-from-command from --paths-from-stdin, which reads paths and
  // runs nothing. Any word may match, not just one read as an option; a false match makes the
  // paths after the archive be judged as a command.
  const bool from_command = std::any_of(words.begin(), words.end(), [](const Word& word) {
    return word.text.starts_with("--content-from") || word.text.starts_with("--paths-from-c");
  });
  if (!from_command) return std::vector<Word>{};
  // One operand, the archive, is stepped over: `borg create --content-from-command repo::a pg_dump
  // app` gives "pg_dump app". The ordinary create grammar can be passed as it is, because
  // `command_after_operands` makes its own copy that stops at the first operand.
  return command_after_operands(words, kBorgCreateOptions, 1);
}
// borg with-lock REPOSITORY COMMAND ...
std::optional<std::vector<Word>> borg_locked_command(std::span<const Word> words) {
  // Here the operand stepped over is the repository. No option has to be looked for first, as
  // running a command is the whole purpose of with-lock; a line without one gives an empty
  // command.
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
// --version is known before the subcommand and not after it. This matters for shortened names:
// here "--ver" fits both --verbose and --version, while for most subcommands it can only be
// --verbose. Adding --version to the common flags would change that reading for each of them.
constexpr auto kBorgTopFlags = joined(kBorgCommonFlags, kBorgVersion);
// The first four variables do the work of an option or a prompt: BORG_RSH is read as --rsh is, and
// BORG_REMOTE_PATH as a shell line like --remote-path. The passphrase commands have no option in
// borg 1, so these rows are the one place where they are seen.
constexpr ValueUse kBorgEnvironment[] = {{"BORG_RSH", Use::Text, command_line},
                                         {"BORG_PASSCOMMAND", Use::Text, command_line},
                                         {"BORG_NEW_PASSCOMMAND", Use::Text, command_line},
                                         {"BORG_REMOTE_PATH", Use::ShellLine},
                                         // Python's logging setup, which evaluates its text.
                                         {"BORG_LOGGING_CONF", Use::Settings}};

// rclone (cobra and pflag: options anywhere among the operands, long names
// never shortened), as rclone 1.60 (Debian 12) takes them, with the newer
// names that run commands (1.66 to 1.69, Homebrew's). Its global options
// stand before the subcommand and after it: each subcommand's table lists
// its own options and reads the others by the program's. Sorted, looked up
// by halving (640 names).
constexpr Names kRcloneGlobalFlags[] = {"--ask-password",
                                        "--auto-confirm",
                                        "--azureblob-archive-tier-delete",
                                        "--azureblob-disable-checksum",
                                        "--azureblob-memory-pool-use-mmap",
                                        "--azureblob-no-head-object",
                                        "--azureblob-use-emulator",
                                        "--azureblob-use-msi",
                                        "--b2-disable-checksum",
                                        "--b2-hard-delete",
                                        "--b2-memory-pool-use-mmap",
                                        "--b2-versions",
                                        "--cache-chunk-no-memory",
                                        "--cache-db-purge",
                                        "--cache-writes",
                                        "--check-first",
                                        "--checksum",
                                        "--chunker-fail-hard",
                                        "--copy-links",
                                        "--crypt-directory-name-encryption",
                                        "--crypt-no-data-encryption",
                                        "--crypt-server-side-across-configs",
                                        "--crypt-show-mapping",
                                        "--delete-after",
                                        "--delete-before",
                                        "--delete-during",
                                        "--delete-excluded",
                                        "--disable-http-keep-alives",
                                        "--disable-http2",
                                        "--drive-acknowledge-abuse",
                                        "--drive-allow-import-name-change",
                                        "--drive-auth-owner-only",
                                        "--drive-copy-shortcut-content",
                                        "--drive-disable-http2",
                                        "--drive-keep-revision-forever",
                                        "--drive-server-side-across-configs",
                                        "--drive-shared-with-me",
                                        "--drive-size-as-quota",
                                        "--drive-skip-checksum-gphotos",
                                        "--drive-skip-dangling-shortcuts",
                                        "--drive-skip-gdocs",
                                        "--drive-skip-shortcuts",
                                        "--drive-starred-only",
                                        "--drive-stop-on-download-limit",
                                        "--drive-stop-on-upload-limit",
                                        "--drive-trashed-only",
                                        "--drive-use-created-date",
                                        "--drive-use-shared-date",
                                        "--drive-use-trash",
                                        "--dropbox-shared-files",
                                        "--dropbox-shared-folders",
                                        "--dry-run",
                                        "--dump-bodies",
                                        "--dump-headers",
                                        "--error-on-no-transfer",
                                        "--fast-list",
                                        "--ftp-ask-password",
                                        "--ftp-disable-epsv",
                                        "--ftp-disable-mlsd",
                                        "--ftp-disable-tls13",
                                        "--ftp-disable-utf8",
                                        "--ftp-explicit-tls",
                                        "--ftp-force-list-hidden",
                                        "--ftp-no-check-certificate",
                                        "--ftp-tls",
                                        "--ftp-writing-mdtm",
                                        "--gcs-anonymous",
                                        "--gcs-bucket-policy-only",
                                        "--gcs-decompress",
                                        "--gcs-no-check-bucket",
                                        "--gphotos-include-archived",
                                        "--gphotos-read-only",
                                        "--gphotos-read-size",
                                        "--help",
                                        "--hidrive-disable-fetching-member-count",
                                        "--http-no-head",
                                        "--http-no-slash",
                                        "--human-readable",
                                        "--ignore-case",
                                        "--ignore-case-sync",
                                        "--ignore-checksum",
                                        "--ignore-errors",
                                        "--ignore-existing",
                                        "--ignore-size",
                                        "--ignore-times",
                                        "--immutable",
                                        "--interactive",
                                        "--internetarchive-disable-checksum",
                                        "--jottacloud-hard-delete",
                                        "--jottacloud-no-versions",
                                        "--jottacloud-trashed-only",
                                        "--koofr-setmtime",
                                        "--links",
                                        "--local-case-insensitive",
                                        "--local-case-sensitive",
                                        "--local-no-check-updated",
                                        "--local-no-preallocate",
                                        "--local-no-set-modtime",
                                        "--local-no-sparse",
                                        "--local-nounc",
                                        "--local-unicode-normalization",
                                        "--local-zero-size-links",
                                        "--log-systemd",
                                        "--mailru-check-hash",
                                        "--mailru-speedup-enable",
                                        "--metadata",
                                        "--no-check-certificate",
                                        "--no-check-dest",
                                        "--no-console",
                                        "--no-gzip-encoding",
                                        "--no-traverse",
                                        "--no-unicode-normalization",
                                        "--no-update-modtime",
                                        "--one-file-system",
                                        "--onedrive-expose-onenote-files",
                                        "--onedrive-no-versions",
                                        "--onedrive-server-side-across-configs",
                                        "--progress",
                                        "--progress-terminal-title",
                                        "--quiet",
                                        "--rc",
                                        "--rc-enable-metrics",
                                        "--rc-no-auth",
                                        "--rc-serve",
                                        "--rc-web-gui",
                                        "--rc-web-gui-force-update",
                                        "--rc-web-gui-no-open-browser",
                                        "--rc-web-gui-update",
                                        "--refresh-times",
                                        "--s3-decompress",
                                        "--s3-disable-checksum",
                                        "--s3-disable-http2",
                                        "--s3-env-auth",
                                        "--s3-force-path-style",
                                        "--s3-leave-parts-on-error",
                                        "--s3-memory-pool-use-mmap",
                                        "--s3-no-check-bucket",
                                        "--s3-no-head",
                                        "--s3-no-head-object",
                                        "--s3-no-system-metadata",
                                        "--s3-requester-pays",
                                        "--s3-use-accelerate-endpoint",
                                        "--s3-use-presigned-request",
                                        "--s3-v2-auth",
                                        "--s3-versions",
                                        "--seafile-2fa",
                                        "--seafile-create-library",
                                        "--server-side-across-configs",
                                        "--sftp-ask-password",
                                        "--sftp-disable-concurrent-reads",
                                        "--sftp-disable-concurrent-writes",
                                        "--sftp-disable-hashcheck",
                                        "--sftp-key-use-agent",
                                        "--sftp-set-modtime",
                                        "--sftp-skip-links",
                                        "--sftp-use-fstat",
                                        "--sftp-use-insecure-cipher",
                                        "--size-only",
                                        "--skip-links",
                                        "--smb-case-insensitive",
                                        "--smb-hide-special-share",
                                        "--stats-one-line",
                                        "--stats-one-line-date",
                                        "--suffix-keep-extension",
                                        "--sugarsync-hard-delete",
                                        "--swift-env-auth",
                                        "--swift-leave-parts-on-error",
                                        "--swift-no-chunk",
                                        "--swift-no-large-objects",
                                        "--syslog",
                                        "--track-renames",
                                        "--update",
                                        "--use-cookies",
                                        "--use-json-log",
                                        "--use-mmap",
                                        "--use-server-modtime",
                                        "--verbose",
                                        "--version",
                                        "--yandex-hard-delete"};
// A role has effect only if the option is known to take a value. Each option in `kRcloneRoles` is
// listed here except --auth-proxy, which is in serve's own table. The order must be kept by byte
// value, in which "-" comes before digits and digits before letters: "--crypt-password" precedes
// "--crypt-password2", and "--rc-web-fetch-url" comes before "--retries". A name put out of order
// could be missed by the search, and its value would then be read as something else.
constexpr Names kRcloneGlobalValues[] = {"--acd-auth-url",
                                         "--acd-client-id",
                                         "--acd-client-secret",
                                         "--acd-encoding",
                                         "--acd-templink-threshold",
                                         "--acd-token",
                                         "--acd-token-url",
                                         "--acd-upload-wait-per-gb",
                                         "--alias-remote",
                                         "--azureblob-access-tier",
                                         "--azureblob-account",
                                         "--azureblob-chunk-size",
                                         "--azureblob-encoding",
                                         "--azureblob-endpoint",
                                         "--azureblob-key",
                                         "--azureblob-list-chunk",
                                         "--azureblob-memory-pool-flush-time",
                                         "--azureblob-msi-client-id",
                                         "--azureblob-msi-mi-res-id",
                                         "--azureblob-msi-object-id",
                                         "--azureblob-public-access",
                                         "--azureblob-sas-url",
                                         "--azureblob-service-principal-file",
                                         "--azureblob-upload-concurrency",
                                         "--azureblob-upload-cutoff",
                                         "--b2-account",
                                         "--b2-chunk-size",
                                         "--b2-copy-cutoff",
                                         "--b2-download-auth-duration",
                                         "--b2-download-url",
                                         "--b2-encoding",
                                         "--b2-endpoint",
                                         "--b2-key",
                                         "--b2-memory-pool-flush-time",
                                         "--b2-test-mode",
                                         "--b2-upload-cutoff",
                                         "--b2-version-at",
                                         "--backup-dir",
                                         "--bind",
                                         "--box-access-token",
                                         "--box-auth-url",
                                         "--box-box-config-file",
                                         "--box-box-sub-type",
                                         "--box-client-id",
                                         "--box-client-secret",
                                         "--box-commit-retries",
                                         "--box-encoding",
                                         "--box-list-chunk",
                                         "--box-owned-by",
                                         "--box-root-folder-id",
                                         "--box-token",
                                         "--box-token-url",
                                         "--box-upload-cutoff",
                                         "--buffer-size",
                                         "--bwlimit",
                                         "--bwlimit-file",
                                         "--ca-cert",
                                         "--cache-chunk-clean-interval",
                                         "--cache-chunk-path",
                                         "--cache-chunk-size",
                                         "--cache-chunk-total-size",
                                         "--cache-db-path",
                                         "--cache-db-wait-time",
                                         "--cache-dir",
                                         "--cache-info-age",
                                         "--cache-plex-insecure",
                                         "--cache-plex-password",
                                         "--cache-plex-url",
                                         "--cache-plex-username",
                                         "--cache-read-retries",
                                         "--cache-remote",
                                         "--cache-rps",
                                         "--cache-tmp-upload-path",
                                         "--cache-tmp-wait-time",
                                         "--cache-workers",
                                         "--checkers",
                                         "--chunker-chunk-size",
                                         "--chunker-hash-type",
                                         "--chunker-remote",
                                         "--client-cert",
                                         "--client-key",
                                         "--combine-upstreams",
                                         "--compare-dest",
                                         "--compress-level",
                                         "--compress-mode",
                                         "--compress-ram-cache-limit",
                                         "--compress-remote",
                                         "--config",
                                         "--contimeout",
                                         "--copy-dest",
                                         "--cpuprofile",
                                         "--crypt-filename-encoding",
                                         "--crypt-filename-encryption",
                                         "--crypt-password",
                                         "--crypt-password2",
                                         "--crypt-remote",
                                         "--cutoff-mode",
                                         "--disable",
                                         "--drive-auth-url",
                                         "--drive-chunk-size",
                                         "--drive-client-id",
                                         "--drive-client-secret",
                                         "--drive-encoding",
                                         "--drive-export-formats",
                                         "--drive-formats",
                                         "--drive-impersonate",
                                         "--drive-import-formats",
                                         "--drive-list-chunk",
                                         "--drive-pacer-burst",
                                         "--drive-pacer-min-sleep",
                                         "--drive-resource-key",
                                         "--drive-root-folder-id",
                                         "--drive-scope",
                                         "--drive-service-account-credentials",
                                         "--drive-service-account-file",
                                         "--drive-team-drive",
                                         "--drive-token",
                                         "--drive-token-url",
                                         "--drive-upload-cutoff",
                                         "--drive-v2-download-min-size",
                                         "--dropbox-auth-url",
                                         "--dropbox-batch-commit-timeout",
                                         "--dropbox-batch-mode",
                                         "--dropbox-batch-size",
                                         "--dropbox-batch-timeout",
                                         "--dropbox-chunk-size",
                                         "--dropbox-client-id",
                                         "--dropbox-client-secret",
                                         "--dropbox-encoding",
                                         "--dropbox-impersonate",
                                         "--dropbox-token",
                                         "--dropbox-token-url",
                                         "--dscp",
                                         "--dump",
                                         "--exclude",
                                         "--exclude-from",
                                         "--exclude-if-present",
                                         "--expect-continue-timeout",
                                         "--fichier-api-key",
                                         "--fichier-encoding",
                                         "--fichier-file-password",
                                         "--fichier-folder-password",
                                         "--fichier-shared-folder",
                                         "--filefabric-encoding",
                                         "--filefabric-permanent-token",
                                         "--filefabric-root-folder-id",
                                         "--filefabric-token",
                                         "--filefabric-token-expiry",
                                         "--filefabric-url",
                                         "--filefabric-version",
                                         "--files-from",
                                         "--files-from-raw",
                                         "--filter",
                                         "--filter-from",
                                         "--fs-cache-expire-duration",
                                         "--fs-cache-expire-interval",
                                         "--ftp-close-timeout",
                                         "--ftp-concurrency",
                                         "--ftp-encoding",
                                         "--ftp-host",
                                         "--ftp-idle-timeout",
                                         "--ftp-pass",
                                         "--ftp-port",
                                         "--ftp-shut-timeout",
                                         "--ftp-tls-cache-size",
                                         "--ftp-user",
                                         "--gcs-auth-url",
                                         "--gcs-bucket-acl",
                                         "--gcs-client-id",
                                         "--gcs-client-secret",
                                         "--gcs-encoding",
                                         "--gcs-endpoint",
                                         "--gcs-location",
                                         "--gcs-object-acl",
                                         "--gcs-project-number",
                                         "--gcs-service-account-file",
                                         "--gcs-storage-class",
                                         "--gcs-token",
                                         "--gcs-token-url",
                                         "--gphotos-auth-url",
                                         "--gphotos-client-id",
                                         "--gphotos-client-secret",
                                         "--gphotos-encoding",
                                         "--gphotos-start-year",
                                         "--gphotos-token",
                                         "--gphotos-token-url",
                                         "--hasher-auto-size",
                                         "--hasher-hashes",
                                         "--hasher-max-age",
                                         "--hasher-remote",
                                         "--hdfs-data-transfer-protection",
                                         "--hdfs-encoding",
                                         "--hdfs-namenode",
                                         "--hdfs-service-principal-name",
                                         "--hdfs-username",
                                         "--header",
                                         "--header-download",
                                         "--header-upload",
                                         "--hidrive-auth-url",
                                         "--hidrive-chunk-size",
                                         "--hidrive-client-id",
                                         "--hidrive-client-secret",
                                         "--hidrive-encoding",
                                         "--hidrive-endpoint",
                                         "--hidrive-root-prefix",
                                         "--hidrive-scope-access",
                                         "--hidrive-scope-role",
                                         "--hidrive-token",
                                         "--hidrive-token-url",
                                         "--hidrive-upload-concurrency",
                                         "--hidrive-upload-cutoff",
                                         "--http-headers",
                                         "--http-url",
                                         "--include",
                                         "--include-from",
                                         "--internetarchive-access-key-id",
                                         "--internetarchive-encoding",
                                         "--internetarchive-endpoint",
                                         "--internetarchive-front-endpoint",
                                         "--internetarchive-secret-access-key",
                                         "--internetarchive-wait-archive",
                                         "--jottacloud-encoding",
                                         "--jottacloud-md5-memory-limit",
                                         "--jottacloud-upload-resume-limit",
                                         "--koofr-encoding",
                                         "--koofr-endpoint",
                                         "--koofr-mountid",
                                         "--koofr-password",
                                         "--koofr-provider",
                                         "--koofr-user",
                                         "--kv-lock-time",
                                         "--local-encoding",
                                         "--log-file",
                                         "--log-format",
                                         "--log-level",
                                         "--low-level-retries",
                                         "--mailru-encoding",
                                         "--mailru-pass",
                                         "--mailru-speedup-file-patterns",
                                         "--mailru-speedup-max-disk",
                                         "--mailru-speedup-max-memory",
                                         "--mailru-user",
                                         "--max-age",
                                         "--max-backlog",
                                         "--max-delete",
                                         "--max-depth",
                                         "--max-duration",
                                         "--max-size",
                                         "--max-stats-groups",
                                         "--max-transfer",
                                         "--memprofile",
                                         "--metadata-mapper",
                                         "--metadata-set",
                                         "--min-age",
                                         "--min-size",
                                         "--modify-window",
                                         "--multi-thread-cutoff",
                                         "--multi-thread-streams",
                                         "--netstorage-account",
                                         "--netstorage-host",
                                         "--netstorage-protocol",
                                         "--netstorage-secret",
                                         "--onedrive-access-scopes",
                                         "--onedrive-auth-url",
                                         "--onedrive-chunk-size",
                                         "--onedrive-client-id",
                                         "--onedrive-client-secret",
                                         "--onedrive-drive-id",
                                         "--onedrive-drive-type",
                                         "--onedrive-encoding",
                                         "--onedrive-link-password",
                                         "--onedrive-link-scope",
                                         "--onedrive-link-type",
                                         "--onedrive-list-chunk",
                                         "--onedrive-region",
                                         "--onedrive-root-folder-id",
                                         "--onedrive-token",
                                         "--onedrive-token-url",
                                         "--opendrive-chunk-size",
                                         "--opendrive-encoding",
                                         "--opendrive-password",
                                         "--opendrive-username",
                                         "--order-by",
                                         "--password-command",
                                         "--pcloud-auth-url",
                                         "--pcloud-client-id",
                                         "--pcloud-client-secret",
                                         "--pcloud-encoding",
                                         "--pcloud-hostname",
                                         "--pcloud-password",
                                         "--pcloud-root-folder-id",
                                         "--pcloud-token",
                                         "--pcloud-token-url",
                                         "--pcloud-username",
                                         "--premiumizeme-encoding",
                                         "--putio-encoding",
                                         "--rc-addr",
                                         "--rc-allow-origin",
                                         "--rc-baseurl",
                                         "--rc-cert",
                                         "--rc-client-ca",
                                         "--rc-files",
                                         "--rc-htpasswd",
                                         "--rc-job-expire-duration",
                                         "--rc-job-expire-interval",
                                         "--rc-key",
                                         "--rc-max-header-bytes",
                                         "--rc-min-tls-version",
                                         "--rc-pass",
                                         "--rc-realm",
                                         "--rc-server-read-timeout",
                                         "--rc-server-write-timeout",
                                         "--rc-template",
                                         "--rc-user",
                                         "--rc-web-fetch-url",
                                         "--retries",
                                         "--retries-sleep",
                                         "--s3-access-key-id",
                                         "--s3-acl",
                                         "--s3-bucket-acl",
                                         "--s3-chunk-size",
                                         "--s3-copy-cutoff",
                                         "--s3-download-url",
                                         "--s3-encoding",
                                         "--s3-endpoint",
                                         "--s3-list-chunk",
                                         "--s3-list-url-encode",
                                         "--s3-list-version",
                                         "--s3-location-constraint",
                                         "--s3-max-upload-parts",
                                         "--s3-memory-pool-flush-time",
                                         "--s3-might-gzip",
                                         "--s3-profile",
                                         "--s3-provider",
                                         "--s3-region",
                                         "--s3-secret-access-key",
                                         "--s3-server-side-encryption",
                                         "--s3-session-token",
                                         "--s3-shared-credentials-file",
                                         "--s3-sse-customer-algorithm",
                                         "--s3-sse-customer-key",
                                         "--s3-sse-customer-key-base64",
                                         "--s3-sse-customer-key-md5",
                                         "--s3-sse-kms-key-id",
                                         "--s3-storage-class",
                                         "--s3-upload-concurrency",
                                         "--s3-upload-cutoff",
                                         "--s3-use-multipart-etag",
                                         "--s3-version-at",
                                         "--seafile-encoding",
                                         "--seafile-library",
                                         "--seafile-library-key",
                                         "--seafile-pass",
                                         "--seafile-url",
                                         "--seafile-user",
                                         "--sftp-chunk-size",
                                         "--sftp-concurrency",
                                         "--sftp-host",
                                         "--sftp-idle-timeout",
                                         "--sftp-key-file",
                                         "--sftp-key-file-pass",
                                         "--sftp-key-pem",
                                         "--sftp-known-hosts-file",
                                         "--sftp-md5sum-command",
                                         "--sftp-pass",
                                         "--sftp-path-override",
                                         "--sftp-port",
                                         "--sftp-pubkey-file",
                                         "--sftp-server-command",
                                         "--sftp-set-env",
                                         "--sftp-sha1sum-command",
                                         "--sftp-shell-type",
                                         "--sftp-ssh",
                                         "--sftp-subsystem",
                                         "--sftp-user",
                                         "--sharefile-chunk-size",
                                         "--sharefile-encoding",
                                         "--sharefile-endpoint",
                                         "--sharefile-root-folder-id",
                                         "--sharefile-upload-cutoff",
                                         "--sia-api-password",
                                         "--sia-api-url",
                                         "--sia-encoding",
                                         "--sia-user-agent",
                                         "--smb-domain",
                                         "--smb-encoding",
                                         "--smb-host",
                                         "--smb-idle-timeout",
                                         "--smb-pass",
                                         "--smb-port",
                                         "--smb-user",
                                         "--stats",
                                         "--stats-file-name-length",
                                         "--stats-log-level",
                                         "--stats-one-line-date-format",
                                         "--stats-unit",
                                         "--streaming-upload-cutoff",
                                         "--suffix",
                                         "--sugarsync-access-key-id",
                                         "--sugarsync-app-id",
                                         "--sugarsync-authorization",
                                         "--sugarsync-authorization-expiry",
                                         "--sugarsync-deleted-id",
                                         "--sugarsync-encoding",
                                         "--sugarsync-private-access-key",
                                         "--sugarsync-refresh-token",
                                         "--sugarsync-root-id",
                                         "--sugarsync-user",
                                         "--swift-application-credential-id",
                                         "--swift-application-credential-name",
                                         "--swift-application-credential-secret",
                                         "--swift-auth",
                                         "--swift-auth-token",
                                         "--swift-auth-version",
                                         "--swift-chunk-size",
                                         "--swift-domain",
                                         "--swift-encoding",
                                         "--swift-endpoint-type",
                                         "--swift-key",
                                         "--swift-region",
                                         "--swift-storage-policy",
                                         "--swift-storage-url",
                                         "--swift-tenant",
                                         "--swift-tenant-domain",
                                         "--swift-tenant-id",
                                         "--swift-user",
                                         "--swift-user-id",
                                         "--syslog-facility",
                                         "--temp-dir",
                                         "--timeout",
                                         "--tpslimit",
                                         "--tpslimit-burst",
                                         "--track-renames-strategy",
                                         "--transfers",
                                         "--union-action-policy",
                                         "--union-cache-time",
                                         "--union-create-policy",
                                         "--union-min-free-space",
                                         "--union-search-policy",
                                         "--union-upstreams",
                                         "--uptobox-access-token",
                                         "--uptobox-encoding",
                                         "--user-agent",
                                         "--webdav-bearer-token",
                                         "--webdav-bearer-token-command",
                                         "--webdav-encoding",
                                         "--webdav-headers",
                                         "--webdav-pass",
                                         "--webdav-url",
                                         "--webdav-user",
                                         "--webdav-vendor",
                                         "--yandex-auth-url",
                                         "--yandex-client-id",
                                         "--yandex-client-secret",
                                         "--yandex-encoding",
                                         "--yandex-token",
                                         "--yandex-token-url",
                                         "--zoho-auth-url",
                                         "--zoho-client-id",
                                         "--zoho-client-secret",
                                         "--zoho-encoding",
                                         "--zoho-region",
                                         "--zoho-token",
                                         "--zoho-token-url"};
// The rows fall into groups by how rclone starts the program. Options holding a program with
// arguments go to `command_line`. The sftp commands that run on the server are shell lines, since
// they are passed to its shell. --auth-proxy holds a bare program. --config isn't a command at
// all, but the file it names may contain some, so it is marked as settings. The table is shared by
// the program and by each subcommand.
constexpr ValueUse kRcloneRoles[] = {{"--config", Use::Settings},
                                     {"--password-command", Use::Text, command_line},
                                     {"--sftp-ssh", Use::Text, command_line},
                                     {"--sftp-server-command", Use::ShellLine},
                                     {"--sftp-md5sum-command", Use::ShellLine},
                                     {"--sftp-sha1sum-command", Use::ShellLine},
                                     {"--webdav-bearer-token-command", Use::Text, command_line},
                                     {"--metadata-mapper", Use::Text, command_line},
                                     // rclone serve's: the program it asks to let a user in.
                                     {"--auth-proxy", Use::Text, program_named}};
// This grammar has two uses: the program's own options before the subcommand, and through the
// `outer` pointer in `rclone_command` the options that a subcommand doesn't list itself. It must
// therefore stay a namespace constant with a fixed address. It is also the one grammar here that
// sets `sorted_names`; the short tables of the subcommands don't, so their order is a matter of
// reading and not of correctness.
constexpr OptionGrammar kRcloneOptions = {.flag_letters = "ILMPVchilnquvx",
                                          .value_letters = "f",
                                          .flag_names = kRcloneGlobalFlags,
                                          .value_names = kRcloneGlobalValues,
                                          .whole_long_names = true,
                                          .sorted_names = true};
// Each subcommand's own options (those of the subcommands below serve,
// config, test, help and completion together); every one reads its remotes'
// settings. copy, delete and move are left out: the refusing rules name
// them, and they are asked about for that word.
constexpr Names kRcloneHelp[] = {"--help"};
// --json is a flag here, as it is for backend, config and size, while in the table for rc it takes
// a value. Since a subcommand's own table is asked about its options, the two meanings don't meet.
constexpr Names kRcloneAboutFlags[] = {"--full", "--help", "--json"};
constexpr Names kRcloneAuthorizeFlags[] = {"--auth-no-open-browser", "--help"};
constexpr Names kRcloneBackendFlags[] = {"--help", "--json"};
// The value is a KEY=VALUE pair for the backend's command. -o is its letter, passed as a value
// letter in the table of subcommands.
constexpr Names kRcloneBackendValues[] = {"--option"};
constexpr Names kRcloneBisyncFlags[] = {"--check-access", "--force",      "--help",
                                        "--localtime",    "--no-cleanup", "--remove-empty-dirs",
                                        "--resync"};
// --filters-file and --workdir take paths. Everything bisync shares with the other transfers, such
// as --max-delete, isn't repeated here and is found in the global tables.
constexpr Names kRcloneBisyncValues[] = {"--check-filename", "--check-sync", "--filters-file",
                                         "--workdir"};
constexpr Names kRcloneCatFlags[] = {"--discard", "--help"};
// These take a number each, so `rclone cat --head 100 r:f` has one operand, which `rclone_remote`
// then examines. A number left among the operands would be examined too, to no effect, but the
// option's place would be misread.
constexpr Names kRcloneCatValues[] = {"--count", "--head", "--offset", "--tail"};
constexpr Names kRcloneCheckFlags[] = {"--download", "--help", "--one-way"};
// All but one of these name files for a report; --checkfile names the type of sum to compare
// against. It is the option behind the letter C in the row for check.
constexpr Names kRcloneCheckValues[] = {"--checkfile",     "--combined", "--differ",
                                        "--error",         "--match",    "--missing-on-dst",
                                        "--missing-on-src"};
constexpr Names kRcloneChecksumFlags[] = {"--download", "--help", "--one-way"};
// The same six reports as for check, without --checkfile: here the type of sum and the file of
// sums are operands.
constexpr Names kRcloneChecksumValues[] = {"--combined", "--differ",         "--error",
                                           "--match",    "--missing-on-dst", "--missing-on-src"};
constexpr Names kRcloneCompletionFlags[] = {"--help", "--no-descriptions"};
// config has subcommands of its own, and the options of all of them are gathered here. --continue,
// --result and --state, with the table below, carry on a dialogue over several calls. The settings
// themselves come as operands, so this is the one row with `rclone_config_operand` in place of
// `rclone_remote`.
constexpr Names kRcloneConfigFlags[] = {"--all",        "--continue",        "--help",   "--json",
                                        "--no-obscure", "--non-interactive", "--obscure"};
constexpr Names kRcloneConfigValues[] = {"--result", "--state"};
constexpr Names kRcloneCopyurlFlags[] = {"--auto-filename", "--header-filename", "--help",
                                         "--no-clobber",    "--print-filename",  "--stdout"};
constexpr Names kRcloneCryptcheckFlags[] = {"--help", "--one-way"};
// The same names as in the table for checksum, kept apart so that each subcommand can change
// alone.
constexpr Names kRcloneCryptcheckValues[] = {"--combined", "--differ",         "--error",
                                             "--match",    "--missing-on-dst", "--missing-on-src"};
constexpr Names kRcloneCryptdecodeFlags[] = {"--help", "--reverse"};
constexpr Names kRcloneDedupeFlags[] = {"--by-hash", "--help"};
constexpr Names kRcloneDedupeValues[] = {"--dedupe-mode"};
constexpr Names kRcloneHashsumFlags[] = {"--base64", "--download", "--help"};
// The three subcommands that write sums, hashsum, md5sum and sha1sum, have equal tables of flags
// and values and the same letters. A new option for one of them is likely to be needed in the
// other two.
constexpr Names kRcloneHashsumValues[] = {"--checkfile", "--output-file"};
constexpr Names kRcloneLinkFlags[] = {"--help", "--unlink"};
constexpr Names kRcloneLinkValues[] = {"--expire"};
constexpr Names kRcloneListremotesFlags[] = {"--help", "--long"};
constexpr Names kRcloneLsdFlags[] = {"--help", "--recursive"};
constexpr Names kRcloneLsfFlags[] = {"--absolute",   "--csv",  "--dir-slash", "--dirs-only",
                                     "--files-only", "--help", "--recursive"};
// --format and --separator shape what is printed and --hash names a type of sum. In the table for
// lsjson, --hash is a flag and the type has an option of its own, --hash-type. Copying the list
// from one to the other would turn a remote into a value or the reverse.
constexpr Names kRcloneLsfValues[] = {"--format", "--hash", "--separator"};
// --metadata is listed although the global flags have it too. Both say that it takes no value, so
// which table answers makes no difference here, unlike --version in the table for selfupdate.
constexpr Names kRcloneLsjsonFlags[] = {
    "--dirs-only",   "--encrypted",  "--files-only", "--hash",      "--help", "--metadata",
    "--no-mimetype", "--no-modtime", "--original",   "--recursive", "--stat"};
constexpr Names kRcloneLsjsonValues[] = {"--hash-type"};
constexpr Names kRcloneMd5sumFlags[] = {"--base64", "--download", "--help"};
constexpr Names kRcloneMd5sumValues[] = {"--checkfile", "--output-file"};
// Each name in this table and in the next also stands in the tables for serve, which offers the
// same file layer and can mount as well. An option added here should be looked for there. A flag
// such as --daemon changes how rclone itself runs and starts no other command.
constexpr Names kRcloneMountFlags[] = {"--allow-non-empty",
                                       "--allow-other",
                                       "--allow-root",
                                       "--async-read",
                                       "--daemon",
                                       "--debug-fuse",
                                       "--default-permissions",
                                       "--help",
                                       "--network-mode",
                                       "--no-checksum",
                                       "--no-modtime",
                                       "--no-seek",
                                       "--noappledouble",
                                       "--noapplexattr",
                                       "--read-only",
                                       "--vfs-case-insensitive",
                                       "--vfs-fast-fingerprint",
                                       "--vfs-used-is-size",
                                       "--write-back-cache"};
// --option and --fuse-flag are passed to the mount. -o is the letter of --option, given in the row
// for mount, so in `rclone mount -o ro r:d dir` the word "ro" is a value and two operands remain,
// of which the first is a remote.
constexpr Names kRcloneMountValues[] = {"--attr-timeout",
                                        "--daemon-timeout",
                                        "--daemon-wait",
                                        "--devname",
                                        "--dir-cache-time",
                                        "--dir-perms",
                                        "--file-perms",
                                        "--fuse-flag",
                                        "--gid",
                                        "--max-read-ahead",
                                        "--option",
                                        "--poll-interval",
                                        "--uid",
                                        "--umask",
                                        "--vfs-cache-max-age",
                                        "--vfs-cache-max-size",
                                        "--vfs-cache-mode",
                                        "--vfs-cache-poll-interval",
                                        "--vfs-disk-space-total-size",
                                        "--vfs-read-ahead",
                                        "--vfs-read-chunk-size",
                                        "--vfs-read-chunk-size-limit",
                                        "--vfs-read-wait",
                                        "--vfs-write-back",
                                        "--vfs-write-wait",
                                        "--volname"};
constexpr Names kRcloneRcFlags[] = {"--help", "--loopback", "--no-output"};
// --json takes the text to send, although in other tables it is a flag: `rclone rc --json '{}'
// core/stats` has one operand. The letters a and o, for --arg and --opt, are value letters in the
// row for rc. --user and --pass belong to the server called and are just values here.
constexpr Names kRcloneRcValues[] = {"--arg", "--json", "--opt", "--pass", "--url", "--user"};
constexpr Names kRcloneRcatFlags[] = {"--help"};
constexpr Names kRcloneRcatValues[] = {"--size"};
constexpr Names kRcloneRmdirsFlags[] = {"--help", "--leave-root"};
constexpr Names kRcloneSelfupdateFlags[] = {"--beta", "--check", "--help", "--stable"};
// --version takes a value here, while the global table has it as a flag. The subcommand's own
// entry has to win: in `rclone selfupdate --version X`, X is the release wanted and not an
// operand. This is a case where taking the name out as a duplicate would change the reading.
constexpr Names kRcloneSelfupdateValues[] = {"--output", "--package", "--version"};
// serve has a subcommand for each protocol, and the options of all of them stand in one list
// together with those of mount. The protocol's name is the first operand and the remote comes
// after it; both go through `rclone_remote`, which finds nothing in a plain word such as "webdav".
constexpr Names kRcloneServeFlags[] = {"--allow-non-empty",
                                       "--allow-other",
                                       "--allow-root",
                                       "--append-only",
                                       "--async-read",
                                       "--cache-objects",
                                       "--daemon",
                                       "--debug-fuse",
                                       "--default-permissions",
                                       "--disable-dir-list",
                                       "--forget-state",
                                       "--help",
                                       "--log-trace",
                                       "--network-mode",
                                       "--no-auth",
                                       "--no-checksum",
                                       "--no-modtime",
                                       "--no-seek",
                                       "--no-spec",
                                       "--noappledouble",
                                       "--noapplexattr",
                                       "--private-repos",
                                       "--read-only",
                                       "--stdio",
                                       "--vfs-case-insensitive",
                                       "--vfs-fast-fingerprint",
                                       "--vfs-used-is-size",
                                       "--write-back-cache"};
// --auth-proxy is the name here that starts a program, and this is the one table in which it
// appears. Its role stands in `kRcloneRoles` with the others and is read by `program_named`.
// Removing the entry here would leave the role without effect and turn the program's path into an
// operand. --user, --pass and --key describe the server and not the remote.
constexpr Names kRcloneServeValues[] = {"--addr",
                                        "--announce-interval",
                                        "--attr-timeout",
                                        "--auth-proxy",
                                        "--authorized-keys",
                                        "--base-dir",
                                        "--baseurl",
                                        "--cert",
                                        "--client-ca",
                                        "--daemon-timeout",
                                        "--daemon-wait",
                                        "--devname",
                                        "--dir-cache-time",
                                        "--dir-perms",
                                        "--etag-hash",
                                        "--file-perms",
                                        "--fuse-flag",
                                        "--gid",
                                        "--htpasswd",
                                        "--interface",
                                        "--key",
                                        "--max-header-bytes",
                                        "--max-read-ahead",
                                        "--min-tls-version",
                                        "--name",
                                        "--option",
                                        "--pass",
                                        "--poll-interval",
                                        "--realm",
                                        "--salt",
                                        "--server-read-timeout",
                                        "--server-write-timeout",
                                        "--socket-addr",
                                        "--socket-gid",
                                        "--template",
                                        "--uid",
                                        "--umask",
                                        "--user",
                                        "--vfs-cache-max-age",
                                        "--vfs-cache-max-size",
                                        "--vfs-cache-mode",
                                        "--vfs-cache-poll-interval",
                                        "--vfs-disk-space-total-size",
                                        "--vfs-read-ahead",
                                        "--vfs-read-chunk-size",
                                        "--vfs-read-chunk-size-limit",
                                        "--vfs-read-wait",
                                        "--vfs-write-back",
                                        "--vfs-write-wait",
                                        "--volname"};
constexpr Names kRcloneSha1sumFlags[] = {"--base64", "--download", "--help"};
constexpr Names kRcloneSha1sumValues[] = {"--checkfile", "--output-file"};
constexpr Names kRcloneSizeFlags[] = {"--help", "--json"};
constexpr Names kRcloneSyncFlags[] = {"--create-empty-src-dirs", "--help"};
constexpr Names kRcloneTestFlags[] = {"--all",
                                      "--ascii",
                                      "--chargen",
                                      "--check-control",
                                      "--check-length",
                                      "--check-normalization",
                                      "--check-streaming",
                                      "--help",
                                      "--pattern",
                                      "--sparse",
                                      "--zero"};
// --max-depth and --poll-interval exist elsewhere as well, the first among rclone's global values
// and the second for mount and serve. They take a value in each place. The other names belong to
// the makers of test files and to the probes of what a remote accepts.
constexpr Names kRcloneTestValues[] = {
    "--files",           "--files-per-directory", "--max-depth",
    "--max-file-size",   "--max-name-length",     "--min-file-size",
    "--min-name-length", "--poll-interval",       "--seed",
    "--upload-wait",     "--write-json"};
constexpr Names kRcloneTouchFlags[] = {"--help", "--localtime", "--no-create", "--recursive"};
// The timestamp has the letter t, a value letter in the row for touch. In the row for tree the
// same t is a flag.
constexpr Names kRcloneTouchValues[] = {"--timestamp"};
// --version is repeated from the global flags with the same meaning of taking no value. The
// letters for tree, eleven flags and one value letter, follow the Unix tool of that name more than
// they follow rclone, so several differ from other rows: -s is a flag here and takes a value for
// lsf.
constexpr Names kRcloneTreeFlags[] = {
    "--all",        "--color",        "--dirs-only",    "--dirsfirst",   "--full-path", "--help",
    "--modtime",    "--noindent",     "--noreport",     "--protections", "--quote",     "--size",
    "--sort-ctime", "--sort-modtime", "--sort-reverse", "--unsorted",    "--version"};
// --output has the letter o. The file it names is written by rclone and is not read as a remote,
// because only operands go to the operand reader.
constexpr Names kRcloneTreeValues[] = {"--level", "--output", "--sort"};
constexpr Names kRcloneVersionFlags[] = {"--check", "--help"};
// The last parameter has a default because operands are remotes in all rows but one. The flags and
// values may be empty: a row that passes {} for the values still recognises value options, as
// these come from the global table.
constexpr SubcommandGrammar rclone_command(std::string_view name, std::string_view flag_letters,
                                           std::string_view value_letters,
                                           std::span<const Names> flags,
                                           std::span<const Names> values,
                                           ValueReader operand_reader = rclone_remote) {
  // `outer` is what lets the tables stay short. For `rclone sync a: b: --password-command "pass
  // x"`, the table for sync lacks the option, the global values have it, and the shared roles pass
  // "pass x" to `command_line`. `outer` keeps a pointer and not a copy, so a change in the global
  // tables reaches each subcommand at once. Operands may be followed by more options, so both
  // remotes here are still found.
  return {.name = name,
          .options = {.flag_letters = flag_letters,
                      .value_letters = value_letters,
                      .flag_names = flags,
                      .value_names = values,
                      .whole_long_names = true,
                      .permutes = true,
                      .outer = &kRcloneOptions},
          .values = kRcloneRoles,
          .operand_reader = operand_reader};
}
// The letters differ between rows with equal care as in restic's grammars: -C takes a value for
// check, hashsum, md5sum and sha1sum, but for touch and tree it is a flag. In `rclone touch -C
// r:f` the remote must stay an operand, or `rclone_remote` would never see its settings. Rows that
// pass `kRcloneHelp` have no options beyond the global ones.
constexpr SubcommandGrammar kRcloneSubcommands[] = {
    rclone_command("about", "h", "", kRcloneAboutFlags, {}),
    rclone_command("authorize", "h", "", kRcloneAuthorizeFlags, {}),
    rclone_command("backend", "h", "o", kRcloneBackendFlags, kRcloneBackendValues),
    rclone_command("bisync", "1h", "", kRcloneBisyncFlags, kRcloneBisyncValues),
    rclone_command("cat", "h", "", kRcloneCatFlags, kRcloneCatValues),
    rclone_command("check", "h", "C", kRcloneCheckFlags, kRcloneCheckValues),
    rclone_command("checksum", "h", "", kRcloneChecksumFlags, kRcloneChecksumValues),
    rclone_command("cleanup", "h", "", kRcloneHelp, {}),
    rclone_command("completion", "h", "", kRcloneCompletionFlags, {}),
    rclone_command("config", "h", "", kRcloneConfigFlags, kRcloneConfigValues,
                   rclone_config_operand),
    rclone_command("copyto", "h", "", kRcloneHelp, {}),
    rclone_command("copyurl", "ahp", "", kRcloneCopyurlFlags, {}),
    rclone_command("cryptcheck", "h", "", kRcloneCryptcheckFlags, kRcloneCryptcheckValues),
    rclone_command("cryptdecode", "h", "", kRcloneCryptdecodeFlags, {}),
    rclone_command("dedupe", "h", "", kRcloneDedupeFlags, kRcloneDedupeValues),
    rclone_command("deletefile", "h", "", kRcloneHelp, {}),
    rclone_command("genautocomplete", "h", "", kRcloneHelp, {}),
    rclone_command("gendocs", "h", "", kRcloneHelp, {}),
    rclone_command("hashsum", "h", "C", kRcloneHashsumFlags, kRcloneHashsumValues),
    rclone_command("help", "h", "", kRcloneHelp, {}),
    rclone_command("link", "h", "", kRcloneLinkFlags, kRcloneLinkValues),
    rclone_command("listremotes", "h", "", kRcloneListremotesFlags, {}),
    rclone_command("ls", "h", "", kRcloneHelp, {}),
    rclone_command("lsd", "Rh", "", kRcloneLsdFlags, {}),
    rclone_command("lsf", "Rdh", "Fs", kRcloneLsfFlags, kRcloneLsfValues),
    rclone_command("lsjson", "MRh", "", kRcloneLsjsonFlags, kRcloneLsjsonValues),
    rclone_command("lsl", "h", "", kRcloneHelp, {}),
    rclone_command("md5sum", "h", "C", kRcloneMd5sumFlags, kRcloneMd5sumValues),
    rclone_command("mkdir", "h", "", kRcloneHelp, {}),
    rclone_command("mount", "h", "o", kRcloneMountFlags, kRcloneMountValues),
    rclone_command("moveto", "h", "", kRcloneHelp, {}),
    rclone_command("ncdu", "h", "", kRcloneHelp, {}),
    rclone_command("obscure", "h", "", kRcloneHelp, {}),
    rclone_command("purge", "h", "", kRcloneHelp, {}),
    rclone_command("rc", "h", "ao", kRcloneRcFlags, kRcloneRcValues),
    rclone_command("rcat", "h", "", kRcloneRcatFlags, kRcloneRcatValues),
    rclone_command("rcd", "h", "", kRcloneHelp, {}),
    rclone_command("rmdir", "h", "", kRcloneHelp, {}),
    rclone_command("rmdirs", "h", "", kRcloneRmdirsFlags, {}),
    rclone_command("selfupdate", "h", "", kRcloneSelfupdateFlags, kRcloneSelfupdateValues),
    rclone_command("serve", "h", "o", kRcloneServeFlags, kRcloneServeValues),
    rclone_command("settier", "h", "", kRcloneHelp, {}),
    rclone_command("sha1sum", "h", "C", kRcloneSha1sumFlags, kRcloneSha1sumValues),
    rclone_command("size", "h", "", kRcloneSizeFlags, {}),
    rclone_command("sync", "h", "", kRcloneSyncFlags, {}),
    rclone_command("test", "h", "", kRcloneTestFlags, kRcloneTestValues),
    rclone_command("touch", "CRh", "t", kRcloneTouchFlags, kRcloneTouchValues),
    rclone_command("tree", "CDQUadhprst", "o", kRcloneTreeFlags, kRcloneTreeValues),
    rclone_command("version", "h", "", kRcloneVersionFlags, {}),
};
// One row covers the whole family of variables, and the choice among them is made in
// `rclone_variable`. A new variable that names a command is therefore handled there and not by
// adding a row. Duplicity's table takes this one in whole, as it can use rclone as a backend.
constexpr ValueUse kRcloneEnvironment[] = {{"RCLONE_*", Use::Text, rclone_variable, {}, true}};
// Joining a single table turns the plain array into the same kind of constant as duplicity's.
// `kRcloneEnvironment` isn't joined in, because restic's own rows already hold the RCLONE_*
// pattern; adding it would list that pattern twice.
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
// As the beginning of a long name is accepted, several entries matter as exact names: --time is
// also the start of --time-separator and --timeout, and --file-prefix of three longer names. All
// of these take a value. The options that start a program or hand on options, --gpg-binary,
// --gpg-options, --ssh-options, --rsync-options, --scp-command and --sftp-command, have to be here
// for their roles to get a value.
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
  // The text is glued behind "ssh " and made into a literal word, which would present an unknown
  // part as known. A value that isn't literal is therefore turned away first, as in
  // `restic_option`.
  if (!is_literal(value)) return unreadable_value(value);
  // "-oProxyCommand=nc" becomes "ssh -oProxyCommand=nc". An ssh option can itself name a command,
  // and that can be seen only when the option is read as part of a line for ssh. Passing the value
  // alone would make its first option look like the program.
  return command_line(literal_word("ssh " + value.text));
}
std::vector<ValueRun> given_to_rsync(const Word& value) {
  // The same order as for ssh: the check comes before the text is used, since the new word built
  // from it counts as literal whatever the old one was.
  if (!is_literal(value)) return unreadable_value(value);
  // "-e 'ssh -p 2222'" becomes "rsync -e 'ssh -p 2222'". The quotes remain in the text, so the
  // line is split after they have been put behind the program's name and the command for -e stays
  // one argument.
  return command_line(literal_word("rsync " + value.text));
}
std::vector<ValueRun> given_to_gpg(const Word& value) {
  // An unknown value is returned whole as unreadable. Reading just the known part would not do,
  // since the rest could add any option of gpg.
  if (!is_literal(value)) return unreadable_value(value);
  // "--homedir /k" becomes "gpg --homedir /k". The name "gpg" is put there for the options' sake;
  // which binary really runs is a matter for --gpg-binary, which has its own row and goes to
  // `program_named`.
  return command_line(literal_word("gpg " + value.text));
}
// --pydevd is in the table of flags and takes no value, yet it has a role: it connects duplicity
// to a Python debugger, which can then run what it likes, so its mere presence makes the line
// unreadable. The three kinds of options that are handed on go through the functions above, and
// the full commands go to `command_line` directly.
constexpr ValueUse kDuplicityRoles[] = {{"--gpg-binary", Use::Text, program_named},
                                        {"--gpg-options", Use::Text, given_to_gpg},
                                        {"--ssh-options", Use::Text, given_to_ssh},
                                        {"--rsync-options", Use::Text, given_to_rsync},
                                        {"--scp-command", Use::Text, command_line},
                                        {"--sftp-command", Use::Text, command_line},
                                        {"--pydevd", Use::Unreadable}};
// The variable holds a folder and not a command. It is read by `program_folder`, a reader that no
// other row here uses, because the folder's contents decide what gpg starts.
constexpr ValueUse kDuplicityOwnEnvironment[] = {{"GNUPGHOME", Use::Text, program_folder}};
// Here rclone's rows are joined in, whereas restic's table spells out the pattern itself. The
// joined array is a named constant, since the grammar in `kBackups` refers to it and doesn't build
// it.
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
// Names that begin alike differ in kind: --compare is a flag and --compare-at-time takes a value,
// --restore is a flag and --restore-as-of takes one. In `rdiff-backup --restore-as-of 3D b d` the
// 3D has to be known as a value, or it would be the first of three operands. A new name has to be
// put in the table that fits it and not beside its nearest relative.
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
// The schema is marked as a shell line and has no reader function, because it is a full line for
// the shell in which operators and substitutions take effect. The grammar doesn't ask for whole
// long names, and "--remote-s" fits just this option, so a shortened form gets the same role.
constexpr ValueUse kRdiffBackupRoles[] = {{"--remote-schema", Use::ShellLine}};

// rsnapshot: its file of settings names every program it runs (cmd_rm,
// cmd_rsync, cmd_ssh, cmd_preexec, backup_exec lines); without -c, the
// system's.
constexpr ValueUse kRsnapshotRoles[] = {{"c", Use::Settings}};
// The path is the one read when -c isn't given. With -c the file named there counts, through the
// role for the letter "c" above. Both are needed, as `rsnapshot daily` has no word on its line
// that shows where its commands come from.
constexpr Names kRsnapshotSettings[] = {"/etc/rsnapshot.conf"};

// Each entry brings together the tables above by reference, so they must be defined before it and
// last as long. Entries with subcommands leave `permutes` unset, because the first operand is the
// subcommand and the words after it are read with its own grammar; duplicity and rdiff-backup set
// it, as their options may stand among the operands. restic refers to rclone's settings files,
// since a repository can be reached through a remote defined there. The array's length follows
// from its entries.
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
                   .options = kRcloneOptions,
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

// The span owns nothing and refers to `kBackups`, which has static storage, so it may be kept
// after the call. The array itself is hidden in the unnamed namespace, and this function is the
// way to reach the grammars from outside. A new backup tool is added as an entry of the array,
// with no change here.
std::span<const ProgramGrammar> backup_grammars() { return kBackups; }

}  // namespace vorandel_tools::policy::shell_line
