// Database shells: the commands their SQL, their own commands, their input
// and their startup files run on this machine. sqlite3 3.40, psql 15,
// the mysql client of MySQL 8 and MariaDB 10.11 (mariadb), sqlcmd (ODBC
// and go-sqlcmd), mongosh 2 and the legacy mongo shell, redis-cli 7.0;
// macOS's sqlite3 takes the same. Each table holds every option the client
// takes (tests/policy/option_lists/), and those of the versions macOS and
// Homebrew ship: a word it does not list makes the line unreadable. The
// refusing rules' words for these
// clients (drop, delete, ...) still match their lines as written, and a
// word known only when the line runs may still be such an option (see
// options_decide_danger).

#include <algorithm>
#include <array>
#include <initializer_list>

#include "policy/shell_line/programs/database_commands.h"
#include "policy/shell_line/programs/program_values.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using Names = std::string_view;
using util::is_one_of;

// Stops at the first option that matches one of the names. Names must be spelled as the client's
// grammar spells them: a bare letter where the grammar lists letters ("e" for mysql), the whole
// word with its dashes where it lists whole words ("-f" for mongosh). With no options read the
// answer is false. The input readers below ask this to learn whether the client would still turn
// to its standard input.
bool db_has_option(const ProgramReading& reading, std::initializer_list<std::string_view> names) {
  return std::any_of(reading.options.begin(), reading.options.end(),
                     [&](const ReadOption& option) { return is_option(option, names); });
}

// A value read by `reader` now, or once its text is known.
void db_read_value(const Word& value, ValueReader reader, std::vector<ValueRun>& runs) {
  // In `sqlite3 app.db "$Q"` the text of the second word is not known yet. Calling the reader now
  // would judge the unexpanded text, so the word is kept together with its reader. A literal such
  // as ".shell ls" goes on to the reader at once.
  if (!is_literal(value)) {
    runs.push_back({Use::Text, value, reader});
    return;
  }
  // The reader's result is a temporary that lives until the loop ends, so its runs can be moved
  // out rather than copied. They are added after what `runs` already holds, which keeps the order
  // of the words on the line.
  for (ValueRun& run : reader(value)) runs.push_back(std::move(run));
}

// sqlite3 spells its options with one dash or two.
constexpr Names kSqliteFlags[] = {"-append",
                                  "--append",
                                  "-ascii",
                                  "--ascii",
                                  "-bail",
                                  "--bail",
                                  "-batch",
                                  "--batch",
                                  "-box",
                                  "--box",
                                  "-column",
                                  "--column",
                                  "-csv",
                                  "--csv",
                                  "-deserialize",
                                  "--deserialize",
                                  "-echo",
                                  "--echo",
                                  "-header",
                                  "--header",
                                  "-noheader",
                                  "--noheader",
                                  "-help",
                                  "--help",
                                  "-html",
                                  "--html",
                                  "-interactive",
                                  "--interactive",
                                  "-json",
                                  "--json",
                                  "-line",
                                  "--line",
                                  "-list",
                                  "--list",
                                  "-markdown",
                                  "--markdown",
                                  "-memtrace",
                                  "--memtrace",
                                  "-nofollow",
                                  "--nofollow",
                                  "-quote",
                                  "--quote",
                                  "-readonly",
                                  "--readonly",
                                  "-safe",
                                  "--safe",
                                  "-stats",
                                  "--stats",
                                  "-table",
                                  "--table",
                                  "-tabs",
                                  "--tabs",
                                  "-version",
                                  "--version",
                                  "-zip",
                                  "--zip",
                                  "-multiplex",
                                  "--multiplex",
                                  "-utf8",
                                  "--utf8",
                                  "-no-utf8",
                                  "--no-utf8",
                                  "-unsafe-testing",
                                  "--unsafe-testing",
                                  "-no-rowid-in-view",
                                  "--no-rowid-in-view",
                                  "-vfstrace",
                                  "--vfstrace"};
// Being in this table is what makes the next word a value and not an operand. In `sqlite3
// -separator , app.db "SELECT 1"` the operands are app.db and the SQL. Were -separator not listed
// as taking a value, "," would pass for the database and sqlite_words would read app.db as a
// command.
constexpr Names kSqliteValues[] = {
    "-cmd",       "--cmd",       "-init",      "--init",      "-lookaside", "--lookaside",
    "-maxsize",   "--maxsize",   "-mmap",      "--mmap",      "-newline",   "--newline",
    "-nonce",     "--nonce",     "-nullvalue", "--nullvalue", "-pagecache", "--pagecache",
    "-separator", "--separator", "-vfs",       "--vfs",       "-heap",      "--heap",
    "-sorterref", "--sorterref", "-escape",    "--escape"};
// A nonce lets the commands its ".nonce" gives past safe mode.
constexpr ValueUse kSqliteValueRoles[] = {{"-cmd", Use::Text, read_once_known<sqlite_commands>},
                                          {"--cmd", Use::Text, read_once_known<sqlite_commands>},
                                          {"-init", Use::Settings},
                                          {"--init", Use::Settings},
                                          {"-nonce", Use::Unreadable},
                                          {"--nonce", Use::Unreadable}};
// sqlite3 runs its startup file before the SQL given on the line, so even a line with one plain
// SELECT depends on what these files hold. "-init FILE" names another such file, which is why its
// role above is Settings as well.
constexpr Names kSqliteSettings[] = {"~/.sqliterc", "~/.config/sqlite3/sqliterc"};
// Safe mode makes sqlite3 refuse commands such as ".shell". Both spellings are needed because this
// client's options are matched as whole words.
constexpr Names kSqliteRestricting[] = {"-safe", "--safe"};

// sqlite3's database, then each SQL statement or dot-command it runs.
std::vector<ValueRun> sqlite_words(const ProgramReading& reading, const std::vector<Word>& words) {
  // Gathers what the operands run, in the order sqlite3 would take them. Options such as -cmd are
  // not handled here: their values go through kSqliteValueRoles.
  std::vector<ValueRun> runs;
  // Operand 0 is the database file, so reading starts at 1. For `sqlite3 app.db "SELECT 1" ".shell
  // ls"` the loop reads operands 1 and 2. With one operand or none it does not run, and because
  // nothing is subtracted from size(), an empty list cannot wrap round to a huge count.
  for (std::size_t k = 1; k < reading.operands.size(); ++k) {
    // `operands` holds positions in `words`, not the words themselves, hence the double lookup.
    db_read_value(words[reading.operands[k]], sqlite_commands, runs);
  }
  return runs;
}
// With no SQL after its database, it reads its input.
InputReading sqlite_input(const ProgramReading& reading, const std::vector<Word>& /*words*/) {
  // Counts the same operands as sqlite_words: two or more mean that SQL follows the database, and
  // sqlite3 then leaves its input alone. `sqlite3 app.db` has one operand and falls through to the
  // reader below, and so does a bare `sqlite3`. The options listed give it other work to do
  // instead of a session.
  if (reading.operands.size() > 1 ||
      db_has_option(reading, {"A", "-version", "--version", "-help", "--help"})) {
    // An empty InputReading names no reader, so the input is not taken as commands.
    return {};
  }
  // The same reader as for the operands, so ".shell ls" in a here-document is judged just like
  // ".shell ls" written on the line.
  return {sqlite_commands};
}

// psql's output to "|CMD"; its file of commands, "-" for its input.
std::vector<ValueRun> psql_output(const Word& value) {
  // For "|less -S" the shell line starts at offset 1, just past the bar: "less -S". The bar must
  // be the first character. "out.txt", or an empty value, falls through to the empty result, since
  // psql then starts no program for its output.
  if (value.text.starts_with('|')) return {shell_line_from(value, 1)};
  return {};
}
std::vector<ValueRun> psql_file(const Word& value) {
  // "-" is no file name here but psql's standard input, and psql_input takes care of it by
  // returning psql_commands for "-f -". Without this test the line would seem to depend on a
  // settings file called "-".
  if (value.text == "-") return {};
  // The commands are in the file and not on the line, so the file itself is reported as something
  // the run depends on.
  return {{Use::Settings, value}};
}
// A variable's value, which a backquote would not run, but which psql puts
// into the commands that name it.
std::vector<ValueRun> psql_variable(const Word& value) {
  // psql_commands is handed only the word it reads, never the values of variables. A ":name" in
  // that word therefore shows nothing of what psql will put there, and a value that holds a
  // substitution has to be refused here, where its text can be seen.
  if (holds_substitution(value.text)) return unreadable(value);
  // A plain value such as "limit=10" starts nothing by itself.
  return {};
}
// Long names that take no separate value; their letters are in the grammar's flag_letters. Which
// of the two psql tables a name is in decides how the word after it is read. --password belongs
// here because in psql it only forces a prompt: in `psql --password shop`, "shop" is the database.
constexpr Names kPsqlFlags[] = {"--list",
                                "--version",
                                "--no-psqlrc",
                                "--single-transaction",
                                "--help",
                                "--echo-all",
                                "--echo-errors",
                                "--echo-queries",
                                "--echo-hidden",
                                "--no-readline",
                                "--quiet",
                                "--single-step",
                                "--single-line",
                                "--no-align",
                                "--csv",
                                "--html",
                                "--tuples-only",
                                "--expanded",
                                "--field-separator-zero",
                                "--record-separator-zero",
                                "--no-password",
                                "--password"};
// Long names whose value is joined with "=" or is the next word. A name can be listed here without
// a role in kPsqlValueRoles, as --host is: the entry still keeps its value from being counted as
// an operand.
constexpr Names kPsqlValues[] = {
    "--command",  "--dbname",           "--file",       "--set",
    "--variable", "--log-file",         "--output",     "--field-separator",
    "--pset",     "--record-separator", "--table-attr", "--host",
    "--port",     "--username"};
// Each option appears under every spelling, since a role is found by name: with "c" alone,
// `--command '\! ls'` would get no reader. "v", "--set" and "--variable" are one option to psql.
// The wrapper around each reader lets a value that is not known yet wait until it is, as
// db_read_value does for operands.
constexpr ValueUse kPsqlValueRoles[] = {{"c", Use::Text, read_once_known<psql_commands>},
                                        {"--command", Use::Text, read_once_known<psql_commands>},
                                        {"f", Use::Text, read_once_known<psql_file>},
                                        {"--file", Use::Text, read_once_known<psql_file>},
                                        {"o", Use::Text, read_once_known<psql_output>},
                                        {"--output", Use::Text, read_once_known<psql_output>},
                                        {"v", Use::Text, read_once_known<psql_variable>},
                                        {"--set", Use::Text, read_once_known<psql_variable>},
                                        {"--variable", Use::Text, read_once_known<psql_variable>}};
// Its pager and editor run through the shell; PGOPTIONS sets the server's
// options for the session.
// Its pager of \watch too; PGSYSCONFDIR names the folder of the system's
// psqlrc.
constexpr ValueUse kPsqlEnvironment[] = {
    {"PSQLRC", Use::Settings},        {"PSQL_PAGER", Use::ShellLine},
    {"PAGER", Use::ShellLine},        {"PSQL_WATCH_PAGER", Use::ShellLine},
    {"PSQL_EDITOR", Use::ShellLine},  {"EDITOR", Use::ShellLine},
    {"VISUAL", Use::ShellLine},       {"PGOPTIONS", Use::Unreadable},
    {"PGSYSCONFDIR", Use::Unreadable}};
// psql reads this file at startup, before the commands it was asked to run, and it may hold the
// same meta-commands as any script. PSQLRC, in the table above, names a file to use in its place.
constexpr Names kPsqlSettings[] = {"~/.psqlrc"};
// Without -c or -f it reads its commands from its input ("-f -" too).
InputReading psql_input(const ProgramReading& reading, const std::vector<Word>& /*words*/) {
  // Loops over the options itself instead of calling db_has_option, because for -f the answer
  // hangs on the option's value and not just on its presence.
  for (const ReadOption& option : reading.options) {
    // With these psql runs the commands it was given, or prints something, and ends without a
    // session on its input.
    if (is_option(option, {"c", "--command", "l", "--list", "V", "--version", "?", "--help"})) {
      return {};
    }
    // The pointer-like `value` is tested before it is read, so an -f with no value is treated as
    // one that names a file. `psql -f setup.sql` returns here with no input reader; `psql -f -`
    // goes on, since its commands do come from the input.
    if (is_option(option, {"f", "--file"}) && !(option.value && option.value->text == "-")) {
      return {};
    }
  }
  // Reached when no option named another source, as in `psql shop` fed from a pipe. Operands are
  // not looked at, unlike in sqlite_input: psql's are the database and the user, never SQL.
  return {psql_commands};
}

// --password, --pager and --debug are in this table although they can carry a value, because mysql
// takes it only when joined with "=". In `mysql --password shop`, "shop" is the database. Moving
// such a name to kMysqlValues would swallow the word after it. The role that --pager has in
// kMysqlValueRoles is for the joined form, `--pager=less`.
constexpr Names kMysqlFlags[] = {"--help",
                                 "--abort-source-on-error",
                                 "--auto-rehash",
                                 "--no-auto-rehash",
                                 "--auto-vertical-output",
                                 "--batch",
                                 "--binary-as-hex",
                                 "--binary-mode",
                                 "--column-names",
                                 "--skip-column-names",
                                 "--column-type-info",
                                 "--comments",
                                 "--compress",
                                 "--connect-expired-password",
                                 "--debug",
                                 "--debug-check",
                                 "--debug-info",
                                 "--enable-cleartext-plugin",
                                 "--force",
                                 "--html",
                                 "--ignore-spaces",
                                 "--line-numbers",
                                 "--skip-line-numbers",
                                 "--local-infile",
                                 "--safe-updates",
                                 "--i-am-a-dummy",
                                 "--named-commands",
                                 "--no-beep",
                                 "--one-database",
                                 "--pager",
                                 "--password",
                                 "--print-query-on-error",
                                 "--progress-reports",
                                 "--quick",
                                 "--raw",
                                 "--reconnect",
                                 "--sandbox",
                                 "--secure-auth",
                                 "--show-warnings",
                                 "--sigint-ignore",
                                 "--silent",
                                 "--ssl",
                                 "--ssl-verify-server-cert",
                                 "--table",
                                 "--disable-tee",
                                 "--unbuffered",
                                 "--verbose",
                                 "--version",
                                 "--vertical",
                                 "--wait",
                                 "--xml",
                                 "--no-defaults",
                                 "--print-defaults",
                                 "--skip-pager",
                                 "--skip-ssl",
                                 "--get-server-public-key",
                                 "--system-command",
                                 "--skip-system-command",
                                 "--commands",
                                 "--skip-commands",
                                 "--skip-reconnect",
                                 "--skip-auto-rehash",
                                 "--skip-comments",
                                 "--disable-pager",
                                 "--disable-ssl",
                                 "--disable-auto-rehash",
                                 "--disable-reconnect",
                                 "--disable-local-infile",
                                 "--skip-local-infile",
                                 "--enable-local-infile",
                                 "--skip-named-commands",
                                 "--disable-named-commands",
                                 "--skip-ssl-verify-server-cert",
                                 "--disable-ssl-verify-server-cert",
                                 "--disable-column-names",
                                 "--skip-progress-reports",
                                 "--skip-secure-auth",
                                 "--syslog",
                                 "--pipe",
                                 "--ssl-session-data-continue-on-failed-reuse",
                                 "--authentication-webauthn-client-preserve-privacy",
                                 "--telemetry-client",
                                 "--password1",
                                 "--password2",
                                 "--password3"};
// This table only says that a value follows; kMysqlValueRoles says what that value does. An option
// whose value names a program, a file of settings or a library needs both entries, as
// --defaults-file has.
constexpr Names kMysqlValues[] = {"--character-sets-dir",
                                  "--connect-timeout",
                                  "--database",
                                  "--default-auth",
                                  "--default-character-set",
                                  "--delimiter",
                                  "--execute",
                                  "--host",
                                  "--init-command",
                                  "--max-allowed-packet",
                                  "--max-join-size",
                                  "--net-buffer-length",
                                  "--plugin-dir",
                                  "--port",
                                  "--prompt",
                                  "--protocol",
                                  "--quick-max-column-width",
                                  "--select-limit",
                                  "--server-arg",
                                  "--socket",
                                  "--ssl-ca",
                                  "--ssl-capath",
                                  "--ssl-cert",
                                  "--ssl-cipher",
                                  "--ssl-key",
                                  "--ssl-crl",
                                  "--ssl-crlpath",
                                  "--tls-version",
                                  "--tee",
                                  "--user",
                                  "--defaults-file",
                                  "--defaults-extra-file",
                                  "--defaults-group-suffix",
                                  "--login-path",
                                  "--ssl-mode",
                                  "--server-public-key-path",
                                  "--load-data-local-dir",
                                  "--dns-srv-name",
                                  "--compression-algorithms",
                                  "--zstd-compression-level",
                                  "--network-namespace",
                                  "--tls-ciphersuites",
                                  "--bind-address",
                                  "--histignore",
                                  "--shared-memory-base-name",
                                  "--ssl-fips-mode",
                                  "--ssl-session-data",
                                  "--tls-sni-servername",
                                  "--authentication-oci-client-config-profile",
                                  "--oci-config-file",
                                  "--plugin-authentication-kerberos-client-mode",
                                  "--fido-register-factor",
                                  "--register-factor"};
// The pager is a command the client pipes its results to, so its value is a shell line.
// --plugin-dir and --default-auth choose a library that the client loads into itself, and what
// that would run cannot be read from the line. The letter "P" has no role here: as an option it is
// the port, and only inside the client's own commands does "\P" set a pager.
constexpr ValueUse kMysqlValueRoles[] = {{"e", Use::Text, read_once_known<mysql_commands>},
                                         {"--execute", Use::Text, read_once_known<mysql_commands>},
                                         {"--pager", Use::ShellLine},
                                         {"--defaults-file", Use::Settings},
                                         {"--defaults-extra-file", Use::Settings},
                                         {"--plugin-dir", Use::Unreadable},
                                         {"--default-auth", Use::Unreadable}};
// Its option files (their [client] and [mysql] groups name a pager), the
// folder of another, and the client plugins it loads.
constexpr ValueUse kMysqlEnvironment[] = {
    {"MYSQL_HOME", Use::Unreadable},          {"MYSQL_TEST_LOGIN_FILE", Use::Settings},
    {"LIBMYSQL_PLUGIN_DIR", Use::Unreadable}, {"LIBMYSQL_PLUGINS", Use::Unreadable},
    {"MARIADB_PLUGIN_DIR", Use::Unreadable},  {"PAGER", Use::ShellLine}};
// Both are read without being named on the line. ~/.mylogin.cnf is the file that
// mysql_config_editor writes, and MYSQL_TEST_LOGIN_FILE in the table above points the client to
// another one in its place.
constexpr Names kMysqlSettings[] = {"~/.my.cnf", "~/.mylogin.cnf"};
// MariaDB's client has this option; it turns off the commands that reach the shell or the file
// system, such as "system" and "source".
constexpr Names kMysqlRestricting[] = {"--sandbox"};
InputReading mysql_input(const ProgramReading& reading, const std::vector<Word>& /*words*/) {
  // -e runs its statements and ends, and the others only print. "?" and "I" are both letters for
  // help. Since mysql's operand is a database name and not SQL, operands do not count: `mysql
  // shop` still reads its input.
  if (db_has_option(reading, {"e", "--execute", "V", "--version", "?", "I", "--help"})) return {};
  // This covers a script fed by redirection, as in `mysql shop < dump.sql`, where a "system" or
  // "\!" line would run on this machine.
  return {mysql_commands};
}

// sqlcmd's input files, apart by commas.
std::vector<ValueRun> sqlcmd_files(const Word& value) {
  // Turns one value into a run for each file it names. For "a.sql,b.sql", 11 characters long, the
  // first pass finds the comma at 5 and takes "a.sql"; the second starts at 6, finds no comma,
  // uses 11 as the end and takes "b.sql"; `from` is then 12 and the loop ends.
  std::vector<ValueRun> runs;
  std::size_t from = 0;
  // The test is <= and not < because `from` may equal the size, after a trailing comma or for an
  // empty value. That last pass finds an empty piece, adds nothing and moves `from` past the end.
  while (from <= value.text.size()) {
    // With no comma left, find gives npos, and min brings it down to the end of the text. This is
    // also what ends the loop: npos + 1 would wrap to 0 and start again from the first file.
    const std::size_t comma = std::min(value.text.find(',', from), value.text.size());
    // Empty pieces are dropped, so "a.sql,,b.sql" gives two files and an empty value gives none.
    // The pieces can be made literal words because this reader is called through read_once_known,
    // on text that is already known.
    if (comma > from)
      runs.push_back({Use::Settings, literal_word(value.text.substr(from, comma - from))});
    from = comma + 1;
  }
  return runs;
}
// The ODBC sqlcmd and the Go one (Homebrew's), read as one: the Go one's
// long names.
constexpr Names kSqlcmdFlags[] = {"--use-trusted-connection",
                                  "--trust-server-certificate",
                                  "--echo-input",
                                  "--enable-quoted-identifiers",
                                  "--raw-errors",
                                  "--multi-subnet-failover",
                                  "--unicode-output-file",
                                  "--trim-spaces",
                                  "--disable-variable-substitution",
                                  "--dedicated-admin-connection",
                                  "--exit-on-error",
                                  "--enable-column-encryption",
                                  "--vertical",
                                  "--list-servers",
                                  "--print-statistics",
                                  "--disable-cmd",
                                  "--help",
                                  "--version"};
// Single letters for both clients are in the grammar's value_letters, so `-i load.sql` and
// `--input-file load.sql` each take a value. The split matters more here than for most clients: an
// operand goes to sqlcmd_subcommand, so a value mistaken for one makes the line unreadable.
constexpr Names kSqlcmdValues[] = {"--query",
                                   "--initial-query",
                                   "--input-file",
                                   "--output-file",
                                   "--server",
                                   "--user-name",
                                   "--database-name",
                                   "--variables",
                                   "--headers",
                                   "--column-separator",
                                   "--packet-size",
                                   "--login-timeout",
                                   "--query-timeout",
                                   "--screen-width",
                                   "--error-level",
                                   "--errorlevel",
                                   "--error-severity-level",
                                   "--format",
                                   "--authentication-method",
                                   "--application-intent",
                                   "--encrypt-connection",
                                   "--workstation-name",
                                   "--batch-terminator",
                                   "--dsn",
                                   "--code-page",
                                   "--errors-to-stderr",
                                   "--variable-type-width",
                                   "--fixed-type-width",
                                   "--change-password",
                                   "--change-password-exit",
                                   "--driver-logging-level"};
// Letter case tells options apart: -Q runs its query and exits, -q runs it and then stays in the
// session. Both texts can hold "!!" or ":r", so they share a reader, while the difference between
// them matters in sqlcmd_input.
constexpr ValueUse kSqlcmdValueRoles[] = {
    {"Q", Use::Text, read_once_known<sqlcmd_commands>},
    {"q", Use::Text, read_once_known<sqlcmd_commands>},
    {"--query", Use::Text, read_once_known<sqlcmd_commands>},
    {"--initial-query", Use::Text, read_once_known<sqlcmd_commands>},
    {"i", Use::Text, read_once_known<sqlcmd_files>},
    {"--input-file", Use::Text, read_once_known<sqlcmd_files>}};
// The variable names a script that sqlcmd runs at startup. There is no list of settings files for
// this client, so a startup script enters the reading through this entry.
constexpr ValueUse kSqlcmdEnvironment[] = {{"SQLCMDINI", Use::Settings}};
// -X turns off "!!" and ":ed".
constexpr Names kSqlcmdRestricting[] = {"X", "--disable-cmd"};
// The ODBC sqlcmd takes no operand; the Go one's operands are its own
// subcommands (create, start, open, ...), which start containers and other
// programs: not followed.
std::vector<ValueRun> sqlcmd_subcommand(const Word& value) { return unreadable(value); }
InputReading sqlcmd_input(const ProgramReading& reading, const std::vector<Word>& /*words*/) {
  // "q" and "--initial-query" are left out on purpose of the test: after `sqlcmd -q "SELECT 1"`
  // the client goes on to read its input, whereas -Q and -i end it.
  if (db_has_option(reading, {"Q", "--query", "i", "--input-file", "?", "--help", "--version"})) {
    return {};
  }
  // Lines such as "!! ls" from a pipe or here-document are read just as they would be in the value
  // of -Q.
  return {sqlcmd_commands};
}

// The grammar for this client gives no letters, so short options are listed as whole words with
// their dash and are not split or bundled. "-h" is help here and takes no value, unlike
// redis-cli's "-h", which takes the host.
constexpr Names kMongoFlags[] = {"--shell",
                                 "--nodb",
                                 "--norc",
                                 "--quiet",
                                 "--verbose",
                                 "--help",
                                 "-h",
                                 "--version",
                                 "--build-info",
                                 "--tls",
                                 "--tlsAllowInvalidHostnames",
                                 "--tlsAllowInvalidCertificates",
                                 "--tlsFIPSMode",
                                 "--tlsUseSystemCA",
                                 "--apiStrict",
                                 "--apiDeprecationErrors",
                                 "--oidcTrustedEndpoint",
                                 "--oidcIdTokenAsAccessToken",
                                 "--oidcNoNonce",
                                 "--skipStartupWarnings",
                                 "--deepInspect",
                                 "--ipv6",
                                 "--retryWrites",
                                 "--json",
                                 "--ssl",
                                 "--sslAllowInvalidCertificates",
                                 "--sslAllowInvalidHostnames",
                                 "--sslFIPSMode",
                                 "--redactInfo",
                                 "--disableImplicitSessions",
                                 "--exposeAsyncRewriter",
                                 "--oidcDumpTokens",
                                 "--disableJavaScriptJIT",
                                 "--enableJavaScriptJIT",
                                 "--disableJavaScriptProtection"};
// A value wrongly taken for an operand would be tested by mongo_words and, if it ended in ".js",
// reported as a script, which would also stop mongo_input from reading the input.
constexpr Names kMongoValues[] = {"--eval",
                                  "--file",
                                  "-f",
                                  "--host",
                                  "--port",
                                  "--username",
                                  "-u",
                                  "--password",
                                  "-p",
                                  "--authenticationDatabase",
                                  "--authenticationMechanism",
                                  "--awsIamSessionToken",
                                  "--gssapiServiceName",
                                  "--gssapiHostName",
                                  "--sspiHostnameCanonicalization",
                                  "--sspiRealmOverride",
                                  "--tlsCertificateKeyFile",
                                  "--tlsCertificateKeyFilePassword",
                                  "--tlsCAFile",
                                  "--tlsCertificateSelector",
                                  "--tlsCRLFile",
                                  "--tlsDisabledProtocols",
                                  "--awsAccessKeyId",
                                  "--awsSecretAccessKey",
                                  "--awsSessionToken",
                                  "--keyVaultNamespace",
                                  "--kmsURL",
                                  "--apiVersion",
                                  "--oidcFlows",
                                  "--oidcRedirectUri",
                                  "--browser",
                                  "--cryptSharedLibPath",
                                  "--csfleLibraryPath",
                                  "--sslPEMKeyFile",
                                  "--sslPEMKeyPassword",
                                  "--sslCAFile",
                                  "--sslCRLFile",
                                  "--db",
                                  "--jsHeapLimitMB",
                                  "--networkMessageCompressors",
                                  "--writeMode",
                                  "--readMode"};
// --eval holds its JavaScript on the line, so it can be read there; --file and -f only name a
// script, whose text is elsewhere. --browser gives the command that opens the sign-in page. The
// two library options make the shell load native code, which no reader here can follow.
constexpr ValueUse kMongoValueRoles[] = {{"--eval", Use::Text, read_once_known<mongo_script>},
                                         {"--file", Use::Settings},
                                         {"-f", Use::Settings},
                                         {"--browser", Use::ShellLine},
                                         {"--cryptSharedLibPath", Use::Unreadable},
                                         {"--csfleLibraryPath", Use::Unreadable}};
// mongosh and the older mongo shell share this grammar, so the startup scripts of both are listed,
// whichever of the two the line runs. The last entry ends in a slash: it is a folder and not a
// single file.
constexpr Names kMongoSettings[] = {"~/.mongoshrc.js", "~/.mongorc.js", "~/.mongosh.yaml",
                                    "~/.mongodb/mongosh/"};
// Its operands ending ".js" are scripts it runs.
std::vector<ValueRun> mongo_words(const ProgramReading& reading, const std::vector<Word>& words) {
  // For `mongosh shop a.js b.js` this gives two runs, a.js and b.js, in that order; "shop" is the
  // database and gives none.
  std::vector<ValueRun> runs;
  // Starts at the first operand, unlike sqlite_words, since the database address can be left out:
  // in `mongosh a.js` the script is operand 0.
  for (const std::size_t operand : reading.operands) {
    if (words[operand].text.ends_with(".js")) runs.push_back({Use::Settings, words[operand]});
  }
  // An empty result has a meaning beyond this function: mongo_input takes it as a sign that no
  // script was given.
  return runs;
}
InputReading mongo_input(const ProgramReading& reading, const std::vector<Word>& words) {
  // mongo_words is called here only to ask whether the line names a script; the runs themselves
  // are reported through the grammar's word_runs. `mongosh shop` goes on to read its input, while
  // `mongosh shop a.js` runs the script instead.
  if (db_has_option(reading,
                    {"--eval", "--file", "-f", "--help", "-h", "--version", "--build-info"}) ||
      !mongo_words(reading, words).empty()) {
    return {};
  }
  // JavaScript from the input gets the same reader as the value of --eval.
  return {mongo_script};
}

// Whole words again, and case and dashes count: "-c" is cluster mode and takes no command, unlike
// psql's. This grammar does not set `permutes`, because redis-cli stops looking for options at the
// first word of the command. In `redis-cli set k -x` the "-x" is the value to store, not an
// option.
constexpr Names kRedisFlags[] = {"-2",
                                 "-3",
                                 "-x",
                                 "-e",
                                 "-c",
                                 "--tls",
                                 "--insecure",
                                 "--raw",
                                 "--no-raw",
                                 "--quoted-input",
                                 "--csv",
                                 "--json",
                                 "--quoted-json",
                                 "--stat",
                                 "--latency",
                                 "--latency-history",
                                 "--latency-dist",
                                 "--replica",
                                 "--slave",
                                 "--pipe",
                                 "--bigkeys",
                                 "--memkeys",
                                 "--hotkeys",
                                 "--scan",
                                 "--ldb",
                                 "--ldb-sync-mode",
                                 "--verbose",
                                 "--version",
                                 "--help",
                                 "--no-auth-warning",
                                 "--askpass",
                                 "--resp2",
                                 "--resp3",
                                 "-v",
                                 "--cluster-yes"};
// In `redis-cli -h cache get k` the command is "get k". If -h were not listed as taking a value,
// "cache" would become the first word of the command that redis_words builds. Letters that differ
// only by case, such as -d and -D or -x and -X, are separate options, and -x takes no value while
// -X does.
constexpr Names kRedisValues[] = {"-h",
                                  "-p",
                                  "-s",
                                  "-a",
                                  "-u",
                                  "-r",
                                  "-i",
                                  "-n",
                                  "-d",
                                  "-D",
                                  "-t",
                                  "-X",
                                  "--user",
                                  "--pass",
                                  "--sni",
                                  "--cacert",
                                  "--cacertdir",
                                  "--tls-ciphers",
                                  "--tls-ciphersuites",
                                  "--cert",
                                  "--key",
                                  "--rdb",
                                  "--functions-rdb",
                                  "--pipe-timeout",
                                  "--memkeys-samples",
                                  "--pattern",
                                  "--count",
                                  "--quoted-pattern",
                                  "--eval",
                                  "--intrinsic-latency",
                                  "--lru-test",
                                  "--show-pushes",
                                  "--cluster"};
// The cluster manager's command and its words, which the reader does not
// follow.
constexpr ValueUse kRedisValueRoles[] = {{"--cluster", Use::Unreadable}};
// The command its operands spell, sent to the server.
std::vector<ValueRun> redis_words(const ProgramReading& reading, const std::vector<Word>& words) {
  // Rebuilds one line from the separate operands, so that a command spread over words is seen
  // whole. `redis-cli config set dir /data` becomes 'config' 'set' 'dir' '/data' before it reaches
  // redis_commands.
  std::string command;
  for (const std::size_t operand : reading.operands) {
    // One word that is not known yet makes the whole command unreadable, and what was built so far
    // is dropped. It could be the command's name or the setting it changes, so the known words
    // around it do not settle what the command does. Nothing is deferred here, unlike in
    // db_read_value, because the reader needs all the words together.
    if (!is_literal(words[operand])) return unreadable(words[operand]);
    // The quotes keep a word with spaces in one piece: for `set k "a b"` the line is 'set' 'k' 'a
    // b'. A space goes in front of each word but the first. The inner brackets matter to the
    // language: they make a string first, since two bare character literals cannot be added.
    command += (command.empty() ? "" : " ") + ("'" + words[operand].text + "'");
  }
  // With no operands the line is empty. The commands then come from the input, which redis_input
  // handles.
  return redis_commands(literal_word(command));
}
InputReading redis_input(const ProgramReading& reading, const std::vector<Word>& /*words*/) {
  // Any operand means that the command is on the line and redis_words reads it. The input is then
  // not a list of commands; with -x, for instance, it is the command's last argument.
  if (!reading.operands.empty() || db_has_option(reading, {"--version", "--help", "-v"})) {
    return {};
  }
  // `redis-cli` with no command, or with options such as -h alone, takes its commands from the
  // input, so a piped "CONFIG SET" is judged like one on the line.
  return {redis_commands};
}

// mariadb is read by the grammar of mysql, so the mysql tables hold the options of both clients,
// and an option of either is accepted under both names.
constexpr Names kMysqlNames[] = {"mariadb"};
// The older shell's name for the mongosh grammar; the two share their options, roles and startup
// files.
constexpr Names kMongoNames[] = {"mongo"};

// One entry per client, tying together the tables and functions above. Optional letters take a
// value only when it is joined: in mysql, `-pabc` has one, while `-p abc` leaves "abc" as the
// database. `whole_long_names` is set where a single dash can start a long word, so that sqlite3's
// "-cmd" is not split into letters. `word_runs` sees all the operands together, while
// `operand_reader` is given one word. Designated initializers must follow the order in which the
// struct declares its fields.
const std::array kDatabases = {
    // "-A" (or "-Ax") has the words after it read as .archive's.
    ProgramGrammar{.name = "sqlite3",
                   .options = {.value_letters = "A",
                               .flag_names = kSqliteFlags,
                               .value_names = kSqliteValues,
                               .whole_long_names = true,
                               .permutes = true},
                   .values = kSqliteValueRoles,
                   .settings_files = kSqliteSettings,
                   .word_runs = sqlite_words,
                   .input = sqlite_input,
                   .restricting = kSqliteRestricting},
    ProgramGrammar{.name = "psql",
                   .options = {.flag_letters = "lVX1?abeEnqsSAHtxz0wW",
                               .value_letters = "cdfvLohpUFPRT",
                               .flag_names = kPsqlFlags,
                               .value_names = kPsqlValues,
                               .permutes = true},
                   .values = kPsqlValueRoles,
                   .environment = kPsqlEnvironment,
                   .settings_files = kPsqlSettings,
                   .input = psql_input},
    ProgramGrammar{.name = "mysql",
                   .other_names = kMysqlNames,
                   .options = {.flag_letters = "?IABNcCfHiGbosqrtnvVEwXULTjW",
                               .value_letters = "DehPSu",
                               .optional_letters = "p#",
                               .flag_names = kMysqlFlags,
                               .value_names = kMysqlValues,
                               .permutes = true},
                   .values = kMysqlValueRoles,
                   .environment = kMysqlEnvironment,
                   .settings_files = kMysqlSettings,
                   .input = mysql_input,
                   .restricting = kMysqlRestricting},
    ProgramGrammar{.name = "sqlcmd",
                   .options = {.flag_letters = "ECeIWuRMbDxgGAj?",
                               .value_letters = "SUPdQqiovchstwlfHKmyYzZaFV",
                               .optional_letters = "kXNrpL",
                               .flag_names = kSqlcmdFlags,
                               .value_names = kSqlcmdValues,
                               .permutes = true},
                   .values = kSqlcmdValueRoles,
                   .operand_reader = sqlcmd_subcommand,
                   .environment = kSqlcmdEnvironment,
                   .input = sqlcmd_input,
                   .restricting = kSqlcmdRestricting},
    ProgramGrammar{.name = "mongosh",
                   .other_names = kMongoNames,
                   .options = {.flag_names = kMongoFlags,
                               .value_names = kMongoValues,
                               .whole_long_names = true,
                               .permutes = true},
                   .values = kMongoValueRoles,
                   .settings_files = kMongoSettings,
                   .word_runs = mongo_words,
                   .input = mongo_input},
    ProgramGrammar{.name = "redis-cli",
                   .options = {.flag_names = kRedisFlags,
                               .value_names = kRedisValues,
                               .whole_long_names = true},
                   .values = kRedisValueRoles,
                   .word_runs = redis_words,
                   .input = redis_input},
};

}  // namespace

// The span borrows kDatabases and copies nothing. The array has static storage, so the view does
// not dangle when the call returns, and its elements are const, so callers can read the grammars
// but not change them.
std::span<const ProgramGrammar> database_grammars() { return kDatabases; }

}  // namespace vorandel_tools::policy::shell_line
