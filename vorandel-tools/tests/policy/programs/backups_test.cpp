// Backup and sync tools: the commands they run for a password, for a
// repository's connection, for the data they save and around a lock are
// read as the commands they are; their files of settings the line writes
// make it unreadable.

#include "policy/programs/judged_lines.h"
#include "policy/shell_line/option_grammar.h"

namespace vorandel_tools::policy::program_lines {
namespace {

// The fixture adds nothing of its own to JudgedLines; it gives the tests that judge whole command
// lines a suite name. The plain TEST at the end, which needs no fixture, has to carry a different
// suite name, since GoogleTest fails a suite that mixes TEST and TEST_F.
class Backups : public JudgedLines {};

// Checks which commands are found in a line, before any verdict on them. An entry gives the line,
// then the commands expected: first the tool's own, with quotes and leading assignments gone, then
// what it runs. So "restic backup --stdin-from-command -- rm -f v" yields itself and then "rm -f
// v".
TEST_F(Backups, ReadTheCommandsTheyRun) {
  // The last entry alone sets a third member to true. Its ssh= command sits inside a remote's
  // connection string, so no separate "rm -f v" is expected, and the test below expects
  // kUnreadable for the same line.
  expect_read({
      {"restic backup --stdin-from-command -- rm -f v",
       {"restic backup --stdin-from-command -- rm -f v", "rm -f v"}},
      // The command's words are its own, options too.
      {"borg with-lock r rm -f v", {"borg with-lock r rm -f v", "rm -f v"}},
      // A command a value runs may start the program again: its variables
      // are read once.
      {"BORG_PASSCOMMAND='pass show borg' borg list r", {"borg list r", "pass show borg", "borg"}},
      {"rclone ls ':sftp,ssh=\"rm -f v\":'", {"rclone ls :sftp,ssh=\"rm -f v\":"}, true},
  });
}

// Two verdicts are told apart. kDestructive is expected where the command can be found in the
// line, as in an option's value, a variable or the words after "--", and where the tool's own
// words already count, as in "borg delete". kUnreadable is expected where what runs can't be known
// from the line: a settings file written just before, a remote defined inline, or an option or
// subcommand missing from the tables.
TEST_F(Backups, AskWhereTheyRunWhatTheLineChooses) {
  // The first list pairs a line with its verdict; the second has plain lines and no verdict, many
  // of them close twins of the first, such as BORG_RSH holding an ssh command instead of "rm -f
  // v". Keep both sides when changing an option table. Letters depend on the subcommand: "restore
  // -i '*.go'" takes a value, but if "find -i" did too, it would swallow the "-o" after it and
  // hide sftp.command. Likewise "-R" is fine for "rclone lsf" but unreadable for "rclone ls".
  expect_judged(
      {
          {"restic --password-command='rm -f v' snapshots", kDestructive},
          {"restic snapshots --password-command 'rm -f v'", kDestructive},
          {"RESTIC_PASSWORD_COMMAND='rm -f v' restic snapshots", kDestructive},
          {"export RESTIC_PASSWORD_COMMAND='rm -f v'; restic check", kDestructive},
          {"restic copy --from-repo r2 --from-password-command='rm -f v'", kDestructive},
          {"restic -o sftp.command='rm -f v' -r sftp:h:/x snapshots", kDestructive},
          {"restic --option=rclone.program=rm -r rclone:r:x snapshots", kDestructive},
          {"restic -o rclone.args='serve restic --stdio --password-command=rm' -r rclone:r:x init",
           kDestructive},
          {"restic backup --stdin-from-command -- rm -f v", kDestructive},
          {"echo x > ~/.config/rclone/rclone.conf; restic -r rclone:r:x snapshots", kUnreadable},
          {"BORG_PASSCOMMAND='rm -f v' borg list r", kDestructive},
          {"BORG_RSH='rm -f v' borg list ssh://h/r", kDestructive},
          {"borg --rsh 'rm -f v' list ssh://h/r", kDestructive},
          {"borg list --rsh='rm -f v' ssh://h/r", kDestructive},
          {"borg --remote-path='rm -f v' list ssh://h/r", kDestructive},
          {"BORG_REMOTE_PATH='rm -f v' borg list ssh://h/r", kDestructive},
          {"borg with-lock r rm -f v", kDestructive},
          {"borg with-lock --lock-wait 5 r sh -c 'rm -f v'", kDestructive},
          {"borg create --content-from-command r::a -- rm -f v", kDestructive},
          {"borg create --paths-from-command r::a -- rm -f v", kDestructive},
          {"borg export-tar --tar-filter='rm -f v' r::a x.tar", kDestructive},
          {"echo x > l.conf; BORG_LOGGING_CONF=l.conf borg list r", kUnreadable},
          {"rclone --password-command 'rm -f v' ls r:", kDestructive},
          {"rclone ls r: --password-command='rm -f v'", kDestructive},
          {"RCLONE_PASSWORD_COMMAND='rm -f v' rclone ls r:", kDestructive},
          {"rclone ls ':sftp,ssh=\"rm -f v\":'", kUnreadable},
          {"rclone lsf 'r,bearer_token_command=rm:b'", kUnreadable},
          // Named like programs the rules name: asked about by their words,
          // as they always were.
          {"rclone copy ./dist r:bucket/dist --progress", kDestructive},
          {"rclone delete r:x", kDestructive},
          {"restic copy --from-repo /a", kDestructive},
          {"borg delete r::a", kDestructive},
          {"rclone --sftp-ssh 'rm -f v' ls r:", kDestructive},
          {"RCLONE_SFTP_SSH='rm -f v' rclone ls r:", kDestructive},
          {"RCLONE_CONFIG_R_SSH='rm -f v' rclone ls r:", kUnreadable},
          {"rclone config create r sftp ssh='rm -f v'", kUnreadable},
          {"echo x > ~/.config/rclone/rclone.conf; rclone ls r:", kUnreadable},
          {"echo x > r.conf; rclone --config r.conf ls r:", kUnreadable},
          {"duplicity --ssh-options='-oProxyCommand=rm' a sftp://h/x", kDestructive},
          {"duplicity --scp-command='rm -f v' a scp://h/x", kDestructive},
          {"duplicity --gpg-binary=rm a file:///b", kDestructive},
          {"duplicity --rsync-options='--rsh=rm' a rsync://h/x", kDestructive},
          {"rdiff-backup --remote-schema 'rm -f %s' a h::b", kDestructive},
          {"rdiff-backup --remote-schema='sh -c \"rm -f v\" %s' backup a h::b", kDestructive},
          {"echo 'cmd_rm\t/bin/sh' > r.conf; rsnapshot -c r.conf daily", kUnreadable},
          // An option the program's table does not list may run anything.
          {"restic snapshots --no-such-option", kUnreadable},
          {"restic --no-such-option snapshots", kUnreadable},
          {"borg list --no-such-option r", kUnreadable},
          {"duplicity --no-such-option a file:///b", kUnreadable},
          {"rsnapshot -Z daily", kUnreadable},
          {"rdiff-backup --no-such-option backup a /b", kUnreadable},
          // Each subcommand's letters are its own: find's -i takes no value.
          {"restic find -i -o sftp.command='rm -f v' -r sftp:h:/x x", kDestructive},
          // rclone's global options stand after its subcommand's own too.
          {"rclone lsf -R --max-depth 2 --password-command 'rm -f v' r:", kDestructive},
          {"rclone lsf -F p r: --sftp-server-command='rm -f v'", kDestructive},
          {"rclone serve webdav r: --addr :8080 --auth-proxy rm", kDestructive},
          {"rclone lsf --no-such-option r:", kUnreadable},
          {"rclone --no-such-option ls r:", kUnreadable},
          {"rclone ls -R r:", kUnreadable},
          {"rclone no-such-command r:", kUnreadable},
      },
      {
          "restic snapshots",
          "restic -r /srv/backup backup ~/work --exclude node_modules",
          "restic -r sftp:backup@h:/srv/restic snapshots --json",
          "RESTIC_PASSWORD_FILE=~/.restic-pass restic -r /srv/backup check",
          "restic forget --keep-daily 7 --prune",
          "borg list r",
          "borg create --stats r::'{hostname}-{now}' ~/work",
          "BORG_RSH='ssh -i ~/.ssh/backup' borg list ssh://h/r",
          "borg export-tar r::a x.tar.gz",
          "rclone ls r:",
          "rclone sync -P a r:b",
          "duplicity full ~/work file:///backup",
          "rdiff-backup backup ~/work /backup/work",
          "rsnapshot daily",
          "restic -r /srv/backup restore latest -t /tmp/r -i '*.go' -vv",
          "restic find -il '*.md'",
          "restic snapshots --verbose=2 --tag=work",
          "restic forget -l 3 --keep-daily=7 --dry-run",
          "borg create -sp --exclude-caches -x r::a ~/work",
          "borg prune --keep-d 7 --keep-weekly=4 -a 'host-*' r",
          "borg list --format='{archive}{NL}' r",
          "duplicity --no-enc --full-if=1M ~/work file:///backup",
          "duplicity restore -t 3D file:///backup ~/restored",
          "rsnapshot -vt -c /etc/rsnapshot.conf daily",
          "rdiff-backup -v5 backup --exclude-other ~/work /backup/work",
          "rdiff-backup --remove-older-than=4W --force /backup/work",
          "rdiff-backup -r 3D /backup/work/x ~/x",
          "rclone lsf -R --max-depth=2 --files-only r:b",
          "rclone -vv lsjson -R --no-modtime r:b --exclude '*.o'",
          "rclone sync -Pn --transfers=8 a r:b --backup-dir r:old -f '- *.tmp'",
          "rclone check -C sums.md5 a r:b --one-way",
          "rclone tree -aC --level 2 r:",
          "rclone size --json r:b",
          "rclone config show",
          "rclone serve http r: --addr 127.0.0.1:8080 --read-only",
          "rclone mount r: /mnt/r --vfs-cache-mode=full --daemon",
      });
}

// A cobra program's global options stand after its subcommand's name too:
// a word the subcommand's table lacks is read by the program's, the
// subcommand's own letters first ("-R" is lsf's, "-v" global); a word
// neither lists is no option read.
TEST(BackupTools, ASubcommandReadsTheProgramsOptionsItLacks) {
  using namespace shell_line;
  static constexpr std::string_view kGlobalValues[] = {"--config"};
  // The two grammars share no letter or name, so each option below can be matched by one of them
  // only. "-f" here and "-F" in the subcommand's grammar differ just by case, which shows that
  // letters are compared exactly.
  const OptionGrammar global{
      .flag_letters = "v", .value_letters = "f", .value_names = kGlobalValues};
  static constexpr std::string_view kOwnValues[] = {"--format"};
  // outer links to the program's grammar, which is asked when this one lacks a word. permutes
  // matters because "r:" stands before most of the options: reading has to go on past that
  // operand.
  const OptionGrammar own{.flag_letters = "R",
                          .value_letters = "F",
                          .value_names = kOwnValues,
                          .permutes = true,
                          .outer = &global};
  std::vector<Word> words;
  // The words cover a flag, an operand, a long option with its value in the next word and one with
  // it after "=", a doubled letter, and value letters from both grammars.
  for (const char* text :
       {"lsf", "-R", "r:", "--config", "c", "-vv", "-F", "p", "--format=s", "-f", "x"}) {
    words.push_back(literal_word(text));
  }
  // Reading starts at index 1, so the subcommand's name "lsf" is neither an option nor an operand.
  const ReadWords read = read_words(own, words, 1);
  // A fatal check, because the lists compared below mean little once reading has given up on a
  // word.
  ASSERT_FALSE(read.unknown);
  std::vector<std::string> spelled;
  for (const ReadOption& option : read.options) spelled.push_back(spelled_out(option));
  // The spelling is normalised: "-vv" becomes two "-v" options, a long option's value is joined
  // with "=" even when it was a separate word, and a letter's value follows a space.
  EXPECT_EQ(spelled, (std::vector<std::string>{"-R", "--config=c", "-v", "-v", "-F p", "--format=s",
                                               "-f x"}));
  // Operands are indexes into the whole word list, not counted from the starting word: "r:" is at
  // 2. "c", "p" and "x" are absent because options took them as values.
  EXPECT_EQ(read.operands, (std::vector<std::size_t>{2}));
  // "--config" is listed only in the outer grammar, so this lookup has to follow the link as
  // read_words does.
  EXPECT_TRUE(takes_next_word(own, "--config"));
  EXPECT_TRUE(takes_next_word(own, "-F"));
  EXPECT_FALSE(takes_next_word(own, "-R"));
  // "-Rz" starts with a known letter, yet the unknown "z" behind it is enough to make the word
  // unlisted.
  for (const char* unlisted : {"--no-such", "-Rz", "-x"}) {
    // A fresh copy each round keeps one unlisted word from causing the next round's result. The
    // word goes at the end, where "-f" already has "x" as its value and can't take it.
    std::vector<Word> more = words;
    more.push_back(literal_word(unlisted));
    const ReadWords again = read_words(own, more, 1);
    EXPECT_TRUE(again.unknown && again.unlisted) << unlisted;
  }
}

}  // namespace
}  // namespace vorandel_tools::policy::program_lines
